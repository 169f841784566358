#include "vdb/VDBChangeIntegTree.h"

#include <set>

namespace TARNIX::VDB
{

namespace
{

struct TIntegWalk
{
    const CChangeIntegrations& m_rIntegrations;
    std::vector<TChangeIntegTreeEntry> m_aOut;
    std::set<unsigned int> m_oPlaced; // changeset entries placed anywhere
    std::set<unsigned int> m_oPath;   // the change record IDs from the root down
    std::set<unsigned int> m_oIssues; // issue entries placed anywhere

    void Children(unsigned int parentID, int parentIndex, int depth)
    {
        if (depth > kChangeIntegTreeMaxDepth)
            return;
        __POSITION* pos = nullptr;
        TChangeInteg change;
        while (m_rIntegrations.GetNextChildOf(pos, parentID, change))
        {
            if (m_oPath.count(change.ID) || !m_oPlaced.insert(change.ID).second)
                continue;
            TChangeIntegTreeEntry entry;
            entry.m_nParent = parentIndex;
            entry.m_nDepth = depth;
            entry.m_tChange = change;
            m_aOut.push_back(entry);
            const int index = static_cast<int>(m_aOut.size()) - 1;
            m_oPath.insert(change.ID);
            Children(change.ID, index, depth + 1);
            m_oPath.erase(change.ID);
        }
        pos = nullptr;
        TIssueInteg issue;
        while (m_rIntegrations.GetNextChildOf(pos, parentID, issue))
        {
            if (!m_oIssues.insert(issue.ID).second)
                continue;
            TChangeIntegTreeEntry entry;
            entry.m_nParent = parentIndex;
            entry.m_nDepth = depth;
            entry.m_bIssue = true;
            entry.m_tIssue = issue;
            m_aOut.push_back(entry);
        }
    }
};

} // namespace

std::vector<TChangeIntegTreeEntry> WalkChangeIntegTree(const CChangeIntegrations& integrations)
{
    TIntegWalk walk{integrations, {}, {}, {}, {}};
    walk.m_oPath.insert(0); // the changeset itself
    walk.Children(0, -1, 1);
    return std::move(walk.m_aOut);
}

} // namespace TARNIX::VDB
