#include "vrm/VRMServerFinder.h"

#include "vcm/VCMBuffer.h"
#include "vcm/VCMByteOrder.h"
#include "vcm/VCMException.h"
#include "vcm/VCMReport.h"

#include <wx/log.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace TARNIX::VRM
{

namespace
{

constexpr size_t kHostOffset = 8;
constexpr size_t kHostFieldSize = CServerFinder::kAnswerSize - kHostOffset;
constexpr int kWaitMs = 1000;

bool IsAcceptableHostChar(wxUniChar::value_type ch)
{
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F))
        return false;
    return ch < 0xD800 || ch > 0xDFFF;
}

// Closes the socket however the search ends.
class CSocketCloser
{
public:
    explicit CSocketCloser(int socket) : m_nSocket(socket) {}
    ~CSocketCloser() { ::close(m_nSocket); }
    CSocketCloser(const CSocketCloser&) = delete;
    CSocketCloser& operator=(const CSocketCloser&) = delete;

private:
    int m_nSocket; // an open socket, owned
};

// Sends the one-byte request; the send's result, or -1 when the address is not a dotted
// IPv4 address.
ssize_t SendRequest(int socket, const VCM::CString& address, uint16_t port)
{
    sockaddr_in to;
    std::memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.utf8_str().data(), &to.sin_addr) != 1)
        return -1;
    const unsigned char request = 0x00;
    return ::sendto(socket, &request, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

} // namespace

CServerFinder::CServerFinder() : CServerFinder(TSearchTarget()) {}

CServerFinder::CServerFinder(const TSearchTarget& target)
    : wxThread(wxTHREAD_JOINABLE), m_target(target),
      m_nWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

void CServerFinder::SignalClose()
{
    m_bClose.store(true);
    // Without the wake-up the search still sees the flag after its next silent wait.
    if (m_nWakeFd >= 0)
    {
        const uint64_t one = 1;
        (void)!::write(m_nWakeFd, &one, sizeof(one));
    }
}

CServerFinder::~CServerFinder()
{
    // A created thread waits to be run and a run one to be joined; either still refers to
    // this object, so it must be gone before the list and the object are.
    if (m_bCreated && !m_bJoined)
    {
        SignalClose();
        if (m_bRun || Run() == wxTHREAD_NO_ERROR)
            Wait();
    }
    if (m_nWakeFd >= 0)
        ::close(m_nWakeFd);
}

wxThreadError CServerFinder::Create(unsigned int stackSize)
{
    const wxThreadError error = wxThread::Create(stackSize);
    if (error == wxTHREAD_NO_ERROR)
        m_bCreated = true;
    return error;
}

wxThreadError CServerFinder::Run()
{
    const wxThreadError error = wxThread::Run();
    if (error == wxTHREAD_NO_ERROR)
        m_bRun = true;
    return error;
}

wxThread::ExitCode CServerFinder::Wait(wxThreadWait waitMode)
{
    ExitCode code = wxThread::Wait(waitMode);
    if (m_bRun)
        m_bJoined = true;
    return code;
}

unsigned short CServerFinder::GetServerCount() const
{
    VCM::CAutoMutex lock(m_mutex);
    return static_cast<unsigned short>(m_aServers.GetCount());
}

bool CServerFinder::GetServerInfo(unsigned short index, TServerInfo& info) const
{
    VCM::CAutoMutex lock(m_mutex);
    if (index >= m_aServers.GetCount())
        return false;
    info = m_aServers[index];
    return true;
}

bool CServerFinder::DecodeAnswer(const unsigned char* data, size_t size, TServerInfo& info)
{
    if (data == nullptr || size != kAnswerSize)
        return false;
    const uint32_t port = VCM::GetLE32(data + 4);
    if (port == 0 || port > 65535)
        return false;
    unsigned char field[kHostFieldSize];
    std::memcpy(field, data + kHostOffset, kHostFieldSize);
    field[kHostFieldSize - 1] = 0;
    VCM::CString host;
    try
    {
        VCM::BufferFromUtf8(field, kHostFieldSize, host);
    }
    catch (const VCM::EBufferEncodingError&)
    {
        return false;
    }
    if (host.empty())
        return false;
    for (const wxUniChar ch : host)
    {
        if (!IsAcceptableHostChar(ch.GetValue()))
            return false;
    }
    info.m_strName = VCM::CString().Format(L"%s (broadcast)", host);
    info.m_strHost = host;
    info.m_nPort = port;
    return true;
}

void CServerFinder::AddServer(const TServerInfo& info)
{
    VCM::CAutoMutex lock(m_mutex);
    if (m_aServers.GetCount() >= kMaxServers)
        return;
    for (int i = 0; i < m_aServers.GetCount(); ++i)
    {
        const TServerInfo& known = m_aServers[i];
        if (known.m_strHost == info.m_strHost && known.m_nPort == info.m_nPort)
            return;
    }
    m_aServers.Add(info);
}

bool CServerFinder::Collect(int socket)
{
    // One byte more than an answer, so that a longer datagram shows its excess instead of
    // being cut down to a valid-looking answer.
    unsigned char datagram[kAnswerSize + 1];
    // The flag is checked after every datagram as well as after every silent wait: a stream
    // of datagrams must not keep the search (and the owner's join) alive.
    while (!m_bClose.load())
    {
        pollfd watch[2] = {};
        watch[0].fd = socket;
        watch[0].events = POLLIN;
        watch[1].fd = m_nWakeFd; // a negative descriptor is skipped
        watch[1].events = POLLIN;
        const int ready = ::poll(watch, 2, kWaitMs);
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            VCM::ReportWarning(L"Failed to wait for discovery answers (%d)", errno);
            return false;
        }
        if (ready == 0 || watch[0].revents == 0)
            continue;
        const ssize_t received = ::recv(socket, datagram, sizeof(datagram), MSG_DONTWAIT);
        if (received < 0)
            continue;
        TServerInfo info;
        if (DecodeAnswer(datagram, static_cast<size_t>(received), info))
            AddServer(info);
    }
    return true;
}

wxThread::ExitCode CServerFinder::Entry()
{
    // Closed before it ran (the destructor runs a thread that was only created).
    if (m_bClose.load())
        return reinterpret_cast<ExitCode>(EXIT_DONE);
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
    {
        VCM::ReportWarning(L"Failed to create socket (%d)", errno);
        return reinterpret_cast<ExitCode>(EXIT_SOCKET_FAILED);
    }
    CSocketCloser closer(sock);

    // No address reuse: with it a second socket of another program could bind the same port
    // and take or forge the answers meant for this search.
    const int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));

    sockaddr_in local;
    std::memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_port = htons(m_target.m_nLocalPort);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0)
    {
        VCM::ReportWarning(L"Failed to bind socket (%d)", errno);
        return reinterpret_cast<ExitCode>(EXIT_BIND_FAILED);
    }

    ssize_t sent = SendRequest(sock, m_target.m_strBroadcastAddress, m_target.m_nServerPort);
    if (sent < 1)
    {
        VCM::ReportWarning(L"Failed to send broadcast discovery request (%d)",
                           static_cast<int>(sent));
        return reinterpret_cast<ExitCode>(EXIT_BROADCAST_SEND_FAILED);
    }
    sent = SendRequest(sock, m_target.m_strLoopbackAddress, m_target.m_nServerPort);
    if (sent < 1)
    {
        VCM::ReportWarning(L"Failed to send broadcast discovery request (%d)",
                           static_cast<int>(sent));
        return reinterpret_cast<ExitCode>(EXIT_LOOPBACK_SEND_FAILED);
    }

    if (!Collect(sock))
        return reinterpret_cast<ExitCode>(EXIT_SOCKET_FAILED);
    return reinterpret_cast<ExitCode>(EXIT_DONE);
}

} // namespace TARNIX::VRM
