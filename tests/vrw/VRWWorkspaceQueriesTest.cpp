#include "vrw/VRWWorkspaceFixture.h"

using namespace TARNIX;
using namespace TARNIX::TEST;
using TARNIX::VCM::CString;
using TARNIX::VRW::CWorkspace;
using TARNIX::VRW::CWorkspacePtr;
using TARNIX::VRW::CWSDatabase;

namespace
{

class WorkspaceQueriesTest : public CWorkspaceFixture
{
protected:
    // Sets a 32-bit property of the config record.
    void SetConfig(unsigned short id, unsigned int value)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(it.GetFirst(&config, true));
        VRW::SetConfigProperty32(config, id, value);
        it.Update(&config);
        it.Close();
        txn.Commit();
    }
    void RemoveConfig(unsigned short id)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(it.GetFirst(&config, true));
        config.Props.RemoveProperty(id);
        it.Update(&config);
        it.Close();
        txn.Commit();
    }
};

} // namespace

// The database must hold this repository and this workspace's stream before local changes go
// into it; a definition that is only behind is repaired to follow the database.
TEST_F(WorkspaceQueriesTest, ReposStreamChecks)
{
    CWorkspace& ws = MakeWorkspace(ENGINE_SQLITE);
    CWorkspacePtr handle(&ws);
    EXPECT_TRUE(ws.ReposStreamChecks(true));
    RemoveConfig(VRW::WSCONFIG_STREAM_ID);
    EXPECT_TRUE(ws.ReposStreamChecks(true));

    // Rebased to stream 7 by another client, the definition still on 5.
    SetConfig(VRW::WSCONFIG_STREAM_ID, 7);
    EXPECT_FALSE(ws.ReposStreamChecks(true));
    EXPECT_TRUE(WasShown(L"W0263"));
    EXPECT_EQ(ws.GetStreamID(), 7u);
    EXPECT_EQ(ws.GetName(), L"Unknown - Update to Latest to Find Out");
    const VDB::TMappingRecord repaired = LoadDefinition(m_oDefinition.ID);
    EXPECT_EQ(repaired.StreamID, 7u);
    EXPECT_EQ(repaired.Stream, L"Unknown - Update to Latest to Find Out");
    EXPECT_TRUE(ws.ReposStreamChecks(true));

    // Only this object is behind: the definition agrees with the database already.
    SetConfig(VRW::WSCONFIG_STREAM_ID, 5);
    VDB::TMappingRecord agreed = repaired;
    agreed.StreamID = 5;
    StoreDefinition(agreed);
    ForgetShown();
    EXPECT_FALSE(ws.ReposStreamChecks(false));
    EXPECT_TRUE(WasShown(L"W0262"));

    // Without the connection database nothing can be repaired: no local change goes in.
    SetConfig(VRW::WSCONFIG_STREAM_ID, 8);
    m_pConnectDB.reset();
    EXPECT_FALSE(ws.ReposStreamChecks(false));

    // Another repository: refused without a word, and the database does not open for it.
    SetConfig(VRW::WSCONFIG_STREAM_ID, 5);
    SetConfig(VRW::WSCONFIG_REPOS_ID, 8);
    ForgetShown();
    EXPECT_FALSE(ws.ReposStreamChecks(true));
    EXPECT_EQ(m_pConnection->m_aMessages.size(), 0u);
    handle.Detach();
    ws.CreateDB();
    EXPECT_THROW(CWorkspacePtr again(&ws), VRW::EWorkspaceNotInitialised);
    EXPECT_TRUE(WasShown(L"E0649"));
}

// Status questions and the definition's sync marks.
TEST_F(WorkspaceQueriesTest, StatusAndDefinitionMarks)
{
    CWorkspace& ws = MakeWorkspace(ENGINE_SQLITE);
    CWorkspacePtr handle(&ws);
    CWorkspaceBuilder build(DB());
    EXPECT_FALSE(ws.IsOutOfDate());
    EXPECT_FALSE(ws.HasChanges());
    EXPECT_EQ(ws.GetRootSyncChangesetRef(), 0xFFFFFFFFu);

    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TStreamRecord> streams(&DB().GetStreamTable(), 0, &txn);
        VDB::TStreamRecord parent;
        parent.ID = 1;
        ASSERT_TRUE(streams.GetEqual(&parent, true));
        parent.LastParentRefNo = 10;
        parent.Props.SetProperty(5, 12u);
        streams.Update(&parent);
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetLocalChangeTable(), 0, &txn);
        VDB::TChangeRecord empty;
        empty.ChangeID = L"empty";
        changes.Add(&empty);
        streams.Close();
        changes.Close();
        txn.Commit();
    }
    DB().FlushStreamCache();
    EXPECT_TRUE(ws.IsOutOfDate());
    EXPECT_FALSE(ws.HasChanges());

    const unsigned int root = build.AddFolder(2, 0, L"");
    build.SetStreamRoot(2, root);
    // The local stream names a root whose user folder is missing.
    EXPECT_EQ(ws.GetRootSyncChangesetRef(), 0xFFFFFFFFu);
    build.AddUserFolder(0, L"", root, 33);
    EXPECT_EQ(ws.GetRootSyncChangesetRef(), 33u);

    ws.SetIsOutOfSync();
    EXPECT_TRUE(ws.IsOutOfSync());
    EXPECT_TRUE(LoadDefinition(m_oDefinition.ID).IsOutOfSync());
    ws.SetLastSyncTime();
    EXPECT_FALSE(ws.IsOutOfSync());
    const VDB::TMappingRecord synced = LoadDefinition(m_oDefinition.ID);
    EXPECT_FALSE(synced.IsOutOfSync());
    EXPECT_FALSE(synced.GetLastSyncTime().IsZero());
    EXPECT_EQ(ws.GetLastSyncTime(), synced.GetLastSyncTime());

    handle.Detach();
    ws.SetNoDatabase();
    EXPECT_FALSE(ws.IsOutOfDate());
}

// A detach that fails while a handle goes is reported with the database's reason; the handle
// still gives its reference back, and the database, left open, serves the next attach.
TEST_F(WorkspaceQueriesTest, FailedDetachIsReportedAndTheWorkspaceStaysUsable)
{
    CWorkspace& ws = MakeWorkspace(ENGINE_SQLITE);
    VDB::CIterator<VDB::TStreamRecord> active;
    {
        CWorkspacePtr handle(&ws);
        active = VDB::CIterator<VDB::TStreamRecord>(&DB().GetStreamTable(), 0, nullptr);
        VDB::TStreamRecord stream;
        ASSERT_TRUE(active.GetFirst(&stream));
    }
    EXPECT_EQ(CountShown(L"E0892"), 1);
    EXPECT_EQ(ws.GetRefCount(), 1);
    EXPECT_EQ(ws.GetAttachCount(), 0);
    active.Close();
    CWorkspacePtr again(&ws);
    EXPECT_TRUE(ws.GetDB()->IsInitialised());
}
