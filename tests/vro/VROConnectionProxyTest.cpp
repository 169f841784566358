#include "VROConnectionProxyFixture.h"

#include "vrm/VRMObjectTypes.h"
#include "vro/VROReposViewProxy.h"

using namespace TARNIX;
using TEST::CProxyPeerTest;
using TEST::CRecordingProxy;
using TEST::PeerRegistration;

TEST_F(CProxyPeerTest, ConnectLogsInAndGoesOnline)
{
    m_oPeer.LogIn("desk", "alice", "secret");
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
    m_oPeer.LogIn("desk", "alice", "secret");
    m_oPeer.Drop(false);
    m_oPeer.AcceptNext();
    m_oPeer.ExpectHello("127.0.0.1").SendDetails(TEST::TPeerDetails());
    m_oPeer.ExpectChallengeLogin("desk", "alice", "secret");
    m_oPeer.ExpectNoConnection(300);
    m_oPeer.Start();
    EXPECT_TRUE(offline->Connect());
    offline->OnDisconnected();
    EXPECT_EQ(offline->GetImpl(), nullptr);
    EXPECT_TRUE(offline->GetConnectionOnline().IsOk());
    offline->GoOffline();
    EXPECT_FALSE(offline->GetConnectionOnline().IsOk());
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}
