// The update proxy's server traffic, over a real connection to the scripted peer. The commit
// refreshes the workspace's locks inside the update's transaction: a pull that fails has put
// the lock table back, and the update commits with the old locks after a report, as it does
// without a synchronisation object; offline nothing is asked. A path
// map new in the workspace is found in the server's listing and linked into the user folders.

#include "VRWUpdateFixture.h"
#include "VRWWorkspacePeerFixture.h"

#include "vrw/VRWChangeItemSyncProxy.h"

#include <sys/stat.h>

namespace TARNIX::TEST
{

namespace
{

// The server's synchronisation object as far as a lock pull goes.
class CLockPuller final : public VRW::IChangeItemSync
{
public:
    bool PullLocksFromServer(VRW::CWorkspacePtr, VDB::CTransaction* transaction, unsigned int,
                             bool) override
    {
        ++m_nPulls;
        m_pTransaction = transaction;
        return m_bFail;
    }
    void BeginPushToServer(VRW::CWorkspacePtr, VDB::CTransaction*, bool) override {}
    bool IsPushOpen() const override { return false; }
    bool PushChangeToServer(const VDB::TChangeItemActionRecord&) override { return true; }
    bool PushChangeItemToServer(const VDB::TChangeItemActionRecord&) override { return true; }
    unsigned char FinalisePushToServer() override { return 0; }
    bool ShelveItem(const VDB::TChangeItemRecord&, const VDB::TChangeRecord&) override
    {
        return false;
    }
    bool PushChangeItemDataToServer(VRW::CWorkspacePtr, VDB::CTransaction*, const VDB::TFileRecord&,
                                    const VDB::TChangeItemRecord&,
                                    const VDB::TChangeRecord&) override
    {
        return false;
    }
    unsigned char UpdateShelveset(const VCM::CString&, unsigned int&, bool) override { return 1; }
    unsigned char FindOutOfDateFiles(VRW::CWorkspacePtr, VDB::CTransaction*, bool&) override
    {
        return 1;
    }
    bool HaveLocksChanged() const override { return false; }
    void DeleteReviewedReviews(VRW::CWorkspacePtr) override {}

    int m_nPulls = 0;                            // pulls asked for
    VDB::CTransaction* m_pTransaction = nullptr; // the transaction of the last pull
    bool m_bFail = false;                        // what the pull answers (true: failed)
};

CLockPuller* s_pPuller = nullptr;

VRW::IChangeItemSync* Source(VRO::CReposView&)
{
    return s_pPuller;
}

class CUpdatePeerTest : public CWorkspacePeerTest
{
protected:
    void SetUp() override
    {
        CWorkspacePeerTest::SetUp();
        ::mkdir(m_tRoots.Sub("ws").c_str(), 0777);
        m_pSaved = VRW::CChangeItemSyncProxy::GetSyncObjectSource();
        VRW::CChangeItemSyncProxy::SetSyncObjectSource(&Source);
        s_pPuller = &m_oPuller;
        m_oModel.m_files[200] = TServerFile{100, {L"a.txt"}, {"text"}, false};
        m_oModel.m_nLastRef = 1;
    }
    void TearDown() override
    {
        s_pPuller = nullptr;
        VRW::CChangeItemSyncProxy::SetSyncObjectSource(m_pSaved);
        m_pAttached.reset();
        CWorkspacePeerTest::TearDown();
    }
    // One update of the model; the commit's answer.
    bool UpdateOnce(bool first)
    {
        VCM::TObjectInvokeRef<VRW::CUpdateProxy> proxy = Workspace().GetUpdateProxy();
        EXPECT_TRUE(proxy.IsOk());
        CUpdatePlayer player(*proxy.GetObject(), m_oModel);
        if (first)
            EXPECT_TRUE(player.FirstUpdateListings());
        else
        {
            player.Change();
            EXPECT_TRUE(player.AddFile(100, 201 + m_oModel.m_nLastRef, {L"n.txt"}, "n"));
        }
        m_pTransaction = proxy->GetTransaction();
        return player.Finalise(Workspace());
    }
    size_t Changes()
    {
        size_t n = 0;
        VDB::CIterator<VDB::TChangeRecord> it(&Workspace().GetDB()->GetChangeTable(), 0, nullptr);
        VDB::TChangeRecord row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            ++n;
        return n;
    }
    bool ShownError(const wchar_t* id)
    {
        for (const auto& text : m_pProxy->Shown(CTestConnectionProxy::SHOWN_ERROR))
            if (text.compare(0, std::wcslen(id), id) == 0)
                return true;
        return false;
    }

    VRW::CChangeItemSyncProxy::TSyncObjectSource m_pSaved = nullptr; // restored afterwards
    CLockPuller m_oPuller;                                           // the server's side
    CServerModel m_oModel;                                           // the stream
    VDB::CTransaction* m_pTransaction = nullptr; // the last update's transaction
    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached;
};

TEST_F(CUpdatePeerTest, AFailedPullCommitsTheUpdateWithTheOldLocks)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    Online(2016, 1);
    m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    AddTextType(Workspace());
    ASSERT_TRUE(UpdateOnce(true));
    EXPECT_EQ(1, m_oPuller.m_nPulls);
    EXPECT_EQ(m_pTransaction, m_oPuller.m_pTransaction); // inside the update's transaction

    m_oPuller.m_bFail = true;
    EXPECT_TRUE(UpdateOnce(false));
    EXPECT_EQ(2, m_oPuller.m_nPulls);
    EXPECT_TRUE(ShownError(L"E0778"));
    EXPECT_EQ(1u, Changes());
    EXPECT_EQ(1u, Workspace().GetDB()->GetParentStreamRecord()->LastChangeRefNo);

    m_oPuller.m_bFail = false;
    EXPECT_TRUE(UpdateOnce(false));
    EXPECT_EQ(2u, Changes());
    ExpectIntegrityClean(*Workspace().GetDB());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CUpdatePeerTest, WithoutASynchronisationObjectTheCommitGoesOn)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    Online(2016, 1);
    m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    s_pPuller = nullptr;
    ASSERT_TRUE(UpdateOnce(true));
    EXPECT_TRUE(ShownError(L"E0778"));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CUpdatePeerTest, OfflineNothingIsPulled)
{
    m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    ASSERT_TRUE(UpdateOnce(true));
    EXPECT_EQ(0, m_oPuller.m_nPulls);
}

std::string PeerFolderRecord(uint32_t id, const std::string& name)
{
    return CPeerWriter().U32(id).Text(name).Get() + PeerPairs({}) + CPeerWriter().U8(0).Get();
}

TEST_F(CUpdatePeerTest, ANewPathMapIsFoundAndLinked)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    // Two listings of the stream root: one for the check, one for the link.
    for (uint16_t handle : {70, 71})
    {
        ServeObject(22, handle, VRM::OBJECT_FILE_ENUM,
                    BodyIs(PeerU32(5) + PeerPath({}) + CPeerWriter().U8(1).U8(0).Get()));
        m_oPeer.Send(handle, 2, PeerFolderRecord(150, "newdir"))
            .Send(handle, 2, PeerFolderRecord(151, "other"))
            .Send(handle, 5, "")
            .ExpectOneWay(handle, 0, BodyIs(""));
    }
    Online(2016, 1);
    m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    AddTextType(Workspace());
    s_pPuller = nullptr;
    ASSERT_TRUE(UpdateOnce(true));

    VCM::TObjectInvokeRef<VRW::CUpdateProxy> proxy = Workspace().GetUpdateProxy();
    VCM::CArray<unsigned int> ids;
    EXPECT_TRUE(proxy->CheckForNewPathMap(StreamPath({L"newdir"}), ids));
    ASSERT_EQ(1, ids.GetCount());
    EXPECT_EQ(150u, ids[0]);
    proxy->UpdatePathMap(StreamPath({L"newdir"}));
    proxy->EnsureStreamsUpToDate();
    ASSERT_TRUE(proxy->Commit());
    proxy = VCM::TObjectInvokeRef<VRW::CUpdateProxy>();

    VRW::CWSDatabase& db = *Workspace().GetDB();
    VDB::CIterator<VDB::TUserFolderRecord> it(&db.GetUserFolderTable(), 0, nullptr);
    VDB::TUserFolderRecord user;
    EXPECT_NE(0u, db.GetUserFolder(it, user, StreamPath({L"newdir"}), true, false, false, nullptr,
                                   VCM::CString()));
    // Linked once: the check of a map already there asks nothing.
    proxy = Workspace().GetUpdateProxy();
    ids.RemoveAll();
    EXPECT_FALSE(proxy->CheckForNewPathMap(StreamPath({L"newdir"}), ids));
    proxy = VCM::TObjectInvokeRef<VRW::CUpdateProxy>();
    ExpectIntegrityClean(db);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

} // namespace

} // namespace TARNIX::TEST
