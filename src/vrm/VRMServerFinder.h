#pragma once

// Finding servers on the local network.
//
// The search sends one discovery request, the single byte 0x00, from the local discovery port
// (2011) to the server discovery port (2010) at the broadcast address 255.255.255.255 and at
// 127.0.0.1, so that a server on this machine answers too. Each server answers with one
// datagram to the port the request came from:
//
// | Offset | Size | Meaning                                                          |
// |--------|------|------------------------------------------------------------------|
// | 0      | 4    | not read                                                         |
// | 4      | 4    | port of the server, unsigned 32-bit, little-endian               |
// | 8      | 256  | host name of the server, UTF-8, ended by a zero byte             |
//
// An answer is taken if and only if:
//   1. the datagram is exactly 264 bytes long (a longer one is never cut down to 264);
//   2. the port is 1 to 65535;
//   3. the host field, with its last byte treated as 0 whatever it holds, is valid UTF-8 up
//      to its first zero byte and that text is not empty;
//   4. the host text holds no control character (C0, DEL, C1) and no surrogate code point.
// Anything else is dropped without a message. Answers may come from any machine on the
// network, so their text is shown and used only after these checks, an answer repeating the
// host and port of an entry already found is dropped, and at most kMaxServers entries are
// kept.

#include "vcm/VCMArray.h"
#include "vcm/VCMMutex.h"
#include "vcm/VCMString.h"

#include <wx/thread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace TARNIX::VRM
{

// A search thread, created joinable: the owner calls Create and Run, reads the list while the
// search runs, and ends it with SignalClose (or by destroying the object).
class CServerFinder : public wxThread
{
public:
    // One server found.
    struct TServerInfo
    {
        VCM::CString m_strName; // display name: the host followed by " (broadcast)"
        VCM::CString m_strHost; // the server's name as the server sent it (checked, see above)
        uint32_t m_nPort = 0;   // the port the server sent; 1 to 65535 once found

        // All three equal; texts compared exactly.
        bool operator==(const TServerInfo& other) const
        {
            return m_strName == other.m_strName && m_strHost == other.m_strHost &&
                   m_nPort == other.m_nPort;
        }
        bool operator!=(const TServerInfo& other) const { return !operator==(other); }
    };

    // Where the request goes and where answers arrive. The defaults are the system's fixed
    // addresses and ports; other values serve tests and unusual networks.
    struct TSearchTarget
    {
        VCM::CString m_strBroadcastAddress = L"255.255.255.255"; // dotted IPv4 address
        VCM::CString m_strLoopbackAddress = L"127.0.0.1";        // dotted IPv4 address
        uint16_t m_nServerPort = 2010; // port servers listen on for requests
        uint16_t m_nLocalPort = 2011;  // port answers arrive at; 0 lets the system choose
    };

    // Exit codes of the thread body.
    enum TExitCode
    {
        EXIT_DONE = 0,
        EXIT_SOCKET_FAILED = 1,
        EXIT_BIND_FAILED = 2,
        EXIT_BROADCAST_SEND_FAILED = 3,
        EXIT_LOOPBACK_SEND_FAILED = 4,
    };

    static constexpr size_t kAnswerSize = 264;
    static constexpr int kMaxServers = 256;

    CServerFinder();
    explicit CServerFinder(const TSearchTarget& target);
    // Ends the search (close flag, then a join) before the list goes away, in every state:
    // a thread created but never run is run to an immediate end so that it can be joined.
    ~CServerFinder() override;

    // The toolkit's Create, Run and Wait, recording the thread's state so that the destructor
    // knows what is left to do. Call them on this class, not through a wxThread pointer.
    wxThreadError Create(unsigned int stackSize = 0);
    wxThreadError Run();
    ExitCode Wait(wxThreadWait waitMode = wxTHREAD_WAIT_DEFAULT);

    // Asks the search to end; it does so at once, waking its wait for answers.
    void SignalClose();

    // Number of servers found so far.
    unsigned short GetServerCount() const;
    // Copies entry index into info; false, leaving info as it was, when index is not below
    // the count.
    bool GetServerInfo(unsigned short index, TServerInfo& info) const;

    // Decodes one received datagram (rules above). False, leaving info as it was, when the
    // datagram is not a valid answer.
    static bool DecodeAnswer(const unsigned char* data, size_t size, TServerInfo& info);

protected:
    ExitCode Entry() override;

private:
    // Appends info unless an entry has its host and port or the list is full.
    void AddServer(const TServerInfo& info);
    // Receives answers until the close flag is set; false on a socket error.
    bool Collect(int socket);

    TSearchTarget m_target;              // fixed before Run
    mutable VCM::CMutex m_mutex;         // guards m_aServers
    VCM::CArray<TServerInfo> m_aServers; // in the order of first answers; at most kMaxServers
    std::atomic<bool> m_bClose{false};   // set by the owner; the search ends once it sees it
    int m_nWakeFd = -1;                  // eventfd written by SignalClose; -1 when none
    bool m_bCreated = false;             // the system thread exists (Create succeeded)
    bool m_bRun = false;                 // Run succeeded
    bool m_bJoined = false;              // Wait returned; the system thread is gone
};

} // namespace TARNIX::VRM
