/*
 * Reads and updates the task rows of one connection and repository. GetFirst opens the walk's
 * iterator on first use and places it by the filters from SetDetails; GetNext moves that same
 * iterator on, so it answers false until GetFirst has run. IsValidTask decides where the walk
 * ends. Looking up or rewriting a single task goes through a separate short-lived iterator on
 * index 0, which leaves the position of a running walk alone.
 */
#include "vrw/VRWMyTasksEnum.h"

#include "vdb/VDBTransaction.h"

namespace TARNIX::VRW
{

namespace
{
constexpr unsigned int kLockTimeoutMs = 60000;
} // namespace

CMyTasksEnum::CMyTasksEnum(const unsigned int& connectionID, const unsigned int& reposID)
    : m_oAttach(VRM::CConnectDB::GetDB()), m_nConnectionID(connectionID), m_nReposID(reposID)
{
}

CMyTasksEnum::~CMyTasksEnum()
{
    // The iterator reads a table of the connection database, so it closes while m_oAttach still
    // holds that database.
    m_pIter.reset();
}

void CMyTasksEnum::SetDetails(unsigned int streamID, unsigned int workspaceID,
                              unsigned int changeID)
{
    m_nStreamID = streamID;
    m_nWorkspaceID = workspaceID;
    m_nChangeID = changeID;
}

bool CMyTasksEnum::GetFirst(VDB::TTaskRecord& task)
{
    VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
    if (!connectDB)
        return false;
    if (!m_pIter)
        m_pIter = std::make_unique<VDB::CIterator<VDB::TTaskRecord>>(&connectDB->m_oTaskTable, 1,
                                                                     nullptr);
    task.ConnectionID = m_nConnectionID;
    task.ReposID = m_nReposID;
    task.StreamID = m_nStreamID;
    task.WorkspaceID = m_nWorkspaceID;
    task.ChangeID = m_nChangeID;
    // The walk covers every priority of the key: a start at the caller's priority would skip
    // the rows below it.
    task.Priority = 0;
    if (!m_pIter->GetGTE(&task))
        return false;
    // The row read has already overwritten task, so after a false answer its fields need not
    // belong to the list.
    return IsValidTask(task);
}

bool CMyTasksEnum::GetNext(VDB::TTaskRecord& task)
{
    if (!m_pIter || !m_pIter->GetNext(&task))
        return false;
    return IsValidTask(task);
}

bool CMyTasksEnum::IsValidTask(const VDB::TTaskRecord& task) const
{
    return task.ConnectionID == m_nConnectionID && task.ReposID == m_nReposID &&
           (m_nStreamID == 0 || task.StreamID == m_nStreamID) &&
           (m_nWorkspaceID == 0 || task.WorkspaceID == m_nWorkspaceID) &&
           (m_nChangeID == 0 || task.ChangeID == m_nChangeID);
}

bool CMyTasksEnum::GetByID(unsigned int taskID, VDB::TTaskRecord& task)
{
    VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
    if (!connectDB)
        return false;
    VDB::CIterator<VDB::TTaskRecord> it(&connectDB->m_oTaskTable, 0, nullptr);
    task.ConnectionID = m_nConnectionID;
    task.ReposID = m_nReposID;
    task.ID = taskID;
    return it.GetEqual(&task);
}

void CMyTasksEnum::UpdateTaskChangeID(VDB::TTaskRecord& task, unsigned int workspaceID,
                                      unsigned int changeID)
{
    VRM::CConnectDB* const connectDB = VRM::CConnectDB::GetDB();
    if (!connectDB)
        return;
    VDB::CTransaction txn(connectDB->GetDatabase(), kLockTimeoutMs);
    {
        VDB::CIterator<VDB::TTaskRecord> it(&connectDB->m_oTaskTable, 0, &txn);
        VDB::TTaskRecord stored;
        stored.ConnectionID = m_nConnectionID;
        stored.ReposID = m_nReposID;
        stored.ID = task.ID;
        // The stored row is read for writing and changed, not the caller's copy: other fields of
        // task that differ from the database are not written back.
        if (it.GetEqual(&stored, true))
        {
            stored.WorkspaceID = workspaceID;
            stored.ChangeID = changeID;
            it.Update(&stored);
            // The caller's record follows only when the row was found.
            task.WorkspaceID = workspaceID;
            task.ChangeID = changeID;
        }
        // The iterator works inside txn, so it is closed before the commit.
        it.Close();
    }
    txn.Commit();
}

} // namespace TARNIX::VRW
