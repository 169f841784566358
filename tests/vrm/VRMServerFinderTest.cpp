#include "vrm/VRMServerFinder.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using TARNIX::VCM::CString;
using TARNIX::VRM::CServerFinder;
using TServerInfo = CServerFinder::TServerInfo;
using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

namespace
{

// A valid answer; extra lets a case change the length.
Bytes Answer(const std::string& host, uint32_t port, size_t size = CServerFinder::kAnswerSize)
{
    Bytes data(size, 0);
    for (size_t i = 0; i < 4 && i < size; ++i)
        data[i] = 0xA5; // never read
    for (size_t i = 0; i < 4 && 4 + i < size; ++i)
        data[4 + i] = static_cast<unsigned char>(port >> (8 * i));
    for (size_t i = 0; i < host.size() && 8 + i < size; ++i)
        data[8 + i] = static_cast<unsigned char>(host[i]);
    return data;
}

TServerInfo Info(const std::string& host, uint32_t port)
{
    TServerInfo info;
    info.m_strHost = CString(host.c_str(), wxConvUTF8);
    info.m_strName = info.m_strHost + L" (broadcast)";
    info.m_nPort = port;
    return info;
}

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A UDP socket bound to 127.0.0.1 on a free port.
class CLoopbackSocket
{
public:
    CLoopbackSocket()
    {
        m_nSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        EXPECT_GE(m_nSocket, 0);
        sockaddr_in address = Loopback(0);
        EXPECT_EQ(::bind(m_nSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        socklen_t length = sizeof(address);
        ::getsockname(m_nSocket, reinterpret_cast<sockaddr*>(&address), &length);
        m_nPort = ntohs(address.sin_port);
    }
    ~CLoopbackSocket() { ::close(m_nSocket); }
    CLoopbackSocket(const CLoopbackSocket&) = delete;
    CLoopbackSocket& operator=(const CLoopbackSocket&) = delete;

    int Get() const { return m_nSocket; }
    uint16_t Port() const { return m_nPort; }

    // One datagram within ms, with its sender; false on silence.
    bool Receive(int ms, Bytes& data, sockaddr_in& from) const
    {
        pollfd watch = {m_nSocket, POLLIN, 0};
        if (::poll(&watch, 1, ms) != 1)
            return false;
        data.assign(2048, 0);
        socklen_t length = sizeof(from);
        const ssize_t n = ::recvfrom(m_nSocket, data.data(), data.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0)
            return false;
        data.resize(static_cast<size_t>(n));
        return true;
    }
    void Send(const Bytes& data, const sockaddr_in& to) const
    {
        ::sendto(m_nSocket, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof(to));
    }

private:
    int m_nSocket = -1;   // the bound socket, owned
    uint16_t m_nPort = 0; // its port
};

// Collects what the toolkit logs while it is the active target; messages from the search
// thread are buffered by the toolkit until they are flushed on the main thread.
class CLogCapture : public wxLog
{
public:
    CLogCapture() : m_pPrevious(wxLog::SetActiveTarget(this)) {}
    ~CLogCapture() override { wxLog::SetActiveTarget(m_pPrevious); }

    std::vector<std::pair<wxLogLevel, CString>> Collected()
    {
        wxLog::FlushActive();
        return m_lines;
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        m_lines.emplace_back(level, CString(msg));
    }

private:
    wxLog* m_pPrevious;                                  // restored on destruction
    std::vector<std::pair<wxLogLevel, CString>> m_lines; // every record, in order
};

// A search aimed only at the test's own sockets on 127.0.0.1.
CServerFinder::TSearchTarget LocalTarget(uint16_t serverPort, uint16_t localPort = 0)
{
    CServerFinder::TSearchTarget target;
    target.m_strBroadcastAddress = L"127.0.0.1";
    target.m_strLoopbackAddress = L"127.0.0.1";
    target.m_nServerPort = serverPort;
    target.m_nLocalPort = localPort;
    return target;
}

long ExitOf(CServerFinder& finder)
{
    return static_cast<long>(reinterpret_cast<intptr_t>(finder.Wait()));
}

// ExitOf for a search told to close: it ends without waiting for anything more (a closed
// search that still waits for answers or a flood never ends, and no run of the test comes
// near the minute allowed). A search that does not end fails the test and ends the program:
// the join would never return.
long ExitOfClosed(CServerFinder& finder)
{
    std::promise<long> exit;
    std::future<long> ended = exit.get_future();
    std::thread waiter([&] { exit.set_value(ExitOf(finder)); });
    if (ended.wait_for(std::chrono::minutes(1)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the search did not end within a minute of being closed";
        std::abort();
    }
    waiter.join();
    return ended.get();
}

std::vector<TServerInfo> List(const CServerFinder& finder)
{
    std::vector<TServerInfo> list;
    const unsigned short count = finder.GetServerCount();
    for (unsigned short i = 0; i < count; ++i)
    {
        TServerInfo info;
        EXPECT_TRUE(finder.GetServerInfo(i, info));
        list.push_back(info);
    }
    return list;
}

bool WaitForCount(const CServerFinder& finder, unsigned short count, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (finder.GetServerCount() < count && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return finder.GetServerCount() >= count;
}

uint16_t FreeUdpPort()
{
    CLoopbackSocket probe;
    return probe.Port();
}

} // namespace

TEST(VRMServerFinder, InfoDefaultsAndEquality)
{
    const TServerInfo empty;
    EXPECT_TRUE(empty.m_strName.empty());
    EXPECT_TRUE(empty.m_strHost.empty());
    EXPECT_EQ(empty.m_nPort, 0u);
    const TServerInfo a = Info("alpha", 2000);
    TServerInfo b = a;
    EXPECT_EQ(a, b);
    b.m_strName = L"Alpha (broadcast)";
    EXPECT_NE(a, b);
    b = a;
    b.m_nPort = 2001;
    EXPECT_NE(a, b);
}

TEST(VRMServerFinder, DecodeAnswerTable)
{
    const std::string full(256, 'h');
    const struct
    {
        const char* what;
        Bytes data;
        bool ok;
        std::string host; // UTF-8
        uint32_t port;
    } cases[] = {
        {"plain", Answer("build.example", 12345), true, "build.example", 12345},
        {"utf8 host", Answer("s\xC3\xA9rveur-\xE2\x82\xAC", 2010), true,
         "s\xC3\xA9rveur-\xE2\x82\xAC", 2010},
        {"port bytes little-endian", Answer("h", 0x0000FFFF), true, "h", 65535},
        {"text after the zero ignored", Answer(std::string("ab\0zz", 5), 7), true, "ab", 7},
        {"host fills the field", Answer(full, 80), true, std::string(255, 'h'), 80},
        {"263 bytes", Answer("h", 80, 263), false, "", 0},
        {"265 bytes", Answer("h", 80, 265), false, "", 0},
        {"empty datagram", Bytes(), false, "", 0},
        {"one byte", Bytes(1, 0), false, "", 0},
        {"port 0", Answer("h", 0), false, "", 0},
        {"port above 65535", Answer("h", 65536), false, "", 0},
        {"port with high byte", Answer("h", 0x01000050), false, "", 0},
        {"empty host", Answer("", 80), false, "", 0},
        {"stray continuation byte",
         Answer("a\x80"
                "b",
                80),
         false, "", 0},
        {"overlong slash", Answer("a\xC0\xAF", 80), false, "", 0},
        {"cut sequence", Answer("a\xE2\x82", 80), false, "", 0},
        {"surrogate", Answer("a\xED\xA0\x80", 80), false, "", 0},
        {"beyond U+10FFFF", Answer("a\xF4\x90\x80\x80", 80), false, "", 0},
        {"line feed", Answer("evil\nhost", 80), false, "", 0},
        {"escape", Answer("a\x1b[2J", 80), false, "", 0},
        {"delete", Answer("a\x7f", 80), false, "", 0},
        {"C1 control", Answer("a\xC2\x85", 80), false, "", 0},
    };
    for (const auto& c : cases)
    {
        TServerInfo info = Info("untouched", 1);
        const TServerInfo before = info;
        const bool ok = CServerFinder::DecodeAnswer(c.data.data(), c.data.size(), info);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (c.ok)
            EXPECT_EQ(info, Info(c.host, c.port)) << c.what;
        else
            EXPECT_EQ(info, before) << c.what;
    }
    TServerInfo info;
    EXPECT_FALSE(CServerFinder::DecodeAnswer(nullptr, CServerFinder::kAnswerSize, info));
}

// The last byte of the host field is not part of the host, whatever it holds.
TEST(VRMServerFinder, DecodeAnswerForcesLastByteToZero)
{
    Bytes data = Answer(std::string(255, 'x'), 443);
    data[263] = 0xFF; // would be invalid UTF-8 if it were read
    TServerInfo info;
    ASSERT_TRUE(CServerFinder::DecodeAnswer(data.data(), data.size(), info));
    EXPECT_EQ(info.m_strHost, CString(L'x', 255));
}

// A scripted server: every request is answered with the same datagrams, duplicates and
// malformed answers among them.
TEST(VRMServerFinder, SearchCollectsDistinctValidAnswersInOrder)
{
    CLoopbackSocket server;
    const std::vector<Bytes> script = {
        Answer("alpha", 3000),     Answer("alpha", 3000),     Answer("alpha", 3001),
        Answer("beta", 3000, 263), Answer("beta", 3000, 265), Answer("be\xFFta", 3000),
        Answer("gamma", 4000),
    };
    std::atomic<int> requests{0};
    std::atomic<bool> badRequest{false};
    std::atomic<bool> stop{false};
    std::thread responder(
        [&]
        {
            while (!stop.load())
            {
                Bytes data;
                sockaddr_in from;
                if (!server.Receive(50, data, from))
                    continue;
                if (data != Bytes(1, 0x00))
                    badRequest = true;
                ++requests;
                for (const Bytes& answer : script)
                    server.Send(answer, from);
                // The second request's answers end with one of a new server, so that the
                // search has taken every duplicate before once it lists that one.
                if (requests.load() == 2)
                    server.Send(Answer("zeta", 5000), from);
            }
        });

    CServerFinder finder(LocalTarget(server.Port()));
    ASSERT_EQ(finder.Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(finder.Run(), wxTHREAD_NO_ERROR);
    // Both requests answered (the second answers are all duplicates but the last) before the
    // list is read.
    EXPECT_TRUE(WaitForCount(finder, 4, 60000));

    const std::vector<TServerInfo> expected = {Info("alpha", 3000), Info("alpha", 3001),
                                               Info("gamma", 4000), Info("zeta", 5000)};
    EXPECT_EQ(List(finder), expected);

    finder.SignalClose();
    EXPECT_EQ(ExitOfClosed(finder), CServerFinder::EXIT_DONE);
    stop = true;
    responder.join();
    EXPECT_EQ(requests.load(), 2);
    EXPECT_FALSE(badRequest.load());

    // The list stays readable after the search ended; an index at the count is refused.
    EXPECT_EQ(List(finder), expected);
    TServerInfo info = Info("untouched", 9);
    EXPECT_FALSE(finder.GetServerInfo(finder.GetServerCount(), info));
    EXPECT_EQ(info, Info("untouched", 9));
}

// A sender that never falls silent must neither keep the search alive after SignalClose nor
// grow the list without bound; the owner reads the list all the while.
TEST(VRMServerFinder, FloodIsCappedAndDoesNotDelayClose)
{
    CLoopbackSocket flooder;
    const uint16_t localPort = FreeUdpPort();
    std::atomic<bool> stop{false};
    std::thread sender(
        [&]
        {
            const sockaddr_in to = Loopback(localPort);
            for (unsigned int i = 0; !stop.load(); ++i)
            {
                flooder.Send(Answer("host" + std::to_string(i % 400), 1000), to);
                if (i % 64 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

    CServerFinder finder(LocalTarget(flooder.Port(), localPort));
    ASSERT_EQ(finder.Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(finder.Run(), wxTHREAD_NO_ERROR);
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (finder.GetServerCount() < CServerFinder::kMaxServers && Clock::now() < end)
        List(finder);
    EXPECT_EQ(finder.GetServerCount(), CServerFinder::kMaxServers);

    finder.SignalClose();
    EXPECT_EQ(ExitOfClosed(finder), CServerFinder::EXIT_DONE);
    stop = true;
    sender.join();
    EXPECT_EQ(finder.GetServerCount(), CServerFinder::kMaxServers);
}

TEST(VRMServerFinder, BindFailureEndsAtOnceAndSendsNothing)
{
    CLoopbackSocket server;
    CLoopbackSocket occupant; // holds the port the search wants
    CLogCapture log;
    CServerFinder finder(LocalTarget(server.Port(), occupant.Port()));
    ASSERT_EQ(finder.Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(finder.Run(), wxTHREAD_NO_ERROR);
    EXPECT_EQ(ExitOf(finder), CServerFinder::EXIT_BIND_FAILED);
    const auto lines = log.Collected();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, wxLOG_Warning);
    EXPECT_EQ(lines[0].second, CString().Format(L"Failed to bind socket (%d)", EADDRINUSE));
    Bytes data;
    sockaddr_in from;
    EXPECT_FALSE(server.Receive(200, data, from));
    EXPECT_EQ(finder.GetServerCount(), 0);
}

// Another program must not be able to share the port answers arrive at, even when it asks
// for address reuse itself.
TEST(VRMServerFinder, AnswerPortIsNotShared)
{
    CLoopbackSocket server;
    const uint16_t localPort = FreeUdpPort();
    CServerFinder finder(LocalTarget(server.Port(), localPort));
    ASSERT_EQ(finder.Create(), wxTHREAD_NO_ERROR);
    ASSERT_EQ(finder.Run(), wxTHREAD_NO_ERROR);
    Bytes data;
    sockaddr_in from;
    ASSERT_TRUE(server.Receive(5000, data, from)); // the search has bound its port

    const int intruder = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(intruder, 0);
    const int on = 1;
    ::setsockopt(intruder, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address = Loopback(localPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    EXPECT_NE(::bind(intruder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(intruder);

    finder.SignalClose();
    EXPECT_EQ(ExitOf(finder), CServerFinder::EXIT_DONE);
}

TEST(VRMServerFinder, UnusableDestinationsEndWithTheirExitCodes)
{
    CLoopbackSocket server;
    const struct
    {
        const wchar_t* broadcast;
        const wchar_t* loopback;
        long exit;
        int requests; // that reach the server
    } cases[] = {
        {L"no address", L"127.0.0.1", CServerFinder::EXIT_BROADCAST_SEND_FAILED, 0},
        {L"127.0.0.1", L"300.1.1.1", CServerFinder::EXIT_LOOPBACK_SEND_FAILED, 1},
    };
    for (const auto& c : cases)
    {
        CLogCapture log;
        CServerFinder::TSearchTarget target = LocalTarget(server.Port());
        target.m_strBroadcastAddress = c.broadcast;
        target.m_strLoopbackAddress = c.loopback;
        CServerFinder finder(target);
        ASSERT_EQ(finder.Create(), wxTHREAD_NO_ERROR);
        ASSERT_EQ(finder.Run(), wxTHREAD_NO_ERROR);
        EXPECT_EQ(ExitOf(finder), c.exit) << c.broadcast;
        const auto lines = log.Collected();
        ASSERT_EQ(lines.size(), 1u) << c.broadcast;
        EXPECT_EQ(lines[0].second, CString(L"Failed to send broadcast discovery request (-1)"));
        int received = 0;
        Bytes data;
        sockaddr_in from;
        while (server.Receive(100, data, from))
            ++received;
        EXPECT_EQ(received, c.requests) << c.broadcast;
    }
}

// However the owner ends its use of the object, the thread is joined and nothing leaks.
TEST(VRMServerFinder, DestructionInEveryState)
{
    CLoopbackSocket server;
    {
        CServerFinder neverCreated(LocalTarget(server.Port()));
    }
    {
        CServerFinder createdOnly(LocalTarget(server.Port()));
        ASSERT_EQ(createdOnly.Create(), wxTHREAD_NO_ERROR);
    }
    {
        auto running = std::make_unique<CServerFinder>(LocalTarget(server.Port()));
        ASSERT_EQ(running->Create(), wxTHREAD_NO_ERROR);
        ASSERT_EQ(running->Run(), wxTHREAD_NO_ERROR);
        // Still searching: the destructor closes and joins (a destructor that only joined
        // would never return).
        std::promise<void> destroyed;
        std::future<void> done = destroyed.get_future();
        std::thread destroyer(
            [&]
            {
                running.reset();
                destroyed.set_value();
            });
        if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the destructor of a running search did not return within a minute";
            std::abort();
        }
        destroyer.join();
    }
    {
        CServerFinder waited(LocalTarget(server.Port()));
        ASSERT_EQ(waited.Create(), wxTHREAD_NO_ERROR);
        ASSERT_EQ(waited.Run(), wxTHREAD_NO_ERROR);
        waited.SignalClose();
        EXPECT_EQ(ExitOf(waited), CServerFinder::EXIT_DONE);
    }
    {
        CServerFinder endedUnwaited(LocalTarget(server.Port()));
        ASSERT_EQ(endedUnwaited.Create(), wxTHREAD_NO_ERROR);
        endedUnwaited.SignalClose();
        ASSERT_EQ(endedUnwaited.Run(), wxTHREAD_NO_ERROR);
        // The thread has ended, and nobody joined it, when the destructor comes.
        const auto end = Clock::now() + std::chrono::minutes(1);
        while (endedUnwaited.IsAlive() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(endedUnwaited.IsAlive());
    }
}
