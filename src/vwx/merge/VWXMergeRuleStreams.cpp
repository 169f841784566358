/*
 * Gives the merge-rule windows their online repository view, their guarded server work and their
 * stream paths. MergeRuleView and RunMergeRuleWork turn an EBaseException into an empty reference
 * or false, so callers test the result instead of catching. CMergeRuleStreams takes the stream
 * list from a view and keeps the paths it has looked up. The list belongs to that view, so the
 * caller has to keep the view alive for as long as it asks for paths.
 */
#include "vwxmerge/VWXMergeRuleStreams.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/nodes/VWXServerTree.h"

#include <wx/log.h>
#include <wx/msgdlg.h>

namespace TARNIX::VWX
{

VCM::TObjectInvokeRef<VRO::CReposView> MergeRuleView(CReposNodeFactory* factory)
{
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return VCM::TObjectInvokeRef<VRO::CReposView>();
    try
    {
        return repos->GetReposViewOnline();
    }
    catch (const EBaseException& error)
    {
        // Taken as offline: the caller shows nothing or asks for a connection.
        wxLogWarning(L"The repository could not be reached: %s", wxString(error.GetErrorMessage()));
        return VCM::TObjectInvokeRef<VRO::CReposView>();
    }
}

bool RunMergeRuleWork(VRM::IConnectionProxyBase* proxy, const wchar_t* text,
                      const std::function<void()>& work)
{
    CServerProgressScope progress(proxy, text);
    try
    {
        work();
    }
    catch (const VRM::EProgressCancel&)
    {
        return false;
    }
    catch (const EBaseException& error)
    {
        if (proxy)
            proxy->DisplayErrorMsg(L"%s: %s", text, error.GetErrorMessage().wc_str());
        return false;
    }
    // Work that ran to its end without throwing still counts as cancelled when the user pressed
    // Cancel meanwhile.
    return !progress.WasCancelled();
}

void WarnMergeRule(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

CMergeRuleStreams::CMergeRuleStreams(VRO::CReposView* view)
    : m_pStreams(view ? view->GetStreamEnum() : nullptr)
{
}

VCM::CString CMergeRuleStreams::Path(unsigned int id)
{
    if (!m_pStreams || id == 0)
        return VCM::CString();
    const auto found = m_oPaths.find(id);
    if (found != m_oPaths.end())
        return found->second;
    // An empty result is kept too, so an ID without a path is looked up only once.
    return m_oPaths[id] = m_pStreams->GetPathFromID(id, false);
}

VCM::CString CMergeRuleStreams::OwnPath(unsigned int id)
{
    if (!m_pStreams || id == 0)
        return VCM::CString();
    // The flag passed below can give the same ID a different text, so the two kinds of path need
    // separate maps.
    const auto found = m_oOwnPaths.find(id);
    if (found != m_oOwnPaths.end())
        return found->second;
    return m_oOwnPaths[id] = m_pStreams->GetPathFromID(id, true);
}

} // namespace TARNIX::VWX
