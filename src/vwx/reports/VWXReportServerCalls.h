#pragma once

// The reports' server exchanges from sheets and wizards: under the connection's cancellable
// progress, with the repository's online view. Offline, cancelled or failed on the client:
// false, and the work did not finish.

#include "vcm/VCMException.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/frame/VWXFrameBase.h"

namespace TARNIX::VWX
{

namespace ReportDefs
{
inline constexpr int kReportImage = 81; // the image report nodes show
inline constexpr int kFolderImage = 20; // the image report folder nodes show

// A refused or incomplete entry: OK and the warning icon.
inline void Warn(wxWindow* parent, const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, parent, L"", L"");
}

// A warning line of the main window's log.
inline void LogWarning(const VCM::CString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayWarningMsg(text.c_str());
}
} // namespace ReportDefs

// Runs work(view) with the online view; its answer, false when there is no view.
template <class TWork>
bool WithReposView(VRO::CReposViewProxy* repos, const wchar_t* text, const TWork& work)
{
    if (!repos)
        return false;
    CServerProgressScope progress(repos->GetConnection(), text);
    try
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (!view.IsOk())
            return false;
        const bool done = work(*view.GetObject());
        return done && !progress.WasCancelled();
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

} // namespace TARNIX::VWX
