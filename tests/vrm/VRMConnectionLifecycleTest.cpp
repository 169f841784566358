// Connecting, the connection's own messages, compression, envelopes, events and referrals,
// against the scripted peer.

#include "VRMPeerFixture.h"
#include "peer/PeerHeldClock.h"
#include "vrm/VRMAppHooks.h"

#include <snappy.h>
#include <zlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;

class VRMConnectionLifecycle : public CPeerTestBothReadings
{
};

INSTANTIATE_TEST_SUITE_P(Reading, VRMConnectionLifecycle, ::testing::Values(false, true),
                         &CPeerTestBothReadings::ReadingName);

// The hello is the first message on every connect, also after a referral, and the bytes
// queued before the referral are dropped; then the server closes and the next pump throws.
TEST_P(VRMConnectionLifecycle, HelloFirstReferralAndServerClose)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .WaitForTest(1)
        .ReferToOther()
        .ExpectHello("127.0.0.1")
        .ExpectOneWay(0, 99)
        .Drop(false);
    StartAndConnect();
    ASSERT_TRUE(Pump([&] { return m_oPeer.GetReceived().size() == 1; }));
    m_oPeer.Release(1);
    VCM::CBuffer queued = MakeMsg("never sent");
    Conn()->SendMsg(98, queued);
    Conn()->OnReconnectThroughProxy(L"127.0.0.1", m_oPeer.GetReferralPort());
    EXPECT_FALSE(Conn()->IsBeingRedirected());
    VCM::CBuffer after = MakeMsg("after");
    Conn()->SendMsg(99, after);
    bool lost = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!lost && std::chrono::steady_clock::now() < end)
    {
        try
        {
            Conn()->ProcessMsgs();
        }
        catch (VRM::EServerDisconnected&)
        {
            lost = true;
        }
    }
    EXPECT_TRUE(lost);
    EXPECT_FALSE(Conn()->IsConnected());
    EXPECT_FALSE(Conn()->HasSocket());
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
    for (const TPeerFrame& frame : m_oPeer.GetReceived())
        EXPECT_NE(frame.m_nCode, 98);
}

// Authentication kinds 1 and 2 queue the hello but open no socket and show nothing; an
// unknown host shows the registered name.
TEST_P(VRMConnectionLifecycle, ConnectWithoutSocket)
{
    m_oPeer.ExpectNoConnection(300);
    m_oPeer.Start();
    for (VRM::TAuthentication kind : {VRM::AUTH_CERTIFICATE, VRM::AUTH_DOMAIN})
    {
        m_pProxy->m_oServerInfo.SetAuthenticationType(kind);
        m_pProxy->NewConnection();
        EXPECT_FALSE(m_pProxy->Connect());
        EXPECT_FALSE(Conn()->HasSocket());
        EXPECT_THROW(Conn()->ProcessMsgs(), VRM::EServerDisconnected);
        Conn()->Disconnect(); // no socket: closes nothing
    }
    EXPECT_TRUE(m_pProxy->m_aMessages.empty());
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();

    m_pProxy->m_oServerInfo.SetAuthenticationType(VRM::AUTH_PASSWORD);
    m_pProxy->m_oServerInfo.SetServer(L"no-such-host.invalid");
    m_pProxy->NewConnection();
    EXPECT_FALSE(m_pProxy->Connect());
    EXPECT_TRUE(
        Shown(CTestConnectionProxy::SHOWN_ERROR, L"Unknown hostname - no-such-host.invalid"));
}

// Compression, both ways, with the peer as the oracle: message 20 leaves raw, everything
// after it is deflated (one zlib stream per flush from 2006.4.2 on, one continuous stream
// before), and the server's deflated frames are read, in both modes.
TEST_P(VRMConnectionLifecycle, CompressionBothWaysBothModes)
{
    struct TCase
    {
        unsigned char m_nMinor;
        unsigned char m_nLetter;
        bool m_bStreamPerFlush;
    };
    for (const TCase& c : {TCase{4, 2, true}, TCase{4, 1, false}})
    {
        SCOPED_TRACE(c.m_bStreamPerFlush ? "2006.4.2" : "2006.4.1");
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        const std::string big(5000, 'z');
        peer.ExpectHello("127.0.0.1")
            .SwitchCompression()
            .Send(7, 1, "deflated by the server")
            .Send(7, 2, big)
            .ExpectOneWay(7, 3,
                          [](const std::string& body, std::string& why)
                          {
                              why = body;
                              return body == "deflated by the client";
                          })
            .ExpectCall(7, 4)
            .Reply(0, "answer");
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetReadAhead(m_bReadAhead);
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), 2006, c.m_nMinor, c.m_nLetter, 0);
        VCM::TObjectInvokeRef<CProbeTarget> target(new CProbeTarget(proxy.GetObject(), 7));
        proxy->Impl()->SetObjectHandleMap(7, target.GetObject());
        // The pumps take the switch, acknowledge it (the server sends on only then) and read
        // the deflated frames behind it.
        proxy->Impl()->FlushWritesToPeer();
        ASSERT_TRUE(proxy->PumpUntil([&] { return target->m_aReceived.size() == 2; }))
            << peer.Transcript();
        EXPECT_EQ(target->m_aReceived[0].second, "deflated by the server");
        EXPECT_EQ(target->m_aReceived[1].second, big);
        // The pumps read the compressed stream themselves.
        EXPECT_FALSE(proxy->Impl()->IsReadingAhead());
        VCM::CBuffer msg = MakeMsg("deflated by the client");
        target->SendMsg(3, msg);
        VCM::CBuffer call;
        EXPECT_EQ(BodyOf(target->MethodCall(4, call)), std::string("\0answer", 7));
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        if (c.m_bStreamPerFlush)
            EXPECT_GE(peer.GetStreamEnds(), 1);
        else
            EXPECT_EQ(peer.GetStreamEnds(), 0);
        EXPECT_EQ(proxy->Shown(CTestConnectionProxy::SHOWN_INFO),
                  std::vector<std::wstring>{L"Enabling data compression"});
        proxy->DropConnection();
    }
}

// Frames that come in the same read as the switch to compression, right behind it, are
// inflated: nothing behind message 17 is taken as raw.
TEST_P(VRMConnectionLifecycle, BytesBehindTheSwitchInOneReadAreInflated)
{
    const std::string frames = EncodePeerOneWay(7, 1, "first", TPeerChecksum::RIGHT) +
                               EncodePeerOneWay(7, 2, std::string(3000, 'q'), TPeerChecksum::ZERO);
    uLongf size = compressBound(frames.size());
    std::string deflated(size, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(&deflated[0]), &size,
                        reinterpret_cast<const Bytef*>(frames.data()), frames.size(), 6),
              Z_OK);
    deflated.resize(size);
    std::atomic<bool> sent{false};
    m_oPeer.ExpectHello("127.0.0.1")
        .WaitForTest(1)
        .SendRaw(EncodePeerOneWay(0, 17, std::string(), TPeerChecksum::RIGHT) + deflated, {})
        .Do([&sent] { sent = true; }, "all is sent")
        .ExpectOneWay(0, 20);
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(7);
    Conn()->FlushWritesToPeer(); // the hello
    m_oPeer.Release(1);
    // The switch and what is behind it arrive in one read.
    ASSERT_TRUE(WaitFor(sent));
    ASSERT_TRUE(Pump([&] { return target->m_aReceived.size() == 2; })) << m_oPeer.Transcript();
    EXPECT_EQ(target->m_aReceived[0].second, "first");
    EXPECT_EQ(target->m_aReceived[1].second, std::string(3000, 'q'));
    EXPECT_FALSE(Conn()->IsReadingAhead());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Echo: message 18 with a u32 is answered by 21 with the same u32.
TEST_P(VRMConnectionLifecycle, EchoIsAnswered)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .Send(0, 18, CPeerWriter().U32(0xCAFE0042).Get())
        .ExpectOneWay(0, 21,
                      [](const std::string& body, std::string& why)
                      {
                          why = "echo body";
                          return body == CPeerWriter().U32(0xCAFE0042).Get();
                      });
    StartAndConnect();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// An envelope of two frames (raw or Snappy block) delivers both, in order, through the same
// routing as the socket's frames; an envelope holding an envelope or a torn frame delivers
// nothing and drops the connection as corrupt; a frame with a length below 8 comes after the
// frames before it and drops the connection as the same frame outside an envelope does.
TEST_P(VRMConnectionLifecycle, CompressedEnvelopes)
{
    const std::string two = EncodePeerOneWay(8, 1, "one", TPeerChecksum::RIGHT) +
                            EncodePeerOneWay(8, 2, "two", TPeerChecksum::ZERO);
    enum TEnd
    {
        DELIVERED, // the frames and the message after the envelope
        CORRUPT,   // nothing, the connection dropped as after a failed dispatch
        ILLEGAL    // the frames before the short one, the connection lost
    };
    struct TCase
    {
        const char* m_pszName;
        std::string m_strInner;
        bool m_bCompress;
        TEnd m_eEnd;
    };
    const TCase cases[] = {
        {"two frames raw", two, false, DELIVERED},
        {"two frames snappy", two, true, DELIVERED},
        {"nested envelope",
         EncodePeerOneWay(0, 28, CPeerWriter().Block(two, false).Get(), TPeerChecksum::RIGHT),
         false, CORRUPT},
        {"torn frame", two.substr(0, two.size() - 1), false, CORRUPT},
        {"length 3 after two frames", two + std::string("\x00\x03xyz", 5), true, ILLEGAL},
        {"length 7 after two frames", two + std::string("\x00\x07\0\0\0\0\0\x08\0", 9), false,
         ILLEGAL},
        {"length 0 first", std::string("\x00\x00", 2) + two, false, ILLEGAL},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.ExpectHello("127.0.0.1")
            .WaitForTest(1)
            .Send(0, 28, CPeerWriter().Block(c.m_strInner, c.m_bCompress).Get())
            .Send(8, 3, "after");
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetReadAhead(m_bReadAhead);
        VCM::TObjectInvokeRef<CProbeTarget> target(new CProbeTarget(proxy.GetObject(), 8));
        proxy->Impl()->SetObjectHandleMap(8, target.GetObject());
        peer.Release(1);
        if (c.m_eEnd == DELIVERED)
        {
            ASSERT_TRUE(proxy->PumpUntil([&] { return target->m_aReceived.size() == 3; }));
            EXPECT_EQ(target->m_aReceived[0].second, "one");
            EXPECT_EQ(target->m_aReceived[1].second, "two");
            EXPECT_EQ(target->m_aReceived[2].second, "after");
            // After an envelope the stream is still raw: reading ahead goes on.
            EXPECT_EQ(proxy->Impl()->IsReadingAhead(), m_bReadAhead);
        }
        else
        {
            VCM::TObjectInvokeRef<VRM::CConnectionImpl> connection(proxy->Impl());
            bool thrown = false;
            bool lost = false;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!thrown && std::chrono::steady_clock::now() < end)
            {
                try
                {
                    connection->ProcessMsgs();
                }
                catch (VRM::EServerDisconnected&)
                {
                    thrown = lost = true;
                }
                catch (EBaseException&)
                {
                    thrown = true;
                }
            }
            EXPECT_TRUE(thrown);
            EXPECT_FALSE(connection->IsConnected());
            if (c.m_eEnd == CORRUPT)
            {
                EXPECT_TRUE(target->m_aReceived.empty());
                EXPECT_EQ(proxy->m_nOffline, 1);
            }
            else
            {
                EXPECT_TRUE(lost);
                const size_t before = c.m_strInner.compare(0, two.size(), two) == 0 ? 2 : 0;
                ASSERT_EQ(target->m_aReceived.size(), before);
                if (before)
                {
                    EXPECT_EQ(target->m_aReceived[1].second, "two");
                }
            }
        }
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// WaitForEvent: the first wait sends 30 {01} and later ones send nothing; three events of one
// read come back in order; no event for 5000 ms of the client's clock answers false.
TEST_P(VRMConnectionLifecycle, WaitForEvents)
{
    const std::string events =
        EncodePeerOneWay(0, 19, CPeerWriter().TextProperty(1, "r1").Get(), TPeerChecksum::RIGHT) +
        EncodePeerOneWay(0, 19, CPeerWriter().TextProperty(1, "r2").Get(), TPeerChecksum::RIGHT) +
        EncodePeerOneWay(0, 19, CPeerWriter().TextProperty(1, "r3").Get(), TPeerChecksum::RIGHT);
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(0, 30,
                      [](const std::string& body, std::string& why)
                      {
                          why = "notification switch";
                          return body == std::string(1, '\1');
                      })
        .SendRaw(events)
        .StaySilent(200)
        .AdvanceClock(VRM::kEventWaitMicroseconds + 1000);
    StartAndConnect();
    for (const char* want : {"r1", "r2", "r3"})
    {
        VRM::TEvent event;
        ASSERT_TRUE(Conn()->WaitForEvent(&event, nullptr));
        VCM::CString name;
        event.m_oProperties.GetProperty(1, name);
        EXPECT_EQ(name, VCM::CString(want));
    }
    VRM::TEvent none;
    EXPECT_FALSE(Conn()->WaitForEvent(&none, nullptr));
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// An event that reaches the client's socket while the client's thread is held up past the wait's
// limit is taken: the wait reads once more before it answers that no event came.
TEST_P(VRMConnectionLifecycle, AnEventWaitingWhenTheLimitRanOutIsTaken)
{
    CHeldClock clock(m_oPeer.GetClock());
    std::atomic<bool> held{false};
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(0, 30)
        .StaySilent(20)
        .Do(
            [&]
            {
                clock.Arm();
                held = clock.WaitForHeld();
            },
            "hold the client at its next look at the clock")
        .SendRaw(EncodePeerOneWay(0, 19, CPeerWriter().TextProperty(1, "late").Get(),
                                  TPeerChecksum::RIGHT))
        .AdvanceClock(VRM::kEventWaitMicroseconds + 1000000)
        .Do([&] { clock.LetGo(); }, "let the client go on");
    StartAndConnect();
    VRM::TEvent event;
    ASSERT_TRUE(Conn()->WaitForEvent(&event, nullptr));
    VCM::CString name;
    event.m_oProperties.GetProperty(1, name);
    EXPECT_EQ(name, VCM::CString("late"));
    EXPECT_TRUE(held.load());
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// Waiting for the login ends after the login's 15 s of the client's clock.
TEST_P(VRMConnectionLifecycle, WaitForConnectionIsBounded)
{
    m_oPeer.ExpectHello("127.0.0.1").StaySilent(50).AdvanceClock(VRM::kLoginLimitMicroseconds + 1);
    StartAndConnect();
    EXPECT_TRUE(Conn()->WaitForConnection(false));
    EXPECT_FALSE(Conn()->WaitForConnection(true));
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// Closedown clears the connected flag but leaves the socket to the next pump, which
// disconnects and returns; the version prints as the server reported it.
TEST_P(VRMConnectionLifecycle, ClosedownAndVersionText)
{
    m_oPeer.ExpectHello("127.0.0.1");
    StartAndConnect();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    unsigned short major = 1;
    unsigned char minor = 1, letter = 1;
    Conn()->GetServerVersion(major, minor, letter);
    EXPECT_EQ(major, 0);
    EXPECT_FALSE(m_pProxy->IsServerVersionAtLeast(1, 0, false));
    Conn()->SetServerVersion(VRM::TPlatform(), 2016, 1, 1, 1234);
    EXPECT_EQ(Conn()->GetServerVersion(), VCM::CString(L"2016/1a (1234)"));
    Conn()->SetServerVersion(VRM::TPlatform(), 2016, 1, 0, 1234);
    EXPECT_EQ(Conn()->GetServerVersion(), VCM::CString(L"2016/1 (1234)"));
    Conn()->Closedown();
    EXPECT_FALSE(Conn()->IsConnected());
    EXPECT_TRUE(Conn()->HasSocket());
    Conn()->ProcessMsgs();
    EXPECT_FALSE(Conn()->HasSocket());
}

namespace
{

// The program's side of the hooks: records the connection events, in order.
class CRecordingHooks final : public VRM::IAppHooks
{
public:
    CRecordingHooks() { VRM::SetAppHooks(this); }
    ~CRecordingHooks() { VRM::SetAppHooks(nullptr); }
    void AddConnection(VRM::CConnection*) override {}
    void RemoveConnection(VRM::CConnection*) override {}
    void HandleConnectionEvent(VRM::CConnection* connection, VRM::TConnectionEvent type) override
    {
        std::lock_guard<std::mutex> lock(m_oLock);
        if (type == VRM::CONNECTION_EVENT_CONNECTED)
            m_bConnectedWhenTold = connection->IsConnected();
        // Runs of one kind count once: a pump reports every flush.
        if (m_aKinds.empty() || m_aKinds.back() != type)
            m_aKinds.push_back(type);
    }
    void YieldForProcessEvents() override {}
    void IncrementWaitCount() override {}
    void DecrementWaitCount() override {}

    std::vector<int> Kinds()
    {
        std::lock_guard<std::mutex> lock(m_oLock);
        return std::vector<int>(m_aKinds.begin(), m_aKinds.end());
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_oLock);
        m_aKinds.clear();
    }
    bool m_bConnectedWhenTold = false;

private:
    std::mutex m_oLock;
    std::vector<VRM::TConnectionEvent> m_aKinds;
};

} // namespace

// The program hears "connected" once the socket is up (the connection connected by then),
// "written" after each healthy flush, "read" after dispatched bytes; a connect that fails and
// a connection that dropped report nothing.
TEST_P(VRMConnectionLifecycle, TheProgramHearsConnectedWrittenAndRead)
{
    CRecordingHooks hooks;
    m_oPeer.ExpectHello("127.0.0.1")
        .WaitForTest(1)
        .Send(0, 18, CPeerWriter().U32(7).Get())
        .ExpectOneWay(0, 21)
        .Drop(false);
    StartAndConnect();
    EXPECT_TRUE(hooks.m_bConnectedWhenTold);
    using V = std::vector<int>;
    EXPECT_EQ(hooks.Kinds(), V{VRM::CONNECTION_EVENT_CONNECTED});
    ASSERT_TRUE(Pump([&] { return m_oPeer.GetReceived().size() == 1; }));
    EXPECT_EQ(hooks.Kinds(),
              (V{VRM::CONNECTION_EVENT_CONNECTED, VRM::CONNECTION_EVENT_DATA_WRITTEN}));
    hooks.Clear();
    m_oPeer.Release(1);
    // The echo is read, dispatched and answered: its reply goes out in the same pump.
    ASSERT_TRUE(Pump([&] { return m_oPeer.GetReceived().size() == 2; }));
    const V kinds = hooks.Kinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), VRM::CONNECTION_EVENT_DATA_READ), kinds.end())
        << ::testing::PrintToString(kinds);
    EXPECT_EQ(std::find(kinds.begin(), kinds.end(), VRM::CONNECTION_EVENT_CONNECTED), kinds.end());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    // The client sees the drop at its next read.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Conn()->HasSocket() && std::chrono::steady_clock::now() < end)
    {
        try
        {
            Conn()->ProcessMsgs();
        }
        catch (EBaseException&)
        {
        }
    }
    ASSERT_FALSE(Conn()->HasSocket());
    hooks.Clear();
    EXPECT_FALSE(Conn()->FlushWritesToPeer());
    EXPECT_TRUE(hooks.Kinds().empty()) << ::testing::PrintToString(hooks.Kinds());

    m_pProxy->m_oServerInfo.SetServer(L"no-such-host.invalid");
    m_pProxy->NewConnection();
    EXPECT_FALSE(m_pProxy->Connect());
    EXPECT_TRUE(hooks.Kinds().empty()) << ::testing::PrintToString(hooks.Kinds());
    m_pProxy->DropConnection();
}
