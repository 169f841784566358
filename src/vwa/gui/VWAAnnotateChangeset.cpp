#include "vwagui/VWAAnnotateChangeset.h"

#include "vcm/VCMException.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXFloatingFrame.h"

namespace TARNIX::VWA
{

namespace
{

// The submitted changeset of the number and its stream, from the server; false when either is
// not found or the user cancelled. Errors of the connection layers go on to the caller.
bool FindChangeAndStream(VRO::CReposViewProxy& repos, unsigned number, VRO::TChange& change,
                         VRO::TStream& stream)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = repos.GetReposViewOnline();
    if (!view.IsOk())
        return false;
    VCM::TObjectInvokeRef<VRO::CChangeEnum> list(
        view->EnumSubmittedChange(number, 0, VCM::CString()));
    VRO::POSITION pos = nullptr;
    if (!list.IsOk() || !list->GetFirst(change, pos) || change.m_nRefNo != number)
        return false;
    VRO::CStreamEnum* streams = view->GetStreamEnum();
    return streams && streams->GetByID(change.m_nStreamID, stream);
}

} // namespace

VWX::CFloatingFrame* LaunchChangesetDlg(VWX::CReposNodeFactory* factory, unsigned changeNumber,
                                        wxWindow* parent)
{
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos || changeNumber == 0)
        return nullptr;
    VRO::TChange change;
    VRO::TStream stream;
    bool found = false;
    VCM::CString error;
    {
        VRM::CProgressBarAuto progress(factory->GetConnection(), L"Finding the changeset...");
        VWX::CProgressServerWait waits;
        try
        {
            found = FindChangeAndStream(*repos, changeNumber, change, stream);
        }
        catch (VRM::EProgressCancel&)
        {
            found = false;
        }
        catch (EBaseException& e)
        {
            found = false;
            error = e.GetErrorMessage();
        }
        if (waits.WasCancelled())
            return nullptr;
    }
    // Shown once the progress is down and the windows take input again.
    if (!error.empty())
        wxGetApp().DisplayMessage(error, wxOK | wxICON_ERROR, parent, L"", L"");
    if (!found)
        return nullptr;
    VWX::CStreamNodePtr streamNode = factory->GetStreamNode(stream);
    VWX::CStreamNodeFactory* streams =
        streamNode.IsOk() ? factory->FindStreamFactory(stream.m_nID) : nullptr;
    VWX::CNodePtr node = streams ? streams->GetStreamChangesetDlgNode(change, 0) : VWX::CNodePtr();
    if (!node.IsOk())
    {
        // The stream browser's windows make the node; this build has none registered.
        VCM::CString message;
        message.Format(L"Unable to open the changeset dialog for changeset %u: the stream "
                       L"windows are not available.",
                       changeNumber);
        wxGetApp().DisplayMessage(message, wxOK | wxICON_INFORMATION, parent, L"", L"");
        return nullptr;
    }
    auto* frame = new VWX::CFloatingFrame(false);
    frame->SelectNode(node);
    return frame;
}

} // namespace TARNIX::VWA
