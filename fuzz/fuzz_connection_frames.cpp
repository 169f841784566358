// Incoming bytes of a server connection through the socket read's path: a real loopback
// socket, the transport's pump, framing, the frame bound, decompression after message 17,
// envelopes (message 28), the connection's own messages and dispatch to mapped targets; with
// the read-ahead thread or without.
//
// Input: one control byte, then up to 8 cut points, then the bytes the server sends.
//   bits 0..2  number of cut points k; k u16 offsets follow (big-endian), at which the bytes
//              are written to the socket separately
//   bit 3      the server reports version 2004.4 (data checksums, sync-flush compression)
//   bit 4      the target of handle 3 pumps the connection from inside its handler
//   bit 5      the connection reads ahead on its own thread (framing there, frames taken by
//              the pump), as it does for a long transfer
// Handles 1 to 4 are mapped to targets that record what reaches them. Every connection
// message (handle 0, codes 0 to 28) is decoded; object types 4 and 5 build recorders when
// nothing else registered them, and referrals are decoded but never followed (the input
// names the host).
#include "peer/PeerClientProxy.h"
#include "vrm/VRMObjectTypes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace TARNIX;

// Nothing may ask for more than the frame bound plus the ring's doubling above it.
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=160:allocator_may_return_null=0";
}

namespace
{

class CRecorder : public VRM::CMsgTarget
{
public:
    CRecorder(VRM::IConnectionProxyBase* proxy, unsigned short handle, bool pump)
        : VRM::CMsgTarget(proxy, handle), m_bPump(pump)
    {
    }
    void OnRxMsg(VCM::CBuffer& msg) override
    {
        ++m_nMessages;
        if (m_bPump && GetHandle() == 3)
            if (VCM::TObjectInvokeRef<VRM::CConnection> connection =
                    GetConnection()->GetRawConnection();
                connection.IsOk())
                connection->ProcessEvents(nullptr, nullptr, 0);
        VRM::CMsgTarget::OnRxMsg(msg);
    }
    int m_nMessages = 0; // reached this target
    bool m_bPump;        // pump from inside the handler
};

VRM::CMsgTarget* MakeRecorder(VRM::IConnectionProxyBase* proxy, unsigned short handle)
{
    return new CRecorder(proxy, handle, false);
}

void SetUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    VRM::CConnectionImpl::SetIgnoreProxyReferralsReader([] { return true; });
    for (unsigned char type : {VRM::OBJECT_USER_ENUM, VRM::OBJECT_GROUP_ENUM})
    {
        VRM::TObjectTypeEntry entry;
        if (!VRM::FindObjectType(type, entry))
            VRM::RegisterObjectType(type, &MakeRecorder, wxCLASSINFO(VRM::CMsgTarget));
    }
}

int Listener(unsigned short& port)
{
    static int fd = -1;
    static unsigned short bound = 0;
    if (fd < 0)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(fd, 4);
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        bound = ntohs(address.sin_port);
    }
    port = bound;
    return fd;
}

void Drain(int fd)
{
    char sink[65536];
    while (::recv(fd, sink, sizeof(sink), MSG_DONTWAIT) > 0)
    {
    }
}

// Pumps until the socket has nothing more for the client or the connection is gone.
void Pump(VRM::CConnectionImpl* connection, int server)
{
    for (int round = 0; round < 64; ++round)
    {
        Drain(server);
        if (!connection->HasSocket())
            return;
        try
        {
            connection->ProcessEvents(nullptr, nullptr, round < 2 ? 1 : 0);
        }
        catch (EBaseException&)
        {
            return;
        }
        pollfd entry{server, POLLOUT, 0};
        ::poll(&entry, 1, 0);
    }
}

// What the server wrote and the client has not taken in yet.
int Unsent(int server)
{
    int queued = 0;
    return ::ioctl(server, SIOCOUTQ, &queued) == 0 ? queued : 0;
}

// The bytes of one send at most: far below the socket buffers, so that the client's receive
// window never closes. A window that closed opens again only at the sender's next probe, which
// backs off to seconds while the client is slow to read (a loaded machine): the sender would
// wait on the kernel while the client waits on the sender.
constexpr size_t kSendChunk = 16 * 1024;
// Pumps in a row in which the client took nothing of what the server wrote, after which the
// input ends: a client that stops reading must not hold the run for ever.
constexpr int kIdlePumps = 100;

// Pumps until the client has taken what the server wrote; false when the connection went or
// the client took nothing for kIdlePumps pumps.
bool Settle(VRM::CConnectionImpl* connection, int server)
{
    int idle = 0;
    for (int last = -1;;)
    {
        Pump(connection, server);
        if (!connection->HasSocket())
            return false;
        const int now = Unsent(server);
        if (now == 0)
            return true;
        idle = last >= 0 && now >= last ? idle + 1 : 0;
        if (idle >= kIdlePumps)
            return false;
        last = now;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return 0;
    const uint8_t control = data[0];
    size_t pos = 1;
    std::vector<size_t> cuts;
    for (int i = 0; i < (control & 7) && pos + 2 <= size; ++i, pos += 2)
        cuts.push_back(static_cast<size_t>(data[pos]) << 8 | data[pos + 1]);
    const uint8_t* bytes = data + pos;
    const size_t length = size - pos;

    SetUpOnce();
    unsigned short port = 0;
    const int listener = Listener(port);
    VCM::TObjectInvokeRef<TEST::CPeerClientProxy> proxy(new TEST::CPeerClientProxy(port));
    if (!proxy->Connect())
        return 0;
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (server < 0)
    {
        proxy->DropConnection();
        return 0;
    }
    VCM::TObjectInvokeRef<VRM::CConnectionImpl> connection(proxy->Impl());
    if (control & 8)
        connection->SetServerVersion(VRM::TPlatform(), 2004, 4, 0, 0);
    else
        connection->SetServerVersion(VRM::TPlatform(), 2016, 1, 0, 0);
    if (control & 32)
        connection->SetReadAhead(true);
    std::vector<VCM::TObjectInvokeRef<CRecorder>> targets;
    for (unsigned short handle = 1; handle <= 4; ++handle)
    {
        targets.emplace_back(new CRecorder(proxy.GetObject(), handle, (control & 16) != 0));
        connection->SetObjectHandleMap(handle, targets.back().GetObject());
    }

    size_t from = 0;
    bool stalled = false; // the client stopped taking what the server wrote
    cuts.push_back(length);
    for (size_t cut : cuts)
    {
        if (cut <= from || cut > length)
            continue;
        size_t done = from;
        for (int refused = 0; done < cut && connection->HasSocket();)
        {
            const ssize_t sent = ::send(server, bytes + done, std::min(cut - done, kSendChunk),
                                        MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0)
                done += static_cast<size_t>(sent);
            refused = sent > 0 ? 0 : refused + 1;
            if (refused >= kIdlePumps || !Settle(connection.GetObject(), server))
            {
                stalled = connection->HasSocket();
                break;
            }
        }
        if (stalled)
            break;
        from = cut;
        Pump(connection.GetObject(), server);
        if (!connection->HasSocket())
            break;
    }
    ::close(server);
    Pump(connection.GetObject(), -1);
    proxy->DropConnection();
    connection = VCM::TObjectInvokeRef<VRM::CConnectionImpl>();
    return 0;
}
