#include "vrw/VRWMyTasksEnum.h"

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

bool CMyTasksEnum::SynchroniseWithServer(ITaskServer& server, VRM::IConnectionProxyBase* connection)
{
    std::vector<TStreamData> items;
    if (!server.GetTasks(items))
        return false;
    std::stable_sort(items.begin(), items.end(),
                     [](const TStreamData& a, const TStreamData& b) { return a.ID < b.ID; });
    items.erase(std::unique(items.begin(), items.end(),
                            [](const TStreamData& a, const TStreamData& b)
                            { return a.ID == b.ID; }),
                items.end());

    VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
    if (!connectDB)
        return false;
    VDB::CTransaction txn(connectDB->GetDatabase(), kLockTimeoutMs);
    VDB::CIterator<VDB::TTaskRecord> it(&connectDB->m_oTaskTable, 0, &txn);
    std::vector<TStreamData> cache;
    auto report = [connection](TMsgID id, const CString& name)
    {
        if (connection)
            connection->ReportMessage(id, name);
    };
    VDB::TTaskRecord row;
    // Positions at the first row with an ID at or above id; false at the end of the list.
    auto seek = [&](unsigned int id)
    {
        row = VDB::TTaskRecord();
        row.ConnectionID = m_nConnectionID;
        row.ReposID = m_nReposID;
        row.ID = id;
        return it.GetGTE(&row, true) && row.ConnectionID == m_nConnectionID &&
               row.ReposID == m_nReposID;
    };
    bool haveRow = seek(0);
    for (size_t i = 0; i < items.size();)
    {
        TStreamData& item = items[i];
        if (haveRow && item.ID == row.ID)
        {
            CString projectName;
            CString path;
            const bool renamed = GetNewProjectName(server, row, item, cache, projectName, path);
            if (renamed || !SameAsServer(row, item))
            {
                if (row.ChangeID != 0 && row.StreamID != 0 && row.StreamID != item.StreamID)
                    report(MSG_TASK_STREAM_CHANGED, row.Name);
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
            haveRow = it.GetNext(&row, true) && row.ConnectionID == m_nConnectionID &&
                      row.ReposID == m_nReposID;
            ++i;
        }
        else if (haveRow && item.ID > row.ID)
        {
            // No longer assigned to the user.
            if (row.ChangeID != 0)
                report(MSG_TASK_UNASSIGNED, row.Name);
            const unsigned int gone = row.ID;
            it.Delete(&row);
            haveRow = gone != 0xFFFFFFFFu && seek(gone + 1);
        }
        else
        {
            VDB::TTaskRecord added;
            Populate(added, m_nConnectionID, m_nReposID, item);
            added.WorkspaceID = 0;
            added.ChangeID = 0;
            GetNewProjectName(server, added, item, cache, added.ProjectName, added.Path);
            it.Add(&added);
            haveRow = item.ID != 0xFFFFFFFFu && seek(item.ID + 1);
            ++i;
        }
    }
    while (haveRow)
    {
        if (row.ChangeID != 0)
            report(MSG_TASK_UNASSIGNED, row.Name);
        const unsigned int gone = row.ID;
        it.Delete(&row);
        haveRow = gone != 0xFFFFFFFFu && seek(gone + 1);
    }
    it.Close();
    txn.Commit();
    return true;
}

} // namespace TARNIX::VRW
