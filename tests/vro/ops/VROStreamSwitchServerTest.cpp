// The server operations of a stream switch as the program installs them, without a server:
// an offline workspace abandons the switch at the update and stays wholly on its stream, and
// the restore steps find an unshelved changeset in the database.

#include "vrw/VRWStreamSwitchFixture.h"

#include "vdb/VDBWSChangeTables.h"

namespace TARNIX::TEST
{

namespace
{

class CStreamSwitchServerTest : public CStreamSwitchTest
{
protected:
    // The program's operations instead of the fixture's fake.
    VRW::IStreamSwitchServer& Installed()
    {
        VRW::IStreamSwitchServer::Install(m_pPrevious);
        return *m_pPrevious;
    }
};

TEST_P(CStreamSwitchServerTest, OfflineTheSwitchStopsAtTheUpdateAndChangesNothing)
{
    ASSERT_NE(nullptr, m_pPrevious);
    Installed();
    EXPECT_EQ(1, Workspace().RebaseToStream(kStreamB, true, false));
    EXPECT_EQ(kStreamA, Workspace().GetStreamID());
    EXPECT_EQ(kStreamA, LoadDefinition(m_oDefinition.ID).StreamID);
    EXPECT_EQ(m_oOnA, ReadTree(RootText()));
    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
    ExpectCleanFolder();
}

TEST_P(CStreamSwitchServerTest, AnUnshelvedChangesetInTheDatabaseIsNotFetchedAgain)
{
    VRW::IStreamSwitchServer& server = Installed();
    VRW::CWorkspacePtr attached(&Workspace());
    EXPECT_FALSE(server.IsUnshelvePending(Workspace(), 42));
    // Offline, a shelveset not yet here cannot be fetched; one integrated already is done.
    EXPECT_EQ(VRW::IStreamSwitchServer::STEP_FAILED, server.Unshelve(Workspace(), 42));
    EXPECT_EQ(VRW::IStreamSwitchServer::STEP_DONE, server.IntegrateUnshelved(Workspace(), 42));
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> it(&DB().GetChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        // An unshelve names its changeset by the workspace's own count and records the
        // shelveset it came from (properties 9 and 11).
        change.ChangeID = L"unshelve/1";
        change.RefNo = 7;
        change.Props.SetProperty(static_cast<unsigned short>(9), true);
        change.Props.SetProperty(static_cast<unsigned short>(11), 42u);
        it.Add(&change);
        it.Close();
        txn.Commit();
    }
    EXPECT_TRUE(server.IsUnshelvePending(Workspace(), 42));
    EXPECT_EQ(VRW::IStreamSwitchServer::STEP_DONE, server.Unshelve(Workspace(), 42));
    EXPECT_FALSE(server.DeleteShelveset(Workspace(), 42));
}

INSTANTIATE_TEST_SUITE_P(Engines, CStreamSwitchServerTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
