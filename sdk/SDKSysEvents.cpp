// System events pushed by the server, their translation into TTNXSysEvent, and custom-action
// replies.
//
// The wait runs in cycles of at most 5 ms. Each cycle takes the library mutex and then the
// connection's, looks for a queued event or pumps the connection once, and gives both back,
// so that other threads' calls (which pump the same connection) take turns with it. The wait
// ends with 1 after 5 s without an event, as soon as a wake-up arrives (at any moment of the
// wait), or when the connection is being destroyed.

#include "sdk/SDKInternal.h"
#include "sdk/SDKSysEvent.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnectionImpl.h"

#include <sched.h>

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

// Compared with "greater than" against microseconds, this ends the wait once 5001 whole
// milliseconds have gone by: 5,000,999 elapsed still goes on, 5,001,000 stops.
constexpr uint64_t kWaitMicroseconds = 5000999;
// The longest time one poll may keep both mutexes, and so about the longest another thread's call
// has to stand back for a waiting one.
constexpr unsigned int kCycleMs = 5;

} // namespace

namespace TARNIX::SDK
{

// Tries the 16-bit form first, then the 32-bit one. value is written on every path, so callers
// that can live with 0 for a missing number may ignore the result, as TranslateSysEvent does.
bool ReadNumber(const VCM::CProperties& properties, unsigned short key, uint32_t& value)
{
    unsigned short narrow = 0;
    if (properties.GetProperty(key, narrow))
    {
        value = narrow;
        return true;
    }
    unsigned int wide = 0;
    if (properties.GetProperty(key, wide))
    {
        value = wide;
        return true;
    }
    value = 0;
    return false;
}

namespace
{

// The result of the look-up is not examined, so a missing text does not stop the translation of
// the other fields.
char* Text(const VCM::CProperties& properties, unsigned short key)
{
    VCM::CString text;
    properties.GetProperty(key, text);
    return CConnectionHandle::AllocateStringPtr(text);
}

} // namespace

// Property 0 selects the kind, and the kind decides which other keys are read. The record is
// cleared first, so fields that a kind does not fill stay zero. If a read throws, strings already
// placed in out remain there, and TNX_WaitForSysEvent frees them.
void TranslateSysEvent(const VCM::CProperties& properties, TTNXSysEvent* out)
{
    *out = TTNXSysEvent();
    uint32_t kind = 0;
    // A list without property 0 reads as kind 0 and is handled by the first case below.
    ReadNumber(properties, 0, kind);
    if (kind == 15 || kind > 20)
        return;
    uint32_t seconds = 0;
    ReadNumber(properties, 6, seconds);
    // Called by each case that has a time. Kind 12 does not call it, so its timestamp stays as
    // cleared.
    const auto time = [&]
    { ConvertSecondsToDateTime(static_cast<long>(seconds), &out->oTimestamp); };
    // The caller's numbering closes the gap left by kind 15: 14 stays 14, 16 becomes 15 and 20
    // becomes 19. The switch below still uses the server's number.
    out->tType = kind <= 14 ? kind : kind - 1;
    switch (kind)
    {
    case 0:
    case 1:
        out->pszUser = Text(properties, 3);
        out->pszClient = Text(properties, 4);
        out->pszAddress = Text(properties, 5);
        time();
        break;
    case 2:
    case 3:
        out->pszRepos = Text(properties, 1);
        time();
        break;
    case 4:
    case 5:
        out->pszRepos = Text(properties, 1);
        out->pszStream = Text(properties, 2);
        time();
        break;
    case 6:
        out->pszRepos = Text(properties, 1);
        out->pszStream = Text(properties, 2);
        out->pszChangeID = Text(properties, 7);
        time();
        break;
    case 7:
    case 8:
    case 9:
    case 10:
        // These four kinds carry the same fields, so only tType tells the caller which one came.
        out->pszRepos = Text(properties, 1);
        out->pszPreChangeID = Text(properties, 8);
        out->pszUser = Text(properties, 3);
        time();
        break;
    case 11:
        out->pszRepos = Text(properties, 1);
        out->pszIssueRef = Text(properties, 9);
        out->pszIssueType = Text(properties, 10);
        out->pszIssueAction = Text(properties, 11);
        out->pszUser = Text(properties, 3);
        time();
        break;
    case 12:
        ReadNumber(properties, 12, out->nEventID);
        break;
    case 13:
    {
        out->pszRepos = Text(properties, 1);
        out->pszStream = Text(properties, 2);
        out->pszChangeID = Text(properties, 7);
        out->pszCustomAction = Text(properties, 13);
        out->pszUser = Text(properties, 3);
        time();
        uint32_t id = 0;
        ReadNumber(properties, 14, id);
        // Keeps the low 16 bits, the width in which TNX_CustomActionReply takes the ID back.
        out->nCustomActionID = static_cast<uint16_t>(id);
        break;
    }
    case 14:
        out->pszRepos = Text(properties, 1);
        out->pszStream = Text(properties, 2);
        out->pszMergeStream = Text(properties, 15);
        out->pszChangeID = Text(properties, 7);
        time();
        break;
    default: // 16 to 20: project items
        out->pszRepos = Text(properties, 1);
        ReadNumber(properties, 16, out->nProjectID);
        ReadNumber(properties, 17, out->nVersionID);
        ReadNumber(properties, 18, out->nProjectItemID);
        // The keys run against the order of the fields: 20 is the new ID and 19 the old one.
        ReadNumber(properties, 20, out->nNewID);
        ReadNumber(properties, 19, out->nOldID);
        time();
        break;
    }
}

} // namespace TARNIX::SDK

extern "C"
{

    // Polls in short cycles until an event, a wake-up, closing or the time limit ends the wait.
    // The result is tnxSuccess only when event was filled.
    TNX_API uint32_t TNX_WaitForSysEvent(TNXCONNECTION connection, TTNXSysEvent* event)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_WaitForSysEvent(0x%p,0x%p)\n", connection, static_cast<void*>(event));
        if (!event)
            return tnxInvalidArgument;
        *event = TTNXSysEvent();
        if (!handle.IsValid())
            return tnxFailure;
        TConnectionWrapper* wrapper = handle.Wrapper();
        // Counts this call as a waiter until the matching decrement near the end. Everything that
        // can return early without waiting has to stand above this line, and the returns inside
        // the lambda still reach the decrement.
        ++wrapper->m_nWaiters;
        // Clears an earlier wake-up, so that only one arriving after this point ends the wait.
        wrapper->m_bWakeUp = false;
        const uint32_t result =
            Guard(handle, static_cast<uint32_t>(tnxFailure),
                  [&]() -> uint32_t
                  {
                      if (!handle.Proxy().GetConnectionOnline().IsOk())
                          return tnxFailure;
                      const uint64_t start = VRM::ClockNowMicroseconds();
                      for (;;)
                      {
                          // Tested at the top of each cycle, right after the locks were taken
                          // again, because other threads can set these flags while the locks are
                          // free.
                          if (wrapper->m_bClosing || wrapper->m_bWakeUp)
                              return tnxNoItem;
                          VCM::TObjectInvokeRef<VRM::CConnection> online =
                              handle.Proxy().GetRawConnection();
                          // A null object also gives null here, so a missing connection and one of
                          // another type both end as tnxFailure.
                          auto* impl = dynamic_cast<VRM::CConnectionImpl*>(online.GetObject());
                          if (!impl)
                              return tnxFailure;
                          VRM::TEvent received;
                          if (impl->PollEvent(&received, kCycleMs))
                          {
                              TranslateSysEvent(received.m_oProperties, event);
                              return tnxSuccess;
                          }
                          // Tested after the poll, so an event that is already queued is delivered
                          // before the time limit is looked at.
                          if (VRM::ClockNowMicroseconds() - start > kWaitMicroseconds)
                              return tnxNoItem;
                          // Drops the reference before the locks are given up, so this thread does
                          // not hold on to the connection between cycles. The next cycle gets it
                          // anew.
                          online = VCM::TObjectInvokeRef<VRM::CConnection>();
                          // Between cycles other threads have the library and the connection.
                          handle.Unlock();
                          lock.Unlock();
                          ::sched_yield();
                          // Taken in the same order as at the start, library first and connection
                          // second. The other order could deadlock with a thread that holds the
                          // library mutex and waits for this connection.
                          lock.Lock();
                          handle.Lock();
                      }
                  });
        // Covers a translation that broke off halfway and had already allocated some strings.
        if (result != tnxSuccess)
            FreeStrings(*event);
        Trace(L"  returns %d\n", result);
        --wrapper->m_nWaiters;
        return result;
    }

    // Takes no library mutex here, so the call itself does not have to wait for a turn between the
    // cycles of a waiting thread.
    TNX_API uint32_t TNX_WakeUpSysEvents(TNXCONNECTION connection)
    {
        Trace(L"TNX_WakeUpSysEvent(0x%p)\n", connection);
        const uint32_t result = WakeUpConnection(connection) ? tnxSuccess : tnxFailure;
        Trace(L"  returns %d\n", result);
        return result;
    }

    // Answers a custom action event; id is the nCustomActionID that came with it.
    TNX_API uint32_t TNX_CustomActionReply(TNXCONNECTION connection, bool handled, bool succeeded,
                                           const char* message, unsigned short id)
    {
        VCM::CAutoMutex lock(s_oSDKMutex);
        CConnectionHandle handle(connection);
        Trace(L"TNX_CustomActionReply(0x%p ...)\n", connection);
        uint32_t result = tnxFailure;
        if (handle.IsValid())
            result =
                Guard(handle, static_cast<uint32_t>(tnxFailure),
                      [&]() -> uint32_t
                      {
                          VCM::TObjectInvokeRef<VRM::CConnection> online =
                              handle.Proxy().GetConnectionOnline();
                          if (!online.IsOk())
                              return tnxFailure;
                          // The arguments change order here: text and ID come first, then the two
                          // flags. Both flags are bool, so the compiler would not notice if they
                          // were swapped. Nothing comes back from this call, so tnxSuccess means
                          // only that it returned without an exception.
                          online->CustomActionReply(FromMultibyte(message), id, handled, succeeded);
                          return tnxSuccess;
                      });
        Trace(L"  returns %d\n", result);
        return result;
    }

} // extern "C"
