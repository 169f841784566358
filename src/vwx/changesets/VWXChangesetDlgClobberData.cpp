/*
 * Previews the merge of a feature stream into its parent and then has the server carry it out.
 * DoInitialise loads the change lists of both streams; GetNode lends them to the preview node for
 * one refresh, and the item windows read their file revisions from the same lists. Save hands a
 * parameter block to a background task: OnSaveWorker calls the server, and OnSaveWorkerComplete
 * frees the block, reports the result and closes the window on success. m_bLoaded links the two
 * halves, because CanSave refuses until both lists have loaded.
 */
#include "vwxchangesets/VWXChangesetDlgClobberData.h"

#include "vcm/VCMDiffHeaders.h"
#include "vcm/VCMException.h"
#include "vdb/VDBMIMETable.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vroops/VROSubmitState.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwccore/VWCStreamDataMaker.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetsNodeRows.h"
#include "vwxchangesets/VWXClobberChangesetNodes.h"

#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/thread.h>
#include <wx/toolbar.h>

namespace TARNIX::VWX
{

// Nothing is loaded here. Until DoInitialise has run, m_bLoaded is false and CanSave refuses.
CChangesetDlgClobberData::CChangesetDlgClobberData(CStreamNodeFactory* factory,
                                                   const VRO::TChange& change,
                                                   const VCM::CString& sourceName,
                                                   const VCM::CString& destinationName)
    : CChangesetDlgStreamData(CSDLG_MERGE_FEATURE, change, factory), m_strSourceName(sourceName),
      m_strDestinationName(destinationName)
{
}

CChangesetDlgClobberData::~CChangesetDlgClobberData()
{
    // The save's task ends before the data it works on goes.
    CWindowTaskWorker::EndTasksOf(this);
}

VCM::CString CChangesetDlgClobberData::GetTitle() const
{
    return VCM::CString().Format(L"Merge Changes from '%s' to '%s'", m_strSourceName.wc_str(),
                                 m_strDestinationName.wc_str());
}

void CChangesetDlgClobberData::DoInitialise()
{
    // The test is on the two objects, not on m_bLoaded: after a failed load both still exist, so a
    // second call returns here without trying again. DoFinalise has to drop them before a new load
    // can start.
    if (m_pSource && m_pDestination)
        return;
    CStreamNodeFactory* factory = GetStreamFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    // The outer bar counts two steps, one for each of the inner bars below.
    VRM::CMultiProgressBarAuto steps(connection);
    steps.Begin(L"Loading Feature Changes", 2);
    // Both lists of a whole stream can take long. Loaded in the background (a feature's
    // completion) the user may cancel, which ends the task; the window's own start on the
    // GUI thread has nobody to hand a cancel to.
    const bool cancel = !wxIsMainThread();
    m_pSource = VWC::MakeAppStreamData(repos);
    m_pDestination = VWC::MakeAppStreamData(repos);
    // The stream names become the header strings of the lists, set before OnRefresh fills them.
    m_pSource->SetHeaderString(m_strSourceName);
    m_pDestination->SetHeaderString(m_strDestinationName);
    // Both lists or no preview: a list that did not load is reported, and the clobber cannot
    // be submitted from an empty preview.
    bool source = false;
    {
        // The braces end this bar before the destination's bar begins, so the two follow one
        // another instead of nesting.
        VRM::CProgressBarAuto bar(connection);
        bar.Begin(L"Loading Source Changes", 100, cancel, true);
        source = m_pSource->OnRefresh();
    }
    bool destination = false;
    // A failed source makes the destination's list useless, so it is not asked for and destination
    // stays false.
    if (source)
    {
        VRM::CProgressBarAuto bar(connection);
        bar.Begin(L"Loading Destination Changes", 100, cancel, false);
        destination = m_pDestination->OnRefresh();
    }
    // The failure text names the list that stopped the load. Source true and destination false
    // names the destination; source false names the source, although destination is false as well.
    m_bLoaded = source && destination;
    m_strLoadFailure.clear();
    if (!m_bLoaded)
        m_strLoadFailure.Format(
            L"Failed to load the changes of '%s'. The merge cannot be submitted.",
            (source ? m_strDestinationName : m_strSourceName).wc_str());
    // On the GUI thread (the window's own start) the failure is told at once; a background
    // start leaves it to its completion.
    if (!m_bLoaded && wxIsMainThread())
        if (VRM::IConnectionProxyBase* proxy = GetConnectionProxy())
            proxy->DisplayWarningMsg(L"%s", m_strLoadFailure.wc_str());
}

// Drops both lists and closes Save again by clearing m_bLoaded. With the pointers null, the next
// DoInitialise loads afresh.
void CChangesetDlgClobberData::DoFinalise()
{
    m_pSource.reset();
    m_pDestination.reset();
    m_bLoaded = false;
}

CNodePtr CChangesetDlgClobberData::GetNode(bool& enableChecks)
{
    // The rows are a preview that the clobber does not use, so there is nothing for the user to
    // tick.
    enableChecks = false;
    CStreamNodeFactory* factory = GetStreamFactory();
    if (!factory)
        return CNodePtr();
    CNodePtr node = GetClobberChangesetNode(*factory, m_tChange.m_nStreamID, m_strDestinationName);
    auto* clobber = dynamic_cast<CClobberChangesetNode*>(node.GetNode());
    if (!clobber)
        return CNodePtr();
    // The node gets plain pointers into lists that this object owns. They are needed only while
    // Refresh computes the rows.
    if (m_pSource && m_pDestination)
        clobber->Update(&m_pSource->GetData(), &m_pDestination->GetData());
    clobber->Refresh(-1, true, false);
    // Takes the pointers back after the refresh, because DoFinalise destroys the lists while the
    // returned node may still be held elsewhere.
    clobber->Update(nullptr, nullptr);
    return node;
}

CChangesetLinkedTasksNodePtr CChangesetDlgClobberData::GetLinkedTasksNode()
{
    CStreamNodeFactory* factory = GetStreamFactory();
    return factory ? factory->GetUnmergedDatasNode(m_tChange.m_nStreamID)
                   : CChangesetLinkedTasksNodePtr();
}

bool CChangesetDlgClobberData::GetFileOptions(unsigned short& options) const
{
    // The same options apply to every item. Returning true matters as well: on false,
    // CreateWindowFromChangeItem shows the null window before it looks at the item's type.
    options = 9;
    return true;
}

// An added file exists on the feature's side only, so its content comes from the source list,
// looked up by the item's local base revision.
wxWindow* CChangesetDlgClobberData::CreateWindowFromAddChangeItem(const VRO::TChangeItem& item,
                                                                  const unsigned short&)
{
    VCM::CFilePath path = item.m_oPath;
    VCM::CString file, header;
    VDB::TMIMERecord type;
    if (!m_pSource || !m_pSource->GetFileInfo(static_cast<int>(item.m_nLocalBaseRevision), path,
                                              file, type, header))
        return m_pNullWnd;
    return ShowInEditor(file, item, type);
}

// Shows the parent's revision as side A and the feature's as side B. The server base revision
// belongs to the destination list and the local base revision to the source list; swapping them
// would look a revision up in the wrong list.
wxWindow* CChangesetDlgClobberData::CreateWindowFromEditChangeItem(const VRO::TChangeItem& item,
                                                                   const unsigned short& options)
{
    if (!m_pSource || !m_pDestination)
        return m_pNullWnd;
    VCM::CFilePath pathA = item.m_oPath, pathB = item.m_oPath;
    VCM::CString fileA, headerA, fileB, headerB;
    VDB::TMIMERecord typeA, typeB;
    // Both files must be found. If the destination's lookup fails, the source is not asked, and
    // the null window is shown instead of a one-sided difference.
    if (!m_pDestination->GetFileInfo(static_cast<int>(item.m_nServerBaseRevision), pathA, fileA,
                                     typeA, headerA) ||
        !m_pSource->GetFileInfo(static_cast<int>(item.m_nLocalBaseRevision), pathB, fileB, typeB,
                                headerB))
        return m_pNullWnd;
    return ShowDiff(fileA, typeA.GetEncodingType(), typeA, fileB, typeB.GetEncodingType(), typeB,
                    options, CDiffHeaders(item.m_oPath.GeneratePath(), headerA, headerB));
}

// The mirror of the added file: what the merge deletes is still in the parent, so the destination
// list supplies it through the server base revision.
wxWindow* CChangesetDlgClobberData::CreateWindowFromDeleteChangeItem(const VRO::TChangeItem& item,
                                                                     const unsigned short&)
{
    VCM::CFilePath path = item.m_oPath;
    VCM::CString file, header;
    VDB::TMIMERecord type;
    if (!m_pDestination ||
        !m_pDestination->GetFileInfo(static_cast<int>(item.m_nServerBaseRevision), path, file, type,
                                     header))
        return m_pNullWnd;
    return ShowInEditor(file, item, type);
}

void CChangesetDlgClobberData::AddSaveTBButton(wxToolBar* bar)
{
    // Saving the preview submits the feature's changes to its parent.
    AddSubmitMergedTBButton(bar);
}

// ---- the clobber ----

bool CChangesetDlgClobberData::Save(const VCM::CString& description)
{
    // Asked again here and not only by the tool's enabled state, so that a call from elsewhere
    // cannot start a clobber without loaded lists or beside a running one.
    if (!CanSave())
        return false;
    // The block passes to the task and is freed by OnSaveWorkerComplete. Nothing here may touch it
    // once the worker has been made.
    auto* params = new TClobberSaveParams;
    params->m_strDescription = description;
    // Marked as running before the worker exists, so CanSave already refuses when the task begins.
    TaskStarted();
    new CWindowTaskWorker(
        m_pDlg ? static_cast<wxWindow*>(m_pDlg) : wxGetApp().GetVisibleFrame(), this,
        static_cast<CWindowTaskWorker::TPart>(&CChangesetDlgClobberData::OnSaveWorker),
        static_cast<CWindowTaskWorker::TPart>(&CChangesetDlgClobberData::OnSaveWorkerComplete),
        params);
    // True means that the task was started, not that the merge succeeded; the outcome is known
    // only in OnSaveWorkerComplete.
    return true;
}

// The background part. It shows no message itself: failures go into the parameter block, and the
// completion part reports them.
void CChangesetDlgClobberData::OnSaveWorker(void* data)
{
    auto* params = static_cast<TClobberSaveParams*>(data);
    try
    {
        CStreamNodeFactory* factory = GetStreamFactory();
        VRO::CReposViewProxy* proxy = factory ? factory->GetRepos() : nullptr;
        VRM::CProgressBarAuto progress(factory ? factory->GetConnection() : nullptr);
        progress.Begin(L"Merging Feature Changes", 100, false, true);
        VCM::TObjectInvokeRef<VRO::CReposView> view =
            proxy ? proxy->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
        // This also covers a missing factory or repository, since both leave view empty. Past this
        // point factory is not null, which the clobber call below relies on.
        if (!view.IsOk())
        {
            params->m_strError = L"Failed to merge changes. Failed to go online.";
            return;
        }
        VCM::TObjectInvokeRef<VRM::CMsgTarget> target =
            view->BeginSubmit(VRW::CWorkspacePtr(), VCM::CString());
        // submit is a plain pointer into the object that target holds, so target has to stay in
        // scope until the clobber has returned.
        auto* submit = dynamic_cast<VRO::CSubmitState*>(target.GetObject());
        if (!submit)
        {
            params->m_strError = L"Failed to merge changes. Failed to initialise submit state.";
            return;
        }
        // The feature (this factory's stream) overwrites its parent (the changeset's stream).
        params->m_nResult = submit->ClobberStreamFolder(
            m_nChangeRef, params->m_strDescription, factory->GetStream().m_nID, 0, VCM::CFilePath(),
            m_tChange.m_nStreamID, VCM::CFilePath(), false, VCM::CString(), m_aTasks);
    }
    catch (EBaseException& e)
    {
        // m_nResult is assigned only when the call returns, so after an exception it still holds
        // its initial 1, which ResultText turns into the general failure text pointing to the
        // event log.
        wxLogError(L"Merge feature changes ended: %s", e.GetErrorMessage().wc_str());
    }
}

// Only 0 is a success. Results without a text of their own, among them the initial 1 of a clobber
// that never got an answer, fall to the default.
VCM::CString CChangesetDlgClobberData::ResultText(unsigned char result, const VCM::CString& source,
                                                  const VCM::CString& destination)
{
    switch (result)
    {
    case 0:
        return VCM::CString().Format(L"All changes from '%s' have been merged into '%s'",
                                     source.wc_str(), destination.wc_str());
    case 4:
        return L"Failed to merge feature changes. You do not have permission to submit to the "
               L"version.";
    case 5:
        return L"Failed to merge feature changes. The 2 streams are identical.";
    case 8:
        return L"Failed to merge feature changes. The feature stream is out of date. Please "
               L"resolve any update conflicts.";
    default:
        return L"Failed to merge feature changes. Please check the event log for more details.";
    }
}

void CChangesetDlgClobberData::OnSaveWorkerComplete(void* data)
{
    // Takes the block over from the task, so that it is freed on each way out, the early return
    // included.
    std::unique_ptr<TClobberSaveParams> params(static_cast<TClobberSaveParams*>(data));
    // Comes before any reporting: after a failure the window stays open, and CanSave must allow
    // another attempt.
    TaskEnded();
    CFrameBase* frame = wxGetApp().GetFrame();
    if (!params->m_strError.empty() && frame)
        frame->DisplayErrorMsg(params->m_strError, false);
    const VCM::CString text = ResultText(params->m_nResult, m_strSourceName, m_strDestinationName);
    // A set m_strError implies a result still at 1, so a task that stopped early ends here too,
    // without running the functor or closing the window.
    if (params->m_nResult != 0)
    {
        if (frame)
            frame->DisplayErrorMsg(text, false);
        return;
    }
    if (frame)
        frame->DisplayInfoMsg(text);
    // The functor runs before the close, because the window owns this object and closing it may
    // take the object and its functor away.
    if (m_pFunctor)
        m_pFunctor->Implement();
    if (m_pDlg)
        m_pDlg->PerspectiveClose();
}

} // namespace TARNIX::VWX
