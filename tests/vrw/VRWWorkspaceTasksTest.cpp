// Linking a task of the user's task list to a changeset of the workspace, on both engines:
// the default changeset takes the task's name while it has none, else a new local changeset
// is made; the task's row names the workspace and changeset; a task already linked here
// changes nothing, one not in the list is refused.

#include "vrw/VRWWorkspaceFixture.h"

#include "vdb/VDBTaskTable.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"

#include <memory>
#include <string>

namespace TARNIX::TEST
{

namespace
{

class CAssociateTaskTest : public CWorkspaceEngineTest
{
protected:
    void SetUp() override
    {
        CWorkspaceEngineTest::SetUp();
        MakeWorkspace(GetParam());
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        // A workspace that had its first update: the root in both streams.
        CWorkspaceBuilder build(DB());
        const unsigned int root = build.AddFolder(1, 0, L"");
        build.SetStreamRoot(1, root);
        build.SetStreamRoot(2, root);
        build.AddUserFolder(0, L"", root);
    }
    void TearDown() override
    {
        m_pAttached.reset();
        CWorkspaceEngineTest::TearDown();
    }
    // A row of the user's task list of connection 1 and repository 7.
    void AddTask(unsigned int id, const wchar_t* name, unsigned int workspace = 0,
                 unsigned int change = 0)
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
        VDB::CIterator<VDB::TTaskRecord> it(&m_pConnectDB->m_oTaskTable, 0, &txn);
        VDB::TTaskRecord task;
        task.ConnectionID = 1;
        task.ReposID = 7;
        task.ID = id;
        task.StreamID = 5;
        task.Name = name;
        task.WorkspaceID = workspace;
        task.ChangeID = change;
        it.Add(&task);
        it.Close();
        txn.Commit();
    }
    VDB::TTaskRecord Task(unsigned int id)
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CIterator<VDB::TTaskRecord> it(&m_pConnectDB->m_oTaskTable, 0, nullptr);
        VDB::TTaskRecord task;
        task.ConnectionID = 1;
        task.ReposID = 7;
        task.ID = id;
        EXPECT_TRUE(it.GetEqual(&task));
        return task;
    }
    // The local changesets, "ID:name:description" each.
    std::string Changes()
    {
        std::string out;
        VDB::CIterator<VDB::TChangeRecord> it(&DB().GetLocalChangeTable(), 0, nullptr);
        VDB::TChangeRecord change;
        for (bool more = it.GetFirst(&change); more; more = it.GetNext(&change))
            out += (out.empty() ? "" : " ") + std::to_string(change.ID) + ":" +
                   Narrow(change.ChangeID) + ":" + Narrow(change.Description);
        return out;
    }
    // The default changeset of this client, with the description.
    void AddDefault(const wchar_t* description)
    {
        const VCM::CIdentity identity = *DB().GetClientIdentity(nullptr);
        const VCM::CString name = DB().GetClientDefaultChangeID(nullptr);
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> it(&DB().GetLocalChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.ChangeID = name;
        change.Description = description;
        change.MappingID = Workspace().GetID();
        change.SetClientIdentity(identity);
        it.Add(&change);
        it.Close();
        txn.Commit();
    }

    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached;
};

TEST_P(CAssociateTaskTest, LinksTheDefaultOrANewChangesetAndRecordsItOnTheTask)
{
    const std::string defaultName = Narrow(DB().GetClientDefaultChangeID(nullptr));
    // Not in the list: refused, nothing made.
    EXPECT_EQ(1u, Workspace().AssociateTask(40));
    EXPECT_EQ("", Changes());

    // The default changeset without a description takes the task's name.
    AddDefault(L"");
    AddTask(41, L"Fix the login");
    EXPECT_EQ(0u, Workspace().AssociateTask(41));
    const std::string first = Changes();
    ASSERT_NE(first.find(":" + defaultName + ":Fix the login"), std::string::npos) << first;
    VDB::TTaskRecord task = Task(41);
    EXPECT_EQ(Workspace().GetID(), task.WorkspaceID);
    EXPECT_EQ(std::to_string(task.ChangeID), first.substr(0, first.find(':')));

    // Linked here already: nothing changes.
    EXPECT_EQ(0u, Workspace().AssociateTask(41));
    EXPECT_EQ(first, Changes());
    EXPECT_EQ(task.ChangeID, Task(41).ChangeID);

    // The default changeset is described now: a task another workspace works on gets a new
    // changeset of its own here.
    AddTask(42, L"Write the manual", Workspace().GetID() + 1, 77);
    EXPECT_EQ(0u, Workspace().AssociateTask(42));
    const std::string second = Changes();
    EXPECT_NE(second.find(":" + defaultName + ":Fix the login"), std::string::npos) << second;
    EXPECT_NE(second.find(":local/"), std::string::npos) << second;
    EXPECT_NE(second.find(":Write the manual"), std::string::npos) << second;
    task = Task(42);
    EXPECT_EQ(Workspace().GetID(), task.WorkspaceID);
    EXPECT_NE(77u, task.ChangeID);
    EXPECT_NE(Task(41).ChangeID, task.ChangeID);
}

// The link tells which case it met, so that callers can name the one that failed.
TEST_P(CAssociateTaskTest, TellsLinkedAlreadyLinkedAndNotInTheList)
{
    using ETaskLink = VRW::CWorkspace::ETaskLink;
    AddTask(51, L"Tune the cache");
    EXPECT_EQ(ETaskLink::NOT_IN_LIST, Workspace().LinkTask(50));
    EXPECT_EQ(ETaskLink::LINKED, Workspace().LinkTask(51));
    const std::string linked = Changes();
    EXPECT_EQ(ETaskLink::ALREADY_LINKED, Workspace().LinkTask(51));
    EXPECT_EQ(linked, Changes());
    // Linked to a changeset elsewhere: linked here anew.
    AddTask(52, L"Move the logs", Workspace().GetID() + 3, 9);
    EXPECT_EQ(ETaskLink::LINKED, Workspace().LinkTask(52));
    EXPECT_EQ(Workspace().GetID(), Task(52).WorkspaceID);
}

INSTANTIATE_TEST_SUITE_P(Engines, CAssociateTaskTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
