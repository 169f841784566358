// The main window against the scripted server peer: results of asynchronous calls reach the
// nodes waiting for them one call per idle pass, the last registered node first; server
// notifications reach the sinks whose mask and keys they match; a node deleted while it waits
// is never called; notifications and dirty marks from another thread are handled on the GUI
// thread.

#include "peer/PeerScript.h"
#include "vcm/VCMBuffer.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMServerInfo.h"
#include "vrmgui/VRMConnectionProxyGUI.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/frame/VWXFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace TARNIX::TEST
{
namespace
{

using VWX::CFrame;

// A node that records what reaches it.
class CWaitingNode : public CTestNode
{
public:
    CWaitingNode(CTestNodeFactory* factory, const wchar_t* name, std::vector<std::string>* log)
        : CTestNode(factory, name), m_pLog(log), m_strName(VCM::CString(name).utf8_string())
    {
    }
    void OnAsyncMethodComplete(unsigned int id, VCM::CBuffer& reply) override
    {
        // Every node reads from the start of the reply.
        unsigned char result = 0xFF;
        reply.Get(result);
        const std::string body(reply.GetBuffer() + 9, reply.GetLength() - 9);
        m_pLog->push_back(m_strName + " " + std::to_string(id) + " " + std::to_string(result) +
                          " " + body);
    }
    void OnNotifications(unsigned int bits) override
    {
        m_pLog->push_back(m_strName + " bits " + std::to_string(bits) + Thread());
    }
    void SetDirty(bool deep) override
    {
        m_pLog->push_back(m_strName + " dirty" + Thread());
        CTestNode::SetDirty(deep);
    }
    // Marks what does not arrive on the GUI thread.
    static std::string Thread() { return wxThread::IsMain() ? "" : " off the GUI thread"; }
    std::vector<std::string>* m_pLog;
    std::string m_strName;
};

class FrameAsyncTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pMain = StartRealFrame();
        m_pMain->Show();
        Pump();
    }
    void TearDown() override
    {
        if (m_oProxy.IsOk())
            m_oProxy->DoClosedown();
        m_oProxy = VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI>();
        CGuiTest::TearDown();
    }
    unsigned int Call(VRM::CConnection* connection)
    {
        VCM::CBuffer message;
        message.SetHandle(3);
        message.SetMsgCode(9);
        return connection->AsyncMethodCall(3, 9, message);
    }

    CFrame* m_pMain = nullptr;
    VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI> m_oProxy;
};

TEST_F(FrameAsyncTest, ResultsAndNotificationsReachTheirNodesAtIdle)
{
    CPeerScript peer;
    peer.LogIn("desk", "alice", "secret");
    peer.ExpectAsyncCall(3, 9)
        .ExpectAsyncCall(3, 9)
        .ExpectAsyncCall(3, 9)
        .ReplyTo(0, 0, "first")
        .ReplyTo(1, 0, "second")
        .ReplyTo(2, 0, "third")
        .Send(0, 16, CPeerWriter().U32(11).U32(0x4).U32(12).Get())
        .StaySilent(300);
    peer.Start();
    VRM::CServerInfo entry(L"127.0.0.1", VRM::AUTH_PASSWORD, L"alice", L"desk", peer.GetPort(),
                           false, false, L"secret", L"", false, false, false);
    entry.SetPassword(L"secret");
    m_oProxy =
        VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI>(new VRM::CConnectionProxyGUI(entry, false));
    m_oProxy->SetFrame(m_pMain);
    ASSERT_TRUE(m_oProxy->Connect()) << peer.Transcript();
    VRM::IConnectionProxyBase* proxy = m_oProxy.GetObject();

    std::vector<std::string> log;
    CTestNodeFactory factory;
    CWaitingNode x(&factory, L"x", &log);
    CWaitingNode y(&factory, L"y", &log);
    CWaitingNode z(&factory, L"z", &log);
    auto gone = std::make_unique<CWaitingNode>(&factory, L"gone", &log);
    // Sinks: bit and keys match; another bit; another first key; the second key matches.
    m_pMain->RegisterNotificationSink(&x, proxy, 11, 0, 0x4);
    m_pMain->RegisterNotificationSink(&y, proxy, 0, 0, 0x8);
    m_pMain->RegisterNotificationSink(&z, proxy, 99, 0, 0x4);
    m_pMain->RegisterNotificationSink(gone.get(), proxy, 0, 12, 0x4);

    VCM::TObjectInvokeRef<VRM::CConnection> connection = m_oProxy->GetRawConnection();
    const unsigned int first = Call(connection.GetObject());
    const unsigned int second = Call(connection.GetObject());
    const unsigned int third = Call(connection.GetObject());
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            return connection->AsyncMethodCallFinished(first) &&
                   connection->AsyncMethodCallFinished(second) &&
                   connection->AsyncMethodCallFinished(third);
        }))
        << peer.Transcript();
    m_pMain->RegisterWaitingForAsyncMethodCall(&x, proxy, first);
    m_pMain->RegisterWaitingForAsyncMethodCall(&y, proxy, second);
    m_pMain->RegisterWaitingForAsyncMethodCall(&z, proxy, second);
    m_pMain->RegisterWaitingForAsyncMethodCall(gone.get(), proxy, third);
    gone.reset(); // deleted while waiting: never called, nor as a sink
    EXPECT_EQ(m_pMain->GetPendingAsyncCallCount(), 3);

    const std::string body = "0 ";
    Pump(1);
    EXPECT_EQ(log,
              (std::vector<std::string>{"z " + std::to_string(second) + " " + body + "second",
                                        "y " + std::to_string(second) + " " + body + "second"}));
    log.clear();
    Pump(1);
    EXPECT_EQ(log, (std::vector<std::string>{"x " + std::to_string(first) + " " + body + "first"}));
    log.clear();

    // The notification arrives after the replies; its bits are delivered at a later idle.
    ASSERT_TRUE(WaitUntil([&] { return !log.empty(); })) << peer.Transcript();
    Pump();
    EXPECT_EQ(log, (std::vector<std::string>{"x bits 4"}));
    EXPECT_EQ(m_pMain->GetPendingAsyncCallCount(), 0);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

TEST_F(FrameAsyncTest, NotificationsAndDirtyMarksFromAWorkerArriveOnTheGuiThread)
{
    VRM::CServerInfo entry(L"127.0.0.1", VRM::AUTH_PASSWORD, L"alice", L"desk", 1, false, false,
                           L"", L"", false, false, false);
    m_oProxy =
        VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI>(new VRM::CConnectionProxyGUI(entry, false));
    m_oProxy->SetFrame(m_pMain);
    VRM::IConnectionProxyBase* proxy = m_oProxy.GetObject();
    std::vector<std::string> log;
    CTestNodeFactory factory;
    CWaitingNode x(&factory, L"x", &log);
    CWaitingNode y(&factory, L"y", &log);
    m_pMain->RegisterNotificationSink(&x, proxy, 11, 0, 0x4);
    std::thread(
        [&]
        {
            m_pMain->OnNotification(proxy, 11, 0x4, 0);
            m_pMain->SetNodePendingDirty(VWX::CNodePtr(&y));
        })
        .join();
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(WaitUntil([&] { return log.size() == 2; }));
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"x bits 4", "y dirty"}));
    m_pMain->DeregisterNotificationSink(&x);
}

} // namespace
} // namespace TARNIX::TEST
