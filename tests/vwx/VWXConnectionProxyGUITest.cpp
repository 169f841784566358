// The GUI's connection proxy against the scripted server peer: the application pumps its
// connection at idle time, a server notification (message 16) reaches the main window on the
// GUI thread, messages go to the main window, clones are of the same class.

#include "peer/PeerScript.h"
#include "vrm/VRMServerInfo.h"
#include "vrmgui/VRMConnectionProxyGUI.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"

namespace TARNIX::TEST
{
namespace
{

using VRM::CConnectionProxyGUI;

class ConnectionProxyGUITest : public CGuiTest
{
protected:
    void TearDown() override
    {
        if (m_oProxy.IsOk())
            m_oProxy->DoClosedown();
        m_oProxy = VCM::TObjectInvokeRef<CConnectionProxyGUI>();
        CGuiTest::TearDown();
    }
    VCM::TObjectInvokeRef<CConnectionProxyGUI> m_oProxy; // closed down at the end
};

VRM::CServerInfo Registration(unsigned short port)
{
    VRM::CServerInfo entry(L"127.0.0.1", VRM::AUTH_PASSWORD, L"alice", L"desk", port, false, false,
                           L"secret", L"", false, false, false);
    entry.SetPassword(L"secret");
    return entry;
}

TEST_F(ConnectionProxyGUITest, ANotificationFromTheServerReachesTheMainWindowAtIdle)
{
    CPeerScript peer;
    peer.LogIn("desk", "alice", "secret");
    peer.Send(0, 16, CPeerWriter().U32(11).U32(0x4).U32(12).Get());
    peer.StaySilent(300);
    peer.Start();
    m_oProxy = VCM::TObjectInvokeRef<CConnectionProxyGUI>(
        new CConnectionProxyGUI(Registration(peer.GetPort()), false));
    m_oProxy->SetFrame(m_pFrame);
    ASSERT_TRUE(m_oProxy->Connect());
    // Nobody pumps the connection but the application's idle time.
    ASSERT_TRUE(WaitUntil([this]() { return m_pFrame->NotificationCount() == 1; }))
        << peer.Transcript();
    EXPECT_TRUE(m_pFrame->NotificationsOnGuiThread());
    const auto messages = m_pFrame->Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "notification: 11 4 12"), messages.end());
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "info: Connected to server '127.0.0.1' (2016/1 1234)"),
              messages.end());
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0); // the login's calls gave their units back
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();

    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> clone(m_oProxy->Clone());
    EXPECT_NE(dynamic_cast<CConnectionProxyGUI*>(clone.GetObject()), nullptr);
    EXPECT_TRUE(clone->IsClone());
}

TEST_F(ConnectionProxyGUITest, DisplaysFormatAndRouteLikeTheHelper)
{
    m_oProxy =
        VCM::TObjectInvokeRef<CConnectionProxyGUI>(new CConnectionProxyGUI(Registration(1), false));
    m_oProxy->DoDisplayWarningMsg(L"%s has %d files", L"stream", 3);
    m_oProxy->DoDisplayErrorMsgA("narrow %s", L"wide text");
    m_oProxy->EnableInfoMessages(false);
    m_oProxy->DoDisplayInfoMsg(L"hidden");
    m_oProxy->DoDisplayNtfMsg(L"shown");
    m_oProxy->DisplayWarningMsg(L"percent %s", VCM::CString(L"100%"));
    EXPECT_EQ(m_pFrame->Messages(),
              (std::vector<std::string>{"warning: stream has 3 files", "error: narrow wide text",
                                        "ntf: shown", "warning: percent 100%"}));
}

} // namespace
} // namespace TARNIX::TEST
