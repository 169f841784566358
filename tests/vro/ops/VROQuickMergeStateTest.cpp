// The quick merge against the scripted peer: the view call, every report of the message table,
// the end of the wait by messages 0 and 1, the finalise results, the version gate of message
// 11, a lost connection, a silent server and a second thread pumping the same connection.

#include "vroops/VROQuickMergeState.h"

#include "peer/PeerHeldClock.h"
#include "vrm/VRMCancellableWait.h"
#include "vro/VROReposViewFixture.h"

#include <atomic>
#include <thread>

namespace TARNIX::TEST
{
namespace
{

constexpr uint16_t kMergeHandle = 70;

class CQuickMergeTest : public CReposViewTest
{
protected:
    // The script's start: the hello and the merge object the peer makes for call 64.
    void Begin()
    {
        m_oPeer.ExpectHello("127.0.0.1");
        ServeObject(64, kMergeHandle, VRM::OBJECT_QUICK_MERGE_STATE, BodyIs(""));
    }
    // Once the whole script is written: the view at a version, and the merge object.
    void Go(unsigned short major = 2016, unsigned char minor = 1)
    {
        StartView(major, minor);
        m_pMerge = m_oView->BeginQuickMerge();
        ASSERT_NE(m_pMerge, nullptr);
        m_oHold = VCM::TObjectInvokeRef<VRO::CQuickMergeState>(m_pMerge);
    }
    // Call 0 with the fields Start sends for source 5, "cs-12", destination 6, "desc", 1.
    void ExpectStart(uint8_t result, const std::string& replyName = "srv-name")
    {
        m_oPeer.ExpectCall(
            kMergeHandle, 0,
            BodyIs(CPeerWriter().U32(5).Text("cs-12").U32(6).Text("desc").U16(1).Get()));
        if (result == 0)
            m_oPeer.Reply(0, CPeerWriter().Text(replyName).Get());
        else
            m_oPeer.Reply(result);
    }
    bool Start() { return m_pMerge->Start(5, L"cs-12", 6, L"desc", 1); }

    VRO::CQuickMergeState* m_pMerge = nullptr;
    VCM::TObjectInvokeRef<VRO::CQuickMergeState> m_oHold;
};

// Every report of the table, with the path (or text) and the further arguments it carries.
TEST_F(CQuickMergeTest, EveryReportNamesItsPath)
{
    struct TCase
    {
        uint16_t m_nCode;
        std::string m_strBody;
        std::wstring m_strID;
        std::wstring m_strShows; // a piece of the text shown
    };
    const std::string path = PeerPath({"src", "a.c"});
    std::vector<TCase> cases = {
        {2, CPeerWriter().U32(9).Get() + path, L"E0769", L"src/a.c"},
        {12, path + CPeerWriter().U32(4).U32(77).Get(), L"E0774", L"(77)"},
        {11, path + CPeerWriter().Text("one").Text("two").Get(), L"E0773", L"one two"},
        {15, CPeerWriter().Text("free text").Get(), L"E0776", L"free text"},
        {16, CPeerWriter().Text("policy").Get(), L"E0777", L"policy"},
        {16, CPeerWriter().Text("").Get(), L"E0863", L""},
        {17, "", L"N0002", L"cs-12"},
        {27, "", L"W0269", L""},
    };
    const std::pair<uint16_t, const wchar_t*> single[] = {
        {3, L"W0206"},  {4, L"W0207"},  {5, L"W0208"},  {6, L"W0209"},  {7, L"W0210"},
        {8, L"E0770"},  {9, L"E0771"},  {10, L"E0772"}, {13, L"E0775"}, {14, L"W0211"},
        {19, L"W0213"}, {20, L"W0214"}, {21, L"W0215"}, {22, L"W0216"}, {23, L"W0217"},
        {24, L"W0218"}, {25, L"W0219"}, {26, L"W0268"},
    };
    for (const auto& one : single)
        cases.push_back({one.first, path, one.second, L"src/a.c"});

    Begin();
    ExpectStart(0);
    for (const TCase& c : cases)
        m_oPeer.Send(kMergeHandle, c.m_nCode, c.m_strBody);
    // Codes the base handles change nothing.
    m_oPeer.Send(kMergeHandle, 18, "").Send(kMergeHandle, 28, "x").Send(kMergeHandle, 1, "");
    m_oPeer.ExpectCall(kMergeHandle, 1).Reply(0).ExpectOneWay(kMergeHandle, 2, BodyIs(""));

    Go();
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_pMerge->GetState(), VRO::CQuickMergeState::STATE_FINISHED);
    EXPECT_EQ(m_pMerge->GetReplyName(), L"srv-name");
    EXPECT_EQ(m_pMerge->Finalise(), 0);
    m_pMerge->Release();
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();

    std::vector<std::wstring> all;
    for (const auto& shown : m_pProxy->m_aMessages)
        all.push_back(shown.m_strText);
    for (const TCase& c : cases)
    {
        bool found = false;
        for (const std::wstring& text : all)
            if (text.compare(0, c.m_strID.size(), c.m_strID) == 0 &&
                text.find(c.m_strShows) != std::wstring::npos)
                found = true;
        EXPECT_TRUE(found) << "code " << c.m_nCode;
    }
    // One report per message, and the success of Finalise with the changeset's name.
    EXPECT_EQ(all.size(), cases.size() + 1);
    EXPECT_TRUE(
        ShownID(CTestConnectionProxy::SHOWN_NOTIFICATION,
                L"N0001 - Changeset cs-12 was merged into the stream 'srv-name' on the server."));
}

// Message 11 of a server before 2008.1 carries the path alone.
TEST_F(CQuickMergeTest, ReportElevenReadsItsStringsFrom2008_1)
{
    Begin();
    ExpectStart(0);
    m_oPeer.Send(kMergeHandle, 11, PeerPath({"b.txt"})).Send(kMergeHandle, 1, "");
    Go(2007, 3);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0773"));
    EXPECT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_ERROR).size(), 1u);
}

// Finalise: 0 reports success with both names, 5 is success without a report, any other
// result is answered unchanged; the client's own failure too.
TEST_F(CQuickMergeTest, FinaliseResults)
{
    Begin();
    ExpectStart(0);
    m_oPeer.Send(kMergeHandle, 1, "");
    m_oPeer.ExpectCall(kMergeHandle, 1).Reply(5);
    m_oPeer.ExpectCall(kMergeHandle, 1).Reply(7);
    m_oPeer.ExpectCall(kMergeHandle, 1).Reply(0);
    Go();
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_pMerge->Finalise(), 0);
    EXPECT_TRUE(m_pProxy->Shown(CTestConnectionProxy::SHOWN_NOTIFICATION).empty());
    EXPECT_EQ(m_pMerge->Finalise(), 7);
    EXPECT_EQ(m_pMerge->Finalise(), 0);
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_NOTIFICATION, L"N0001"));
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A refused start reports and leaves the state alone.
TEST_F(CQuickMergeTest, RefusedStartKeepsRunningState)
{
    Begin();
    ExpectStart(3);
    Go();
    ASSERT_FALSE(Start());
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0763"));
    EXPECT_EQ(m_pMerge->GetState(), VRO::CQuickMergeState::STATE_RUNNING);
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CQuickMergeTest, MessageZeroFails)
{
    Begin();
    ExpectStart(0);
    m_oPeer.Send(kMergeHandle, 4, PeerPath({"x"})).Send(kMergeHandle, 0, "");
    Go();
    EXPECT_FALSE(Start());
    EXPECT_EQ(m_pMerge->GetState(), VRO::CQuickMergeState::STATE_FAILED);
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CQuickMergeTest, FinishBeforeTheReplyEndsTheWait)
{
    Begin();
    m_oPeer.ExpectCall(kMergeHandle, 0)
        .Send(kMergeHandle, 1, "")
        .Reply(0, CPeerWriter().Text("n").Get());
    Go();
    EXPECT_TRUE(Start());
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A report cut short is shown as a failure and the merge goes on.
TEST_F(CQuickMergeTest, GarbledReportKeepsTheConnection)
{
    Begin();
    ExpectStart(0);
    m_oPeer.Send(kMergeHandle, 12, PeerPath({"x"}) + "\x01").Send(kMergeHandle, 1, "");
    Go();
    EXPECT_TRUE(Start());
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0764"));
}

TEST_F(CQuickMergeTest, LostConnectionEndsTheWait)
{
    Begin();
    ExpectStart(0);
    m_oPeer.Send(kMergeHandle, 3, PeerPath({"x"})).Drop(true);
    Go();
    EXPECT_FALSE(Start());
    EXPECT_NE(m_pMerge->GetState(), VRO::CQuickMergeState::STATE_FINISHED);
    FinishScript();
}

// A server that says nothing more about the merge: the wait ends once the limit has passed on
// the clock the peer moves, without waiting for it in real time.
TEST_F(CQuickMergeTest, SilentServerIsBounded)
{
    Begin();
    ExpectStart(0);
    m_oPeer.Do(
        [this]
        {
            // Until the wait has seen it (a minute at most): a wait that began after a move
            // of the clock needs another.
            const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (m_pMerge->GetState() == 0 && std::chrono::steady_clock::now() < end)
            {
                m_oPeer.GetClock().Advance(VRM::kMethodCallLimitMicroseconds + 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        },
        "move the clock past the limit");
    m_oPeer.ExpectOneWay(kMergeHandle, 2);
    Go();
    EXPECT_FALSE(Start());
    EXPECT_EQ(m_pMerge->GetState(), VRO::CQuickMergeState::STATE_FAILED);
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0951"));
    m_pMerge->Release();
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The server's end of the merge reaches the client's socket while the client's thread is held
// up past the limit: the wait reads once more before it gives up, and the merge finishes.
TEST_F(CQuickMergeTest, AnEndWaitingWhenTheLimitRanOutIsTaken)
{
    CHeldClock clock(m_oPeer.GetClock());
    std::atomic<bool> held{false};
    Begin();
    ExpectStart(0);
    m_oPeer.StaySilent(20)
        .Do(
            [&]
            {
                clock.Arm();
                held = clock.WaitForHeld();
            },
            "hold the client at its next look at the clock")
        .Send(kMergeHandle, 1, "")
        .AdvanceClock(VRM::kMethodCallLimitMicroseconds + 1000000)
        .Do([&] { clock.LetGo(); }, "let the client go on");
    m_oPeer.ExpectCall(kMergeHandle, 1).Reply(0).ExpectOneWay(kMergeHandle, 2, BodyIs(""));
    Go();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(held.load());
    EXPECT_EQ(m_pMerge->GetState(), VRO::CQuickMergeState::STATE_FINISHED);
    EXPECT_FALSE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0951"));
    EXPECT_EQ(m_pMerge->Finalise(), 0);
    m_pMerge->Release();
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A server that goes silent about the merge: the user's cancel ends the wait at once, nothing
// is finalised and nothing is said; the merge object is given back as always.
TEST_F(CQuickMergeTest, ACancelEndsTheWaitOnASilentServer)
{
    Begin();
    ExpectStart(0);
    m_oPeer.WaitForTest(1);
    m_oPeer.ExpectOneWay(kMergeHandle, 2);
    Go();
    int polls = 0;
    {
        VRM::CCancellableWait wait([&polls] { return ++polls == 20; });
        EXPECT_FALSE(Start());
    }
    EXPECT_EQ(polls, 20);
    EXPECT_TRUE(m_pMerge->WasCancelled());
    EXPECT_EQ(m_pMerge->GetState(), VRO::CQuickMergeState::STATE_FAILED);
    EXPECT_FALSE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0951"));
    m_oPeer.Release(1);
    m_pMerge->Release();
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A start the server never answers ends at the call's limit, as a refusal.
TEST_F(CQuickMergeTest, UnansweredStartIsBounded)
{
    Begin();
    std::atomic<bool> started{false};
    m_oPeer.ExpectCall(kMergeHandle, 0);
    m_oPeer.Do(
        [this, &started]
        {
            // Until the start has returned (a minute at most): a wait that began after a move
            // of the clock needs another.
            const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (!started.load() && std::chrono::steady_clock::now() < end)
            {
                m_oPeer.GetClock().Advance(VRM::kMethodCallLimitMicroseconds + 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        },
        "move the clock past the limit");
    Go();
    EXPECT_FALSE(Start());
    started = true;
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0763"));
    FinishScript();
}

// The GUI's idle loop pumps the same connection on its own thread while a task waits: the
// handlers run on either thread and the wait still ends.
TEST_F(CQuickMergeTest, AnotherThreadPumpingTheConnection)
{
    Begin();
    ExpectStart(0);
    for (int i = 0; i < 50; ++i)
        m_oPeer.Send(kMergeHandle, 3, PeerPath({"f" + std::to_string(i)}));
    m_oPeer.Send(kMergeHandle, 1, "");
    Go();
    std::atomic<bool> stop{false};
    VRM::CConnectionImpl* connection = Conn();
    std::thread idle(
        [&]
        {
            while (!stop)
            {
                try
                {
                    connection->ProcessMsgs();
                }
                catch (EBaseException&)
                {
                }
                std::this_thread::yield();
            }
        });
    const bool started = Start();
    stop = true;
    idle.join();
    EXPECT_TRUE(started);
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_WARNING).size(), 50u);
}

} // namespace
} // namespace TARNIX::TEST
