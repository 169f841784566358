/*
 * Tests the text made from system error numbers, the queries for the host's own name and address,
 * and the list of address masks. For the masks, Parse fills the list from text and Matches then
 * tests a socket address against it. An entry matches if the address, cut down by the mask, equals
 * the entry's address; an entry that admits everything also needs the caller's consent through
 * allowAny.
 */
#include "vcm/VCMNetwork.h"
#include "vcm/VCMOSError.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

using namespace TARNIX::VCM;

namespace
{

sockaddr_in Address(const char* dotted, unsigned short port = 2010)
{
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // The check is a non-fatal one because gtest's ASSERT macros only work in functions that
    // return void.
    EXPECT_EQ(inet_pton(AF_INET, dotted, &address.sin_addr), 1) << dotted;
    return address;
}

bool Matches(const CIPAddressMask& mask, const char* dotted, bool allowAny)
{
    const sockaddr_in address = Address(dotted);
    return mask.Matches(&address, allowAny);
}

} // namespace

TEST(VCMOSError, NumberAndSystemText)
{
    const struct
    {
        unsigned int error;
    } cases[] = {{0}, {ENOENT}, {EACCES}};
    for (const auto& c : cases)
    {
        // strerror returns text in the encoding of the C locale, hence wxConvLibc rather than
        // UTF-8.
        const CString expected =
            CString().Format(L"%d: %s", c.error, CString(strerror(c.error), wxConvLibc));
        EXPECT_EQ(CFormattedOSError(c.error), expected);
    }
    // Without an argument the class takes the current errno, so it is set right before the use; a
    // call in between could change it.
    errno = ENOENT;
    EXPECT_EQ(CFormattedOSError(), CFormattedOSError(ENOENT));
    // An unknown number still starts with the number itself.
    EXPECT_EQ(CFormattedOSError(987654).Find(L"987654"), 0);
}

TEST(VCMNetwork, HostNameAndAddress)
{
    const CString host = GetFullyQualifiedHostname();
    EXPECT_FALSE(host.empty());
    const CString ip = GetIPAddress();
    // A machine may have no address to report, so an empty result is accepted and only a non-empty
    // one has to parse.
    if (!ip.empty())
    {
        in_addr parsed;
        EXPECT_EQ(inet_pton(AF_INET, ip.utf8_str(), &parsed), 1) << ip;
    }
}

TEST(VCMNetwork, ParseAndMatchTable)
{
    const struct
    {
        const wchar_t* list;
        bool parsed;
        int entries;
        const char* address;
        bool allowAny;
        bool matches;
    } cases[] = {
        {L"10.0.0.0/8, 192.168.1.0/24", true, 2, "192.168.1.77", false, true},
        {L"10.0.0.0/8, 192.168.1.0/24", true, 2, "10.200.3.4", false, true},
        {L"10.0.0.0/8, 192.168.1.0/24", true, 2, "172.16.0.1", false, false},
        {L"10.0.0.0/8;192.168.1.0/24\n127.0.0.1/32", true, 3, "127.0.0.1", false, true},
        {L"127.0.0.1/32", true, 1, "127.0.0.2", true, false},
        {L"0.0.0.0/0", true, 1, "127.0.0.1", true, true},
        {L"0.0.0.0/0", true, 1, "127.0.0.1", false, false},
        {L"0.0.0.0/0", true, 1, "203.0.113.9", false, false},
        {L"", true, 0, "127.0.0.1", true, true},
        {L"", true, 0, "127.0.0.1", false, false},
        {L" ,; ", true, 0, "127.0.0.1", false, false},
        // Host bits outside the mask are kept as written, so the entry matches nothing.
        {L"192.168.1.5/24", true, 1, "192.168.1.5", true, false},
        // A zero mask on any other address matches nothing, even with allowAny.
        {L"10.0.0.0/0", true, 1, "10.0.0.1", true, false},
        {L"1.2.3.4567/8", false, 0, "1.2.3.4", false, false},
        // The entries before a malformed one are kept.
        {L"127.0.0.0/8 1.2.3.4567/8", false, 1, "127.0.0.1", false, true},
        {L"127.0.0.0/8 256.0.0.0/8", false, 1, "127.0.0.1", false, true},
        {L"127.0.0.1", false, 0, "127.0.0.1", false, false},
        {L"127.0.0.0/33", false, 0, "127.0.0.1", false, false},
        {L"127.0.0/8", false, 0, "127.0.0.1", false, false},
        {L"127.0.0.0/8x", false, 0, "127.0.0.1", false, false},
        {L"localhost", false, 0, "127.0.0.1", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(CString(c.list).utf8_str().data());
        CIPAddressMask mask;
        EXPECT_EQ(mask.Parse(c.list), c.parsed);
        EXPECT_EQ(mask.GetCount(), c.entries);
        EXPECT_EQ(Matches(mask, c.address, c.allowAny), c.matches) << c.address;
    }
}

TEST(VCMNetwork, MasksFromPrefixLengths)
{
    CIPAddressMask mask;
    ASSERT_TRUE(mask.Parse(L"0.0.0.0/0 10.0.0.0/1 10.0.0.0/8 192.168.1.0/24 1.2.3.4/32"));
    // Masks are in host byte order with the prefix bits at the top, so /8 gives 0xFF000000. A
    // prefix of 0 needs care in the calculation, as shifting a 32-bit value by 32 is undefined.
    const unsigned int expected[] = {0u, 0x80000000u, 0xFF000000u, 0xFFFFFF00u, 0xFFFFFFFFu};
    ASSERT_EQ(mask.GetCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(mask.GetMask(i), expected[i]) << i;
    // 192, 168, 1 and 0 are C0, A8, 01 and 00 in hex, with the first part in the highest byte.
    EXPECT_EQ(mask.GetAddress(3), 0xC0A80100u);
    EXPECT_EQ(mask.GetAddress(4), 0x01020304u);

    // A new parse replaces the list; the port of the address plays no part.
    ASSERT_TRUE(mask.Parse(L"127.0.0.0/8"));
    EXPECT_EQ(mask.GetCount(), 1);
    const sockaddr_in a = Address("127.1.2.3", 1), b = Address("127.1.2.3", 65535);
    EXPECT_TRUE(mask.Matches(&a, false));
    EXPECT_TRUE(mask.Matches(&b, false));

    // Copies are independent.
    CIPAddressMask copy = mask;
    // Parsing an empty text succeeds and clears the list, while the copy taken before keeps its
    // entry.
    ASSERT_TRUE(mask.Parse(L""));
    EXPECT_EQ(copy.GetCount(), 1);
    EXPECT_TRUE(copy.Matches(&a, false));
}
