#pragma once

// Base of every server record list: a message target that can wait for the records its
// server peer streams to it.
//
// A wait pumps the connection on the owner's thread until the list says it is done. It gives
// up (and the list reports a failed fetch) when:
// 1. the list has no proxy, or the proxy holds no connection or another connection than the
//    one the list was created on (a reconnect makes a new connection on which the list's
//    handle names nothing);
// 2. the connection is lost while waiting;
// 3. nothing reached the list for the method-call limit (kMethodCallLimitMicroseconds), unless
//    the client option "NoTimeout" lifts it; a server that streams records keeps the wait going
//    however long the whole list takes.
// Every message that reaches the list counts as a sign of life for rule 3. Inside a
// cancellable wait of the thread (VRMCancellableWait.h) a cancel ends the wait with
// EProgressCancel; the records that still come go on filling the list.

#include "vcm/VCMArray.h"
#include "vcm/VCMPosition.h"
#include "vrm/VRMMsgTarget.h"

#include <cstdint>
#include <functional>

namespace TARNIX::VRO
{

// Position of a walk over an older list: the 1-based index of the next record; null ends it.
using POSITION = __POSITION*;

// Pair lists travel as u32 n, then n times (u32 first, u32 second). Reading takes one pair at
// a time, so a count beyond the body fails at the first missing pair and reserves nothing.
void ReadPairs(VCM::CBuffer& msg, VCM::CArray<unsigned int>& first,
               VCM::CArray<unsigned int>& second);
// False, writing nothing, when the arrays differ in length.
bool WritePairs(VCM::CBuffer& msg, const VCM::CArray<unsigned int>& first,
                const VCM::CArray<unsigned int>& second);

class CListTarget : public VRM::CMsgTarget
{
    wxDECLARE_ABSTRACT_CLASS(CListTarget);

public:
    CListTarget(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // Counts the message for the wait, then hands it to OnListMsg.
    void OnRxMsg(VCM::CBuffer& msg) final;

protected:
    // A message for the list; the base completes pending method calls.
    virtual void OnListMsg(VCM::CBuffer& msg) { VRM::CMsgTarget::OnRxMsg(msg); }
    // Pumps until done() holds (true) or one of the rules of the header comment ends the wait
    // (false). done() is asked before every pump.
    bool WaitForList(const std::function<bool()>& done);
    // Whether the list can still talk to its server peer (rule 1).
    bool HasOwnConnection();
    // The server's version is at least major.minor.letter; false when no version is known.
    bool IsServerAtLeast(int major, int minor, int letter = 0);
    // Ends a list that has no proxy, for its Release: its creator either holds no counted
    // reference (the list is deleted) or holds one, which is given back; references others
    // hold keep it alive.
    void ReleaseProxyless();

private:
    uint64_t m_nMessages = 0; // messages that reached the list; the wait's sign of life
};

} // namespace TARNIX::VRO
