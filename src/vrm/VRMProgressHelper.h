#pragma once

// Progress of long database work (commits, checks) reported through a connection proxy.

#include "tdb/TDBProgress.h"
#include "vrm/VRMConnectionProxyBase.h"

namespace TARNIX::VRM
{

// Step counter filled by its user and handed to a long operation, which sets the current step
// and the number of steps itself. A step's position is base + range * step / steps.
class CProgressHelper final : public TDB::ICommitProgress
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

    // TDB::ICommitProgress
    void BeginCommitSteps(int steps) override
    {
        m_nCurrent = 0;
        m_nSteps = steps;
        if (m_poProxy)
        {
            m_bSavedCancel = m_poProxy->OnProgressGetDoCancel();
            m_poProxy->OnProgressSetDoCancel(false);
        }
    }
    void CommitStep() override
    {
        if (m_poProxy)
            m_poProxy->OnProgressUpdate(GetPosition(), nullptr);
        if (m_nCurrent < m_nSteps)
            ++m_nCurrent;
    }
    void EndCommitSteps() override
    {
        if (m_poProxy)
            m_poProxy->OnProgressSetDoCancel(m_bSavedCancel);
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
class CProgressBarAuto final : public TDB::ICheckProgress
{
public:
    explicit CProgressBarAuto(IConnectionProxyBase* proxy) : m_poProxy(proxy) {}
    // Begins at once a display of no steps, shown now, with Cancel offered.
    CProgressBarAuto(IConnectionProxyBase* proxy, const wchar_t* title) : m_poProxy(proxy)
    {
        Begin(title, 0, true, true);
    }
    ~CProgressBarAuto() { End(); }
    CProgressBarAuto(const CProgressBarAuto&) = delete;
    CProgressBarAuto& operator=(const CProgressBarAuto&) = delete;

    // Begins the display once; later calls change nothing.
    void Begin(const wchar_t* title, int maximum, bool allowCancel, bool showNow)
    {
        if (!m_poProxy || m_bBegun)
            return;
        m_poProxy->OnProgressBegin(title, maximum, allowCancel, showNow);
        m_bBegun = true;
    }
    void End()
    {
        if (m_poProxy && m_bBegun)
            m_poProxy->OnProgressEnd();
        m_bBegun = false;
    }
    IConnectionProxyBase* GetConnection() const { return m_poProxy; }

    // TDB::ICheckProgress
    void BeginCheck(const wchar_t* title, int maximum) override
    {
        Begin(title, maximum, true, false);
    }
    void UpdateCheck(int position, const wchar_t* text) override
    {
        if (m_poProxy)
            m_poProxy->OnProgressUpdate(position, text);
    }

    IConnectionProxyBase* m_poProxy; // may be null: nothing is shown
    bool m_bBegun = false;           // a display was begun and must be ended
};

// A multi-step progress on a proxy, ended when this object is destroyed. Begin begins the
// display once; a proxy that is null shows nothing.
class CMultiProgressBarAuto final
{
public:
    explicit CMultiProgressBarAuto(IConnectionProxyBase* proxy) : m_poProxy(proxy) {}
    ~CMultiProgressBarAuto()
    {
        if (m_poProxy && m_bBegun)
            m_poProxy->OnMultiProgressEnd();
    }
    CMultiProgressBarAuto(const CMultiProgressBarAuto&) = delete;
    CMultiProgressBarAuto& operator=(const CMultiProgressBarAuto&) = delete;

    void Begin(const wchar_t* title, int steps)
    {
        if (!m_poProxy || m_bBegun)
            return;
        m_poProxy->OnMultiProgressBegin(title, steps);
        m_bBegun = true;
    }
    bool IsBegun() const { return m_bBegun; }

    IConnectionProxyBase* m_poProxy; // may be null: nothing is shown
    bool m_bBegun = false;           // a display was begun and must be ended
};

} // namespace TARNIX::VRM
