/*
 * Scans a workspace for changes made outside its records, applies what it finds, and then decides
 * whether the submit may follow. RunSubmitCheck does the work and turns the exceptions it expects
 * into fields of TSubmitCheck. ReportSubmitCheck reads those fields afterwards, so that struct is
 * all that passes between the two.
 */
#include "vwx/app/VWXSubmitCheck.h"

#include "vcm/VCMException.h"
#include "vrm/VRMException.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWConsistencyCheck.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/app/VWXWorkerServerWait.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/log.h>
#include <wx/thread.h>

#include <memory>

namespace TARNIX::VWX
{

// The struct spells these results as plain numbers in its default and in Recorded(); a renumbering
// stops the build here instead of changing their meaning unnoticed.
static_assert(VRW::CConsistencyCheck::ACTIONS_APPLIED == 0 &&
                  VRW::CConsistencyCheck::ACTIONS_FAILED == 1 &&
                  VRW::CConsistencyCheck::ACTIONS_NOTHING == 2 &&
                  VRW::CConsistencyCheck::ACTIONS_PARTIAL == 3,
              "TSubmitCheck keeps the check's results");

void RunSubmitCheck(const VCM::TObjectRef<VRW::CWorkspace>& workspace, TSubmitCheck& check)
{
    // The waits end at the progress dialog's Cancel, on whichever thread the task runs.
    std::unique_ptr<CProgressServerWait> gui;
    std::unique_ptr<CWorkerServerWait> worker;
    // Exactly one of the two waits is created, which the last line of this function relies on when
    // it takes the worker's if there is no gui.
    if (wxIsMainThread())
        gui = std::make_unique<CProgressServerWait>();
    else
        worker = std::make_unique<CWorkerServerWait>();
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        if (!attached.IsOk())
            return;
        VRO::COptionsConfig options;
        const unsigned int id = workspace.GetObject()->GetID();
        VCM::CArray<VCM::CFilePath> roots, includes, excludes;
        roots.Add(VCM::CFilePath());
        options.GetConsistencyFilters(id, true, includes);
        options.GetConsistencyFilters(id, false, excludes);
        VRW::CConsistencyCheck scan(attached);
        if (!scan.Analyse(roots, options.GetConsistencyCheckFlags(), false, includes, excludes))
            return;
        check.m_nResult = scan.PerformActions(
            scan.GetNewFiles(), VCM::CArray<VCM::CString>(), scan.GetNewFolders(),
            scan.GetEditedFiles(), scan.GetMissingFiles(), scan.GetMissingFolders(), false,
            scan.GetMovedNewFiles(), scan.GetMovedOrigFiles(), scan.GetUnchangedFiles(),
            scan.GetReadonlyFiles(), scan.GetWritableFiles(), VCM::CString());
    }
    catch (const VRM::EProgressCancel&)
    {
        // A cancel sets only the flag, with no error text and no failed result, so it is not
        // reported as a failure.
        check.m_bCancelled = true;
    }
    catch (const EBaseException& error)
    {
        check.m_strError = error.GetErrorMessage();
        check.m_nResult = VRW::CConsistencyCheck::ACTIONS_FAILED;
    }
    // PerformActions may handle the cancel itself and return normally, so the wait is asked as
    // well as the flag.
    check.m_bCancelled = check.m_bCancelled || (gui ? gui->WasCancelled() : worker->WasCancelled());
}

bool ReportSubmitCheck(const TSubmitCheck& check)
{
    // Tested before the result, because findings recorded ahead of a cancel must not let the
    // submit through.
    if (check.m_bCancelled)
        return false;
    if (check.Recorded() || check.m_nResult == VRW::CConsistencyCheck::ACTIONS_NOTHING)
        return true;
    if (!check.m_strError.IsEmpty())
        wxLogError(L"%s", check.m_strError.wc_str());
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayErrorMsg(L"Failed to check file consistency", false);
    // A failed check is reported but does not hold the submit back; only a cancel does.
    return true;
}

} // namespace TARNIX::VWX
