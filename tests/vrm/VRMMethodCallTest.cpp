// Synchronous and asynchronous method calls against the scripted peer.

#include "VRMPeerFixture.h"

#include "peer/PeerHeldClock.h"

#include "vcm/VCMMutex.h"
#include "vfh/VFHMemReadStream.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMException.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

unsigned char ResultOf(VCM::CBuffer& reply)
{
    unsigned char result = 0xFF;
    reply.Get(result);
    return result;
}

} // namespace

class VRMMethodCall : public CPeerTest
{
protected:
    void SetUp() override
    {
        CPeerTest::SetUp();
        VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString(TARNIX_SOURCE_RESOURCES_DIR));
    }
    void TearDown() override
    {
        CPeerTest::TearDown();
        VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString());
    }
};

// A reply carries the call's code | 0x8000: the bare code does not complete the call, the
// reply does; its first byte is the result; an empty reply reads result 2. Ids of a target
// start at 100; every call gives the count of calls in progress back.
TEST_F(VRMMethodCall, RepliesCompleteCallsByCode)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectCall(3, 9)
        .Send(3, 9, "not a reply")
        .Reply(0, "abc")
        .ExpectCall(3, 9)
        .Do([] {}, "reply empty next")
        .SendRaw(EncodePeerFrame(0, 3, 9 | 0x8000, ""));
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(3);
    EXPECT_EQ(target->AddNewMethodCall(1), 100);
    target->RemoveMethodCall(100);

    VCM::CBuffer call;
    VCM::CBuffer& reply = target->MethodCall(9, call);
    EXPECT_TRUE(VRM::CMsgTarget::IsServerReply(reply));
    EXPECT_EQ(ResultOf(reply), 0);
    EXPECT_EQ(target->m_aReceived.size(), 1u); // the bare code went to the handler
    VCM::CBuffer second;
    VCM::CBuffer& empty = target->MethodCall(9, second);
    EXPECT_FALSE(VRM::CMsgTarget::IsServerReply(empty)); // no result byte: the client's 2
    EXPECT_EQ(ResultOf(empty), 2);
    EXPECT_EQ(target->GetMethodCallCount(), 0);
    EXPECT_EQ(m_pProxy->MethodCallCount(), 0u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Without a connection a call answers 2 and sends nothing; a one-way message does nothing.
TEST_F(VRMMethodCall, NoConnectionAnswersTwoAndSendsNothing)
{
    m_oPeer.ExpectNoConnection(200);
    m_oPeer.Start();
    VCM::TObjectInvokeRef<CProbeTarget> target(new CProbeTarget(m_pProxy.GetObject(), 3));
    VCM::CBuffer call;
    VCM::CBuffer& reply = target->MethodCall(4, call);
    EXPECT_FALSE(VRM::CMsgTarget::IsServerReply(reply));
    EXPECT_EQ(ResultOf(reply), 2);
    VCM::CBuffer msg;
    target->SendMsg(4, msg);
    EXPECT_THROW(target->AsyncMethodCall(4, msg), VRM::EServerDisconnected);
    EXPECT_EQ(m_pProxy->MethodCallCount(), 0u);
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// No reply within 120001000 us of the client's clock: message 0x80000376 and result 6. The
// late reply that comes afterwards is dropped and does not complete the next call of that
// code, which gets its own reply.
TEST_F(VRMMethodCall, TimeOutAndLateReply)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectCall(3, 9)
        .AdvanceClock(VRM::kMethodCallLimitMicroseconds)
        .ExpectCall(3, 9)
        .ReplyTo(0, 0, "late")
        .ReplyTo(1, 0, "mine");
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(3);
    VCM::CBuffer first;
    VCM::CBuffer& timedOut = target->MethodCall(9, first);
    EXPECT_FALSE(VRM::CMsgTarget::IsServerReply(timedOut));
    EXPECT_EQ(ResultOf(timedOut), 6);
    const std::vector<std::wstring> errors = m_pProxy->Shown(CTestConnectionProxy::SHOWN_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(L"E0886 - ", 0), 0u);
    EXPECT_EQ(target->GetMethodCallCount(), 0);

    VCM::CBuffer second;
    VCM::CBuffer& reply = target->MethodCall(9, second);
    EXPECT_EQ(BodyOf(reply), std::string("\0mine", 5));
    EXPECT_EQ(m_pProxy->MethodCallCount(), 0u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The reply reaches the client's socket while the client's thread is held up past the limit:
// its next look at the clock finds the limit run out, and it reads once more before it gives
// up, so the reply is taken and nothing is shown.
TEST_F(VRMMethodCall, AReplyWaitingWhenTheLimitRanOutIsTaken)
{
    CHeldClock clock(m_oPeer.GetClock());
    std::atomic<bool> held{false};
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectCall(3, 9)
        .StaySilent(20)
        .Do(
            [&]
            {
                clock.Arm();
                held = clock.WaitForHeld();
            },
            "hold the client at its next look at the clock")
        .Reply(0, "x")
        .AdvanceClock(VRM::kMethodCallLimitMicroseconds + 1000000)
        .Do([&] { clock.LetGo(); }, "let the client go on");
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(3);
    VCM::CBuffer call;
    EXPECT_EQ(BodyOf(target->MethodCall(9, call)), std::string("\0x", 2));
    EXPECT_TRUE(held.load());
    EXPECT_TRUE(m_pProxy->m_aMessages.empty());
    EXPECT_EQ(target->GetMethodCallCount(), 0);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Inside a cancellable wait the call ends when the poll says so, polled while the server is
// silent: EProgressCancel, nothing pending, and the reply that still comes is dropped, so the
// next call gets its own. Without a scope no poll is ever asked.
TEST_F(VRMMethodCall, CancellableWaitEndsTheCall)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectCall(3, 9)
        .ExpectCall(3, 9)
        .ReplyTo(0, 0, "late")
        .ReplyTo(1, 0, "mine");
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(3);
    int polls = 0;
    {
        VRM::CCancellableWait wait([&polls] { return ++polls == 3; });
        VCM::CBuffer first;
        EXPECT_THROW(target->MethodCall(9, first), VRM::EProgressCancel);
        EXPECT_EQ(polls, 3);
        EXPECT_TRUE(wait.WasCancelled());
        EXPECT_EQ(target->GetMethodCallCount(), 0);
        EXPECT_EQ(m_pProxy->MethodCallCount(), 0u);
    }
    EXPECT_FALSE(VRM::CCancellableWait::Cancelled());
    VCM::CBuffer second;
    VCM::CBuffer& reply = target->MethodCall(9, second);
    EXPECT_EQ(BodyOf(reply), std::string("\0mine", 5));
    EXPECT_EQ(polls, 3);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A call a message handler makes inside a pump is never ended by the cancellable wait, nor
// does it let events run: a cancel thrown there would fail the dispatch. It gets its reply.
TEST_F(VRMMethodCall, CancellableWaitLeavesACallInsideAHandler)
{
    m_oPeer.ExpectHello("127.0.0.1").Send(3, 5, "ping").ExpectCall(3, 9).Reply(0, "in");
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(3);
    int polls = 0;
    std::string inner;
    target->m_fnOnMessage = [&](VCM::CBuffer&)
    {
        VCM::CBuffer call;
        inner = BodyOf(target->MethodCall(9, call));
    };
    VRM::CCancellableWait wait(
        [&polls]
        {
            ++polls;
            return true;
        });
    EXPECT_TRUE(Pump([&] { return !inner.empty(); }));
    EXPECT_EQ(inner, std::string("\0in", 3));
    EXPECT_EQ(polls, 0);
    EXPECT_FALSE(wait.WasCancelled());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Without the time limit the call outlasts the limit and gets its reply.
TEST_F(VRMMethodCall, NoTimeLimitKeepsWaiting)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectCall(3, 9)
        .AdvanceClock(2 * VRM::kMethodCallLimitMicroseconds)
        .StaySilent(50)
        .Reply(0, "x");
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(3);
    VCM::CBuffer call;
    EXPECT_EQ(BodyOf(target->MethodCall(9, call, true)), std::string("\0x", 2));
    EXPECT_TRUE(m_pProxy->m_aMessages.empty());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The server drops the connection while a call waits: EServerDisconnected, the pending call
// is gone and the count of calls in progress is back to 0; close and reset alike.
TEST_F(VRMMethodCall, LostConnectionDuringCall)
{
    for (bool reset : {false, true})
    {
        SCOPED_TRACE(reset ? "reset" : "close");
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.ExpectHello("127.0.0.1").ExpectCall(3, 9).Drop(reset);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        VCM::TObjectInvokeRef<CProbeTarget> target(new CProbeTarget(proxy.GetObject(), 3));
        proxy->Impl()->SetObjectHandleMap(3, target.GetObject());
        VCM::CBuffer call;
        EXPECT_THROW(target->MethodCall(9, call), VRM::EServerDisconnected);
        EXPECT_EQ(target->GetMethodCallCount(), 0);
        EXPECT_EQ(proxy->MethodCallCount(), 0u);
        EXPECT_THROW(proxy->Impl()->ProcessMsgs(), VRM::EServerDisconnected);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// A target made on one connection sends nothing on the proxy's next one, where its handle
// names another object.
TEST_F(VRMMethodCall, TargetTalksOnlyOnItsOwnConnection)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(3, 1)
        .AcceptNext()
        .ExpectHello("127.0.0.1")
        .StaySilent(100);
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(3);
    VCM::CBuffer msg;
    target->SendMsg(1, msg);
    ASSERT_TRUE(Pump([&] { return m_oPeer.GetReceived().size() == 2; }));
    m_pProxy->NewConnection();
    ASSERT_TRUE(m_pProxy->Connect());
    target->SendMsg(1, msg);
    VCM::CBuffer call;
    EXPECT_EQ(ResultOf(target->MethodCall(2, call)), 2);
    EXPECT_EQ(target->SendDataMsg(1, nullptr, 10, false), 0u);
    EXPECT_EQ(m_pProxy->MethodCallCount(), 0u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Every message a target sends looks its connection up and lets go of it again: messages of
// each kind, and a data message of an empty stream, leave the connection's count as it was.
TEST_F(VRMMethodCall, SendsLeaveTheConnectionsCountAsItWas)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(3, 1)
        .ExpectOneWay(3, 4)
        .ExpectOneWay(3, 1)
        .StaySilent(100);
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(3);
    const unsigned int before = Conn()->GetRefCount();
    ASSERT_GT(before, 0u);
    VCM::CBuffer msg;
    target->SendMsg(1, msg);
    unsigned char* block = new unsigned char[10]();
    VFH::CMemReadStream data(block, 10, false);
    EXPECT_EQ(target->SendDataMsg(4, &data, 10, false), 10u);
    VFH::CMemReadStream empty(nullptr, 0, false);
    EXPECT_EQ(target->SendDataMsg(4, &empty, 10, false), 0u);
    target->SendMsg(1, msg);
    EXPECT_EQ(Conn()->GetRefCount(), before);
    ASSERT_TRUE(Pump([&] { return m_oPeer.GetReceived().size() == 4; }));
    EXPECT_EQ(Conn()->GetRefCount(), before);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A call sent ahead of other work and waited for after it: it leaves before what the client
// sends meanwhile, a pump meanwhile completes it, a plain call of its code sent after it gets
// the later reply, and one never waited for gives its reply up (dropped when it comes, or
// gone with the call when it came already), so the next call of the code gets its own.
TEST_F(VRMMethodCall, ACallSentAheadIsAnsweredInItsOrderWaitedOrNot)
{
    struct TCase
    {
        const char* m_pName;
        std::function<void(CPeerScript&)> m_fnScript;
        // Returns the bodies read, in the order the client read them.
        std::function<std::vector<std::string>(CProbeTarget&, CPeerClientProxy&)> m_fnClient;
        std::vector<std::string> m_aWant;
    };
    auto body = [](VCM::CBuffer& reply) { return BodyOf(reply); };
    const std::vector<TCase> cases = {
        {"a one-way message meanwhile, the reply pumped before the wait",
         [](CPeerScript& peer)
         { peer.ExpectCall(3, 9).ExpectOneWay(3, 1).ReplyTo(0, 0, "ahead").Send(3, 5, "note"); },
         [&](CProbeTarget& target, CPeerClientProxy& proxy)
         {
             VCM::CBuffer call;
             VRM::CMethodCallAhead ahead(target, 9, call);
             VCM::CBuffer note;
             target.SendMsg(1, note);
             EXPECT_TRUE(proxy.PumpUntil([&] { return !target.m_aReceived.empty(); }, 5000));
             EXPECT_EQ(target.GetMethodCallCount(), 1); // complete, not yet taken
             return std::vector<std::string>{body(ahead.Wait())};
         },
         {std::string("\0ahead", 6)}},
        {"a plain call of the same code in between",
         [](CPeerScript& peer)
         { peer.ExpectCall(3, 9).ExpectCall(3, 9).ReplyTo(0, 0, "first").ReplyTo(1, 0, "second"); },
         [&](CProbeTarget& target, CPeerClientProxy&)
         {
             VCM::CBuffer call;
             VRM::CMethodCallAhead ahead(target, 9, call);
             VCM::CBuffer plain;
             std::vector<std::string> read{body(target.MethodCall(9, plain))};
             read.push_back(body(ahead.Wait()));
             // Waited for once: a second wait sends nothing and answers the client's 2.
             read.push_back(body(ahead.Wait()));
             return read;
         },
         {std::string("\0second", 7), std::string("\0first", 6), std::string("\2", 1)}},
        {"never waited for, its reply late",
         [](CPeerScript& peer)
         { peer.ExpectCall(3, 9).ExpectCall(3, 9).ReplyTo(0, 0, "late").ReplyTo(1, 0, "mine"); },
         [&](CProbeTarget& target, CPeerClientProxy&)
         {
             {
                 VCM::CBuffer call;
                 VRM::CMethodCallAhead ahead(target, 9, call);
             }
             EXPECT_EQ(target.GetMethodCallCount(), 0);
             VCM::CBuffer plain;
             return std::vector<std::string>{body(target.MethodCall(9, plain))};
         },
         {std::string("\0mine", 5)}},
        {"never waited for, its reply in already",
         [](CPeerScript& peer) {
             peer.ExpectCall(3, 9)
                 .Reply(0, "taken")
                 .Send(3, 5, "note")
                 .ExpectCall(3, 9)
                 .Reply(0, "mine");
         },
         [&](CProbeTarget& target, CPeerClientProxy& proxy)
         {
             {
                 VCM::CBuffer call;
                 VRM::CMethodCallAhead ahead(target, 9, call);
                 EXPECT_TRUE(proxy.PumpUntil([&] { return !target.m_aReceived.empty(); }, 5000));
             }
             EXPECT_EQ(target.GetMethodCallCount(), 0);
             VCM::CBuffer plain;
             return std::vector<std::string>{body(target.MethodCall(9, plain))};
         },
         {std::string("\0mine", 5)}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.ExpectHello("127.0.0.1");
        c.m_fnScript(peer);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        VCM::TObjectInvokeRef<CProbeTarget> target(new CProbeTarget(proxy.GetObject(), 3));
        proxy->Impl()->SetObjectHandleMap(3, target.GetObject());
        EXPECT_EQ(c.m_fnClient(*target.GetObject(), *proxy.GetObject()), c.m_aWant);
        EXPECT_EQ(target->GetMethodCallCount(), 0);
        EXPECT_EQ(proxy->MethodCallCount(), 0u);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// Sent ahead without a connection: nothing goes out and the wait answers 2. The connection
// lost while the wait runs: EServerDisconnected, and nothing is left pending.
TEST_F(VRMMethodCall, ACallSentAheadWithoutOrLosingItsConnection)
{
    {
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.ExpectNoConnection(200);
        peer.Start();
        VCM::TObjectInvokeRef<CProbeTarget> target(new CProbeTarget(proxy.GetObject(), 3));
        VCM::CBuffer call;
        VRM::CMethodCallAhead ahead(*target.GetObject(), 4, call);
        VCM::CBuffer& reply = ahead.Wait();
        EXPECT_FALSE(VRM::CMsgTarget::IsServerReply(reply));
        EXPECT_EQ(ResultOf(reply), 2);
        EXPECT_EQ(proxy->MethodCallCount(), 0u);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    }
    m_oPeer.ExpectHello("127.0.0.1").ExpectCall(3, 9).Drop(false);
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(3);
    VCM::CBuffer call;
    VRM::CMethodCallAhead ahead(*target.GetObject(), 9, call);
    EXPECT_THROW(ahead.Wait(), VRM::EServerDisconnected);
    EXPECT_EQ(target->GetMethodCallCount(), 0);
    EXPECT_EQ(m_pProxy->MethodCallCount(), 0u);
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// Asynchronous calls: ids from 100 per connection, each reply matched by handle, code and id
// (two calls of one code answered in reverse order), a reply with another id routed as an
// ordinary message, results removed once taken.
TEST_F(VRMMethodCall, AsynchronousCallsMatchByRequestID)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectAsyncCall(3, 9)
        .ExpectAsyncCall(3, 9)
        .Do([] {}, "answer in reverse order")
        .SendRaw(EncodePeerFrame(555, 3, 9 | 0x8000, std::string("\0stray", 6)))
        .ReplyTo(1, 0, "second")
        .ReplyTo(0, 0, "first");
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(3);
    VCM::CBuffer a, b;
    const unsigned int first = target->AsyncMethodCall(9, a);
    const unsigned int second = target->AsyncMethodCall(9, b);
    EXPECT_EQ(first, 100u);
    EXPECT_EQ(second, 101u);
    ASSERT_TRUE(Pump(
        [&] {
            return Conn()->AsyncMethodCallFinished(first) &&
                   Conn()->AsyncMethodCallFinished(second);
        }));
    VCM::CBuffer reply;
    Conn()->GetAsyncMethodCallResult(second, reply);
    EXPECT_EQ(BodyOf(reply), std::string("\0second", 7));
    Conn()->GetAsyncMethodCallResult(first, reply);
    EXPECT_EQ(BodyOf(reply), std::string("\0first", 6));
    VCM::CBuffer untouched = MakeMsg("keep");
    Conn()->GetAsyncMethodCallResult(first, untouched);
    EXPECT_EQ(BodyOf(untouched), "keep");
    EXPECT_FALSE(Conn()->AsyncMethodCallFinished(first));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// An asynchronous call cut off by the lost connection ends as failed, so a poller stops.
TEST_F(VRMMethodCall, AsynchronousCallFailsWithTheConnection)
{
    m_oPeer.ExpectHello("127.0.0.1").ExpectAsyncCall(3, 9).Drop(false);
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(3);
    VCM::CBuffer call;
    const unsigned int id = target->AsyncMethodCall(9, call);
    bool lost = false;
    while (!lost)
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
    EXPECT_TRUE(Conn()->AsyncMethodCallFinished(id));
    VCM::CBuffer reply;
    Conn()->GetAsyncMethodCallResult(id, reply);
    EXPECT_EQ(ResultOf(reply), 2);
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// Worker threads make method calls while the main thread pumps the same connection: every
// call gets its own reply and the counts come back to 0.
TEST_F(VRMMethodCall, CallsFromWorkerThreadsWhileTheIdleLoopPumps)
{
    constexpr int kThreads = 4;
    constexpr int kCalls = 25;
    m_oPeer.ExpectHello("127.0.0.1").ServeCalls(kThreads * kCalls, 9);
    StartAndConnect();
    std::vector<VCM::TObjectInvokeRef<CProbeTarget>> targets;
    for (int t = 0; t < kThreads; ++t)
        targets.push_back(AddProbe(static_cast<unsigned short>(40 + t)));
    std::atomic<int> good{0};
    std::atomic<int> failed{0}; // calls that ended in an exception, which the worker catches
    std::atomic<int> running{kThreads};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kCalls; ++i)
                {
                    const std::string body = std::to_string(t) + ":" + std::to_string(i);
                    VCM::CBuffer call = MakeMsg(body);
                    try
                    {
                        VCM::CBuffer& reply = targets[static_cast<size_t>(t)]->MethodCall(9, call);
                        if (BodyOf(reply) == std::string(1, '\0') + body)
                            ++good;
                    }
                    catch (EBaseException&)
                    {
                        ++failed;
                    }
                }
                --running;
            });
    bool lost = false;
    while (running > 0 && !lost)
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
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_FALSE(lost);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(good, kThreads * kCalls);
    EXPECT_EQ(m_pProxy->MethodCallCount(), 0u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A call of a worker thread counts as waiting before it first takes the connection's lock, so
// that the idle loop's pump, which holds the lock nearly all the time, gives way to it also
// while the call has not gone out yet; otherwise the call wins the lock only by chance, which
// on a loaded machine may not come before the server gives up.
TEST_F(VRMMethodCall, AWorkerCallWaitingForTheLockMakesTheIdlePumpGiveWay)
{
    m_oPeer.ExpectHello("127.0.0.1").ServeCalls(1, 9);
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(40);
    std::atomic<bool> done{false};
    bool answered = false;
    std::thread worker;
    {
        VCM::CAutoMutex lock(Conn()->GetMutex());
        worker = std::thread(
            [&]
            {
                VCM::CBuffer call = MakeMsg("x");
                answered = VRM::CMsgTarget::IsServerReply(target->MethodCall(9, call));
                done = true;
            });
        // The worker is now held at the lock this thread has.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Conn()->IsCallWaitingElsewhere() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        EXPECT_TRUE(Conn()->IsCallWaitingElsewhere());
    }
    while (!done)
        Conn()->ProcessMsgs();
    worker.join();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(Conn()->IsCallWaitingElsewhere());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A script that breaks while the client waits for a reply ends the connection: the client's
// clock is the peer's and stands still, so the call would otherwise wait for ever.
TEST_F(VRMMethodCall, BrokenScriptEndsTheWaitingCall)
{
    m_oPeer.ExpectHello("127.0.0.1").ExpectCall(3, 8);
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> target = AddProbe(3);
    VCM::CBuffer call;
    bool disconnected = false;
    try
    {
        VCM::CBuffer& reply = target->MethodCall(9, call);
        disconnected = !VRM::CMsgTarget::IsServerReply(reply);
    }
    catch (VRM::EServerDisconnected&)
    {
        disconnected = true;
    }
    EXPECT_TRUE(disconnected);
    EXPECT_FALSE(m_oPeer.Finish());
}

// Whether a target is in the map for its connection is answered anew after every change of the
// map, made on this thread or another, also where the same question was just answered.
TEST_F(VRMMethodCall, PresenceOfATargetFollowsEveryChangeOfTheMap)
{
    m_oPeer.ExpectHello("127.0.0.1").StaySilent(100);
    StartAndConnect();
    VCM::TObjectInvokeRef<CProbeTarget> first = AddProbe(3);
    VCM::TObjectInvokeRef<CProbeTarget> second = AddProbe(4);
    VRM::CConnection* const connection = Conn();
    VRM::CMsgTarget* const target = first.GetObject();
    const auto present = [&](VRM::CMsgTarget* asked)
    { return VRM::CMsgTarget::IsMsgTargetPresentInMap(asked, connection); };
    const auto onThread = [](const std::function<void()>& change) { std::thread(change).join(); };

    EXPECT_TRUE(present(target));
    EXPECT_TRUE(present(target));
    EXPECT_TRUE(present(second.GetObject()));
    EXPECT_FALSE(VRM::CMsgTarget::IsMsgTargetPresentInMap(target, nullptr));
    EXPECT_TRUE(present(target));

    VRM::CMsgTarget::RemoveMsgTargetFromMap(target);
    EXPECT_FALSE(present(target));
    EXPECT_FALSE(Conn()->ObjectFromHandle(3).IsOk());
    EXPECT_TRUE(present(second.GetObject()));
    VRM::CMsgTarget::AddMsgTargetToMap(target, nullptr);
    EXPECT_FALSE(present(target));
    VRM::CMsgTarget::AddMsgTargetToMap(target, connection);
    EXPECT_TRUE(present(target));
    EXPECT_TRUE(Conn()->ObjectFromHandle(3).IsOk());

    onThread([&] { VRM::CMsgTarget::RemoveMsgTargetFromMap(target); });
    EXPECT_FALSE(present(target));
    EXPECT_FALSE(Conn()->ObjectFromHandle(3).IsOk());
    onThread([&] { VRM::CMsgTarget::AddMsgTargetToMap(target, connection); });
    EXPECT_TRUE(present(target));
    EXPECT_TRUE(Conn()->ObjectFromHandle(3).IsOk());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
