/*
 * Stores the report entries and their stylesheets and decides how deletes and stylesheet stores
 * are answered. A non-zero result set for either makes the call fail without changing the data,
 * yet the call is still counted, so tests can tell a refused call from one that never came. One
 * mutex guards all of this, while the definitions reached through Defs() lock for themselves. The
 * generated XML and the data-from-model flag are only kept here; the caller chooses between them.
 */
#include "peer/PeerReports.h"

#include <algorithm>

namespace TARNIX::TEST
{

uint32_t CPeerReports::Add(TModelReport report)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    // The ID in the given record is ignored. IDs start at 1, which leaves 0 free to mean the top
    // as a parent.
    report.m_nID = m_nNextID++;
    m_aReports.push_back(report);
    return report.m_nID;
}

std::vector<TModelReport> CPeerReports::All() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aReports;
}

std::optional<TModelReport> CPeerReports::Find(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (const TModelReport& report : m_aReports)
        if (report.m_nID == id)
            return report;
    return std::nullopt;
}

bool CPeerReports::Replace(const TModelReport& report)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (TModelReport& entry : m_aReports)
        if (entry.m_nID == report.m_nID)
        {
            // Overwrites in place, so the entry keeps its position in All().
            entry = report;
            return true;
        }
    return false;
}

// Removes just the entry itself: deleting a folder leaves the entries whose m_nParent names it.
uint8_t CPeerReports::Delete(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    ++m_nDeleteCalls;
    // Checked before the lookup, so a set result is answered for unknown IDs too.
    if (m_nDeleteResult != 0)
        return m_nDeleteResult;
    const auto it = std::find_if(m_aReports.begin(), m_aReports.end(),
                                 [id](const TModelReport& report) { return report.m_nID == id; });
    if (it == m_aReports.end())
        return 1;
    m_aReports.erase(it);
    return 0;
}

void CPeerReports::SetDeleteResult(uint8_t result)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_nDeleteResult = result;
}

void CPeerReports::SetRootRights(uint32_t rights)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_nRootRights = rights;
}

uint32_t CPeerReports::GetRootRights() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_nRootRights;
}

int CPeerReports::GetDeleteCalls() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_nDeleteCalls;
}

std::optional<std::string> CPeerReports::GetXSLT(uint32_t id, bool intermediary) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    // Counted before the lookup, so a read that finds nothing counts as well.
    ++m_nXSLTReads;
    // The key is the report and the kind, so a report's two stylesheets are stored and replaced
    // independently.
    const auto found = m_mXSLT.find({id, intermediary});
    if (found == m_mXSLT.end())
        return std::nullopt;
    return found->second;
}

// Puts a text in place directly: it ignores the set store result and doesn't count as a store, so
// a test can prepare data without disturbing the counters.
void CPeerReports::SetXSLT(uint32_t id, bool intermediary, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_mXSLT[{id, intermediary}] = text;
}

uint8_t CPeerReports::StoreXSLT(uint32_t id, bool intermediary, const std::string& text, int pieces)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    ++m_nXSLTStores;
    // Recorded ahead of the refusal check, so a refused store also updates the count and the
    // pieces. With the result set to 5, a store in 3 pieces returns 5, leaves the old text, and
    // GetLastXSLTPieces gives 3.
    m_nLastXSLTPieces = pieces;
    if (m_nStoreXSLTResult != 0)
        return m_nStoreXSLTResult;
    m_mXSLT[{id, intermediary}] = text;
    return 0;
}

void CPeerReports::SetStoreXSLTResult(uint8_t result)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_nStoreXSLTResult = result;
}

int CPeerReports::GetXSLTReads() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_nXSLTReads;
}

int CPeerReports::GetLastXSLTPieces() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_nLastXSLTPieces;
}

int CPeerReports::GetXSLTStores() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_nXSLTStores;
}

// Passing std::nullopt takes the XML away again.
void CPeerReports::SetGeneratedXML(std::optional<std::string> xml)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_strGeneratedXML = std::move(xml);
}

std::optional<std::string> CPeerReports::GetGeneratedXML() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_strGeneratedXML;
}

void CPeerReports::SetDataFromModel(bool on)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_bDataFromModel = on;
}

bool CPeerReports::IsDataFromModel() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_bDataFromModel;
}

} // namespace TARNIX::TEST
