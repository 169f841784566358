#include "VROConnectionProxyFixture.h"

#include "vcm/VCMFilePath.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMException.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROReposViewProxy.h"

using namespace TARNIX;
using TEST::CProxyPeerTest;
using TEST::CRecordingProxy;
using TEST::PeerRegistration;

TEST_F(CProxyPeerTest, ConnectLogsInAndGoesOnline)
{
    m_oPeer.LogIn("desk", "alice", "secret").StaySilent(500);
    m_oPeer.Start();
    CRecordingProxy* proxy = MakeProxy(PeerRegistration(m_oPeer.GetPort()));
    EXPECT_TRUE(proxy->Connect());
    EXPECT_TRUE(FinishScript(proxy)) << m_oPeer.Transcript();
    EXPECT_TRUE(proxy->IsConnected());
    EXPECT_TRUE(proxy->ShouldReconnect());
    EXPECT_FALSE(proxy->HasPreviousFailures());
    EXPECT_TRUE(Shown(proxy, CRecordingProxy::SHOWN_INFO,
                      L"Connected to server '127.0.0.1' (2016/1 1234)"));
    EXPECT_EQ(proxy->m_aStatusTexts,
              (std::vector<std::wstring>{L"Connecting to 127.0.0.1...", L""}));
    EXPECT_EQ(proxy->GetImpl()->GetUserID(), 7u);
    EXPECT_EQ(proxy->GetConnectionAccess(), 0xffu);
    EXPECT_TRUE(proxy->IsServerVersionAtLeast(2016, 1, 1, false));
    EXPECT_FALSE(proxy->IsServerVersionAtLeast(2016, 2, false));
}

TEST_F(CProxyPeerTest, WrongPasswordFailsAndIsRecorded)
{
    m_oPeer.ExpectHello("127.0.0.1").SendDetails(TEST::TPeerDetails());
    m_oPeer.ExpectOneWay(0, 9).Send(0, 1, TEST::CPeerWriter().U8(0).Block("c", false).Get());
    m_oPeer.ExpectOneWay(0, 10).Send(0, 2, TEST::CPeerWriter().U8(13).Get());
    m_oPeer.Start();
    CRecordingProxy* proxy = MakeProxy(PeerRegistration(m_oPeer.GetPort(), true, true));
    EXPECT_FALSE(proxy->Connect());
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
    EXPECT_FALSE(proxy->IsConnected());
    EXPECT_TRUE(Shown(proxy, CRecordingProxy::SHOWN_ERROR,
                      L"Access to server was denied. The password is incorrect."));
    EXPECT_EQ(proxy->m_aStatusTexts.back(), L"");
    // Recorded, so nothing logs in again at once with the refused password.
    EXPECT_TRUE(proxy->HasPreviousFailures());
    EXPECT_FALSE(proxy->ShouldReconnect());
    EXPECT_FALSE(proxy->ShouldAutoConnect());
}

TEST_F(CProxyPeerTest, GetConnectionOnlineNeedsAutoConnectOrAnEarlierLogin)
{
    // A fresh proxy that may not connect on its own makes no connection.
    CRecordingProxy* offline = MakeProxy(PeerRegistration(m_oPeer.GetPort()));
    EXPECT_FALSE(offline->GetConnectionOnline().IsOk());
    EXPECT_EQ(offline->GetImpl(), nullptr);

    // After a login the dropped connection comes back on demand; after GoOffline it does not.
    m_oPeer.ExpectHello("127.0.0.1").SendDetails(TEST::TPeerDetails());
    m_oPeer.ExpectChallengeLogin("desk", "alice", "secret").WaitForTest(1);
    m_oPeer.AcceptNext();
    m_oPeer.ExpectHello("127.0.0.1").SendDetails(TEST::TPeerDetails());
    m_oPeer.ExpectChallengeLogin("desk", "alice", "secret");
    m_oPeer.ExpectNoConnection(300);
    m_oPeer.Start();
    EXPECT_TRUE(offline->Connect());
    offline->OnDisconnected();
    EXPECT_EQ(offline->GetImpl(), nullptr);
    m_oPeer.Release(1);
    EXPECT_TRUE(offline->GetConnectionOnline().IsOk());
    offline->GoOffline();
    EXPECT_FALSE(offline->GetConnectionOnline().IsOk());
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// The auto-connect rules on the connection's clock: a failure holds reconnects off for the
// rest of its second, and only when the registration allows them after failures.
TEST_F(CProxyPeerTest, AutoConnectRulesAndClones)
{
    CRecordingProxy* manual = MakeProxy(PeerRegistration(m_oPeer.GetPort(), false, true));
    CRecordingProxy* automatic = MakeProxy(PeerRegistration(m_oPeer.GetPort(), true, false));
    CRecordingProxy* retrying = MakeProxy(PeerRegistration(m_oPeer.GetPort(), true, true));
    EXPECT_FALSE(manual->ShouldAutoConnect());
    EXPECT_TRUE(automatic->ShouldAutoConnect());
    automatic->SetHasPreviousFailures(true);
    EXPECT_FALSE(automatic->ShouldAutoConnect());
    retrying->SetHasPreviousFailures(true);
    EXPECT_FALSE(retrying->ShouldAutoConnect());
    m_oPeer.GetClock().Advance(1000000);
    EXPECT_TRUE(retrying->ShouldAutoConnect());
    EXPECT_FALSE(automatic->ShouldAutoConnect());
    retrying->SetHasPreviousFailures(false);
    EXPECT_TRUE(retrying->ShouldAutoConnect());

    // A clone starts without a connection, marked to reconnect.
    VCM::TObjectInvokeRef<CRecordingProxy> clone(static_cast<CRecordingProxy*>(manual->Clone()));
    m_aProxies.push_back(clone);
    EXPECT_TRUE(clone->IsClone());
    EXPECT_FALSE(manual->IsClone());
    EXPECT_TRUE(clone->ShouldAutoConnect());
    EXPECT_EQ(clone->GetImpl(), nullptr);
    EXPECT_EQ(clone->GetServerInfo().GetUsername(), L"alice");
    EXPECT_EQ(clone->IsPrimary(), manual->IsPrimary());
}

// Without the connection database the repository list keeps the order of the server's list;
// names are found without regard to case; going offline takes every repository offline.
TEST_F(CProxyPeerTest, RepositoriesOfANonPrimaryProxy)
{
    m_oPeer.ExpectHello("127.0.0.1").SendDetails(TEST::TPeerDetails());
    m_oPeer.ExpectChallengeLogin("desk", "alice", "secret");
    m_oPeer.SendAftermath({{5, "zeta", 1}, {2, "Alpha", 3}, {9, "Main", 0}});
    m_oPeer.StaySilent(500);
    m_oPeer.Start();
    CRecordingProxy* proxy = MakeProxy(PeerRegistration(m_oPeer.GetPort()));
    ASSERT_TRUE(proxy->Connect());
    EXPECT_TRUE(FinishScript(proxy)) << m_oPeer.Transcript();
    std::vector<std::wstring> names;
    VRO::CReposViewProxy* repos = nullptr;
    unsigned int pos = 0;
    for (bool found = proxy->GetFirstRepos(repos, pos); found;
         found = proxy->GetNextRepos(repos, pos))
        names.push_back(repos->GetName().ToStdWstring());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"zeta", L"Alpha", L"Main"}));
    ASSERT_TRUE(proxy->GetReposByName(L"MAIN", repos));
    EXPECT_EQ(repos->GetID(), 9u);
    EXPECT_TRUE(repos->IsOnline());
    ASSERT_TRUE(proxy->GetReposByID(2, repos));
    EXPECT_EQ(repos->GetReposAccess(), 3u);
    EXPECT_FALSE(proxy->GetReposByID(3, repos));
    EXPECT_FALSE(proxy->GetReposByName(L"Beta", repos));

    // The first repository in list order whose workspaces hold the path (without a finder: none;
    // the core's own finder, installed by the workspace layer, is left aside here).
    VCM::TObjectRef<VRW::CWorkspace> workspace;
    VCM::CFilePath path, relative;
    VRM::CConnectionProxy::SetWorkspaceFinder(nullptr);
    EXPECT_FALSE(proxy->FindReposForPath(path, repos, workspace, relative, nullptr));
    VRM::CConnectionProxy::SetWorkspaceFinder(
        [](VRO::CReposViewProxy* candidate, const VCM::CFilePath&,
           VCM::TObjectRef<VRW::CWorkspace>&, VCM::CFilePath&, VCM::CFilePath*)
        { return candidate->GetID() != 5; });
    ASSERT_TRUE(proxy->FindReposForPath(path, repos, workspace, relative, nullptr));
    EXPECT_EQ(repos->GetID(), 2u);
    VRM::CConnectionProxy::SetWorkspaceFinder(nullptr);
    ASSERT_TRUE(proxy->GetReposByName(L"MAIN", repos));

    proxy->GoOffline();
    EXPECT_FALSE(repos->IsOnline());
    EXPECT_TRUE(repos->HasGoneOffline());
    EXPECT_TRUE(proxy->HasPreviousFailures());
    EXPECT_FALSE(proxy->ShouldReconnect());
    EXPECT_EQ(proxy->GetImpl(), nullptr);
}

// AsyncConnect: the first step opens the transport, a later one starts the login once the
// details are in; message 14 puts the proxy online.
TEST_F(CProxyPeerTest, AsyncConnectSteps)
{
    m_oPeer.ExpectHello("127.0.0.1").SendDetails(TEST::TPeerDetails());
    m_oPeer.ExpectChallengeLogin("desk", "alice", "secret");
    m_oPeer.Start();
    CRecordingProxy* proxy = MakeProxy(PeerRegistration(m_oPeer.GetPort()));
    ASSERT_TRUE(proxy->AsyncConnect());
    EXPECT_TRUE(proxy->IsConnecting());
    EXPECT_FALSE(proxy->HasAuthenticationStarted());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!proxy->IsConnected() && std::chrono::steady_clock::now() < end)
    {
        ASSERT_TRUE(proxy->AsyncConnect());
        proxy->GetImpl()->ProcessMsgs();
    }
    EXPECT_TRUE(proxy->IsConnected());
    EXPECT_FALSE(proxy->IsConnecting());
    EXPECT_FALSE(proxy->HasAuthenticationStarted()); // cleared by going online
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// A server that never logs the user in holds GetConnectionOnline for the login's limit only.
TEST_F(CProxyPeerTest, GetConnectionOnlineIsBounded)
{
    m_oPeer.ExpectHello("127.0.0.1").AdvanceClock(16000000).StaySilent(100);
    m_oPeer.Start();
    CRecordingProxy* proxy = MakeProxy(PeerRegistration(m_oPeer.GetPort(), true));
    ASSERT_TRUE(proxy->AsyncConnect());
    EXPECT_FALSE(proxy->GetConnectionOnline().IsOk());
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

namespace
{
// A server-made object whose end closes its proxy down again, as a repository's close-down
// may.
class CReentrantObject : public VRM::CMsgTarget
{
public:
    using VRM::CMsgTarget::CMsgTarget;
    ~CReentrantObject() override
    {
        if (GetConnection())
            GetConnection()->DoClosedown();
    }
};
} // namespace

// DoClosedown frees what the server made, comes back harmlessly from inside, and the proxy is
// then free to go (the sanitizer's leak check sees the rest).
TEST_F(CProxyPeerTest, ClosedownEndsTheCircleAndMayBeReentered)
{
    VRM::TObjectTypeEntry before;
    const bool had = VRM::FindObjectType(VRM::OBJECT_USER_ENUM, before);
    VRM::RegisterObjectType(
        VRM::OBJECT_USER_ENUM,
        [](VRM::IConnectionProxyBase* owner, unsigned short handle) -> VRM::CMsgTarget*
        { return new CReentrantObject(owner, handle); },
        wxCLASSINFO(VRM::CMsgTarget));
    m_oPeer.LogIn("desk", "alice", "secret");
    m_oPeer.StaySilent(500);
    m_oPeer.Start();
    VCM::TObjectInvokeRef<CRecordingProxy> proxy(
        new CRecordingProxy(PeerRegistration(m_oPeer.GetPort()), false));
    ASSERT_TRUE(proxy->Connect());
    EXPECT_TRUE(FinishScript(proxy.GetObject())) << m_oPeer.Transcript();
    ASSERT_TRUE(proxy->GetImpl()->GetUserEnum().IsOk());
    EXPECT_GT(proxy->GetRefCount(), 1u); // the objects hold it
    proxy->DoClosedown();
    EXPECT_EQ(proxy->GetImpl(), nullptr);
    EXPECT_EQ(proxy->GetRefCount(), 1u);
    if (had)
        VRM::RegisterObjectType(VRM::OBJECT_USER_ENUM, before.m_pfnCreate, before.m_pClass);
    else
        VRM::UnregisterObjectType(VRM::OBJECT_USER_ENUM);
}

// A refusal while a method call waits takes the proxy offline and ends the call with the lost
// connection, not with a crash or a hang.
TEST_F(CProxyPeerTest, RefusalDuringACallEndsTheCall)
{
    m_oPeer.LogIn("desk", "alice", "secret");
    m_oPeer.ExpectCall(0, 13).Send(0, 13, TEST::CPeerWriter().Text("shutting down").Get());
    m_oPeer.StaySilent(100);
    m_oPeer.Start();
    CRecordingProxy* proxy = MakeProxy(PeerRegistration(m_oPeer.GetPort()));
    ASSERT_TRUE(proxy->Connect());
    VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetConnectionOnline();
    ASSERT_TRUE(connection.IsOk());
    EXPECT_THROW(connection->TruncateLog(), VRM::EServerDisconnected);
    EXPECT_FALSE(proxy->IsConnected());
    EXPECT_EQ(proxy->GetImpl(), nullptr);
    EXPECT_FALSE(proxy->ShouldReconnect());
    EXPECT_TRUE(Shown(proxy, CRecordingProxy::SHOWN_WARNING, L"Connection Refused: shutting down"));
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// The server going away while a method call waits: the call ends with the lost connection,
// and the main window is told as of any lost connection (its connection node refreshed, its
// status drawn anew).
TEST_F(CProxyPeerTest, ADropDuringACallTellsTheMainWindow)
{
    m_oPeer.LogIn("desk", "alice", "secret");
    m_oPeer.ExpectCall(0, 13).Drop(false);
    m_oPeer.Start();
    CRecordingProxy* proxy = MakeProxy(PeerRegistration(m_oPeer.GetPort()));
    ASSERT_TRUE(proxy->Connect());
    const int dirty = proxy->m_nNodeDirty;
    const int status = proxy->m_nStatusChanges;
    VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetConnectionOnline();
    ASSERT_TRUE(connection.IsOk());
    EXPECT_THROW(connection->TruncateLog(), VRM::EServerDisconnected);
    EXPECT_FALSE(proxy->IsConnected());
    EXPECT_GT(proxy->m_nNodeDirty, dirty);
    EXPECT_GT(proxy->m_nStatusChanges, status);
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// A server that takes the connection but never sends its details: the user's cancel ends the
// connect's wait at once, the half-open connection goes and nothing is recorded as failed; the
// next connect starts afresh and logs in.
TEST_F(CProxyPeerTest, ACancelledConnectLeavesNothingHalfOpen)
{
    m_oPeer.ExpectHello("127.0.0.1").WaitForTest(1).AcceptNext();
    m_oPeer.LogIn("desk", "alice", "secret").StaySilent(200);
    m_oPeer.Start();
    CRecordingProxy* proxy = MakeProxy(PeerRegistration(m_oPeer.GetPort()));
    int polls = 0;
    {
        VRM::CCancellableWait wait([&polls] { return ++polls == 20; });
        EXPECT_THROW(proxy->Connect(), VRM::EProgressCancel);
    }
    EXPECT_EQ(polls, 20);
    EXPECT_FALSE(proxy->IsConnected());
    EXPECT_EQ(proxy->GetImpl(), nullptr);
    EXPECT_FALSE(proxy->HasPreviousFailures());
    EXPECT_EQ(proxy->m_aStatusTexts.back(), L"");
    m_oPeer.Release(1);
    EXPECT_TRUE(proxy->Connect());
    EXPECT_TRUE(proxy->IsConnected());
    EXPECT_TRUE(FinishScript(proxy)) << m_oPeer.Transcript();
}
