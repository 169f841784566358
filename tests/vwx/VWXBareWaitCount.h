#pragma once

// The probe the families' tests share for the waits on the server that no window may make: a
// bare wait of the GUI thread lets nothing paint and the user cancel nothing.

#include "vrm/VRMCancellableWait.h"

#include <wx/thread.h>

#include <atomic>

namespace TARNIX::TEST
{

// Counts, for its life, the server waits of the GUI thread that run outside every wait scope:
// only such a bare wait asks the progress probe (VRMCancellableWait.h); the probe that was
// installed still answers.
class CBareWaitCount
{
public:
    CBareWaitCount()
    {
        s_nCount = 0;
        s_pfnBefore = VRM::CCancellableWait::GetProgressCancelProbe();
        VRM::CCancellableWait::SetProgressCancelProbe(&Probe);
    }
    ~CBareWaitCount() { VRM::CCancellableWait::SetProgressCancelProbe(s_pfnBefore); }
    CBareWaitCount(const CBareWaitCount&) = delete;
    CBareWaitCount& operator=(const CBareWaitCount&) = delete;
    int Get() const { return s_nCount; }

private:
    static bool Probe()
    {
        if (wxIsMainThread())
            ++s_nCount;
        return s_pfnBefore && s_pfnBefore();
    }
    static inline std::atomic<int> s_nCount{0};
    static inline VRM::CCancellableWait::TCancelProbe s_pfnBefore = nullptr; // put back at the end
};

} // namespace TARNIX::TEST
