/*
 * Wraps server work in one fixed sequence: check the proxy, open a progress scope, fetch the
 * online object, pass it to the caller's callback and turn the outcome into a bool. An
 * EBaseException stops here, so callers learn of it only through the result. The reference given
 * to the callback must not be kept, since the invoke ref behind it goes when the try block ends.
 */
#include "vwxadmin/VWXReposAdminCalls.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"

namespace TARNIX::VWX
{

bool RunOnReposView(VRO::CReposViewProxy* repos, const wchar_t* text,
                    const std::function<void(VRO::CReposView& view)>& work, bool* cancelled)
{
    if (!repos)
        return false;
    CServerProgressScope progress(repos->GetConnection(), text);
    bool ok = true;
    try
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (!view.IsOk())
            return false;
        work(*view.GetObject());
    }
    catch (const EBaseException&)
    {
        ok = false;
    }
    // Asked after the catch, so a cancel that made the call throw is still reported. Without a
    // cancel `*cancelled` is left as it was, so the caller sets it beforehand.
    if (progress.WasCancelled())
    {
        if (cancelled)
            *cancelled = true;
        return false;
    }
    return ok;
}

bool RunOnConnection(VRM::IConnectionProxyBase* proxy, const wchar_t* text,
                     const std::function<void(VRM::CConnection& connection)>& work)
{
    if (!proxy)
        return false;
    CServerProgressScope progress(proxy, text);
    try
    {
        VCM::TObjectInvokeRef<VRM::CConnection> online = proxy->GetConnectionOnline();
        if (!online.IsOk())
            return false;
        work(*online.GetObject());
    }
    catch (const EBaseException&)
    {
        return false;
    }
    return !progress.WasCancelled();
}

void AdminWarn(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

bool KnownVersionAtLeast(VRM::IConnectionProxyBase* proxy, int major, int minor)
{
    return proxy && proxy->IsServerVersionAtLeast(major, minor, false);
}

} // namespace TARNIX::VWX
