// Messages of a connection (callback, queue, standard output), the console progress line,
// system events from the peer, the wake-up and custom-action replies.

#include "SDKTestFixture.h"
#include "sdk/SDKSysEvent.h"

#include "vro/VROListFixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

using namespace TARNIX;
using namespace TARNIX::SDK;
using namespace TARNIX::TEST;

namespace
{

// The client's clock standing still at the peer clock's present while the object lives, so
// that no limit of the client runs out meanwhile; it tells when a thread other than the test's
// has read it, which a wait does once it is under way. The peer's clock is installed again at
// the end.
class CStillClock final : public VRM::IClock
{
public:
    explicit CStillClock(CPeerClock& peer) : m_rPeer(peer), m_nAt(peer.NowMicroseconds())
    {
        VRM::SetClock(this);
    }
    ~CStillClock() { VRM::SetClock(&m_rPeer); }
    CStillClock(const CStillClock&) = delete;
    CStillClock& operator=(const CStillClock&) = delete;
    uint64_t NowMicroseconds() override
    {
        if (std::this_thread::get_id() != m_oTest)
            m_bRead = true;
        return m_nAt;
    }
    // True once another thread read the clock; false when none did within a minute.
    bool WaitForWaiter() const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!m_bRead.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_bRead.load();
    }

private:
    CPeerClock& m_rPeer;
    const uint64_t m_nAt;
    const std::thread::id m_oTest = std::this_thread::get_id();
    std::atomic<bool> m_bRead{false};
};

// A call on a thread of its own, and its result; a call that has not returned within a minute
// fails the test and ends the program (the thread could not be joined).
class CWaitOnThread
{
public:
    explicit CWaitOnThread(std::function<uint32_t()> call)
        : m_oThread([this, call] { m_oResult.set_value(call()); })
    {
    }
    ~CWaitOnThread()
    {
        Result();
        m_oThread.join();
    }
    uint32_t Result()
    {
        if (m_oEnded.wait_for(std::chrono::minutes(1)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the wait did not end within a minute";
            std::abort();
        }
        return m_oEnded.get();
    }

private:
    std::promise<uint32_t> m_oResult;
    std::shared_future<uint32_t> m_oEnded = m_oResult.get_future().share();
    std::thread m_oThread;
};

struct TReceived
{
    std::vector<std::pair<uint32_t, std::string>> m_aMessages;
};

void Receive(uint32_t type, char* text, void* data)
{
    static_cast<TReceived*>(data)->m_aMessages.emplace_back(type, text ? text : "<null>");
    std::free(text);
}

CConsoleConnectionProxy& ProxyOf(void* connection)
{
    void* proxy = nullptr;
    TNX_GetConnectionExtHandle(connection, &proxy);
    return *static_cast<CConsoleConnectionProxy*>(static_cast<VRM::CConnectionProxy*>(proxy));
}

std::string U16(uint16_t value)
{
    return CPeerWriter().U16(value).Get();
}

// What a console proxy wrote to its file.
std::string Written(FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    return text;
}

} // namespace

using SDKMessages = CSDKTest;

// The three routes: the caller's callback (the only route after the constructors), the
// queue, standard output with prefixes; information only while info messages are on.
TEST_F(SDKMessages, Routes)
{
    void* connection = TNX_CreateConnection("127.0.0.1", 1, 0, "a", "b", 0);
    m_aConnections.push_back(connection);
    CConsoleConnectionProxy& proxy = ProxyOf(connection);
    {
        // No callback set: dropped, nothing printed.
        CCaptureStdout capture;
        proxy.DisplayWarningMsg(L"nobody hears %s", L"this");
        EXPECT_EQ(capture.Text(), "");
    }
    TReceived received;
    ASSERT_EQ(TNX_SetMessageCB(connection, &Receive, &received), tnxSuccess);
    proxy.DisplayInfoMsg(L"info %d", 1);
    proxy.DisplayNtfMsg(L"note");
    proxy.DisplayWarningMsg(L"warn");
    proxy.DisplayErrorMsg(L"100% wrong");
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {0, "info 1"}, {0, "note"}, {1, "warn"}, {2, "100% wrong"}};
    EXPECT_EQ(received.m_aMessages, expected);

    ASSERT_EQ(TNX_EnableClientMessageEvents(connection, 0x101), tnxSuccess);
    proxy.DisplayWarningMsg(L"queued");
    proxy.DoDisplayErrorMsgA("narrow %s", "text");
    TTNXClientMessage message{};
    ASSERT_EQ(TNX_GetNextClientMessageEvent(connection, &message), tnxSuccess);
    EXPECT_EQ(message.tType, 1u);
    EXPECT_EQ(Take(message.pszMessage), "queued");
    ASSERT_EQ(TNX_GetNextClientMessageEvent(connection, &message), tnxSuccess);
    EXPECT_EQ(message.tType, 2u);
    EXPECT_EQ(Take(message.pszMessage), "narrow text");
    EXPECT_EQ(TNX_GetNextClientMessageEvent(connection, &message), tnxNoItem);
    EXPECT_EQ(message.pszMessage, nullptr);
    EXPECT_EQ(received.m_aMessages.size(), expected.size());

    ASSERT_EQ(TNX_EnableClientMessageEvents(connection, 0x100), tnxSuccess);
    CCaptureStdout capture;
    proxy.DisplayErrorMsg(L"bad");
    proxy.DisplayWarningMsg(L"ends in a line feed\n");
    proxy.DisplayInfoMsg(L"%s", L"");
    proxy.EnableInfoMessages(false);
    proxy.DisplayInfoMsg(L"hidden");
    proxy.DisplayNtfMsg(L"shown");
    EXPECT_EQ(capture.Text(), "[Error]: bad\n[Warning]: ends in a line feed\n\nshown\n");
    EXPECT_EQ(received.m_aMessages.size(), expected.size());
}

// The queue keeps its oldest messages up to its bound and tells once how many went.
TEST_F(SDKMessages, QueueIsBounded)
{
    void* connection = TNX_CreateConnection("127.0.0.1", 1, 0, "a", "b", 0);
    m_aConnections.push_back(connection);
    CConsoleConnectionProxy& proxy = ProxyOf(connection);
    TNX_EnableClientMessageEvents(connection, 1);
    for (size_t i = 0; i < kMaxQueuedMessages + 5; ++i)
        proxy.DisplayWarningMsg(L"m%d", static_cast<int>(i));
    TTNXClientMessage message{};
    size_t read = 0;
    std::string last;
    while (TNX_GetNextClientMessageEvent(connection, &message) == tnxSuccess)
    {
        last = Take(message.pszMessage);
        if (read == 0)
        {
            EXPECT_EQ(last, "m0");
        }
        ++read;
    }
    EXPECT_EQ(read, kMaxQueuedMessages + 1);
    EXPECT_EQ(last, "W0470 - 5 client messages were dropped: the message queue was full.");
}

// The console progress line: range 0 acts as 1, 3 of 4 shows 37 marks ending "7..", a full
// bar ends in ':', a message erases at most 200 columns and the next update writes it again.
TEST(SDKProgress, ConsoleLine)
{
    VRM::CServerInfo entry;
    VCM::TObjectInvokeRef<CConsoleConnectionProxy> proxy(new CConsoleConnectionProxy(entry, false));
    FILE* out = std::tmpfile();
    proxy->SetOutput(out);
    proxy->SetInteractive(true);

    proxy->OnProgressBegin(L"Copy", 4, false, false);
    proxy->OnProgressUpdate(3, nullptr);
    const std::string marks37 = "....1....2....3....4....5....6....7..";
    EXPECT_EQ(Written(out), "Copy: " + marks37);
    proxy->OnProgressUpdate(9, nullptr);
    EXPECT_EQ(proxy->GetProgressLine().ToStdString(),
              "Copy: ....1....2....3....4....5....6....7....8....9....:");
    proxy->OnProgressEnd();

    FILE* second = std::tmpfile();
    proxy->SetOutput(second);
    proxy->OnProgressBegin(L"Zero", 0, false, false);
    proxy->OnProgressUpdate(1, nullptr);
    EXPECT_EQ(Written(second), "Zero: ....1....2....3....4....5....6....7....8....9....:");

    FILE* third = std::tmpfile();
    proxy->SetOutput(third);
    const std::string longTitle(250, 't');
    proxy->OnProgressBegin(VCM::CString(longTitle).wc_str(), 10, false, false);
    proxy->EnableInfoMessages(true);
    proxy->DisplayInfoMsg(L"hello");
    proxy->OnProgressUpdate(1, nullptr);
    const std::string erase =
        std::string(200, '\b') + std::string(200, ' ') + std::string(200, '\b');
    EXPECT_EQ(Written(third), longTitle + ": " + erase + "hello\n" + longTitle + ": ....1");
    std::fclose(out);
    std::fclose(second);
    std::fclose(third);
}

// Every translation row, both widths of key 0, and the kinds that fill nothing.
TEST(SDKSysEventTranslation, Table)
{
    const auto text = [](const char* value) { return std::string(value) + std::string(1, '\0'); };
    struct TCase
    {
        uint32_t m_nKind;
        bool m_bWideKind;
        uint32_t m_nType;
        std::vector<const char*> m_aFilled; // names of the text fields filled
        bool m_bTime;
    };
    const TCase cases[] = {
        {0, false, 0, {"user", "client", "address"}, true},
        {1, true, 1, {"user", "client", "address"}, true},
        {3, false, 3, {"repos"}, true},
        {5, false, 5, {"repos", "stream"}, true},
        {6, true, 6, {"repos", "stream", "change"}, true},
        {9, false, 9, {"repos", "prechange", "user"}, true},
        {11, false, 11, {"repos", "issue", "itype", "iaction", "user"}, true},
        {12, false, 12, {}, false},
        {13, false, 13, {"repos", "stream", "change", "custom", "user"}, true},
        {14, false, 14, {"repos", "stream", "merge", "change"}, true},
        {17, true, 16, {"repos"}, true},
        {15, false, 0, {}, false},
        {21, false, 0, {}, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_nKind);
        VCM::CProperties properties;
        if (c.m_bWideKind)
            properties.SetProperty(0, c.m_nKind);
        else
        {
            const unsigned char kind[2] = {0, static_cast<unsigned char>(c.m_nKind)};
            properties.AddProperty(0, kind, sizeof kind);
        }
        const char* names[] = {"", "repos",  "stream",    "user",  "client", "address",
                               "", "change", "prechange", "issue", "itype",  "iaction",
                               "", "custom", "",          "merge"};
        for (unsigned short key = 1; key <= 15; ++key)
            if (names[key][0])
                properties.SetProperty(key, VCM::CString(text(names[key]).c_str()));
        properties.SetProperty(6, 86400u);
        properties.SetProperty(12, 77u);
        const unsigned char action[2] = {0, 9};
        properties.AddProperty(14, action, sizeof action);
        for (unsigned short key = 16; key <= 20; ++key)
            properties.SetProperty(key, 100u + key);
        TTNXSysEvent event{};
        TranslateSysEvent(properties, &event);
        EXPECT_EQ(event.tType, c.m_nType);
        std::vector<std::string> filled;
        const std::pair<const char*, char**> fields[] = {{"repos", &event.pszRepos},
                                                         {"stream", &event.pszStream},
                                                         {"user", &event.pszUser},
                                                         {"client", &event.pszClient},
                                                         {"address", &event.pszAddress},
                                                         {"change", &event.pszChangeID},
                                                         {"prechange", &event.pszPreChangeID},
                                                         {"issue", &event.pszIssueRef},
                                                         {"itype", &event.pszIssueType},
                                                         {"iaction", &event.pszIssueAction},
                                                         {"custom", &event.pszCustomAction},
                                                         {"merge", &event.pszMergeStream}};
        for (const auto& field : fields)
            if (*field.second)
            {
                EXPECT_STREQ(*field.second, field.first);
                filled.push_back(field.first);
            }
        std::vector<std::string> wanted(c.m_aFilled.begin(), c.m_aFilled.end());
        std::sort(wanted.begin(), wanted.end());
        std::sort(filled.begin(), filled.end());
        EXPECT_EQ(filled, wanted);
        EXPECT_EQ(event.oTimestamp.nDay, c.m_bTime ? 2u : 0u);
        EXPECT_EQ(event.nEventID, c.m_nKind == 12 ? 77u : 0u);
        EXPECT_EQ(event.nCustomActionID, c.m_nKind == 13 ? 9u : 0u);
        EXPECT_EQ(event.nProjectID, c.m_nKind == 17 ? 116u : 0u);
        EXPECT_EQ(event.nNewID, c.m_nKind == 17 ? 120u : 0u);
        EXPECT_EQ(event.nOldID, c.m_nKind == 17 ? 119u : 0u);
        FreeStrings(event);
    }
    // A custom action without a user name gives an empty text, not null.
    VCM::CProperties custom;
    custom.SetProperty(0, 13u);
    TTNXSysEvent event{};
    TranslateSysEvent(custom, &event);
    ASSERT_NE(event.pszUser, nullptr);
    EXPECT_STREQ(event.pszUser, "");
    FreeStrings(event);
}

// Events from the peer, message 30 {1} sent once, the 5 s limit on the peer's clock, a wake-up
// from a second thread, the reply to a custom action, and a destroy that ends a wait.
TEST_F(SDKMessages, SystemEventsFromThePeer)
{
    CPeerScript peer;
    const std::string project = PeerProps({{0, U16(17)},
                                           {1, PeerPropText("Main")},
                                           {6, PeerU32(3600)},
                                           {16, PeerU32(1)},
                                           {17, PeerU32(2)},
                                           {18, PeerU32(3)},
                                           {19, PeerU32(4)},
                                           {20, PeerU32(5)}});
    const std::string numbered = PeerProps({{0, PeerU32(12)}, {12, PeerU32(42)}});
    const std::string reply = CPeerWriter().Text("done").U16(7).U8(1).U8(0).Get();
    peer.LogIn(Host(), "alice", "secret")
        .ExpectOneWay(0, 30, BodyIs(std::string(1, '\x01')))
        .Send(0, 19, project)
        .Send(0, 19, numbered)
        .Send(0, 19, PeerProps({{0, U16(21)}, {1, PeerPropText("x")}}))
        .StaySilent(300)
        .AdvanceClock(6000000)
        .ExpectOneWay(0, 35, BodyIs(reply))
        .ServeCalls(-1, 0xFFFF);
    peer.Start();
    void* connection = Connect(peer);
    ASSERT_EQ(TNX_ConnectToServer(connection, nullptr), tnxSuccess);

    TTNXSysEvent event{};
    ASSERT_EQ(TNX_WaitForSysEvent(connection, &event), tnxSuccess);
    EXPECT_EQ(event.tType, 16u);
    EXPECT_EQ(Take(event.pszRepos), "Main");
    EXPECT_EQ(event.nProjectID, 1u);
    EXPECT_EQ(event.nVersionID, 2u);
    EXPECT_EQ(event.nProjectItemID, 3u);
    EXPECT_EQ(event.nOldID, 4u);
    EXPECT_EQ(event.nNewID, 5u);
    EXPECT_EQ(event.oTimestamp.nYear, 1970u);
    EXPECT_EQ(event.oTimestamp.nHour, 1u);
    ASSERT_EQ(TNX_WaitForSysEvent(connection, &event), tnxSuccess);
    EXPECT_EQ(event.tType, 12u);
    EXPECT_EQ(event.nEventID, 42u);
    EXPECT_EQ(event.oTimestamp.nYear, 0u);
    ASSERT_EQ(TNX_WaitForSysEvent(connection, &event), tnxSuccess);
    EXPECT_EQ(event.tType, 0u);
    EXPECT_EQ(event.pszRepos, nullptr);
    // Nothing more: the peer moves the clock past the limit.
    EXPECT_EQ(TNX_WaitForSysEvent(connection, &event), tnxNoItem);

    // A wake-up from another thread ends the wait: with the client's clock standing still the
    // wait's own limit cannot end it.
    {
        CStillClock still(peer.GetClock());
        CWaitOnThread waiter([&] { return TNX_WaitForSysEvent(connection, &event); });
        ASSERT_TRUE(still.WaitForWaiter());
        TNX_WakeUpSysEvents(connection);
        EXPECT_EQ(waiter.Result(), static_cast<uint32_t>(tnxNoItem));
    }

    EXPECT_EQ(TNX_CustomActionReply(connection, true, false, "done", 7), tnxSuccess);

    // Destroying the connection ends a wait on another thread first.
    {
        CStillClock still(peer.GetClock());
        CWaitOnThread waiter([&] { return TNX_WaitForSysEvent(connection, &event); });
        ASSERT_TRUE(still.WaitForWaiter());
        TNX_DestroyConnection(connection);
        Forget(connection);
        EXPECT_EQ(waiter.Result(), static_cast<uint32_t>(tnxNoItem));
    }
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

// A system event whose property list is damaged: the wait fails with error kind 2 (not a
// lost line), read once, and the connection goes on.
TEST_F(SDKMessages, DamagedEventIsKindTwo)
{
    CPeerScript peer;
    // The second entry claims 40 bytes where 3 follow.
    const std::string damaged =
        CPeerWriter().U16(13).U16(0).U16(2).U16(6).U16(1).U16(40).Bytes("abc").Get();
    peer.LogIn(Host(), "alice", "secret")
        .ExpectOneWay(0, 30)
        .Send(0, 19, damaged)
        .StaySilent(300)
        .AdvanceClock(6000000)
        .ServeCalls(-1, 0xFFFF);
    peer.Start();
    void* connection = Connect(peer);
    ASSERT_EQ(TNX_ConnectToServer(connection, nullptr), tnxSuccess);
    TTNXSysEvent event{};
    ASSERT_EQ(TNX_WaitForSysEvent(connection, &event), tnxFailure);
    const auto error = TakeError(connection);
    EXPECT_EQ(error.first, 2u);
    EXPECT_FALSE(error.second.empty());
    EXPECT_EQ(TakeError(connection).first, 0u);
    EXPECT_EQ(event.pszRepos, nullptr);
    EXPECT_EQ(TNX_IsConnected(connection), tnxSuccess);
    TNX_DestroyConnection(connection);
    Forget(connection);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}
