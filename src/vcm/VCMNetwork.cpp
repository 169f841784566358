/*
 * Finds this machine's name and IPv4 address through the system resolver, and parses and tests
 * lists of IPv4 networks. The name is resolved once, either by the first caller or by the
 * background thread, and both go through KnownHostname; the address is resolved anew on each call.
 * Resolver calls made here share one mutex, because their results sit in static storage. Networks
 * are kept in host byte order as parallel arrays of addresses and masks, which Parse fills and
 * Matches reads.
 */
#include "vcm/VCMNetwork.h"

#include <wx/utils.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <cwctype>
#include <mutex>
#include <thread>

namespace TARNIX::VCM
{

namespace
{

// gethostbyname hands out process-wide static storage; calls and the copying of their
// result are serialised here.
std::mutex s_oResolverMutex;

// The system's host name, at most 254 bytes; false when it cannot be obtained.
bool GetSystemHostname(char (&name)[256])
{
    if (gethostname(name, 254) != 0)
        return false;
    name[254] = '\0'; // a name cut at the limit need not be terminated
    return name[0] != '\0';
}

bool IsSeparator(wchar_t ch)
{
    return std::iswpunct(static_cast<wint_t>(ch)) || std::iswspace(static_cast<wint_t>(ch));
}

bool IsDigit(wchar_t ch)
{
    return ch >= L'0' && ch <= L'9';
}

// Reads one to maxDigits decimal digits at pos; false when there is none or too many, or
// the value exceeds limit.
bool ReadNumber(const CString& text, size_t& pos, size_t maxDigits, unsigned int limit,
                unsigned int& value)
{
    const size_t start = pos;
    value = 0;
    while (pos < text.length() && IsDigit(text[pos]))
    {
        // Fails on the digit after the last one allowed, so "1234" is refused with a maximum of 3.
        // This also keeps value from overflowing. On failure pos stays where reading stopped, and
        // Parse gives up at that point.
        if (pos - start == maxDigits)
            return false;
        value = value * 10 + static_cast<unsigned int>(text[pos] - L'0');
        ++pos;
    }
    return pos > start && value <= limit;
}

CString ResolveFullyQualifiedHostname()
{
    char name[256];
    if (!GetSystemHostname(name))
        return wxGetFullHostName();
    {
        std::lock_guard<std::mutex> lock(s_oResolverMutex);
        const hostent* host = gethostbyname(name);
        // The name is copied into the result before the lock is released; after that another
        // lookup may overwrite it.
        if (host != nullptr && host->h_name != nullptr && host->h_name[0] != '\0')
            return CString(host->h_name, wxConvISO8859_1);
    }
    return wxGetFullHostName();
}

// The name once looked up. Never destroyed: a lookup started by StartHostnameLookup may still
// be running while the program ends.
const CString& KnownHostname()
{
    static const CString* s_pName = nullptr;
    static std::once_flag s_oOnce;
    // Callers arriving during the lookup block here until it is done; later ones read the pointer
    // without a lock.
    std::call_once(s_oOnce, [] { s_pName = new CString(ResolveFullyQualifiedHostname()); });
    return *s_pName;
}

} // namespace

CString GetFullyQualifiedHostname()
{
    return KnownHostname();
}

void StartHostnameLookup()
{
    static std::once_flag s_oStarted;
    // The thread is detached, so nobody waits for it; its result is picked up through
    // KnownHostname.
    std::call_once(s_oStarted, [] { std::thread([] { KnownHostname(); }).detach(); });
}

CString GetIPAddress()
{
    char name[256];
    if (!GetSystemHostname(name))
        return CString();
    // Held until the return, as host points into the resolver's static data. A call may also wait
    // here for a name lookup in progress.
    std::lock_guard<std::mutex> lock(s_oResolverMutex);
    const hostent* host = gethostbyname(name);
    if (host == nullptr || host->h_addrtype != AF_INET || host->h_addr_list == nullptr ||
        host->h_addr_list[0] == nullptr)
        return CString();
    in_addr address;
    memcpy(&address, host->h_addr_list[0], sizeof(address));
    char dotted[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &address, dotted, sizeof(dotted)) == nullptr)
        return CString();
    return CString(dotted, wxConvISO8859_1);
}

bool CIPAddressMask::Parse(const CString& text)
{
    m_aAddresses.RemoveAll();
    m_aMasks.RemoveAll();
    size_t pos = 0;
    const size_t length = text.length();
    while (pos < length)
    {
        if (IsSeparator(text[pos]))
        {
            ++pos;
            continue;
        }
        unsigned int address = 0;
        for (int octet = 0; octet < 4; ++octet)
        {
            unsigned int value = 0;
            if (!ReadNumber(text, pos, 3, 255, value))
                return false;
            address = (address << 8) | value;
            const wchar_t expected = octet < 3 ? L'.' : L'/';
            if (pos >= length || text[pos] != expected)
                return false;
            ++pos;
        }
        unsigned int prefix = 0;
        if (!ReadNumber(text, pos, 2, 32, prefix))
            return false;
        if (pos < length && !IsSeparator(text[pos]))
            return false;
        // Prefix 24 gives 0xFFFFFF00. Prefix 0 is handled apart because shifting a 32-bit value by
        // 32 is undefined.
        const unsigned int mask = prefix == 0 ? 0u : 0xFFFFFFFFu << (32 - prefix);
        // Both arrays grow only once the whole entry has passed, which keeps their indexes in
        // step.
        m_aAddresses.Add(address);
        m_aMasks.Add(mask);
    }
    return true;
}

bool CIPAddressMask::Matches(const sockaddr_in* address, bool allowAny) const
{
    if (m_aAddresses.GetCount() == 0)
        return allowAny;
    if (address == nullptr)
        return false;
    // The socket address is in network byte order, the stored networks in host order.
    const unsigned int host = ntohl(address->sin_addr.s_addr);
    for (int i = 0; i < m_aAddresses.GetCount(); ++i)
    {
        const unsigned int mask = m_aMasks[i];
        const unsigned int network = m_aAddresses[i];
        if (mask == 0)
        {
            if (network == 0 && allowAny)
                return true;
            continue;
        }
        if ((host & mask) == network)
            return true;
    }
    return false;
}

} // namespace TARNIX::VCM
