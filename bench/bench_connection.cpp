// The server connection on loopback against the scripted server peer, beside a plain socket
// doing the same work, in one run:
//   CallRoundTrip/<n>      a synchronous method call with an n-byte body and its reply
//   PlainPingPong/<n>      the same frame sizes written and answered on a bare TCP socket
//   BulkData/<compress>    1024-byte data messages under flow control, then one call that
//                          proves they all arrived (0 raw, 1 Snappy-compressed blocks)
//   PlainStream            the same bytes written to a bare TCP socket and read by a thread
// Targets: round trips within twice the plain ping-pong; bulk at least half the plain stream.
// The table at the end gives each line beside its plain peer with the ratio of their times.
#include "bench_run_times.h"
#include "bench_socket_pair.h"
#include "peer/PeerClientProxy.h"
#include "peer/PeerScript.h"
#include "vfh/VFHMemReadStream.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

constexpr unsigned short kCallCode = 9;
constexpr unsigned short kDataCode = 40;
constexpr size_t kDataSize = 1024;

class CBenchTarget : public VRM::CMsgTarget
{
public:
    using VRM::CMsgTarget::CMsgTarget;
};

// One client connection to a peer that serves calls until the client goes.
struct TSession
{
    CPeerScript m_oPeer;
    VCM::TObjectInvokeRef<CPeerClientProxy> m_pProxy;
    VCM::TObjectInvokeRef<CBenchTarget> m_pTarget;

    TSession()
    {
        m_oPeer.ServeCalls(-1, kCallCode);
        m_oPeer.Start();
        m_pProxy = VCM::TObjectInvokeRef<CPeerClientProxy>(new CPeerClientProxy(m_oPeer.GetPort()));
        m_pProxy->Connect();
        m_pProxy->Impl()->SetServerVersion(VRM::TPlatform(), 2016, 1, 0, 0);
        m_pTarget = VCM::TObjectInvokeRef<CBenchTarget>(new CBenchTarget(m_pProxy.GetObject(), 1));
        m_pProxy->Impl()->SetObjectHandleMap(1, m_pTarget.GetObject());
    }
    ~TSession()
    {
        m_pTarget = VCM::TObjectInvokeRef<CBenchTarget>();
        m_pProxy->DropConnection();
        m_oPeer.Finish();
    }
};

VCM::CBuffer BodyOf(size_t n)
{
    VCM::CBuffer msg;
    for (size_t i = 0; i < n; ++i)
        msg.Add(static_cast<unsigned char>(i * 13));
    return msg;
}

void CallRoundTrip(benchmark::State& state)
{
    TSession session;
    const size_t n = static_cast<size_t>(state.range(0));
    // Built once, as the ping-pong's frame is: a call stamps only the header of its body.
    VCM::CBuffer call = BodyOf(n);
    for (auto _ : state)
    {
        VCM::CBuffer& reply = session.m_pTarget->MethodCall(kCallCode, call);
        if (reply.GetLength() != n + 9)
            state.SkipWithError("wrong reply");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n * 2));
}

bool ReadAll(int fd, char* into, size_t n)
{
    while (n > 0)
    {
        const ssize_t got = ::recv(fd, into, n, 0);
        if (got <= 0)
            return false;
        into += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

void PlainPingPong(benchmark::State& state)
{
    int client = -1, server = -1;
    BENCH::SocketPair(client, server, true);
    // The frames the connection sends: prefix, header and body; the reply one byte longer.
    const size_t request = 2 + 8 + static_cast<size_t>(state.range(0));
    std::thread echo(
        [server, request]
        {
            std::vector<char> buffer(request + 1);
            while (ReadAll(server, buffer.data(), request))
                if (::send(server, buffer.data(), request + 1, MSG_NOSIGNAL) <= 0)
                    break;
        });
    std::vector<char> out(request, 'p'), in(request + 1);
    for (auto _ : state)
    {
        ::send(client, out.data(), out.size(), MSG_NOSIGNAL);
        if (!ReadAll(client, in.data(), in.size()))
            state.SkipWithError("echo failed");
    }
    ::shutdown(client, SHUT_RDWR);
    echo.join();
    ::close(client);
    ::close(server);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * state.range(0) * 2));
}

void BulkData(benchmark::State& state)
{
    TSession session;
    const bool compress = state.range(0) != 0;
    std::string block(kDataSize, '\0');
    for (size_t i = 0; i < kDataSize; ++i)
        block[i] = static_cast<char>((i * 31) ^ (i >> 3));
    VRM::CConnectionImpl* connection = session.m_pProxy->Impl();
    int64_t sent = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 256; ++i)
        {
            unsigned char* copy = new unsigned char[kDataSize];
            std::memcpy(copy, block.data(), kDataSize);
            VFH::CMemReadStream stream(copy, kDataSize, false);
            while (connection->HasAdequateDataQueued())
                connection->ProcessEvents(nullptr, nullptr, 5);
            sent += static_cast<int64_t>(
                session.m_pTarget->SendDataMsg(kDataCode, &stream, kDataSize, compress));
        }
        VCM::CBuffer call;
        session.m_pTarget->MethodCall(kCallCode, call);
    }
    state.SetBytesProcessed(sent);
}

void PlainStream(benchmark::State& state)
{
    int client = -1, server = -1;
    BENCH::SocketPair(client, server, true);
    std::thread sink(
        [server]
        {
            // Reads until a one-byte sync marker ends each round, then answers it.
            std::vector<char> buffer(65536);
            for (;;)
            {
                const ssize_t got = ::recv(server, buffer.data(), buffer.size(), 0);
                if (got <= 0)
                    break;
                if (buffer[static_cast<size_t>(got) - 1] == '!')
                    ::send(server, "!", 1, MSG_NOSIGNAL);
            }
        });
    // One stream of the bytes the 256 framed messages make, then the marker: the stream as
    // an application would write it, not one small write per message.
    std::string round(256 * (kDataSize + 12), 'd');
    round += '!';
    int64_t sent = 0;
    for (auto _ : state)
    {
        for (size_t at = 0; at < round.size();)
        {
            const ssize_t put = ::send(client, round.data() + at, round.size() - at, MSG_NOSIGNAL);
            if (put <= 0)
            {
                state.SkipWithError("the plain stream's send failed");
                break;
            }
            at += static_cast<size_t>(put);
        }
        sent += static_cast<int64_t>(256 * kDataSize);
        char marker = 0;
        ReadAll(client, &marker, 1);
    }
    ::shutdown(client, SHUT_RDWR);
    sink.join();
    ::close(client);
    ::close(server);
    state.SetBytesProcessed(sent);
}

} // namespace

BENCHMARK(CallRoundTrip)->Arg(16)->Arg(1024)->UseRealTime();
BENCHMARK(PlainPingPong)->Arg(16)->Arg(1024)->UseRealTime();
BENCHMARK(BulkData)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(PlainStream)->UseRealTime();

int main(int argc, char** argv)
{
    wxInitializer initializer;
    benchmark::Initialize(&argc, argv);
    BENCH::CRunTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const struct
    {
        const char* m_pszWhat;
        const char* m_pszOurs;
        const char* m_pszPeer;
    } pairs[] = {
        {"method call, 16-byte body", "CallRoundTrip/16", "PlainPingPong/16"},
        {"method call, 1024-byte body", "CallRoundTrip/1024", "PlainPingPong/1024"},
        {"data messages, raw", "BulkData/0", "PlainStream"},
        {"data messages, Snappy", "BulkData/1", "PlainStream"},
    };
    std::printf("\n%-30s %12s %12s %8s\n", "line (same run)", "ours us", "plain us", "ratio");
    for (const auto& pair : pairs)
    {
        const double ours = reporter.Time(pair.m_pszOurs) * 1000;
        const double peer = reporter.Time(pair.m_pszPeer) * 1000;
        if (ours > 0 && peer > 0)
            std::printf("%-30s %12.2f %12.2f %8.2f\n", pair.m_pszWhat, ours, peer, ours / peer);
    }
    benchmark::Shutdown();
    return 0;
}
