// Pushing the queued change-item actions over a real connection to the scripted peer: what
// happens before any row can go (nothing queued, unbound, offline, old server, no
// synchronisation object, a push already running), and that a commit with nothing queued
// needs no server.

#include "VRWChangeFixture.h"
#include "VRWWorkspacePeerFixture.h"

#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeItemSyncProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"

#include <sys/stat.h>

namespace TARNIX::TEST
{

namespace
{

using VRW::CChangeItemSyncProxy;

class CChangeItemSyncPeerTest : public CWorkspacePeerTest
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
        CChangeItemSyncProxy::s_bSendingChangesToServer = false;
        m_pAttached.reset();
        if (m_oCounted.IsOk())
        {
            // The workspace releases the proxy it counted.
            Workspace().SetReposViewProxy(m_oCounted.GetObject());
            m_pRepos->Closedown();
            m_pRepos = m_oCounted;
            m_oCounted = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
        }
        CWorkspacePeerTest::TearDown();
    }
    VRW::CWSDatabase& DB() { return *Workspace().GetDB(); }
    // A changeset row and, unless only the changeset is asked for, an item row.
    void QueueRows(unsigned char notMandatory)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeItemActionRecord> it(&DB().GetChangeItemActionTable(), 0, &txn);
        VDB::TChangeItemActionRecord row;
        row.ChangeID = 1;
        row.Item = 1;
        row.ChangeIdentity = L"default";
        row.NotMandatory = notMandatory;
        it.Add(&row);
        it.Close();
        txn.Commit();
    }
    int QueueSize()
    {
        int n = 0;
        VDB::CIterator<VDB::TChangeItemActionRecord> it(&DB().GetChangeItemActionTable(), 0,
                                                        nullptr);
        VDB::TChangeItemActionRecord row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            ++n;
        return n;
    }
    // One push, framed as a commit frames it: the send, then the end of the push.
    unsigned char Push(bool sendAll = false)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items = Workspace().GetChangeItemProxy(&txn);
        VCM::TObjectInvokeRef<CChangeItemSyncProxy> sync =
            Workspace().GetChangeItemSyncProxy(items, &txn);
        EXPECT_TRUE(sync.IsOk());
        const unsigned char result = sync->SendPendingChangesToServer(sendAll, true);
        EXPECT_EQ(0, sync->FinaliseSendChangesToServer());
        sync = VCM::TObjectInvokeRef<CChangeItemSyncProxy>();
        items = VCM::TObjectInvokeRef<VRW::CChangeItemProxy>();
        txn.Commit();
        return result;
    }
    bool Shown(const wchar_t* id)
    {
        for (const auto& text : m_pProxy->Shown(CTestConnectionProxy::SHOWN_WARNING))
            if (text.compare(0, std::wcslen(id), id) == 0)
                return true;
        return false;
    }
    // Access bits of the user's repository record.
    void SetAccess(unsigned int access)
    {
        VDB::TUserReposRecord row;
        row.ConnectionID = 1;
        row.ReposID = 1;
        row.Name = L"Main";
        row.Access = access;
        m_oCounted = m_pRepos;
        m_pRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(m_pProxy.GetObject(), row));
        Workspace().SetReposViewProxy(m_pRepos.GetObject());
    }

    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_oCounted; // the one the workspace counts
};

TEST_F(CChangeItemSyncPeerTest, NothingQueuedNeedsNoServer)
{
    m_oPeer.ExpectHello("127.0.0.1");
    EXPECT_EQ(0, Push());
    EXPECT_EQ(0, Push(true));
    StartAt(2005, 4); // an old server is never asked either
    EXPECT_EQ(0, Push());
    EXPECT_TRUE(m_pProxy->Shown(CTestConnectionProxy::SHOWN_WARNING).empty());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CChangeItemSyncPeerTest, OfflineFullSendFailsAndPartialSendWaits)
{
    QueueRows(0);
    EXPECT_EQ(1, Push());
    EXPECT_TRUE(Shown(L"W0191"));
    EXPECT_EQ(1, QueueSize());

    // Access bit 0x400: only the mandatory rows must go, and they wait for a connection.
    SetAccess(0x400);
    m_pProxy->m_aMessages.clear();
    EXPECT_EQ(0, Push());
    EXPECT_TRUE(m_pProxy->m_aMessages.empty());
    EXPECT_EQ(1, QueueSize());
}

TEST_F(CChangeItemSyncPeerTest, OptionalRowsAloneWaitForAFullSend)
{
    SetAccess(0x400);
    QueueRows(1);
    EXPECT_EQ(0, Push());
    EXPECT_TRUE(m_pProxy->m_aMessages.empty());
    EXPECT_EQ(1, QueueSize());
}

TEST_F(CChangeItemSyncPeerTest, ServerOlderThan2006_1)
{
    m_oPeer.ExpectHello("127.0.0.1");
    StartAt(2005, 4);
    QueueRows(0);
    EXPECT_EQ(1, Push());
    EXPECT_TRUE(Shown(L"W0199"));
    EXPECT_EQ(1, QueueSize());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CChangeItemSyncPeerTest, WithoutASynchronisationObjectNothingIsSent)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    // The server makes no synchronisation object.
    m_oPeer.ExpectCall(kViewHandle, 55).Reply(1);
    Online(2016, 1);
    QueueRows(0);
    EXPECT_EQ(1, Push());
    EXPECT_TRUE(Shown(L"W0197"));
    EXPECT_EQ(1, QueueSize());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CChangeItemSyncPeerTest, ASecondPushWhileOneRunsDoesNothing)
{
    QueueRows(0);
    CChangeItemSyncProxy::s_bSendingChangesToServer = true;
    EXPECT_EQ(1, Push());
    EXPECT_TRUE(m_pProxy->m_aMessages.empty());
    EXPECT_TRUE(CChangeItemSyncProxy::s_bSendingChangesToServer);
    EXPECT_EQ(1, QueueSize());
}

TEST_F(CChangeItemSyncPeerTest, UnboundWorkspace)
{
    Workspace().SetReposViewProxy(nullptr);
    EXPECT_EQ(0, Push());
    QueueRows(0);
    EXPECT_EQ(1, Push());
    EXPECT_EQ(1, QueueSize());
    Workspace().SetReposViewProxy(m_pRepos.GetObject());
}

// A commit with sending on and nothing queued succeeds on an offline workspace.
class CCommitSendingTest : public CChangeFixture
{
};

TEST_P(CCommitSendingTest, NothingQueuedCommitsOffline)
{
    TChangeProxyRef proxy = Workspace().GetChangeProxy(nullptr, false);
    ASSERT_TRUE(proxy.IsOk());
    EXPECT_TRUE(proxy->GetSendChanges());
    EXPECT_EQ(0, proxy->Commit());
}

INSTANTIATE_TEST_SUITE_P(Engines, CCommitSendingTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace

} // namespace TARNIX::TEST
