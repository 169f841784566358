#include "VRWWorkspaceListFixture.h"

#include "vro/VROStreamData.h"
#include "vrw/VRWMyTasksEnum.h"

namespace TARNIX::TEST
{

namespace
{

using VRO::TStreamData;

TStreamData Item(unsigned int id, unsigned int stream, const wchar_t* name,
                 unsigned int project = 0, unsigned int parent = 0,
                 VDB::TStreamType type = VDB::STREAM_TYPE_TASK)
{
    TStreamData item;
    item.ID = id;
    item.StreamID = stream;
    item.Name = name;
    item.ProjectID = project;
    item.ParentID = parent;
    item.Type = type;
    item.Priority = 0;
    item.VersionID = 1; // an assigned task
    item.OwnerID = 1;
    return item;
}

// The server's side of a synchronisation, in memory: the tasks in the order given, parent
// lists and single items, and what was sent back.
class CTaskServer final : public VRW::ITaskServer
{
public:
    virtual ~CTaskServer() = default;
    bool GetTasks(std::vector<TStreamData>& tasks) override
    {
        tasks = m_aTasks;
        return m_bAvailable;
    }
    bool GetParents(unsigned int itemID, std::vector<TStreamData>& parents) override
    {
        ++m_nParentLists;
        const auto found = m_mapParents.find(itemID);
        if (found == m_mapParents.end())
            return false;
        parents = found->second;
        return true;
    }
    bool GetItem(unsigned int itemID, TStreamData& item) override
    {
        ++m_nItemFetches;
        for (const TStreamData& known : m_aItems)
            if (known.ID == itemID)
            {
                item = known;
                return true;
            }
        return false;
    }
    void SendUpdate(TStreamData& task) override { m_aSent.push_back(task); }

    bool m_bAvailable = true;                                      // the list can be had
    std::vector<TStreamData> m_aTasks;                             // the user's tasks
    std::map<unsigned int, std::vector<TStreamData>> m_mapParents; // direct parent first
    std::vector<TStreamData> m_aItems;                             // items fetched one by one
    std::vector<TStreamData> m_aSent;                              // tasks sent back
    int m_nParentLists = 0;                                        // parent lists asked for
    int m_nItemFetches = 0;                                        // single items asked for
};

class CMyTasksEnumTest : public CWorkspaceListFixture
{
protected:
    std::vector<unsigned int> Walk(VRW::CMyTasksEnum& tasks, unsigned char priority = 0)
    {
        std::vector<unsigned int> ids;
        VDB::TTaskRecord task;
        task.Priority = priority;
        for (bool found = tasks.GetFirst(task); found; found = tasks.GetNext(task))
            ids.push_back(task.ID);
        return ids;
    }
    int Rows() { return CountRows<VDB::TTaskRecord>(m_pConnectDB->m_oTaskTable); }
};

TEST_F(CMyTasksEnumTest, WalksFiltersGetsAndTies)
{
    VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
    AddTask(1, 0, 4, 0, 1);
    AddTask(2, 5, 4, 9, 2);
    AddTask(3, 5, 4, 9, 0);
    AddTask(4, 5, 6, 0, 0);
    AddTask(5, 7, 4, 9, 0);
    VRW::CMyTasksEnum tasks(1, 7);
    EXPECT_EQ(Walk(tasks), (std::vector<unsigned int>{1, 3, 2, 4, 5}));
    // Every priority of the key is walked, whatever the caller's record held.
    tasks.SetDetails(5, 4, 9);
    EXPECT_EQ(Walk(tasks, 5), (std::vector<unsigned int>{3, 2}));
    // The workspace filter alone starts at stream 0 and ends at the first row of another
    // workspace.
    tasks.SetDetails(0, 4, 0);
    EXPECT_EQ(Walk(tasks), (std::vector<unsigned int>{1, 3, 2}));
}

TEST_F(CMyTasksEnumTest, GetsAndTiesByID)
{
    VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
    AddTask(2, 5, 4, 9, 2);
    VRW::CMyTasksEnum tasks(1, 7);
    VDB::TTaskRecord task;
    EXPECT_FALSE(tasks.GetByID(42, task));
    ASSERT_TRUE(tasks.GetByID(2, task));
    tasks.UpdateTaskChangeID(task, 0, 0);
    EXPECT_EQ(LoadTask(2).WorkspaceID, 0u);
    EXPECT_EQ(LoadTask(2).ChangeID, 0u);
    task.ID = 42;
    tasks.UpdateTaskChangeID(task, 1, 1);
    EXPECT_EQ(Rows(), 1);
}

TEST_F(CMyTasksEnumTest, SynchronisationMergesAnUnsortedServerList)
{
    VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
    AddTask(1, 5, 4, 9);  // tied; its stream changes on the server
    AddTask(2, 5, 0, 0);  // the same on both sides
    AddTask(4, 5, 4, 11); // tied; no longer assigned
    AddTask(5, 5, 0, 0);  // no longer assigned
    {
        VRM::CConnectDBAutoAttach inner(m_pConnectDB.get());
        VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
        VDB::CIterator<VDB::TTaskRecord> it(&m_pConnectDB->m_oTaskTable, 0, &txn);
        VDB::TTaskRecord row;
        row.ConnectionID = 1;
        row.ReposID = 7;
        row.ID = 2;
        ASSERT_TRUE(it.GetEqual(&row, true));
        row.ProjectTaskID = 77; // kept unless the row is rewritten
        it.Update(&row);
        it.Close();
        txn.Commit();
    }
    CTaskServer server;
    server.m_aTasks = {Item(3, 5, L"new", 100, 50), Item(1, 8, L"task"), Item(2, 5, L"task"),
                       Item(6, 5, L"sibling", 100, 50), Item(7, 5, L"looped", 100, 70)};
    server.m_mapParents[3] = {Item(50, 5, L"Sprint", 100, 100, VDB::STREAM_TYPE_FOLDER),
                              Item(100, 5, L"Apollo", 0, 0, VDB::STREAM_TYPE_PROJECT)};
    server.m_aItems = {Item(70, 5, L"A", 100, 71, VDB::STREAM_TYPE_FOLDER),
                       Item(71, 5, L"B", 100, 70, VDB::STREAM_TYPE_FOLDER)};

    VRW::CMyTasksEnum tasks(1, 7);
    ASSERT_TRUE(tasks.SynchroniseWithServer(server, m_pConnection.GetObject()));

    EXPECT_EQ(Walk(tasks), (std::vector<unsigned int>{2, 3, 6, 7, 1})); // index 1: stream first
    const VDB::TTaskRecord moved = LoadTask(1);
    EXPECT_EQ(moved.StreamID, 8u);
    EXPECT_EQ(moved.WorkspaceID, 4u);
    EXPECT_EQ(moved.ChangeID, 9u);
    EXPECT_EQ(CountShown(L"W0256"), 1);
    EXPECT_EQ(CountShown(L"W0255"), 1);
    EXPECT_EQ(LoadTask(2).ProjectTaskID, 77u);
    const VDB::TTaskRecord added = LoadTask(3);
    EXPECT_EQ(added.WorkspaceID, 0u);
    EXPECT_EQ(added.ChangeID, 0u);
    EXPECT_EQ(added.ProjectName, VCM::CString(L"Apollo"));
    EXPECT_EQ(added.Path, VCM::CString(L"Apollo/Sprint"));
    EXPECT_EQ(LoadTask(6).Path, VCM::CString(L"Apollo/Sprint"));
    EXPECT_EQ(server.m_nParentLists, 1);
    // A loop of parents ends.
    EXPECT_EQ(LoadTask(7).Path, VCM::CString(L"B/A"));
    // The tied task that was not in progress is now, on the server.
    ASSERT_EQ(server.m_aSent.size(), 1u);
    EXPECT_EQ(server.m_aSent[0].ID, 1u);
    EXPECT_TRUE(server.m_aSent[0].IsWorking());
}

TEST_F(CMyTasksEnumTest, AnEmptyListDeletesEveryRowAndAMissingOneNothing)
{
    VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
    AddTask(1, 5, 4, 9);
    AddTask(2, 5, 0, 0);
    CTaskServer server;
    server.m_bAvailable = false;
    VRW::CMyTasksEnum tasks(1, 7);
    EXPECT_FALSE(tasks.SynchroniseWithServer(server, m_pConnection.GetObject()));
    EXPECT_EQ(Rows(), 2);
    server.m_bAvailable = true;
    ASSERT_TRUE(tasks.SynchroniseWithServer(server, m_pConnection.GetObject()));
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(CountShown(L"W0255"), 1);
}

} // namespace

} // namespace TARNIX::TEST
