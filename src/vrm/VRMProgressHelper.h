#pragma once

// Progress of long database work (commits, checks) reported through a connection proxy.

#include "vrm/VRMConnectionProxyBase.h"

namespace TARNIX::VRM
{

// Step counter filled by its user and handed to a long operation, which sets the current step
// and the number of steps itself. A step's position is base + range * step / steps.
class CProgressHelper
{
public:
    explicit CProgressHelper(IConnectionProxyBase* proxy = nullptr, int base = 0, int range = 0)
        : m_poProxy(proxy), m_nBase(base), m_nRange(range)
    {
    }

    // Position of the current step; base when there are no steps.
    int GetPosition() const
    {
        if (m_nSteps <= 0)
            return m_nBase;
        return m_nBase + static_cast<int>(static_cast<long long>(m_nRange) * m_nCurrent / m_nSteps);
    }

    IConnectionProxyBase* m_poProxy; // where progress goes; null reports nothing
    int m_nBase;                     // position of step 0
    int m_nRange;                    // positions covered by all steps
    int m_nCurrent = 0;              // steps done; never above m_nSteps once set
    int m_nSteps = 0;                // number of steps; 0 until the operation sets it
    bool m_bSavedCancel = false;     // the proxy's cancel setting before the operation began
};

// A progress display on a proxy, ended when this object goes out of scope, so an exception
// never leaves a display open. Its user begins the display and sets m_bBegun.
class CProgressBarAuto
{
public:
    explicit CProgressBarAuto(IConnectionProxyBase* proxy) : m_poProxy(proxy) {}
    ~CProgressBarAuto()
    {
        if (m_poProxy && m_bBegun)
            m_poProxy->OnProgressEnd();
    }
    CProgressBarAuto(const CProgressBarAuto&) = delete;
    CProgressBarAuto& operator=(const CProgressBarAuto&) = delete;

    IConnectionProxyBase* m_poProxy; // may be null: nothing is shown
    bool m_bBegun = false;           // a display was begun and must be ended
};

} // namespace TARNIX::VRM
