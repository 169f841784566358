#pragma once
// The connection's progress while an editor's call to the server runs; nothing without a
// connection. Every wait inside lets the windows run and ends at the user's cancel
// (VWXServerWait.h).

#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vwx/app/VWXServerWait.h"

#include <memory>

namespace TARNIX::VWX
{

class CEditorProgress
{
public:
    CEditorProgress(VRM::IConnectionProxyBase* proxy, const wchar_t* text) : m_pProxy(proxy)
    {
        if (!m_pProxy)
            return;
        try
        {
            m_pProxy->OnProgressBegin(text, 0, true, true);
        }
        catch (VRM::EProgressCancel&)
        {
            // A cancel still pending from before: the call is not made.
            m_bCancelled = true;
        }
    }
    ~CEditorProgress()
    {
        m_oWaits.reset();
        if (m_pProxy)
            m_pProxy->OnProgressEnd();
    }
    CEditorProgress(const CEditorProgress&) = delete;
    CEditorProgress& operator=(const CEditorProgress&) = delete;

    bool WasCancelled() const { return m_bCancelled || m_oWaits->WasCancelled(); }

private:
    VRM::IConnectionProxyBase* m_pProxy; // not owned; null: no progress
    std::unique_ptr<CProgressServerWait> m_oWaits = std::make_unique<CProgressServerWait>();
    bool m_bCancelled = false; // the progress could not begin: a cancel was pending
};

} // namespace TARNIX::VWX
