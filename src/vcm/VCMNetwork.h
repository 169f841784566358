#pragma once

// This machine's name and address, and lists of IPv4 networks to test peers against.
//
// Text form of an address list (CIPAddressMask::Parse):
//   entries a.b.c.d/n separated by any run of punctuation or white space, for example
//   "10.0.0.0/8, 192.168.1.0/24".
// An entry is valid if and only if:
//   1. each of a, b, c, d is one to three decimal digits with a value of at most 255;
//   2. d is followed directly by "/" and n is one or two decimal digits with a value of at
//      most 32;
//   3. the entry is followed by the end of the text, punctuation or white space.
// The address is stored as written: bits outside the mask are not cleared, so an entry such
// as 192.168.1.5/24 matches no address.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"

struct sockaddr_in;

namespace TARNIX::VCM
{

// The canonical (usually fully qualified) name of this machine as its resolver knows it,
// else the toolkit's full host name. Never throws. The name is looked up once per process and
// kept: only the first call (or a call while StartHostnameLookup's lookup runs, which waits for
// it) may block, as long as the resolver does.
CString GetFullyQualifiedHostname();
// Starts that lookup on a thread of its own and returns at once, so that a window thread that
// asks later finds the name known. Later calls do nothing.
void StartHostnameLookup();

// The first IPv4 address of this machine's host name in dotted form; empty when the name
// cannot be obtained or resolved.
CString GetIPAddress();

// A list of IPv4 networks against which a socket address can be tested.
class CIPAddressMask
{
public:
    CIPAddressMask() {}

    // Replaces the list with the entries of the text. False at the first malformed entry;
    // the entries before it stay. An empty text gives an empty list and true.
    bool Parse(const CString& text);

    // Whether the address (port ignored) lies in one of the networks. An empty list answers
    // allowAny; the entry 0.0.0.0/0 (everything) counts only when allowAny is set.
    bool Matches(const sockaddr_in* address, bool allowAny) const;

    int GetCount() const { return m_aAddresses.GetCount(); }
    unsigned int GetAddress(int index) const { return m_aAddresses[index]; }
    unsigned int GetMask(int index) const { return m_aMasks[index]; }

private:
    CArray<unsigned int> m_aAddresses; // network addresses, a.b.c.d as a<<24|b<<16|c<<8|d
    CArray<unsigned int> m_aMasks;     // the n leading bits of each entry set; same count
};

} // namespace TARNIX::VCM
