#pragma once

// The connection's progress, with Cancel offered, for the length of a scope, and under it the
// GUI thread's waits on the server that let the windows run and end at the user's cancel
// (VWXServerWait.h). The caller catches what the waits throw (VRM::EProgressCancel once
// cancelled, the library's errors) and asks WasCancelled afterwards.

#include "vwx/app/VWXServerWait.h"

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CServerProgressScope
{
public:
    // No progress without a proxy; the waits are scoped all the same.
    CServerProgressScope(VRM::IConnectionProxyBase* proxy, const wchar_t* text);
    ~CServerProgressScope();
    CServerProgressScope(const CServerProgressScope&) = delete;
    CServerProgressScope& operator=(const CServerProgressScope&) = delete;

    bool WasCancelled() const { return m_oWaits.WasCancelled(); }

private:
    VRM::IConnectionProxyBase* m_pProxy; // null: no progress shown
    CProgressServerWait m_oWaits;        // the waits of the scope
};

} // namespace TARNIX::VWX
