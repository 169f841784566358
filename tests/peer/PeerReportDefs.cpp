/*
 * Holds what report definition calls are to answer and what they wrote, behind a single mutex.
 * Tests set results, rights and permissions through the setters, and the getters return them
 * unchanged as often as they are asked, until another value is set. Nothing here applies a result:
 * AddTemplate stores its entry whatever SetAddTemplateResult was given, so the caller has to read
 * the result and act on it. Writes are recorded only when a caller passes a line to Note.
 */
#include "peer/PeerReportDefs.h"

#include <algorithm>

namespace TARNIX::TEST
{

uint32_t CPeerReportDefs::AddTemplate(TModelTemplate entry)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    // ID 0 asks for the next free one; any other ID is kept as given.
    if (entry.m_nID == 0)
        entry.m_nID = m_nNextTemplate;
    // Keeps the counter above every ID stored so far. A first template with ID 10 sets it to 11,
    // and one added later with ID 4 leaves it at 11.
    m_nNextTemplate = std::max(m_nNextTemplate, entry.m_nID + 1);
    m_aTemplates.push_back(entry);
    return entry.m_nID;
}

std::vector<TModelTemplate> CPeerReportDefs::Templates() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    // Templates with IDs of their own may have been added out of order, so a copy is sorted and
    // the stored list keeps the order of adding.
    std::vector<TModelTemplate> sorted = m_aTemplates;
    std::sort(sorted.begin(), sorted.end(),
              [](const TModelTemplate& a, const TModelTemplate& b) { return a.m_nID < b.m_nID; });
    return sorted;
}

void CPeerReportDefs::SetAddTemplateResult(uint8_t result)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_nAddTemplateResult = result;
}

uint8_t CPeerReportDefs::GetAddTemplateResult() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_nAddTemplateResult;
}

// Works from its arguments alone, without the lock, so a test can call it to get the exact text to
// expect. Template 4, name Bugs, parameters a=1 and intermediary true give: intermediary of
// template 4 for 'Bugs' with [a=1].
std::string CPeerReportDefs::BuiltXSLT(uint32_t templateID, const std::string& name,
                                       const std::string& params, bool intermediary)
{
    return std::string(intermediary ? "intermediary" : "xslt") + " of template " +
           std::to_string(templateID) + " for '" + name + "' with [" + params + "]";
}

void CPeerReportDefs::SetTemplateXSLTResult(uint8_t result, bool intermediary)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    // Slot 1 is the intermediary stylesheet and slot 0 the other; GetTemplateXSLTResult uses the
    // same order.
    m_anTemplateXSLTResult[intermediary ? 1 : 0] = result;
}

uint8_t CPeerReportDefs::GetTemplateXSLTResult(bool intermediary) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_anTemplateXSLTResult[intermediary ? 1 : 0];
}

TModelPermissions CPeerReportDefs::GetPermissions(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto found = m_mPermissions.find(id);
    // An entry whose permissions were never set reads as inheriting, with no entries of its own.
    return found == m_mPermissions.end() ? TModelPermissions() : found->second;
}

// Replaces the whole record, the inherit flag included; nothing is merged with the earlier
// entries.
void CPeerReportDefs::SetPermissions(uint32_t id, TModelPermissions permissions)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mPermissions[id] = std::move(permissions);
}

void CPeerReportDefs::SetGetPermissionsResult(uint32_t id, uint8_t result)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mGetPermissionsResult[id] = result;
}

uint8_t CPeerReportDefs::GetGetPermissionsResult(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto found = m_mGetPermissionsResult.find(id);
    // 0 is the answer for an entry without a set result. Looking it up with find keeps the read
    // from adding an entry to the map.
    return found == m_mGetPermissionsResult.end() ? 0 : found->second;
}

void CPeerReportDefs::SetSetPermissionsResult(uint8_t result)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_nSetPermissionsResult = result;
}

uint8_t CPeerReportDefs::GetSetPermissionsResult() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_nSetPermissionsResult;
}

void CPeerReportDefs::SetNewRights(uint32_t rights)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_nNewRights = rights;
}

uint32_t CPeerReportDefs::GetNewRights() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_nNewRights;
}

void CPeerReportDefs::SetAddResult(uint8_t result)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_nAddResult = result;
}

uint8_t CPeerReportDefs::GetAddResult() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_nAddResult;
}

void CPeerReportDefs::SetUpdateResult(uint8_t result)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_nUpdateResult = result;
}

uint8_t CPeerReportDefs::GetUpdateResult() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_nUpdateResult;
}

void CPeerReportDefs::Note(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aWrites.push_back(line);
}

std::vector<std::string> CPeerReportDefs::Writes() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    // A copy, so lines noted later don't show up in a list a test already holds.
    return m_aWrites;
}

} // namespace TARNIX::TEST
