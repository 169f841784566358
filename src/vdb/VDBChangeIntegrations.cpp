#include "vdb/VDBChangeIntegrations.h"

#include "vcm/VCMProperties.h"
#include "vdb/VDBRecordProps.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace TARNIX::VDB
{

namespace
{

constexpr unsigned int MAX_ID = 0xFFFF;         // highest property id
constexpr unsigned int MAX_CHANGE_INTEGS = 100; // change integrations a list stores
constexpr unsigned int CHANGE_FIELDS = 6;       // ids per change integration
constexpr unsigned int ISSUE_FIELDS = 4;        // ids per issue integration
constexpr size_t ENTRY_HEADER = 4;              // bytes of the smallest property entry

// Change integrations stored from base: at most 100, and few enough that the issue count
// after them still has an id.
unsigned int ChangeLimit(unsigned int base)
{
    if (base >= MAX_ID)
        return 0;
    return std::min(MAX_CHANGE_INTEGS, (MAX_ID - base - 1) / CHANGE_FIELDS);
}

// Issue integrations whose ids all lie after the issue count at countID and below 65536.
unsigned int IssueLimit(unsigned int countID)
{
    const unsigned int lastOfFirst = countID + ISSUE_FIELDS;
    return lastOfFirst > MAX_ID ? 0 : (MAX_ID - lastOfFirst) / ISSUE_FIELDS + 1;
}

unsigned short Id(unsigned int id)
{
    return static_cast<unsigned short>(id);
}

template <class T>
bool NextChildOf(const VCM::CArray<T>& list, __POSITION*& pos, unsigned int parentID, T& out)
{
    const auto count = static_cast<std::uintptr_t>(list.GetCount());
    for (std::uintptr_t i = reinterpret_cast<std::uintptr_t>(pos); i < count; ++i)
    {
        const T& entry = list[static_cast<int>(i)];
        if (entry.ParentID == parentID)
        {
            out = entry;
            pos = reinterpret_cast<__POSITION*>(i + 1);
            return true;
        }
    }
    return false;
}

template <class T>
void MergeList(VCM::CArray<T>& list, const VCM::CArray<T>& other)
{
    std::unordered_set<unsigned int> ids;
    for (int i = 0; i < list.GetCount(); ++i)
        ids.insert(list[i].ID);
    // Counted before appending: other may be this very list.
    const int count = other.GetCount();
    for (int i = 0; i < count; ++i)
    {
        if (ids.insert(other[i].ID).second)
            list.Add(other[i]);
    }
}

} // namespace

bool TChangeInteg::operator==(const TChangeInteg& other) const
{
    return ID == other.ID && ParentID == other.ParentID && StreamID == other.StreamID &&
           ChangeRef == other.ChangeRef && IsFull == other.IsFull && StreamPath == other.StreamPath;
}

bool TIssueInteg::operator==(const TIssueInteg& other) const
{
    return ID == other.ID && ParentID == other.ParentID && IssueRef == other.IssueRef &&
           IsFull == other.IsFull;
}

bool CChangeIntegrations::GetNextChildOf(__POSITION*& pos, unsigned int parentID,
                                         TChangeInteg& out) const
{
    return NextChildOf(m_arrChanges, pos, parentID, out);
}

bool CChangeIntegrations::GetNextChildOf(__POSITION*& pos, unsigned int parentID,
                                         TIssueInteg& out) const
{
    return NextChildOf(m_arrIssues, pos, parentID, out);
}

void CChangeIntegrations::MergeWith(const CChangeIntegrations& other)
{
    MergeList(m_arrChanges, other.m_arrChanges);
    MergeList(m_arrIssues, other.m_arrIssues);
}

void CChangeIntegrations::SerialiseToProperties(VCM::CProperties& props, unsigned short base) const
{
    // Written into a copy, so that a text that cannot be stored leaves props as it was.
    VCM::CProperties out(props);
    const unsigned int n =
        std::min(static_cast<unsigned int>(m_arrChanges.GetCount()), ChangeLimit(base));
    SetPropUInt16(out, base, Id(n));
    unsigned int id = base + 1u;
    for (unsigned int k = 0; k < n; ++k, id += CHANGE_FIELDS)
    {
        const TChangeInteg& integ = m_arrChanges[static_cast<int>(k)];
        out.SetProperty(Id(id), integ.ID);
        out.SetProperty(Id(id + 1), integ.ParentID);
        out.SetProperty(Id(id + 2), integ.StreamPath);
        out.SetProperty(Id(id + 3), integ.StreamID);
        out.SetProperty(Id(id + 4), integ.ChangeRef);
        out.SetProperty(Id(id + 5), integ.IsFull);
    }
    if (id <= MAX_ID)
    {
        const unsigned int m =
            std::min(static_cast<unsigned int>(m_arrIssues.GetCount()), IssueLimit(id));
        SetPropUInt16(out, Id(id), Id(m));
        ++id;
        for (unsigned int j = 0; j < m; ++j, id += ISSUE_FIELDS)
        {
            const TIssueInteg& integ = m_arrIssues[static_cast<int>(j)];
            out.SetProperty(Id(id), integ.ID);
            out.SetProperty(Id(id + 1), integ.ParentID);
            out.SetProperty(Id(id + 2), integ.IssueRef);
            out.SetProperty(Id(id + 3), integ.IsFull);
        }
    }
    props = out;
}

void CChangeIntegrations::SerialiseFromProperties(const VCM::CProperties& props,
                                                  unsigned short base)
{
    unsigned short stored = 0;
    props.GetProperty(base, stored);
    const unsigned int n = std::min(static_cast<unsigned int>(stored), ChangeLimit(base));
    // Both lists are read aside first: a damaged list or text throws with the lists unchanged.
    VCM::CArray<TChangeInteg> changes;
    TChangeInteg change; // reused: a missing number or flag keeps the previous entry's
    unsigned int id = base + 1u;
    for (unsigned int k = 0; k < n; ++k, id += CHANGE_FIELDS)
    {
        change.ID = GetPropUInt32(props, Id(id), change.ID);
        change.ParentID = GetPropUInt32(props, Id(id + 1), change.ParentID);
        change.StreamPath = GetPropText(props, Id(id + 2));
        change.StreamID = GetPropUInt32(props, Id(id + 3), change.StreamID);
        change.ChangeRef = GetPropText(props, Id(id + 4));
        change.IsFull = GetPropFlag(props, Id(id + 5), change.IsFull);
        changes.Add(change);
    }

    const unsigned int countID = base + 1u + CHANGE_FIELDS * stored;
    unsigned short issueCount = 0;
    const bool hasIssues = countID <= MAX_ID && props.GetProperty(Id(countID), issueCount);
    VCM::CArray<TIssueInteg> issues;
    if (hasIssues)
    {
        // A list cannot hold more entries than a quarter of its bytes; a damaged count must
        // not make it read more (nor make a merge store them again).
        const auto entries =
            static_cast<unsigned int>(std::min<size_t>(props.GetSize() / ENTRY_HEADER, MAX_ID));
        const unsigned int m =
            std::min({static_cast<unsigned int>(issueCount), IssueLimit(countID), entries});
        TIssueInteg issue; // reused as change above
        id = countID + 1;
        for (unsigned int j = 0; j < m; ++j, id += ISSUE_FIELDS)
        {
            issue.ID = GetPropUInt32(props, Id(id), issue.ID);
            issue.ParentID = GetPropUInt32(props, Id(id + 1), issue.ParentID);
            issue.IssueRef = GetPropText(props, Id(id + 2));
            issue.IsFull = GetPropFlag(props, Id(id + 3), issue.IsFull);
            issues.Add(issue);
        }
    }

    m_arrChanges = changes;
    if (hasIssues)
        m_arrIssues = issues;
}

} // namespace TARNIX::VDB
