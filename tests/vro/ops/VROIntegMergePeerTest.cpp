// Giving up the ownership of unshelved shelvesets once their merge changesets are committed,
// with the repository online against the scripted peer: the view the peer made is asked for a
// new unshelve object, which is asked to give up every shelveset of the run in order, and a
// refusal is reported without undoing the commit.

#include "vrw/VRWWorkspacePeerFixture.h"

#include "vdb/VDBWSChangeTables.h"
#include "vroops/VROIntegStateMerge.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"

#include <sys/stat.h>

#include <vector>

namespace TARNIX::TEST
{

namespace
{

using VRO::CIntegStateMerge;

constexpr uint16_t kUnshelveMethod = 62; // the view's call that makes an unshelve object
constexpr uint16_t kRemoveOwnership = 3; // the unshelve object's call: u32 shelveset
constexpr uint16_t kFirstUnshelve = 60;  // the handles the peer gives the unshelve objects
constexpr uint16_t kSecondUnshelve = 61;

class CMergeOwnershipPeerTest : public CWorkspacePeerTest
{
protected:
    void SetUp() override
    {
        CWorkspacePeerTest::SetUp();
        ::mkdir(m_tRoots.Sub("ws").c_str(), 0777);
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    }
    void TearDown() override
    {
        m_pAttached.reset();
        CWorkspacePeerTest::TearDown();
    }
    // An unshelve merge changeset without items; take: the user takes the shelveset over.
    void AddUnshelve(unsigned int ref, unsigned int shelveset, bool take)
    {
        VRW::CWSDatabase& db = *Workspace().GetDB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> it(&db.GetChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.ChangeID.Format(L"unshelve/%u", ref);
        change.RefNo = ref;
        change.StreamID = VRW::WS_STREAM_PARENT;
        change.NextItem = 0;
        change.Props.SetProperty(VRO::INTEG_CHANGE_MERGE, true);
        change.Props.SetProperty(VRO::INTEG_CHANGE_UNSHELVE, true);
        change.Props.SetProperty(VRO::INTEG_CHANGE_TAKE_OWNERSHIP, take);
        change.Props.SetProperty(VRO::INTEG_CHANGE_SHELVESET_ID, shelveset);
        it.Add(&change);
        it.Close();
        txn.Commit();
    }
    bool Pending(unsigned int ref)
    {
        VRW::CWSDatabase& db = *Workspace().GetDB();
        VDB::CIterator<VDB::TChangeRecord> it(&db.GetChangeTable(), 3, nullptr);
        VDB::TChangeRecord change;
        change.StreamID = VRW::WS_STREAM_PARENT;
        change.RefNo = ref;
        return it.GetEqual(&change);
    }

    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached; // the workspace attached for the test
};

TEST_F(CMergeOwnershipPeerTest, ShelvesetsAreReleasedThroughANewUnshelveObjectOfTheView)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    // Only the changeset whose shelveset is taken over asks, each through an object of its own.
    m_oPeer.ExpectCall(kViewHandle, kUnshelveMethod)
        .CreateObject(kFirstUnshelve, VRM::OBJECT_UNSHELVE_STATE)
        .Reply(0, PeerU16(kFirstUnshelve));
    m_oPeer.ExpectCall(kFirstUnshelve, kRemoveOwnership, BodyIs(PeerU32(42))).Reply(0);
    m_oPeer.ExpectCall(kViewHandle, kUnshelveMethod)
        .CreateObject(kSecondUnshelve, VRM::OBJECT_UNSHELVE_STATE)
        .Reply(0, PeerU16(kSecondUnshelve));
    m_oPeer.ExpectCall(kSecondUnshelve, kRemoveOwnership, BodyIs(PeerU32(44))).Reply(1);
    Online(2016, 1);
    AddUnshelve(3, 42, true);
    AddUnshelve(4, 43, false);
    AddUnshelve(5, 44, true);

    CIntegStateMerge engine(m_pProxy.GetObject(), m_oWorkspace, false, VCM::CString());
    for (unsigned int ref : {3u, 4u})
    {
        SCOPED_TRACE(ref);
        ASSERT_TRUE(engine.Start(VRO::IntegTypeNormal, false, 0));
        EXPECT_FALSE(Pending(ref));
    }
    EXPECT_FALSE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0768"));
    EXPECT_EQ(0, engine.GetShelvesetList().GetCount());

    // A refusal is reported; the changeset stays committed and the list is emptied.
    m_pProxy->m_aMessages.clear();
    ASSERT_TRUE(engine.Start(VRO::IntegTypeNormal, false, 0));
    EXPECT_FALSE(Pending(5));
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0768"));
    EXPECT_EQ(0, engine.GetShelvesetList().GetCount());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

} // namespace

} // namespace TARNIX::TEST
