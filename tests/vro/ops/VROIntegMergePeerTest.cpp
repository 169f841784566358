// Giving up the ownership of unshelved shelvesets once their merge changesets are committed,
// with the repository online against the scripted peer: the view the peer made is the one the
// unshelve operation is asked through, every shelveset of the run in order, and a refusal is
// reported without undoing the commit.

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

struct TReleaseCall
{
    unsigned short m_nViewHandle;     // the view asked
    std::vector<unsigned int> m_aIDs; // the shelvesets, in order
};
std::vector<TReleaseCall> s_aCalls; // every call of the hook
bool s_bReleaseAnswer = true;       // what the hook answers

bool RecordRelease(VRO::CReposView& view, const VCM::CArray<unsigned int>& ids)
{
    TReleaseCall call{view.GetHandle(), {}};
    for (int i = 0; i < ids.GetCount(); ++i)
        call.m_aIDs.push_back(ids[i]);
    s_aCalls.push_back(call);
    return s_bReleaseAnswer;
}

class CMergeOwnershipPeerTest : public CWorkspacePeerTest
{
protected:
    void SetUp() override
    {
        CWorkspacePeerTest::SetUp();
        ::mkdir(m_tRoots.Sub("ws").c_str(), 0777);
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        s_aCalls.clear();
        s_bReleaseAnswer = true;
        CIntegStateMerge::SetReleaseShelvesetsHook(&RecordRelease);
    }
    void TearDown() override
    {
        CIntegStateMerge::SetReleaseShelvesetsHook(nullptr);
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

TEST_F(CMergeOwnershipPeerTest, ShelvesetsAreReleasedThroughTheOnlineView)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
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
    ASSERT_EQ(1u, s_aCalls.size()) << "only the changeset whose shelveset is taken over asks";
    EXPECT_EQ(kViewHandle, s_aCalls[0].m_nViewHandle);
    EXPECT_EQ(std::vector<unsigned int>{42}, s_aCalls[0].m_aIDs);
    EXPECT_EQ(0, engine.GetShelvesetList().GetCount());

    // A refusal is reported; the changeset stays committed and the list is emptied.
    s_bReleaseAnswer = false;
    m_pProxy->m_aMessages.clear();
    ASSERT_TRUE(engine.Start(VRO::IntegTypeNormal, false, 0));
    EXPECT_FALSE(Pending(5));
    ASSERT_EQ(2u, s_aCalls.size());
    EXPECT_EQ(std::vector<unsigned int>{44}, s_aCalls[1].m_aIDs);
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0768"));
    EXPECT_EQ(0, engine.GetShelvesetList().GetCount());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

} // namespace

} // namespace TARNIX::TEST
