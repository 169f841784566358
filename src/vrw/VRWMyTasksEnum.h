#pragma once

// The user's task list of one connection and repository: the rows of the connection
// database's table "myprojectitems" (VDBTaskTable.h) with that ConnectionID and ReposID.
// Each row also records the workspace (mapping ID) and local changeset the user works on the
// task in; 0 for none.
//
// Reading is a range scan on index 1 (ConnectionID, ReposID, StreamID, WorkspaceID, ChangeID,
// Priority) from (connection, repository, stream filter, workspace filter, change filter,
// priority 0); it ends at the first row that does not match, so every matching row is seen
// when the filters set form a leading part of (stream, workspace, changeset).

#include "vdb/VDBIterator.h"
#include "vdb/VDBTaskTable.h"
#include "vrm/VRMConnectDB.h"

#include <memory>
#include <vector>

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRO
{
class CReposView;
class TStreamData;
} // namespace TARNIX::VRO

namespace TARNIX::VRW
{

// What bringing the list in line with the server needs of it (VRWMyTasksSync.cpp).
class ITaskServer
{
public:
    // The user's tasks in any order; false when the server's list can't be had.
    virtual bool GetTasks(std::vector<VRO::TStreamData>& tasks) = 0;
    // The parent items of an item, its direct parent first and the top-most last; false when
    // there are none to be had.
    virtual bool GetParents(unsigned int itemID, std::vector<VRO::TStreamData>& parents) = 0;
    // One item by ID; false when it can't be fetched.
    virtual bool GetItem(unsigned int itemID, VRO::TStreamData& item) = 0;
    // Sends a changed task back to the server.
    virtual void SendUpdate(VRO::TStreamData& task) = 0;

protected:
    ~ITaskServer() = default;
};

class CMyTasksEnum
{
public:
    // Attaches the connection database for the object's life (throws when it can't be had).
    CMyTasksEnum(const unsigned int& connectionID, const unsigned int& reposID);
    virtual ~CMyTasksEnum();
    CMyTasksEnum(const CMyTasksEnum&) = delete;
    CMyTasksEnum& operator=(const CMyTasksEnum&) = delete;

    // 0 means any; applied from the next GetFirst.
    void SetDetails(unsigned int streamID, unsigned int workspaceID, unsigned int changeID);
    bool GetFirst(VDB::TTaskRecord& task);
    bool GetNext(VDB::TTaskRecord& task);
    // The row belongs to the list and passes the filters that are set.
    bool IsValidTask(const VDB::TTaskRecord& task) const;
    bool GetByID(unsigned int taskID, VDB::TTaskRecord& task);
    // Writes the workspace and changeset into the task's row, in a transaction of its own;
    // a task not in the list changes nothing.
    void UpdateTaskChangeID(VDB::TTaskRecord& task, unsigned int workspaceID,
                            unsigned int changeID);

    // Brings the list in line with the server's tasks, in one transaction: rows of tasks no
    // longer assigned go, new tasks come with no workspace and changeset, changed ones are
    // rewritten keeping theirs, and a task worked on here is marked in progress on the
    // server. False only when the server's list can't be had; storage errors are thrown with
    // the list left as it was.
    // The same against the repository view's project-item queries; false without a view or
    // when the user's task list did not arrive whole (VRWMyTasksRepos.cpp).
    bool SynchroniseWithRepos(VRO::CReposView* view);
    // Reports (connection may be null) name the tasks that lose their changeset's place.
    bool SynchroniseWithServer(ITaskServer& server, VRM::IConnectionProxyBase* connection);
    // The project name and the path of parent names (top-most first, "/" between) of a
    // server item; true when either differs from the row's. cache holds the items fetched
    // during one synchronisation.
    bool GetNewProjectName(ITaskServer& server, const VDB::TTaskRecord& task,
                           const VRO::TStreamData& item, std::vector<VRO::TStreamData>& cache,
                           VCM::CString& projectName, VCM::CString& path);

private:
    // The steps of SynchroniseWithServer's merge: a row the server lists too made the
    // server's (reported when its changeset's stream changed; the task marked in progress on
    // the server when a changeset here works on it), and a row added for a task the list
    // lacks, tied to no workspace or changeset.
    void UpdateTaskRow(ITaskServer& server, VRO::TStreamData& item, VDB::TTaskRecord& row,
                       VDB::CIterator<VDB::TTaskRecord>& it, std::vector<VRO::TStreamData>& cache,
                       VRM::IConnectionProxyBase* connection);
    void AddTaskRow(ITaskServer& server, const VRO::TStreamData& item,
                    VDB::CIterator<VDB::TTaskRecord>& it, std::vector<VRO::TStreamData>& cache);

    VRM::CConnectDBAutoAttach m_oAttach;                       // held for the object's life
    std::unique_ptr<VDB::CIterator<VDB::TTaskRecord>> m_pIter; // index 1; opened by GetFirst
    unsigned int m_nConnectionID;                              // the list's key
    unsigned int m_nReposID;                                   // the list's key
    unsigned int m_nStreamID = 0;                              // filter; 0 any
    unsigned int m_nWorkspaceID = 0;                           // filter; 0 any
    unsigned int m_nChangeID = 0;                              // filter; 0 any
};

} // namespace TARNIX::VRW
