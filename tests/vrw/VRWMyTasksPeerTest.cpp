/*
 * Runs the task synchronisation against a scripted peer that plays the server, and compares the
 * local task rows before and after. A test first stores rows, then scripts the peer's answers in
 * the order the client will ask for them, then goes online and synchronises through the repository
 * view. FinishScript at the end checks that the script was played out. The rows use connection 1
 * and repository 1 throughout, which must agree with the IDs given to the task enumerator.
 */
#include "VRWWorkspacePeerFixture.h"

#include "vcm/VCMException.h"
#include "vdb/VDBStreamType.h"
#include "vrw/VRWMyTasksEnum.h"

namespace TARNIX::TEST
{

namespace
{

// The peer's encoding of a project item of message version 4 with the flag of newer
// servers: an assigned task (version and owner set) unless another type is given.
std::string PeerTask(uint32_t id, uint32_t stream, uint32_t parent, const std::string& name,
                     uint8_t type, uint32_t project, bool active = false)
{
    // The fields are written in the order in which the client reads them, so a field added or
    // moved here shifts the ones after it. The single zero byte appended at the end is the flag of
    // newer servers.
    CPeerWriter w;
    w.U32(id).U32(stream).U32(0).U8(0).U32(parent).Text(name).Text("");
    w.U8(type).U32(project).U32(1).U8(active ? 1 : 0).U32(1).U8(0).U8(0); // version, owner
    w.U8(0).U32(0);                                                       // state, changeset
    w.Text("").U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U32(0);   // owner, time, number
    w.U32(0).U32(0).U32(0).U32(0);                                        // folder IDs
    w.Text("");                                                           // URL
    return w.Get() + std::string(1, '\0');
}

class CMyTasksPeerTest : public CWorkspacePeerTest
{
protected:
    void AddTask(unsigned int id, unsigned int stream, unsigned int workspace, unsigned int change)
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
        VDB::CIterator<VDB::TTaskRecord> it(&m_pConnectDB->m_oTaskTable, 0, &txn);
        VDB::TTaskRecord task;
        // Connection and repository are part of the key. LoadTask and the CMyTasksEnum(1, 1) of
        // the tests use the same pair; a row stored under another pair would not be seen.
        task.ConnectionID = 1;
        task.ReposID = 1;
        task.ID = id;
        task.StreamID = stream;
        task.WorkspaceID = workspace;
        task.ChangeID = change;
        task.Name = L"task";
        it.Add(&task);
        it.Close();
        txn.Commit();
    }
    bool LoadTask(unsigned int id, VDB::TTaskRecord& task)
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CIterator<VDB::TTaskRecord> it(&m_pConnectDB->m_oTaskTable, 0, nullptr);
        // The three key fields are set again on each call, so a test can pass the same record
        // repeatedly without an earlier row misdirecting the search.
        task.ConnectionID = 1;
        task.ReposID = 1;
        task.ID = id;
        return it.GetEqual(&task);
    }
    // The view's call for a project-item list, answered with a list under handle.
    void ServeItemList(uint16_t handle, const std::string& filter,
                       const std::vector<std::string>& records)
    {
        ServeObject(76, handle, VRM::OBJECT_STREAM_DATA_ENUM);
        // The filter must match byte for byte before the records go out. Each record is sent with
        // code 0 and the closing message with code 1; AListThatFailsChangesNothing sends code 2 in
        // its place to fail the list.
        m_oPeer.ExpectOneWay(handle, 0, BodyIs(filter));
        for (const std::string& record : records)
            m_oPeer.Send(handle, 0, record);
        m_oPeer.Send(handle, 1, "");
    }
};

TEST_F(CMyTasksPeerTest, FollowsTheServersTasksThroughTheView)
{
    AddTask(2, 5, 4, 9);  // tied, not yet in progress on the server
    AddTask(4, 5, 4, 11); // tied, no longer assigned
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    // The server lists its tasks out of order.
    ServeItemList(70, PeerProps({{1, PeerU16(7)}, {16, PeerU32(0x2000)}}),
                  {PeerTask(3, 5, 50, "new", VDB::STREAM_TYPE_TASK, 100),
                   PeerTask(2, 5, 0, "task", VDB::STREAM_TYPE_TASK, 0)});
    // One call on the first list's handle is expected before the parents are asked for. Task 2 is
    // listed and tied here; the script of the last test, where no listed task is tied, has no such
    // call.
    m_oPeer.ExpectCall(70, 3).Reply(0);
    // The second list belongs to task 3, whose ID is in the filter. Its parents come nearest
    // first, so "Sprint" then "Apollo" has to be turned round to give the path "Apollo/Sprint".
    ServeItemList(71, PeerProps({{1, PeerU16(5)}, {12, PeerU32(3)}}),
                  {PeerTask(50, 5, 100, "Sprint", VDB::STREAM_TYPE_FOLDER, 100),
                   PeerTask(100, 5, 0, "Apollo", VDB::STREAM_TYPE_PROJECT, 0)});
    Online(2016, 1);
    VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
    ASSERT_TRUE(view.IsOk());

    VRW::CMyTasksEnum tasks(1, 1);
    ASSERT_TRUE(tasks.SynchroniseWithRepos(view.GetObject()));
    VDB::TTaskRecord task;
    ASSERT_TRUE(LoadTask(2, task));
    // The server's record carries no workspace or change, so 4 and 9 can come from the local row
    // alone: the merge must keep the tie.
    EXPECT_EQ(task.WorkspaceID, 4u);
    EXPECT_EQ(task.ChangeID, 9u);
    ASSERT_TRUE(LoadTask(3, task));
    EXPECT_EQ(task.WorkspaceID, 0u);
    EXPECT_EQ(task.ProjectName, VCM::CString(L"Apollo"));
    EXPECT_EQ(task.Path, VCM::CString(L"Apollo/Sprint"));
    EXPECT_FALSE(LoadTask(4, task));
    // The warning is for task 4, which was tied to a workspace and a change when its row was
    // deleted.
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_WARNING, L"W0255"));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CMyTasksPeerTest, AListThatFailsChangesNothing)
{
    AddTask(2, 5, 4, 9);
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeObject(76, 70, VRM::OBJECT_STREAM_DATA_ENUM);
    // The list fails before a record arrives. It must not be taken for an empty list, which would
    // delete the row of task 2.
    m_oPeer.ExpectOneWay(70, 0).Send(70, 2, "");
    Online(2016, 1);
    VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
    ASSERT_TRUE(view.IsOk());
    VRW::CMyTasksEnum tasks(1, 1);
    EXPECT_FALSE(tasks.SynchroniseWithRepos(view.GetObject()));
    VDB::TTaskRecord task;
    EXPECT_TRUE(LoadTask(2, task));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The view's own task update: the rows of the proxy's connection and repository follow the
// server; an exception (no connection database) is reported and answered false.
TEST_F(CMyTasksPeerTest, TheViewUpdatesTheTasksOfItsRepository)
{
    // Copies the server info into a row, sets the connection ID and reads the row back, so the
    // other details stay as they were. The view updates the rows of this connection, and AddTask
    // stores its rows under ID 1.
    VDB::TConnectionRecord row;
    m_pProxy->GetServerInfo().DoPut(row);
    row.ID = 1;
    m_pProxy->GetServerInfo().DoGet(row);
    AddTask(4, 5, 4, 11); // no longer assigned
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeItemList(70, PeerProps({{1, PeerU16(7)}, {16, PeerU32(0x2000)}}),
                  {PeerTask(3, 5, 0, "new", VDB::STREAM_TYPE_TASK, 0)});
    Online(2016, 1);
    VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
    ASSERT_TRUE(view.IsOk());

    ASSERT_TRUE(view->UpdateUserTasks());
    VDB::TTaskRecord task;
    ASSERT_TRUE(LoadTask(3, task));
    EXPECT_EQ(task.Name, VCM::CString(L"new"));
    EXPECT_FALSE(LoadTask(4, task));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();

    // The synchroniser is shared by all views, so the one installed before is kept and put back
    // below; otherwise later tests would run the one that throws.
    const VRO::TTaskSynchroniser installed = VRO::CReposView::SetTaskSynchroniser(
        [](VRO::CReposView*, unsigned int, unsigned int) -> bool { throw EListPositionInvalid(); });
    EXPECT_FALSE(view->UpdateUserTasks());
    VRO::CReposView::SetTaskSynchroniser(installed);
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0862"));
}

} // namespace

} // namespace TARNIX::TEST
