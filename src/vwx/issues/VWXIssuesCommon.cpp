/*
 * Gives the issue windows one route to the message boxes and one to the server. The small helpers
 * read the connection as it stands and answer an empty handle or 0 when it is down. RunIssueCall
 * may connect first; it hands the repository view and the connection to the caller's function
 * inside one progress scope and turns an EBaseException into false.
 */
#include "vwxissues/VWXIssuesCommon.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"

namespace TARNIX::VWX
{

wxWindow* IssuesMainWindow()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return frame ? frame->GetFrameWindow() : nullptr;
}

int IssueMessage(const VCM::CString& text, long style, wxWindow* parent,
                 const VCM::CString& caption, const VCM::CString& key)
{
    return wxGetApp().DisplayMessage(text, style, parent ? parent : IssuesMainWindow(), caption,
                                     key);
}

TIssueConnection IssuesConnectionNow(CReposNodeFactory* factory)
{
    VRM::IConnectionProxyBase* proxy = factory ? factory->GetConnection() : nullptr;
    if (!proxy || !proxy->IsConnected())
        return TIssueConnection();
    return proxy->GetRawConnection();
}

unsigned int IssuesUserID(CReposNodeFactory* factory)
{
    TIssueConnection connection = IssuesConnectionNow(factory);
    return connection.IsOk() ? connection->GetUserID() : 0;
}

// The caller sets offline to false beforehand, since it is only ever written as true here. False
// with both flags clear means that an EBaseException ended the call.
bool RunIssueCall(CReposNodeFactory* factory, const wchar_t* text,
                  const std::function<void(VRO::CReposView&, VRM::CConnection&)>& work,
                  bool* offline, bool* cancelled)
{
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* proxy = factory ? factory->GetConnection() : nullptr;
    if (!repos || !proxy || !proxy->WorkOnline())
    {
        if (offline)
            *offline = true;
        return false;
    }
    bool done = false;
    CServerProgressScope progress(proxy, text);
    try
    {
        // Taking the view may connect, so the connection is read after it; read before, it would
        // be empty for a call that starts disconnected.
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        TIssueConnection connection =
            proxy->IsConnected() ? proxy->GetRawConnection() : TIssueConnection();
        if (!view.IsOk() || !connection.IsOk())
        {
            if (offline)
                *offline = true;
            return false;
        }
        work(*view.GetObject(), *connection.GetObject());
        done = true;
    }
    catch (const EBaseException&)
    {
        done = false;
    }
    // A cancel outweighs finished work: if work returned but the user had cancelled, done is true
    // and the answer is still false.
    if (cancelled)
        *cancelled = progress.WasCancelled();
    return done && !progress.WasCancelled();
}

} // namespace TARNIX::VWX
