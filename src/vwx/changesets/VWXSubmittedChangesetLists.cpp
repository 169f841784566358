// The lists of submitted changesets: a stream's History (its compare points and the merge of
// several changesets in one background task) and the repository's All Changesets.

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vroops/VROQuickMergeState.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXOnlineView.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxchangesets/VWXFileHistoryNodes.h"
#include "vwxchangesets/VWXSubmittedChangesetNodes.h"

#include <wx/log.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// Three-way comparison that needs only operator< of its type: 3 against 7 gives -1, 7 against 3
// gives 1, and equal values give 0. Unlike a subtraction it cannot wrap around with unsigned
// numbers.
template <class T>
int Compare(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The one place where a row is cast to a changeset. The type test has to come first, because the
// stream's History also holds placeholder rows, for which the result is nullptr.
CChangesetNode* AsChangeset(const CNodePtr& node)
{
    return node.IsOk() && node.GetType() == NODE_CHANGESET
               ? static_cast<CChangesetNode*>(node.GetNode())
               : nullptr;
}

// The quick merges of several changesets of a stream into another, one after the other in the
// task's thread; the completion reports every one that did not merge in one message and
// refreshes the destination.
class CMultiMergeTask : public wxObject
{
public:
    // This part works only on the members filled in before the task started and leaves its results
    // in m_aFailed and m_bAnyMerged, which Complete reads afterwards. It touches no tree node,
    // since nodes belong to the GUI side.
    void Work(void*)
    {
        try
        {
            VRM::IConnectionProxyBase* proxy = m_oConnection.GetObject();
            VRM::CMultiProgressBarAuto steps(proxy);
            // The outer bar has one step for each changeset; the inner one, begun for each merge,
            // runs to 100.
            steps.Begin(L"Performing Merges", m_aChanges.GetSize());
            for (int i = 0; i < m_aChanges.GetSize(); ++i)
            {
                const VRO::TChange& change = m_aChanges[i];
                bool merged = false;
                bool cancelled = false;
                // When no merge state is handed out, merged and cancelled both stay false: the
                // changeset is noted as failed and the loop goes on with the next one.
                if (VRO::CQuickMergeState* merge = m_oView->BeginQuickMerge())
                {
                    VCM::TObjectInvokeRef<VRO::CQuickMergeState> held(merge);
                    // Locals are destroyed in reverse order, so the progress bar goes first, then
                    // release, then held. Keep held declared before release so that the reference
                    // outlasts the hold on the same object.
                    VRO::TListHold<VRO::CQuickMergeState> release(merge);
                    VCM::CString title;
                    title.Format(L"Processing Changeset %s", change.m_strChangeID.wc_str());
                    VRM::CProgressBarAuto progress(proxy);
                    progress.Begin(title.wc_str(), 100, false, false);
                    // Finalise runs only after a successful Start, and only its result 0 counts as
                    // merged. A failed Start therefore leaves merged false without finalising
                    // anything.
                    if (merge->Start(m_nSrcStreamID, change.m_strChangeID, m_nDstStreamID,
                                     change.m_strDescription, 0))
                        merged = merge->Finalise() == 0;
                    // This has to be read inside the block, because merge may no longer be used
                    // once held and release have gone out of scope.
                    cancelled = merge->WasCancelled();
                    progress.End();
                }
                if (merged)
                {
                    m_bAnyMerged = true;
                    continue;
                }
                // A failure alone does not end the run; only a cancel does. With changesets A, B,
                // C and D, a failed B is noted and C is still tried, while a cancel during B notes
                // B, C and D and leaves the loop.
                m_aFailed.Add(change.m_strChangeID);
                if (cancelled)
                {
                    // What the user stopped is not merged; neither is anything after it.
                    for (int later = i + 1; later < m_aChanges.GetSize(); ++later)
                        m_aFailed.Add(m_aChanges[later].m_strChangeID);
                    break;
                }
            }
        }
        catch (EBaseException& e)
        {
            wxLogError(L"Merge ended: %s", e.GetErrorMessage().wc_str());
        }
    }

    // Runs after Work and turns its results into one message and one refresh of the destination
    // stream.
    void Complete(void*)
    {
        // The task owns itself from here on: the unique_ptr deletes it on every way out of this
        // method, so no member may be used after the return.
        std::unique_ptr<CMultiMergeTask> self(this);
        // The repository node is looked up again by its ID because it may have gone while the
        // merges ran. FindNode's result passes through dynamic_cast, which turns null or another
        // kind of node into null, and the refresh is then left out.
        auto* reposNode = dynamic_cast<CReposNode*>(CNode::FindNode(m_nReposNodeID));
        CReposNodeFactory* factory = reposNode ? reposNode->GetFactory() : nullptr;
        if (m_aFailed.GetSize() > 0)
        {
            VCM::CString text;
            for (int i = 0; i < m_aFailed.GetSize(); ++i)
            {
                VCM::CString line;
                line.Format(L"Failed to quick merge change '%s'. You will need to perform a "
                            L"manual merge by creating a workspace for the destination stream "
                            L"and selecting 'Merge Changes'.",
                            m_aFailed[i].wc_str());
                // The line break is put before every line but the first, so the text neither
                // starts nor ends with an empty line.
                text += (i > 0 ? L"\n" : L"") + line;
            }
            wxGetApp().DisplayMessage(text, wxOK | wxICON_WARNING, nullptr, VCM::CString(),
                                      VCM::CString());
        }
        // One successful merge is enough for the refresh, even when others failed, since the
        // destination stream has changed by then.
        if (factory && m_bAnyMerged)
            factory->RefreshAfterMerge(m_nDstStreamID);
    }

    VCM::TObjectInvokeRef<VRO::CReposView> m_oView;
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> m_oConnection;
    // An ID is kept rather than a pointer, so a node deleted during the merges cannot leave the
    // task with a dangling one.
    unsigned int m_nReposNodeID = 0;
    unsigned int m_nSrcStreamID = 0;
    unsigned int m_nDstStreamID = 0;
    VCM::CArray<VRO::TChange> m_aChanges; // oldest first
    VCM::CArray<VCM::CString> m_aFailed;  // change IDs that did not merge
    bool m_bAnyMerged = false;
};

} // namespace

int SortChangesets(const VRO::TChange& a, const VRO::TChange& b)
{
    // Orders by m_nChangeID, lower first: ID 5 against ID 9 gives -1. MergeSelected relies on this
    // sign to put the changesets into merge order.
    return Compare(a.m_nChangeID, b.m_nChangeID);
}

// ---- "History" of a stream ----

CArchivedChangesetsNode::CArchivedChangesetsNode(CStreamNodeFactory* factory)
    : CNode(NODE_ARCHIVED_CHANGESETS, factory, static_cast<EImageId>(27), static_cast<EImageId>(27),
            L"History", 2),
      m_pStreamFactory(factory)
{
    SetSupportsMultiSelectMenu(true);
    // The order of the rows carries meaning here: PreviousComparePoints takes the next changeset
    // below a row as its previous one. Letting the user sort by another column would change which
    // pairs are compared.
    SetCanColSort(false);
    SetListColWidth(CChangesetNode::N_DESC_COL, -2);
}

CArchivedChangesetsNode::~CArchivedChangesetsNode() = default;

VCM::CString CArchivedChangesetsNode::GetListColTxt(int col)
{
    return col == 0 ? VCM::CString(L"History") : VCM::CString();
}

VCM::CString CArchivedChangesetsNode::GetListColHeader(int col) const
{
    switch (col)
    {
    case CChangesetNode::N_REFNO_COL:
        return L"Ref No";
    case CChangesetNode::N_DESC_COL:
        return L"Description";
    case CChangesetNode::N_CLIENT_COL:
        return L"Client";
    case CChangesetNode::N_DATE_COL:
        return L"Date";
    default:
        return VCM::CString();
    }
}

// The reference number and the date are compared as values, since as text 10 would come before 9.
// Other columns, and pairs in which either row is not a changeset, go to the base class.
int CArchivedChangesetsNode::Sort(CNodePtr a, CNodePtr b, char col)
{
    CChangesetNode* first = AsChangeset(a);
    CChangesetNode* second = AsChangeset(b);
    if (first && second && col == CChangesetNode::N_REFNO_COL)
        return Compare(first->GetChange().m_nRefNo, second->GetChange().m_nRefNo);
    if (first && second && col == CChangesetNode::N_DATE_COL)
        return Compare(first->GetChange().m_tTime.GetLocal(),
                       second->GetChange().m_tTime.GetLocal());
    return CNode::Sort(a, b, col);
}

// The tree leaves placeholder rows out, while the list walk used by PreviousComparePoints is not
// overridden here. The calls name CNode explicitly, so each step is the base's own and does not
// come back into these overrides.
bool CArchivedChangesetsNode::GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    bool more = CNode::GetFirstTreeChildItem(child, pos);
    // A loop rather than a single test, because several placeholders may follow one another. It
    // ends at the first child of another kind or when the base has no more.
    while (more && child.IsOk() && child.GetType() == NODE_STREAM_PLACEHOLDER)
        more = CNode::GetNextTreeChildItem(child, pos);
    return more;
}

bool CArchivedChangesetsNode::GetNextTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    bool more = CNode::GetNextTreeChildItem(child, pos);
    while (more && child.IsOk() && child.GetType() == NODE_STREAM_PLACEHOLDER)
        more = CNode::GetNextTreeChildItem(child, pos);
    return more;
}

bool CArchivedChangesetsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    // A missing factory gives an empty view, so the single IsOk test below covers both no factory
    // and no connection. After that test factory is known to be non-null and is used without
    // further checks.
    CStreamNodeFactory* factory = m_pStreamFactory;
    VCM::TObjectInvokeRef<VRO::CReposView> view =
        factory ? ConnectedOnlineView(factory->GetRepos(), factory->GetConnection())
                : VCM::TObjectInvokeRef<VRO::CReposView>();
    if (!view.IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    CReposNodeFactory* repos = factory->GetReposFactory();
    RunCancellableLookup(factory->GetConnection(), L"Reading the stream's history",
                         [&]
                         {
                             VRO::CChangeEnum* changes = view->EnumSubmittedChanges(
                                 factory->GetStream().m_nID, 3, 0, true, VCM::CString());
                             VRO::TListHold<VRO::CChangeEnum> release(changes);
                             if (!changes)
                                 return;
                             VRO::TChange change;
                             VRO::POSITION pos = nullptr;
                             for (bool more = changes->GetFirst(change, pos); more;
                                  more = changes->GetNext(change, pos))
                             {
                                 CNodePtr node;
                                 // A record with change ID 0 stands for no changeset of its own
                                 // and becomes a placeholder row, made by the repository's
                                 // factory. Without that factory node stays empty, and the IsOk
                                 // test below drops the record.
                                 if (change.m_nChangeID == 0)
                                 {
                                     if (repos)
                                         node = repos->GetStreamPlaceholderRow(change);
                                 }
                                 else
                                     node = CNodePtr(factory->GetChangesetNode(change).GetNode());
                                 if (node.IsOk())
                                     children.Add(node);
                             }
                         });
    return true;
}

// Asks the server for the full path of this stream. The result is empty when offline, when no
// stream listing is available or when the lookup ended before the path was read; both compare
// commands stop on an empty path.
VCM::CString CArchivedChangesetsNode::StreamPath()
{
    CStreamNodeFactory* factory = m_pStreamFactory;
    VCM::TObjectInvokeRef<VRO::CReposView> view =
        factory ? ConnectedOnlineView(factory->GetRepos(), factory->GetConnection())
                : VCM::TObjectInvokeRef<VRO::CReposView>();
    VCM::CString path;
    if (!view.IsOk())
        return path;
    RunCancellableLookup(factory->GetConnection(), L"Reading the streams",
                         [&]
                         {
                             if (VRO::CStreamEnum* streams = view->GetStreamEnum())
                                 path = streams->GetPathFromID(factory->GetStream().m_nID, false);
                         });
    return path;
}

// A compare point is the stream path, a caret and the changeset ID: path Main/Dev and ID abc give
// Main/Dev^abc. A row that is not a changeset gives an empty string.
VCM::CString CArchivedChangesetsNode::ComparePoint(const VCM::CString& streamPath, CNodePtr row)
{
    CChangesetNode* change = AsChangeset(row);
    if (!change)
        return VCM::CString();
    return VCM::CString().Format(L"%s%c%s", streamPath.wc_str(), L'^',
                                 change->GetChangeID().wc_str());
}

bool CArchivedChangesetsNode::OnChildListUpdateUI(unsigned int id, CNodePtr child)
{
    if (id != CMD_CHANGESET_COMPARE)
        return CNode::OnChildListUpdateUI(id, child);
    VRM::IConnectionProxyBase* connection =
        m_pStreamFactory ? m_pStreamFactory->GetConnection() : nullptr;
    // Compare is offered only for servers known to be 2010.1.0 or later and only while a compare
    // panel maker is installed. The multi-selection rule applies the same two conditions, so the
    // two should change together.
    return connection && connection->IsServerVersionAtLeast(2010, 1, 0, false) &&
           static_cast<bool>(Services().Get<CViewMakers>().m_fComparePanel);
}

// Walks the list from the top and takes the first changeset below the given row as its previous
// one. With the rows 30, 20, placeholder, 10 and row 20 given, the placeholder is passed over,
// left becomes the point of 10 and right that of 20.
void CArchivedChangesetsNode::PreviousComparePoints(const VCM::CString& streamPath, CNodePtr row,
                                                    VCM::CString& left, VCM::CString& right)
{
    CNodePtr previous;
    bool passed = false;
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = GetFirstListChildItem(child, pos); more;
         more = GetNextListChildItem(child, pos))
    {
        if (passed && child.GetType() == NODE_CHANGESET)
        {
            previous = child;
            break;
        }
        // Set after the test above, so the row itself can never be taken as its own previous one.
        // Once true it stays true for the rest of the walk.
        passed |= child.GetNode() == row.GetNode();
    }
    // For the oldest changeset listed there is nothing below it: left then holds the row's own
    // point and right is empty.
    left = ComparePoint(streamPath, previous.IsOk() ? previous : row);
    right = previous.IsOk() ? ComparePoint(streamPath, row) : VCM::CString();
}

void CArchivedChangesetsNode::CompareWithPrevious(CPerspectivePtr psp, CNodePtr row)
{
    const VCM::CString path = StreamPath();
    CReposNodeFactory* repos = m_pStreamFactory ? m_pStreamFactory->GetReposFactory() : nullptr;
    // An empty path means that StreamPath got no answer, and psp is dereferenced below, so it
    // needs a perspective behind it. Either case ends the command without opening a window.
    if (path.IsEmpty() || !repos || !psp.GetPerspective())
        return;
    VCM::CString left, right;
    PreviousComparePoints(path, row, left, right);
    CNodePtr compare = repos->GetStreamCompareRow(left, right);
    if (compare.IsOk())
        psp->OpenWindow(compare, 0, 0);
}

bool CArchivedChangesetsNode::OnChildListCmd(unsigned int id, CPerspectivePtr psp, CNodePtr child)
{
    if (id != CMD_CHANGESET_COMPARE)
        return CNode::OnChildListCmd(id, psp, child);
    CompareWithPrevious(psp, child);
    return true;
}

void CArchivedChangesetsNode::PopulateMultiListMenu(CCommonMenu& menu, const VCM::CArray<CNodePtr>&)
{
    menu.AppendBitmap(CMD_CHANGESET_COMPARE, L"Compare", L"Compare this stream at these points",
                      static_cast<ETBImageId>(72));
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_CHANGESET_MERGE, L"Merge Changes To",
                      L"Merge the selected changes to a specified stream",
                      static_cast<ETBImageId>(38));
}

bool CArchivedChangesetsNode::OnListMultiUpdateUI(unsigned int id,
                                                  const VCM::CArray<CNodePtr>& nodes)
{
    // Merge is enabled for any selection. MergeSelected checks the rows itself and tells the user
    // when one of them is not a changeset, instead of leaving a greyed-out command unexplained.
    if (id == CMD_CHANGESET_MERGE)
        return true;
    if (id != CMD_CHANGESET_COMPARE || nodes.GetSize() != 2)
        return false;
    VRM::IConnectionProxyBase* connection =
        m_pStreamFactory ? m_pStreamFactory->GetConnection() : nullptr;
    return connection && connection->IsServerVersionAtLeast(2010, 1, 0, false) &&
           static_cast<bool>(Services().Get<CViewMakers>().m_fComparePanel) &&
           AsChangeset(nodes[0]) && AsChangeset(nodes[1]);
}

// Gathers and orders the records, asks for the destination, then hands everything to a background
// task. Every check that may stop the command comes before the task is created, so nothing has to
// be cleaned up on those returns.
void CArchivedChangesetsNode::MergeSelected(const VCM::CArray<CNodePtr>& nodes)
{
    std::vector<VRO::TChange> changes;
    for (int i = 0; i < nodes.GetSize(); ++i)
    {
        CChangesetNode* change = AsChangeset(nodes[i]);
        if (!change)
        {
            if (CFrameBase* frame = wxGetApp().GetFrame())
                frame->DisplayWarningMsg(L"Failed to merge selected changes. Not all selected "
                                         L"items are changesets.");
            // All or nothing: a single row that is not a changeset ends the command before the
            // user is asked for a stream.
            return;
        }
        // The record is copied out of the node. The picker below is modal and the merges run in
        // another thread, so neither should depend on rows that a refresh may replace.
        changes.push_back(change->GetChange());
    }
    // The selection comes in list order, but later changesets can build on earlier ones. IDs 12, 7
    // and 9 become 7, 9 and 12; records with equal IDs keep their order.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const VRO::TChange& a, const VRO::TChange& b)
                     { return SortChangesets(a, b) < 0; });
    CStreamNodeFactory* factory = m_pStreamFactory;
    CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr;
    if (!repos)
        return;
    unsigned int chosen = 0;
    if (CStreamPickers::RunStreamSelection(wxGetApp().GetVisibleFrame(), repos, chosen) !=
            wxID_OK ||
        chosen == 0)
        return;
    // Source and destination must differ. The test comes after the picker because the picker may
    // return this very stream.
    const unsigned int own = factory->GetStream().m_nID;
    if (chosen == own)
    {
        wxGetApp().DisplayMessage(L"You cannot merge a change into itself. Select another stream.",
                                  wxOK | wxICON_WARNING, nullptr, VCM::CString(), VCM::CString());
        return;
    }
    // The online view is fetched before the task exists. When there is none, the command ends here
    // without starting a thread.
    VCM::TObjectInvokeRef<VRO::CReposView> view =
        ConnectedOnlineView(factory->GetRepos(), factory->GetConnection());
    if (!view.IsOk())
        return;
    auto* task = new CMultiMergeTask;
    task->m_oView = view;
    task->m_oConnection =
        VCM::TObjectInvokeRef<VRM::IConnectionProxyBase>(factory->GetConnection());
    task->m_nReposNodeID = repos->GetReposNode()->GetID();
    task->m_nSrcStreamID = own;
    task->m_nDstStreamID = chosen;
    // The order set by the sort above is kept, and Work merges in exactly this order, its cancel
    // handling included.
    for (const VRO::TChange& change : changes)
        task->m_aChanges.Add(change);
    // The task deletes itself at the end of its completion part.
    new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), task,
                          static_cast<CWindowTaskWorker::TPart>(&CMultiMergeTask::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CMultiMergeTask::Complete),
                          nullptr, CWindowTaskWorker::TARGET_OWNED);
}

bool CArchivedChangesetsNode::OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                                             CPerspectivePtr psp)
{
    if (id == CMD_CHANGESET_MERGE)
    {
        MergeSelected(nodes);
        return true;
    }
    if (id != CMD_CHANGESET_COMPARE)
        return false;
    // The enable rule already demands two changesets, but the check is repeated because
    // AsChangeset is dereferenced without a test below. The command still counts as handled.
    if (nodes.GetSize() != 2 || !AsChangeset(nodes[0]) || !AsChangeset(nodes[1]))
        return true;
    CNodePtr left = nodes[0];
    CNodePtr right = nodes[1];
    // The order in which the rows were picked does not matter: with reference numbers 18 and 12
    // picked in that order, they are swapped so that 12 is on the left and 18 on the right.
    if (AsChangeset(right)->GetChange().m_nRefNo < AsChangeset(left)->GetChange().m_nRefNo)
        std::swap(left, right);
    const VCM::CString path = StreamPath();
    CReposNodeFactory* repos = m_pStreamFactory ? m_pStreamFactory->GetReposFactory() : nullptr;
    if (path.IsEmpty() || !repos || !psp.GetPerspective())
        return true;
    CNodePtr compare =
        repos->GetStreamCompareRow(ComparePoint(path, left), ComparePoint(path, right));
    if (compare.IsOk())
        psp->OpenWindow(compare, 0, 0);
    return true;
}

void CArchivedChangesetsNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterChangesetObject(psp, CNodePtr(this));
}

// ---- "All Changesets" of a repository ----

CArchivedChangesetsAllNode::CArchivedChangesetsAllNode(CReposNodeFactory* factory)
    : CNode(NODE_ARCHIVED_CHANGESETS_ALL, factory, static_cast<EImageId>(27),
            static_cast<EImageId>(27), L"All Changesets", 1),
      m_pReposFactory(factory)
{
    SetListColWidth(CChangesetNode::N_DESC_COL, -2);
}

CArchivedChangesetsAllNode::~CArchivedChangesetsAllNode() = default;

VCM::CString CArchivedChangesetsAllNode::GetListColHeader(int col) const
{
    // The same columns as in a stream's History plus the stream, because the rows here come from
    // different streams.
    switch (col)
    {
    case CChangesetNode::N_REFNO_COL:
        return L"Ref No";
    case CChangesetNode::N_DESC_COL:
        return L"Description";
    case CChangesetNode::N_CLIENT_COL:
        return L"Client";
    case CChangesetNode::N_DATE_COL:
        return L"Date";
    case CSubmittedChangesetNode::N_STREAM_COL:
        return L"Stream";
    default:
        return VCM::CString();
    }
}

VCM::CString CArchivedChangesetsAllNode::GetChildListColTxt(CNodePtr child, int col)
{
    CChangesetNode* change = AsChangeset(child);
    // The stream column is answered here rather than by the changeset's own node, which builds its
    // text from the known stream nodes. This list has the paths the server gave during the last
    // refresh.
    if (change && col == CSubmittedChangesetNode::N_STREAM_COL)
    {
        // The paths read with the list: painting never asks the server.
        auto found = m_mPaths.find(change->GetChange().m_nStreamID);
        // A stream that is not in the map and one whose path came back empty both show as
        // "Unknown".
        return found != m_mPaths.end() && !found->second.IsEmpty() ? found->second
                                                                   : VCM::CString(L"Unknown");
    }
    return CNode::GetChildListColTxt(child, col);
}

// Works in two stages: inside the lookup it only collects records and paths into local containers,
// and the nodes are made after the lookup has ended.
bool CArchivedChangesetsAllNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* repos = m_pReposFactory;
    VCM::TObjectInvokeRef<VRO::CReposView> view =
        repos ? ConnectedOnlineView(repos->GetRepos(), repos->GetConnection())
              : VCM::TObjectInvokeRef<VRO::CReposView>();
    if (!view.IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    std::vector<VRO::TChange> records;
    std::map<unsigned int, VCM::CString> paths;
    RunCancellableLookup(repos->GetConnection(), L"Reading the repository's changesets",
                         [&]
                         {
                             VRO::CChangeEnum* changes =
                                 view->EnumSubmittedChanges(0, 0, 0, true, m_strFilter);
                             VRO::TListHold<VRO::CChangeEnum> release(changes);
                             if (!changes)
                                 return;
                             VRO::TChange change;
                             VRO::POSITION pos = nullptr;
                             for (bool more = changes->GetFirst(change, pos); more;
                                  more = changes->GetNext(change, pos))
                                 records.push_back(change);
                             // The changeset listing is let go as soon as its records are copied,
                             // before the stream listing is asked for. changes must not be used
                             // after this line.
                             release.Reset();
                             VRO::CStreamEnum* streams = view->GetStreamEnum();
                             // Each stream is asked for once, however many changesets it has: five
                             // records of streams 4, 4, 7, 4 and 7 need two path queries. An empty
                             // answer is stored too, so it is not asked for again.
                             for (const VRO::TChange& record : records)
                                 if (streams && paths.count(record.m_nStreamID) == 0)
                                     paths[record.m_nStreamID] =
                                         streams->GetPathFromID(record.m_nStreamID, false);
                         });
    // The map is replaced as a whole before any node is made, so the rows added below find their
    // paths when the list asks for the stream column.
    m_mPaths = paths;
    for (const VRO::TChange& record : records)
    {
        if (!repos->GetStreamNode(record.m_nStreamID).IsOk())
            continue; // a stream the repository shows no node of
        // Each node comes from the factory of the changeset's own stream, not from this
        // repository-wide list. A stream without a factory gives an empty pointer and its record
        // is left out.
        CStreamNodeFactory* stream = repos->FindStreamFactory(record.m_nStreamID);
        CNodePtr node = stream ? CNodePtr(stream->GetChangesetNode(record).GetNode()) : CNodePtr();
        if (node.IsOk())
            children.Add(node);
    }
    return true;
}

void CArchivedChangesetsAllNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterChangesetAllObject(psp, CNodePtr(this));
}

// ---- registration ----

void InstallSubmittedChangesetNodes(CServices& services)
{
    // The file history nodes are installed together with the changeset nodes, so a caller needs
    // only this one function.
    InstallFileHistoryNodes(services);
    // The first function makes the node and the second updates an existing one from a newer
    // record. The updater gets a void pointer and casts it to CChangesetNode, so the maker has to
    // hand over a pointer of exactly that type, not one to the derived class.
    services.Get<CStreamNodeMakers>().SetNodeMaker<VRO::TChange>(
        NODE_CHANGESET,
        [](CStreamNodeFactory& factory, const VRO::TChange& change)
        {
            // Kept as the foundation's changeset node, which its getter hands out.
            CChangesetNode* node = new CSubmittedChangesetNode(&factory, change);
            return MadeNode(node);
        },
        [](void* node, const VRO::TChange& change)
        { static_cast<CChangesetNode*>(node)->UpdateChange(change); });
    // Here maker and updater agree on CChangesetItemNode. If one of the two types changes, the
    // other has to follow, since the compiler cannot check a cast from void pointer.
    services.Get<CStreamNodeMakers>().SetNodeMaker<VRO::TChangeItem>(
        NODE_CHANGESET_ITEM,
        [](CStreamNodeFactory& factory, const VRO::TChangeItem& item)
        { return MadeNode(new CChangesetItemNode(&factory, item)); },
        [](void* node, const VRO::TChangeItem& item)
        { static_cast<CChangesetItemNode*>(node)->UpdateChangeItem(item); });
    // History needs no record besides its stream's factory, so it has no update function.
    services.Get<CStreamNodeMakers>().SetNodeMaker<>(
        NODE_ARCHIVED_CHANGESETS, [](CStreamNodeFactory& factory)
        { return MadeNode(new CArchivedChangesetsNode(&factory)); });
    services.Get<CReposNodeMakers>().SetKeptMaker(
        NODE_ARCHIVED_CHANGESETS_ALL, [](CReposNodeFactory& factory)
        { return MadeNode(new CArchivedChangesetsAllNode(&factory)); });
}

} // namespace TARNIX::VWX
