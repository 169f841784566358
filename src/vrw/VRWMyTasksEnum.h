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

namespace TARNIX::VRW
{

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

private:
    VRM::CConnectDBAutoAttach m_oAttach;                       // held for the object's life
    std::unique_ptr<VDB::CIterator<VDB::TTaskRecord>> m_pIter; // index 1; opened by GetFirst
    unsigned int m_nConnectionID;                              // the list's key
    unsigned int m_nReposID;                                   // the list's key
    unsigned int m_nStreamID = 0;                              // filter; 0 any
    unsigned int m_nWorkspaceID = 0;                           // filter; 0 any
    unsigned int m_nChangeID = 0;                              // filter; 0 any
};

} // namespace TARNIX::VRW
