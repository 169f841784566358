// Merging changesets between streams on the server: the question, the background task of quick
#include "vwx/services/VWXServices.h"
// merges and the hand-over to a slow merge.
//
// Threads. The work part runs on the task's thread and only talks to the server: the quick
// merges, one changeset at a time, in ascending changeset ID. Everything that touches nodes or
// windows (the slow merge, the reports, the parameters' end) happens in the completion part on
// the GUI thread. The synchronisation of a stream folder sends its one submit from a
// background task too, behind the connection's progress, and reports on the GUI thread.

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vroops/VROQuickMergeState.h"
#include "vroops/VROSubmitState.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"

#include <wx/log.h>
#include <wx/weakref.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// The repository's server-side view, which may have to be made first: the user's Cancel ends
// the wait with none.
VCM::TObjectInvokeRef<VRO::CReposView> OnlineViewCancellable(VRO::CReposViewProxy* repos,
                                                             VRM::IConnectionProxyBase* connection)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view;
    if (!repos)
        return view;
    if (!RunCancellableLookup(connection, L"Connecting to the repository",
                              [&] { view = repos->GetReposViewOnline(); }))
        return VCM::TObjectInvokeRef<VRO::CReposView>();
    return view;
}

// The repository's factory as a task finds it again when it ends: by the ID of the repository
// node, which lives exactly as long as its factory. Null once the factory has gone.
CReposNodeFactory* FindReposFactory(unsigned int reposNodeID)
{
    auto* node = dynamic_cast<CReposNode*>(CNode::FindNode(reposNodeID));
    return node ? node->GetFactory() : nullptr;
}

} // namespace

namespace
{

CReposNodeFactory::TSlowMergeStarter& SlowMergeStarter()
{
    return Services().Get<CReposNodeHooks>().m_fSlowMergeStarter;
}

void Warn(const VCM::CString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayWarningMsg(text);
}

// One merge, from MergeChangesets to the end of its completion part. The task holds the view
// and the connection it works through; the factory is looked up again at the end, and when it
// has gone (the registration was deleted meanwhile) the outcome is dropped.
class CMergeTask : public wxObject
{
public:
    void Work(void*);
    void Complete(void*);

    VCM::TObjectInvokeRef<VRO::CReposView> m_oView;                 // the server-side view
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> m_oConnection; // for the progress
    unsigned int m_nReposNodeID = 0;                                // finds the factory again
    VCM::CArray<VRO::TChange> m_aChanges;                           // ascending changeset ID
    VCM::CArray<VCM::CString> m_aSlowMerge; // names handed to the slow merge
    VCM::CArray<VRO::TChange> m_aRemaining; // merged by the slow merge afterwards
    VCM::CString m_strRefused;              // a refusal to report; empty: none
    unsigned int m_nDstStreamID = 0;
    unsigned int m_nSrcStreamID = 0;
    bool m_bQuickMerge = false;       // each changeset on the server first
    bool m_bSlowMergeAllowed = false; // what the server does not merge goes to a slow merge
    bool m_bNoPrompt = false;         // the caller asked for no questions
    bool m_bRemerge = false;          // sent with each quick merge, handed to the slow merge
    bool m_bAnyMerged = false;        // at least one was merged on the server
};

} // namespace

bool CReposNodeFactory::HasSlowMergeStarter()
{
    return static_cast<bool>(SlowMergeStarter());
}

bool CReposNodeFactory::MergeChangesets(const unsigned int& srcStreamID,
                                        const unsigned int& dstStreamID,
                                        VCM::CArray<VRO::TChange>& changes, bool noPrompt,
                                        bool autoMerge, bool remerge)
{
    bool quick = false;
    bool slow = false;
    VRM::IConnectionProxyBase* connection = GetConnection();
    if (noPrompt)
    {
        quick = autoMerge;
        slow = true;
    }
    else if (connection && ConnectWithProgress(connection, nullptr) &&
             connection->IsServerVersionAtLeast(2008, 4, false))
    {
        // Connected first in the background: the version question never blocks the window.
        if (changes.GetSize() == 1 || connection->IsServerVersionAtLeast(2009, 2, false))
        {
            const VCM::CString text =
                changes.GetSize() == 1
                    ? VCM::CString(L"Do you want Tarnix to automatically merge this changeset? "
                                   L"'No' will launch the Resolve Tool so you can preview and "
                                   L"edit what changes get merged.")
                    : VCM::CString(L"Do you want Tarnix to automatically merge these "
                                   L"changesets? 'No' will launch the Resolve Tool so you can "
                                   L"preview and edit what changes get merged. 'No' will "
                                   L"combine all the selected changesets and merge it as 1 "
                                   L"changeset. 'Yes' will merge each changeset individually.");
            const int answer =
                wxGetApp().DisplayMessage(text, MSGBOX_YES_NO_CANCEL_DEFAULT_NO, nullptr,
                                          L"Auto-Merge Changeset", L"MsgAutoMergeSingle");
            quick = answer == wxID_YES;
            slow = answer == wxID_YES || answer == wxID_NO;
        }
        else
        {
            quick = wxGetApp().DisplayMessage(
                        L"Are you sure you want to automatically merge these changes on the "
                        L"server?",
                        MSGBOX_OK_CANCEL_QUESTION, nullptr, L"Auto merge changesets on server",
                        L"MsgAutoMergeMulti") == wxID_OK;
        }
    }
    if (!quick && !slow)
        return true;
    VRO::CReposViewProxy* repos = GetRepos();
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineViewCancellable(repos, connection);
    if (!view.IsOk())
        return false;
    auto* task = new CMergeTask;
    task->m_oView = view;
    task->m_oConnection = VCM::TObjectInvokeRef<VRM::IConnectionProxyBase>(connection);
    task->m_nReposNodeID = GetReposNode()->GetID();
    std::vector<VRO::TChange> sorted;
    for (int i = 0; i < changes.GetSize(); ++i)
        sorted.push_back(changes[i]);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const VRO::TChange& a, const VRO::TChange& b)
                     { return a.m_nChangeID < b.m_nChangeID; });
    for (const VRO::TChange& change : sorted)
        task->m_aChanges.Add(change);
    task->m_bQuickMerge = quick;
    task->m_bSlowMergeAllowed = slow;
    task->m_bNoPrompt = noPrompt;
    task->m_bRemerge = remerge;
    task->m_nDstStreamID = dstStreamID;
    task->m_nSrcStreamID = srcStreamID;
    // The task deletes itself at the end of its completion part.
    new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), task,
                          static_cast<CWindowTaskWorker::TPart>(&CMergeTask::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CMergeTask::Complete), nullptr,
                          CWindowTaskWorker::TARGET_OWNED);
    return true;
}

namespace
{

void CMergeTask::Work(void*)
{
    try
    {
        if (m_bQuickMerge)
        {
            VRM::IConnectionProxyBase* proxy = m_oConnection.GetObject();
            VRM::CMultiProgressBarAuto steps(proxy);
            steps.Begin(L"Performing Merges", m_aChanges.GetSize());
            for (int i = 0; i < m_aChanges.GetSize(); ++i)
            {
                const VRO::TChange& change = m_aChanges[i];
                bool merged = false;
                bool cancelled = false;
                if (VRO::CQuickMergeState* merge = m_oView->BeginQuickMerge())
                {
                    VCM::TObjectInvokeRef<VRO::CQuickMergeState> held(merge);
                    VRO::TListHold<VRO::CQuickMergeState> release(merge);
                    VCM::CString title;
                    title.Format(L"Processing Changeset %s", change.m_strChangeID.wc_str());
                    VRM::CProgressBarAuto progress(proxy);
                    progress.Begin(title.wc_str(), 100, false, false);
                    if (merge->Start(change.m_nStreamID, change.m_strChangeID, m_nDstStreamID,
                                     change.m_strDescription, m_bRemerge ? 1 : 0))
                        merged = merge->Finalise() == 0;
                    cancelled = merge->WasCancelled();
                    progress.End();
                }
                if (merged)
                {
                    m_bAnyMerged = true;
                    continue;
                }
                // The user stopped: what is left is not merged, neither here nor slowly.
                if (cancelled)
                    break;
                if (m_bSlowMergeAllowed)
                {
                    m_aSlowMerge.Add(change.m_strChangeID);
                    for (int later = i + 1; later < m_aChanges.GetSize(); ++later)
                        m_aRemaining.Add(m_aChanges[later]);
                }
                else
                    m_strRefused.Format(L"Failed to merge change '%s'.",
                                        change.m_strChangeID.wc_str());
                break;
            }
        }
        else if (m_bSlowMergeAllowed)
        {
            for (int i = 0; i < m_aChanges.GetSize(); ++i)
                m_aSlowMerge.Add(m_aChanges[i].m_strChangeID);
        }
    }
    catch (EBaseException& e)
    {
        wxLogError(L"Merge ended: %s", e.GetErrorMessage().wc_str());
    }
}

void CMergeTask::Complete(void*)
{
    std::unique_ptr<CMergeTask> self(this);
    CReposNodeFactory* factory = FindReposFactory(m_nReposNodeID);
    if (!factory)
        return;
    try
    {
        if (!m_strRefused.IsEmpty())
            Warn(m_strRefused);
        if (m_aSlowMerge.GetSize() > 0)
        {
            // The slow merge's node and window are made here, on the GUI thread.
            CReposNodeFactory::TSlowMergeStarter starter = SlowMergeStarter();
            const bool started = m_bSlowMergeAllowed && starter &&
                                 starter(*factory, m_nSrcStreamID, m_nDstStreamID, m_aSlowMerge,
                                         m_aRemaining, m_bNoPrompt || m_bRemerge, m_bQuickMerge);
            if (!started)
            {
                VCM::CString text;
                if (m_aSlowMerge.GetSize() == 1)
                    text.Format(L"Failed to merge change '%s'.", m_aSlowMerge[0].wc_str());
                else
                    text = L"Failed to merge changes.";
                Warn(text);
            }
        }
        if (m_bAnyMerged)
        {
            factory->RefreshAfterMerge(m_nDstStreamID);
            // The merge gave the destination new revisions: its shown folders and files are
            // read again. Only a node that exists is brought up to date; none is made for it.
            if (CStreamNodeFactory* stream = factory->FindStreamFactory(m_nDstStreamID))
                if (CNode* node = stream->FindKeptNode(NODE_STREAM))
                    node->Refresh(-1, true, true);
        }
    }
    catch (EBaseException& e)
    {
        wxLogError(L"Merge ended: %s", e.GetErrorMessage().wc_str());
    }
}

} // namespace

// ---- issue form start pages ----

int CReposNodeFactory::GetIssueXRCInitPage(unsigned int issueTypeID) const
{
    auto found = m_oIssuePages.find(issueTypeID);
    return found == m_oIssuePages.end() ? 0 : found->second;
}

void CReposNodeFactory::SetIssueXRCInitPage(unsigned int issueTypeID, int page)
{
    m_oIssuePages[issueTypeID] = page;
}

// ---- rollback ----

namespace
{

void ShowError(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_ERROR, nullptr, VCM::CString(), VCM::CString());
}

CReposNodeFactory::TStreamSelector& StreamSelector()
{
    return Services().Get<CReposNodeHooks>().m_fStreamSelector;
}

void SyncError(const wchar_t* text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayErrorMsg(text, false);
}

} // namespace

bool CReposNodeFactory::RollbackChangeset(const unsigned int& streamID, const VRO::TChange& change)
{
    VRM::IConnectionProxyBase* connection = GetConnection();
    // Connected in the background first: the version question never blocks the window.
    if (!connection || !ConnectWithProgress(connection, nullptr) ||
        !connection->IsServerVersionAtLeast(2009, 2, false))
    {
        wxGetApp().DisplayMessage(
            L"You can only rollback a changeset on the server with the 2009/2 Tarnix Server or "
            L"later. Either upgrade the server or rollback the changeset within a workspace.",
            wxOK | wxICON_WARNING, nullptr, VCM::CString(), VCM::CString());
        return false;
    }
    VRO::CReposViewProxy* repos = GetRepos();
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineViewCancellable(repos, connection);
    if (!view.IsOk())
        return false;
    VRO::TStream stream;
    bool found = false;
    if (!RunCancellableLookup(connection, L"Getting the stream list",
                              [&]
                              {
                                  VRO::CStreamEnum* streams = view->GetStreamEnum();
                                  found = streams && streams->GetByID(streamID, stream);
                              }))
        return false;
    if (!found)
    {
        ShowError(L"Failed to rollback changeset. Couldn't find the correct stream.");
        return false;
    }
    TSlowMergeStarter starter = SlowMergeStarter();
    if (!starter)
    {
        ShowError(L"Failed to rollback changeset. Failed to initialize the stream factory.");
        return false;
    }
    // A slow merge of the changeset into its own stream reverses it.
    VCM::CArray<VCM::CString> names;
    names.Add(change.m_strChangeID);
    if (!starter(*this, streamID, streamID, names, VCM::CArray<VRO::TChange>(), false, false))
    {
        ShowError(L"Failed to rollback changeset. Failed to initialize the merge.");
        return false;
    }
    return true;
}

// ---- synchronise ----

bool CReposNodeFactory::HasStreamSelector()
{
    return static_cast<bool>(StreamSelector());
}

namespace
{

// One synchronisation, in two background parts with the question between them on the GUI
// thread: first the submit object and the stream list (the source's name for the question),
// then the submit itself, behind the connection's progress. The task holds the view, the submit
// and the connection, not the factory: the factory is looked up again at the end of each part,
// and when it has gone (the registration was deleted meanwhile) the rest is dropped.
class CSyncTask : public wxObject
{
public:
    CSyncTask(CReposNodeFactory& factory, VCM::TObjectInvokeRef<VRO::CReposView> view,
              wxWindow* parent, unsigned int dstStreamID)
        : m_nReposNodeID(factory.GetReposNode()->GetID()), m_oConnection(factory.GetConnection()),
          m_oView(std::move(view)), m_pParent(parent), m_nDstStreamID(dstStreamID)
    {
    }

    void Start()
    {
        new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), this,
                              static_cast<CWindowTaskWorker::TPart>(&CSyncTask::Prepare),
                              static_cast<CWindowTaskWorker::TPart>(&CSyncTask::Prepared), nullptr,
                              CWindowTaskWorker::TARGET_OWNED);
    }

    VCM::CString m_strChangeText; // the changeset's name; empty for the latest state
    unsigned int m_nSrcStreamID = 0;
    unsigned int m_nSrcChangeID = 0;
    VCM::CFilePath m_oSrcPath;
    VCM::CFilePath m_oDstPath;

private:
    enum class TPrepared : unsigned char
    {
        NOTHING,   // ended by an exception
        NO_SUBMIT, // the server gave no submit object
        NO_STREAM, // the source is not in the stream list
        READY,
    };

    // The task's thread: the submit object, then the source in the stream list (the lookup
    // waits for the list).
    void Prepare(void*)
    {
        try
        {
            m_oSubmit = m_oView->BeginSubmit(VRW::CWorkspacePtr(), L"");
            if (!dynamic_cast<VRO::CSubmitState*>(m_oSubmit.GetObject()))
            {
                m_ePrepared = TPrepared::NO_SUBMIT;
                return;
            }
            VRO::CStreamEnum* streams = m_oView->GetStreamEnum();
            VRO::TStream stream;
            if (!streams || !streams->GetByID(m_nSrcStreamID, stream))
            {
                m_ePrepared = TPrepared::NO_STREAM;
                return;
            }
            m_strSource = streams->GetPathFromID(m_nSrcStreamID, false);
            m_ePrepared = TPrepared::READY;
        }
        catch (EBaseException& e)
        {
            m_strFailure = e.GetErrorMessage();
        }
    }

    // The GUI thread: the question, then the submit's part.
    void Prepared(void*)
    {
        std::unique_ptr<CSyncTask> self(this);
        if (!FindReposFactory(m_nReposNodeID))
            return;
        switch (m_ePrepared)
        {
        case TPrepared::NOTHING:
        {
            VCM::CString text;
            text.Format(L"Failed to copy streams. %s", m_strFailure.wc_str());
            SyncError(text.wc_str());
            return;
        }
        case TPrepared::NO_SUBMIT:
            SyncError(L"Failed to copy streams. Please to initialise submit state.");
            return;
        case TPrepared::NO_STREAM:
            SyncError(L"Failed to copy streams. The selected stream is not valid.");
            return;
        case TPrepared::READY:
            break;
        }
        // The window that asked may have gone while the list came.
        wxWindow* parent = m_pParent ? m_pParent.get() : wxGetApp().GetVisibleFrame();
        VCM::CString question;
        question.Format(L"Are you sure you want to synchronise this stream with '%s'?  This "
                        L"will change all the files in this stream so they are identical. "
                        L"Merge tracking into this stream will no longer be predictable.",
                        m_strSource.wc_str());
        if (wxGetApp().DisplayMessage(question, wxYES_NO | wxICON_QUESTION, parent,
                                      L"Synchronise Stream",
                                      L"MsgStreamSyncConfirmation") != wxID_YES)
            return;
        if (m_oSrcPath.GetItemCount() > 0)
            m_strDescription.Format(L"Synchronised with '%s%s'", m_strSource.wc_str(),
                                    m_oSrcPath.GeneratePath(L'/', true).wc_str());
        else
            m_strDescription.Format(L"Synchronised with '%s'", m_strSource.wc_str());
        if (!m_strChangeText.IsEmpty())
        {
            VCM::CString withChange;
            withChange.Format(L"%s (%s)", m_strDescription.wc_str(), m_strChangeText.wc_str());
            m_strDescription = withChange;
        }
        // The server may take long to replace the folder: the call runs in a background task
        // with the connection's progress up, so the windows keep running.
        self.release();
        new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), this,
                              static_cast<CWindowTaskWorker::TPart>(&CSyncTask::Work),
                              static_cast<CWindowTaskWorker::TPart>(&CSyncTask::Complete), nullptr,
                              CWindowTaskWorker::TARGET_OWNED);
    }

    void Work(void*)
    {
        try
        {
            auto* submit = dynamic_cast<VRO::CSubmitState*>(m_oSubmit.GetObject());
            VRM::CProgressBarAuto progress(m_oConnection.GetObject());
            // Cancel only closes the window: the server completes what it was sent, and its
            // answer is still reported, so the wait for it never ends at the Cancel.
            progress.Begin(L"Synchronising Stream", 0, true, true);
            VRM::CCancellableWait waitsForTheAnswer([] { return false; });
            unsigned int changeRef = 0;
            m_nResult = submit->ClobberStreamFolder(
                changeRef, m_strDescription, m_nSrcStreamID, m_nSrcChangeID, m_oSrcPath,
                m_nDstStreamID, m_oDstPath, true, m_strChangeText, VCM::CArray<unsigned int>());
        }
        catch (EBaseException& e)
        {
            m_strFailure = e.GetErrorMessage();
            m_bFailed = true;
        }
    }

    void Complete(void*)
    {
        std::unique_ptr<CSyncTask> self(this);
        CReposNodeFactory* factory = FindReposFactory(m_nReposNodeID);
        if (!factory)
            return;
        if (m_bFailed)
        {
            VCM::CString text;
            text.Format(L"Failed to copy streams. %s", m_strFailure.wc_str());
            SyncError(text.wc_str());
        }
        else
            switch (m_nResult)
            {
            case 0:
                // Only a node that exists is brought up to date; none is made for it.
                if (CStreamNodeFactory* stream = factory->FindStreamFactory(m_nDstStreamID))
                    if (CNode* node = stream->FindKeptNode(NODE_STREAM))
                        node->Refresh(-1, true, true);
                break;
            case 4:
                SyncError(L"Failed to copy streams. You do not have permission to submit to the "
                          L"version.");
                break;
            case 5:
                SyncError(L"Failed to copy streams. The 2 streams are identical.");
                break;
            default:
                SyncError(L"Failed to copy streams. Please check the event log for more details.");
                break;
            }
    }

    unsigned int m_nReposNodeID;                                    // finds the factory again
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> m_oConnection; // for the progress
    VCM::TObjectInvokeRef<VRO::CReposView> m_oView;                 // the server-side view
    wxWeakRef<wxWindow> m_pParent;                                  // the question's parent
    VCM::TObjectInvokeRef<VRM::CMsgTarget> m_oSubmit;               // a CSubmitState
    unsigned int m_nDstStreamID;
    VCM::CString m_strSource;      // the source stream's path, for the question
    VCM::CString m_strDescription; // the changeset's
    TPrepared m_ePrepared = TPrepared::NOTHING;
    unsigned char m_nResult = 1;
    VCM::CString m_strFailure; // the exception's text
    bool m_bFailed = false;    // the submit ended by an exception
};

void DoSynchroniseStream(CReposNodeFactory& factory, CPerspectivePtr perspective,
                         unsigned int dstStreamID, const VCM::CFilePath& dstPath)
{
    wxWindow* parent = perspective.GetContainingWnd();
    if (!parent)
        parent = wxGetApp().GetVisibleFrame();
    CReposNodeFactory::TStreamSelector selector = StreamSelector();
    CReposNodeFactory::TStreamChoice choice;
    if (!selector || !selector(parent, factory, choice))
        return;
    // The repository's proxy is the GUI thread's: the view is had here (it is made once per
    // connection), and only the view is used on the task's thread.
    VRO::CReposViewProxy* repos = factory.GetRepos();
    bool cancelled = false;
    VCM::TObjectInvokeRef<VRO::CReposView> view;
    if (repos)
        cancelled = !RunCancellableLookup(factory.GetConnection(), L"Connecting to the repository",
                                          [&] { view = repos->GetReposViewOnline(); });
    if (cancelled)
        return;
    if (!view.IsOk())
    {
        SyncError(L"Failed to copy streams. Failed to go online.");
        return;
    }
    if (!choice.valid)
    {
        SyncError(L"Failed to copy streams. The selected stream information is incorrect.");
        return;
    }
    auto* task = new CSyncTask(factory, view, parent, dstStreamID);
    task->m_nSrcStreamID = choice.streamID;
    task->m_nSrcChangeID = choice.changeID;
    task->m_oSrcPath = choice.folder ? *choice.folder : VCM::CFilePath();
    task->m_oDstPath = dstPath;
    task->m_strChangeText = choice.latest ? VCM::CString() : choice.changeText;
    task->Start();
}

} // namespace

void CReposNodeFactory::SynchroniseStream(CPerspectivePtr perspective, unsigned int dstStreamID,
                                          const VCM::CFilePath& dstPath)
{
    try
    {
        DoSynchroniseStream(*this, perspective, dstStreamID, dstPath);
    }
    catch (EBaseException& e)
    {
        VCM::CString text;
        text.Format(L"Failed to copy streams. %s", e.GetErrorMessage().wc_str());
        SyncError(text.wc_str());
    }
}

} // namespace TARNIX::VWX
