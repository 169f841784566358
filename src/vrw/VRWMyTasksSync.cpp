#include "vrw/VRWMyTasksEnum.h"

#include "vcm/VCMInvariant.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROStreamData.h"

#include <algorithm>
#include <set>

// Bringing the task list in line with the server's: one merge pass over the server's tasks
// and the list's rows, both in ascending task ID. The server's list is sorted first: a merge
// of an unsorted list would delete rows and add them again, untying them from their
// changesets.

namespace TARNIX::VRW
{

using VCM::CString;
using VRO::TStreamData;

namespace
{

constexpr unsigned int kLockTimeoutMs = 60000;
constexpr TMsgID MSG_TASK_STREAM_CHANGED = 0x40000100;
constexpr TMsgID MSG_TASK_UNASSIGNED = 0x400000FF;
// A climb of parent items longer than this is taken for a loop in the server's data.
constexpr size_t kMaxParentDepth = 1000;

// Sets the list's key and the server's fields; the workspace and changeset stay.
void Populate(VDB::TTaskRecord& task, unsigned int connectionID, unsigned int reposID,
              const TStreamData& item)
{
    task.ConnectionID = connectionID;
    task.ReposID = reposID;
    task.ID = item.ID;
    task.StreamID = item.StreamID;
    task.Name = item.Name;
    task.ProjectTaskID = item.ProjectTaskID;
    task.Priority = item.Priority;
    task.ProjectName = CString();
    task.Path = CString();
}

bool SameAsServer(const VDB::TTaskRecord& task, const TStreamData& item)
{
    return task.ID == item.ID && task.StreamID == item.StreamID && task.Name == item.Name &&
           task.Priority == item.Priority;
}

const TStreamData* FindCached(const std::vector<TStreamData>& cache, unsigned int id)
{
    for (const TStreamData& item : cache)
        if (item.ID == id)
            return &item;
    return nullptr;
}

} // namespace

bool CMyTasksEnum::GetNewProjectName(ITaskServer& server, const VDB::TTaskRecord& task,
                                     const TStreamData& item, std::vector<TStreamData>& cache,
                                     CString& projectName, CString& path)
{
    if (item.ProjectID == 0)
        return false;
    if (cache.empty())
    {
        std::vector<TStreamData> parents;
        if (server.GetParents(item.ID, parents))
            for (auto it = parents.rbegin(); it != parents.rend(); ++it)
            {
                cache.push_back(*it);
                path = path.empty() ? CString(it->Name) : CString(path + L"/" + it->Name);
                if (it->Type == VDB::STREAM_TYPE_PROJECT)
                    projectName = it->Name;
            }
    }
    else
    {
        std::set<unsigned int> seen;
        for (unsigned int id = item.ParentID;
             id != 0 && seen.size() < kMaxParentDepth && seen.insert(id).second;)
        {
            TStreamData parent;
            if (const TStreamData* cached = FindCached(cache, id))
                parent = *cached;
            else if (server.GetItem(id, parent))
                cache.push_back(parent);
            else
                break;
            path = path.empty() ? CString(parent.Name) : CString(parent.Name + L"/" + path);
            if (parent.Type == VDB::STREAM_TYPE_PROJECT)
                projectName = parent.Name;
            id = parent.ParentID;
        }
    }
    return projectName != task.ProjectName || path != task.Path;
}

namespace
{

// The server's tasks in ascending ID, each ID once (the first of its copies).
bool ReadServerTasks(ITaskServer& server, std::vector<TStreamData>& items)
{
    if (!server.GetTasks(items))
        return false;
    std::stable_sort(items.begin(), items.end(),
                     [](const TStreamData& a, const TStreamData& b) { return a.ID < b.ID; });
    items.erase(std::unique(items.begin(), items.end(),
                            [](const TStreamData& a, const TStreamData& b)
                            { return a.ID == b.ID; }),
                items.end());
    return true;
}

void ReportTask(VRM::IConnectionProxyBase* connection, TMsgID id, const CString& name)
{
    if (connection)
        connection->ReportMessage(id, name);
}

// The list's rows of one repository in ascending task ID, read for writing; the current one
// in Row while the last move answered true.
class CTaskRows
{
public:
    CTaskRows(VDB::CIterator<VDB::TTaskRecord>& it, unsigned int connectionID, unsigned int reposID)
        : m_rIt(it), m_nConnectionID(connectionID), m_nReposID(reposID)
    {
    }
    // To the first row with an ID at or above id; false at the end of the list.
    bool Seek(unsigned int id)
    {
        m_oRow = VDB::TTaskRecord();
        m_oRow.ConnectionID = m_nConnectionID;
        m_oRow.ReposID = m_nReposID;
        m_oRow.ID = id;
        return m_rIt.GetGTE(&m_oRow, true) && Ours();
    }
    bool Next() { return m_rIt.GetNext(&m_oRow, true) && Ours(); }
    // The row deleted, reported when a changeset was tied to it; then to the row after it.
    bool Delete(VRM::IConnectionProxyBase* connection)
    {
        // No longer assigned to the user.
        if (m_oRow.ChangeID != 0)
            ReportTask(connection, MSG_TASK_UNASSIGNED, m_oRow.Name);
        const unsigned int gone = m_oRow.ID;
        m_rIt.Delete(&m_oRow);
        return gone != 0xFFFFFFFFu && Seek(gone + 1);
    }
    VDB::TTaskRecord& Row() { return m_oRow; }

private:
    bool Ours() const
    {
        return m_oRow.ConnectionID == m_nConnectionID && m_oRow.ReposID == m_nReposID;
    }

    VDB::CIterator<VDB::TTaskRecord>& m_rIt; // "task", index 0, in the caller's transaction
    const unsigned int m_nConnectionID;      // the list's key
    const unsigned int m_nReposID;           // the list's key
    VDB::TTaskRecord m_oRow;                 // the current row
};

} // namespace

bool CMyTasksEnum::SynchroniseWithServer(ITaskServer& server, VRM::IConnectionProxyBase* connection)
{
    std::vector<TStreamData> items;
    if (!ReadServerTasks(server, items))
        return false;
    VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
    if (!connectDB)
        return false;
    VDB::CTransaction txn(connectDB->GetDatabase(), kLockTimeoutMs);
    VDB::CIterator<VDB::TTaskRecord> it(&connectDB->m_oTaskTable, 0, &txn);
    std::vector<TStreamData> cache;
    CTaskRows rows(it, m_nConnectionID, m_nReposID);
    bool haveRow = rows.Seek(0);
    for (size_t i = 0; i < items.size();)
    {
        TStreamData& item = items[i];
        if (haveRow && item.ID == rows.Row().ID)
        {
            UpdateTaskRow(server, item, rows.Row(), it, cache, connection);
            haveRow = rows.Next();
        }
        else if (haveRow && item.ID > rows.Row().ID)
        {
            haveRow = rows.Delete(connection);
            continue;
        }
        else
        {
            AddTaskRow(server, item, it, cache);
            haveRow = item.ID != 0xFFFFFFFFu && rows.Seek(item.ID + 1);
        }
        // The merge goes on past the server's task it took.
        TARNIX_INVARIANT(!haveRow || rows.Row().ID > item.ID);
        ++i;
    }
    while (haveRow)
        haveRow = rows.Delete(connection);
    it.Close();
    txn.Commit();
    return true;
}

void CMyTasksEnum::UpdateTaskRow(ITaskServer& server, TStreamData& item, VDB::TTaskRecord& row,
                                 VDB::CIterator<VDB::TTaskRecord>& it,
                                 std::vector<TStreamData>& cache,
                                 VRM::IConnectionProxyBase* connection)
{
    CString projectName;
    CString path;
    const bool renamed = GetNewProjectName(server, row, item, cache, projectName, path);
    if (renamed || !SameAsServer(row, item))
    {
        if (row.ChangeID != 0 && row.StreamID != 0 && row.StreamID != item.StreamID)
            ReportTask(connection, MSG_TASK_STREAM_CHANGED, row.Name);
        Populate(row, m_nConnectionID, m_nReposID, item);
        row.ProjectName = projectName;
        row.Path = path;
        it.Update(&row);
    }
    if (!item.IsWorking() && row.ChangeID != 0)
    {
        item.StartWork();
        server.SendUpdate(item);
    }
}

void CMyTasksEnum::AddTaskRow(ITaskServer& server, const TStreamData& item,
                              VDB::CIterator<VDB::TTaskRecord>& it, std::vector<TStreamData>& cache)
{
    VDB::TTaskRecord added;
    Populate(added, m_nConnectionID, m_nReposID, item);
    added.WorkspaceID = 0;
    added.ChangeID = 0;
    GetNewProjectName(server, added, item, cache, added.ProjectName, added.Path);
    it.Add(&added);
}

} // namespace TARNIX::VRW
