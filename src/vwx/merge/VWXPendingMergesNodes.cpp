/*
 * Shows the changesets waiting to be merged, for a whole repository or for one destination stream,
 * and carries out the merge and move commands on them. Both nodes fill their lists by reading
 * merge rules from the server and then the pending rows of each rule; one asks with destination 0,
 * the other with its stream's ID. Moves change the entries on the server and are followed by a
 * refresh of the lists that show them. The repository node merges on a background task, which
 * finds the node again by its ID when it is done; the stream node hands its selection to the
 * repository factory.
 */
#include "vwxmerge/VWXPendingMergesNodes.h"

#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROMergePathEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROStreamEnum.h"
#include "vroops/VROQuickMergeState.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/views/VWXFilterChangesetObject.h"
#include "vwxmerge/VWXMergeNodeTypes.h"
#include "vwxmerge/VWXMergePathChangesetNode.h"
#include "vwxmerge/VWXMergePathLists.h"
#include "vwxmerge/VWXMergePathNode.h"
#include "vwxmerge/VWXMergeRuleStreams.h"

#include <wx/msgdlg.h>

#include <memory>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

constexpr EImageId kPendingImagePm = static_cast<EImageId>(112);
constexpr EImageId kChangesetImagePm = static_cast<EImageId>(28);
constexpr EImageId kTaskImagePm = static_cast<EImageId>(121);
constexpr EImageId kFeatureImagePm = static_cast<EImageId>(138);
constexpr long kStyleAskPm = wxOK | wxCANCEL | wxICON_QUESTION;
// The one non-zero answer to a move that is reported as missing permission; the others become a
// general refusal.
constexpr int kResultDeniedPm = 4;

// The filter for each selection and child in this file: null for an invalid node or one of another
// type, so callers can skip what is not a changeset row.
CMergePathChangesetNode* RowOfPm(const CNodePtr& node)
{
    if (!node.IsOk() || node.GetType() != NODE_MERGE_PATH_CHANGESET)
        return nullptr;
    return dynamic_cast<CMergePathChangesetNode*>(node.GetNode());
}

// Both nodes must be changeset rows, as the results of RowOfPm are used unchecked; the Sort
// methods test this first. The numbers are unsigned, so they are compared and not subtracted: 5
// against 9 gives -1, where 5 - 9 would wrap to a huge value.
int CompareRefsPm(const CNodePtr& a, const CNodePtr& b)
{
    const unsigned int first = RowOfPm(a)->GetChange().m_nRefNo;
    const unsigned int second = RowOfPm(b)->GetChange().m_nRefNo;
    return first < second ? -1 : (second < first ? 1 : 0);
}

// The merge rules of the request, read from the server.
bool ReadRulesPm(CReposNodeFactory* factory, VRO::CReposView& view, unsigned int destination,
                 std::vector<VRO::TMergePath>& rules)
{
    // The result tells whether the work ran through, not whether there were rules: a null
    // enumerator leaves the vector empty and is no failure by itself.
    return RunMergeRuleWork(
        factory->GetConnection(), L"Listing the merge rules",
        [&]
        {
            VRO::CMergePathEnum* list = view.GetMergePathEnum(destination, 0, false);
            if (!list)
                return;
            VRO::TMergePath rule;
            unsigned int pos = 0;
            for (bool more = list->GetFirst(rule, pos); more; more = list->GetNext(rule, pos))
                rules.push_back(rule);
        });
}

// Every pending row of the rules; false when a listing failed or was cancelled.
bool PendingRowsPm(CReposNodeFactory* factory, unsigned int destination,
                   VCM::CArray<CNodePtr>& rows)
{
    // Without a view this reports success with no rows. Both DoRefreshEx methods therefore test
    // for a view before calling, so that being offline is not shown as an empty list.
    VCM::TObjectInvokeRef<VRO::CReposView> view = MergeRuleView(factory);
    if (!view.IsOk())
        return true;
    std::vector<VRO::TMergePath> rules;
    if (!ReadRulesPm(factory, *view.GetObject(), destination, rules))
        return false;
    // Stops at the first rule that can't be listed. The rows of earlier rules are then already in
    // the array, so on false the caller must not take it for the full list.
    for (const VRO::TMergePath& rule : rules)
        if (!ListMergeRuleRows(factory, rule, MERGE_STATE_PENDING, 0, rows))
            return false;
    return true;
}

// What the background task merges: one changeset along one rule.
struct TQuickMergePm
{
    // Plain copies of what a row holds, so the worker never reaches into tree nodes, which a
    // refresh may replace while it runs.
    unsigned int source = 0;
    unsigned int destination = 0;
    VCM::CString changeID;
    VCM::CString description;
};

// The quick merges of All Pending Merges, one after another on a thread of their own, under
// the connection's progress; the completion part finds the node again by its ID.
class CPendingQuickMergeTask : public wxObject
{
public:
    // Runs on the worker's thread and handles each changeset as a merge of its own. A failed or
    // refused one does not stop those after it; a cancel or an exception does, and what was merged
    // before stays merged.
    void Work(void*)
    {
        try
        {
            VRM::IConnectionProxyBase* proxy = m_oConnection.GetObject();
            VRM::CMultiProgressBarAuto steps(proxy);
            steps.Begin(L"Performing Merges", static_cast<int>(m_aMerges.size()));
            for (const TQuickMergePm& one : m_aMerges)
            {
                VRO::CQuickMergeState* merge = m_oView->BeginQuickMerge();
                if (!merge)
                    continue;
                VCM::TObjectInvokeRef<VRO::CQuickMergeState> held(merge);
                VRO::TListHold<VRO::CQuickMergeState> release(merge);
                VCM::CString title;
                title.Format(L"Processing Changeset %s", one.changeID.wc_str());
                VRM::CProgressBarAuto progress(proxy);
                progress.Begin(title.wc_str(), 100, false, false);
                TOutcome outcome = TOutcome::FAILED;
                // Finalise answers 0 for success. A Start that fails without having been refused
                // keeps the FAILED set above.
                if (merge->Start(one.source, one.changeID, one.destination, one.description, 0))
                    outcome = merge->Finalise() == 0 ? TOutcome::MERGED : TOutcome::FAILED;
                else if (merge->WasRefused())
                    outcome = TOutcome::REFUSED; // the connection reported it
                // Read while the merge state is still held, before the Reset below. A cancel
                // overrides the outcome: even if this changeset was merged, the run counts as
                // failed, because the remaining ones are not tried.
                const bool cancelled = merge->WasCancelled();
                progress.End();
                release.Reset();
                Count(cancelled ? TOutcome::FAILED : outcome);
                if (cancelled)
                    break;
            }
        }
        catch (EBaseException& e)
        {
            // Counted as a failure because the changesets after this one were never reached, even
            // if all before it were merged.
            Count(TOutcome::FAILED);
            wxLogError(L"Merge ended: %s", e.GetErrorMessage().wc_str());
        }
    }
    // The node may have been destroyed while the worker ran, so it is looked up by ID; if it is
    // gone, the result is dropped. The task deletes itself on leaving.
    void Complete(void*)
    {
        std::unique_ptr<CPendingQuickMergeTask> self(this);
        if (auto* node = dynamic_cast<CAllPendingMergeChangesetsNode*>(CNode::FindNode(m_nNodeID)))
            node->QuickMergesDone(m_bAllMerged);
    }

    VCM::TObjectInvokeRef<VRO::CReposView> m_oView;
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> m_oConnection;
    std::vector<TQuickMergePm> m_aMerges;
    unsigned int m_nNodeID = 0;
    // Set by the first merged changeset while none failed; cleared for good by a failure. A
    // Start the server refused counts neither way. Clear at the end: the user is warned.
    bool m_bAllMerged = false;

private:
    enum class TOutcome
    {
        MERGED,
        FAILED,
        REFUSED,
    };
    // Order does not matter once something failed: MERGED, FAILED, MERGED gives true, false,
    // false, since m_bFailed keeps the last one from setting the flag again. A run of nothing but
    // REFUSED leaves it false.
    void Count(TOutcome outcome)
    {
        if (outcome == TOutcome::MERGED && !m_bFailed)
            m_bAllMerged = true;
        else if (outcome == TOutcome::FAILED)
        {
            m_bFailed = true;
            m_bAllMerged = false;
        }
    }

    bool m_bFailed = false; // a changeset failed (or the run ended early)
};

} // namespace

// Takes pending rows out of the pending state, to excluded or back to unmerged, one server call
// each. It does not refresh any list; the callers do that. Without a view it does nothing.
void MovePendingRows(CReposNodeFactory* factory, const VCM::CArray<CNodePtr>& nodes,
                     unsigned short state)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = MergeRuleView(factory);
    if (!view.IsOk())
        return;
    // Gathered over the whole run so that the user gets one message at the end and not one per
    // row.
    bool denied = false, refused = false;
    RunMergeRuleWork(
        factory->GetConnection(), L"Moving the changesets",
        [&]
        {
            for (int i = 0; i < nodes.GetCount(); ++i)
            {
                CMergePathChangesetNode* row = RowOfPm(nodes[i]);
                if (!row)
                    continue;
                // Opened anew for each row, because the selection may mix rows of several rules,
                // each with its own source and destination.
                VCM::TObjectInvokeRef<VRO::CMergePathChangeEnum> list(view->EnumMergePathChanges(
                    row->GetSrcStreamID(), row->GetDstStreamID(), MERGE_STATE_PENDING));
                VRO::TListHold<VRO::CMergePathChangeEnum> release(list.GetObject());
                if (!list.IsOk())
                    continue;
                VRO::TMergePathChange entry;
                // The changeset's number and the two streams identify the entry; the status is the
                // one it is to get.
                entry.ChangeRef = row->GetChange().m_nRefNo;
                entry.SourceStreamID = row->GetSrcStreamID();
                entry.DestStreamID = row->GetDstStreamID();
                entry.Status = state;
                // Unmerged is not stored as a status here: the entry is deleted. Any other state
                // is written into the existing entry.
                const unsigned char result =
                    state == MERGE_STATE_UNMERGED ? list->Delete(entry) : list->Update(entry);
                // The row takes the new status only once the server has accepted it, so a denied
                // or refused row still shows as pending.
                if (result == 0)
                    row->SetMergePathStatus(state);
                else if (result == kResultDeniedPm)
                    denied = true;
                else
                    refused = true;
            }
        });
    // Permission comes first: with two rows denied and one refused, only the permission message
    // appears.
    if (denied)
        WarnMergeRule(L"You do not have permission to move these changesets.");
    else if (refused)
        WarnMergeRule(L"The server did not move at least one changeset.");
}

// ---- All Pending Merges ----

CAllPendingMergeChangesetsNode::CAllPendingMergeChangesetsNode(CReposNodeFactory* factory)
    : CNode(NODE_ALL_PENDING_MERGE_CHANGESETS, factory, kPendingImagePm, kPendingImagePm,
            L"All Pending Merges", NODE_PROP_CAN_OPEN),
      m_pFactory(factory)
{
    SetSupportsMultiSelectMenu(true);
}

CAllPendingMergeChangesetsNode::~CAllPendingMergeChangesetsNode() = default;

// Brings the number in the tree text up to date without listing any changesets, by adding up the
// counts the rules carry: rules with 2 and 5 pending give 7. If the rules can't be read, the last
// known number stays.
void CAllPendingMergeChangesetsNode::RefreshCount()
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = MergeRuleView(m_pFactory);
    if (!view.IsOk())
        return;
    std::vector<VRO::TMergePath> rules;
    if (!ReadRulesPm(m_pFactory, *view.GetObject(), 0, rules))
        return;
    int count = 0;
    for (const VRO::TMergePath& rule : rules)
        count += static_cast<int>(rule.Count);
    m_bCountComputed = true;
    // Marks the node dirty only for a changed number, which spares a redraw when nothing is new.
    if (count != m_nPendingCount)
    {
        m_nPendingCount = count;
        SetDirty(false);
    }
}

VCM::CString CAllPendingMergeChangesetsNode::GetListColTxt(int col)
{
    return col == 0 ? CNode::GetListColTxt(0) : VCM::CString();
}

// Reference numbers are sorted as numbers, so 9 comes before 10, which text order would reverse.
// Other columns, and nodes that are not changeset rows, go to the base class.
int CAllPendingMergeChangesetsNode::Sort(CNodePtr a, CNodePtr b, char col)
{
    if (RowOfPm(a) && RowOfPm(b) && col == CMergePathChangesetNode::N_REFNO_COL)
        return CompareRefsPm(a, b);
    return CNode::Sort(a, b, col);
}

VCM::CString CAllPendingMergeChangesetsNode::GetTreeTxt()
{
    if (m_nPendingCount == 0)
        return L"All Pending Merges";
    return VCM::CString().Format(L"All Pending Merges (%d)", m_nPendingCount);
}

VCM::CString CAllPendingMergeChangesetsNode::GetListColHeader(int col) const
{
    static const wchar_t* const kHeaders[] = {
        L"Source Stream", L"Destination Stream", L"Ref No", L"Description", L"Client", L"Date"};
    // A column outside 0 to 5 gets an empty header, which also keeps the index within the array.
    return col >= 0 && col < 6 ? VCM::CString(kHeaders[col]) : VCM::CString();
}

// Returns true on each path. Offline, the node is marked as needing a connection; after a failed
// or cancelled listing the present children and the count are kept, so a cancel does not empty the
// list.
bool CAllPendingMergeChangesetsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    if (!MergeRuleView(m_pFactory).IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    if (!PendingRowsPm(m_pFactory, 0, children))
    {
        KeepCurrentChildren();
        return true;
    }
    m_bCountComputed = true;
    // The listing is complete here, so its number of rows replaces the sum that RefreshCount took
    // from the rules.
    m_nPendingCount = children.GetCount();
    return true;
}

bool CAllPendingMergeChangesetsNode::OnListMultiUpdateUI(unsigned int id,
                                                         const VCM::CArray<CNodePtr>&)
{
    // One background run at a time: merging is unavailable until QuickMergesDone clears the flag.
    // Moving rows stays available meanwhile.
    if (id == CMD_MERGE_CHANGE)
        return !m_bMerging;
    return id == CMD_MOVE_EXCLUDED || id == CMD_MOVE_UNMERGED;
}

bool CAllPendingMergeChangesetsNode::OnListMultiCmd(unsigned int id,
                                                    const VCM::CArray<CNodePtr>& nodes,
                                                    CPerspectivePtr)
{
    switch (id)
    {
    case CMD_MERGE_CHANGE:
        AutoMerge(nodes);
        return true;
    case CMD_MOVE_EXCLUDED:
    case CMD_MOVE_UNMERGED:
    {
        // A moved changeset leaves this list and appears elsewhere under its rule, so the merge
        // rules node is refreshed as well as this one. That happens even if some moves failed, as
        // others may have succeeded.
        MovePendingRows(m_pFactory, nodes,
                        id == CMD_MOVE_EXCLUDED ? MERGE_STATE_EXCLUDED : MERGE_STATE_UNMERGED);
        CMergePathsNodePtr paths = m_pFactory->GetMergePathsNode();
        if (paths.IsOk())
            paths->Refresh(-1, true, true);
        Refresh(-1, true, true);
        return true;
    }
    default:
        return false;
    }
}

// Asks for confirmation, copies the selected rows into a task and starts it. The outcome comes
// back through QuickMergesDone, either from the task's completion part or directly when there is
// nothing to run.
void CAllPendingMergeChangesetsNode::AutoMerge(const VCM::CArray<CNodePtr>& nodes)
{
    // Checked here too, as the menu state was worked out earlier and a run may have begun since.
    if (m_bMerging)
        return;
    const wchar_t* text =
        nodes.GetCount() > 1
            ? L"Are you sure you want to automatically merge these changesets without a "
              L"preview? Each changeset will be merged individually."
            : L"Are you sure you want to automatically merge this changeset without a preview?";
    if (wxGetApp().DisplayMessage(text, kStyleAskPm, nullptr, L"Auto-Merge Changeset(s)",
                                  L"MsgAutoMergeMulti") != wxID_OK)
        return;
    VCM::TObjectInvokeRef<VRO::CReposView> view = MergeRuleView(m_pFactory);
    auto task = std::make_unique<CPendingQuickMergeTask>();
    for (int i = 0; i < nodes.GetCount(); ++i)
        if (CMergePathChangesetNode* row = RowOfPm(nodes[i]))
        {
            TQuickMergePm one;
            one.source = row->GetSrcStreamID();
            one.destination = row->GetDstStreamID();
            one.changeID = row->GetChangeID();
            one.description = row->GetChange().m_strDescription;
            task->m_aMerges.push_back(one);
        }
    // No connection, or no changeset row in the selection: ends like a failed run, with the
    // warning and the refresh, and m_bMerging has not been set yet.
    if (!view.IsOk() || task->m_aMerges.empty())
    {
        QuickMergesDone(false);
        return;
    }
    task->m_oView = view;
    task->m_oConnection =
        VCM::TObjectInvokeRef<VRM::IConnectionProxyBase>(m_pFactory->GetConnection());
    // The ID and not a pointer, because the node may not live as long as the task.
    task->m_nNodeID = GetID();
    // Set before the worker exists, so that its completion can't clear the flag first and leave it
    // set for good.
    m_bMerging = true;
    CPendingQuickMergeTask* target = task.release();
    // The task deletes itself at the end of its completion part.
    new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), target,
                          static_cast<CWindowTaskWorker::TPart>(&CPendingQuickMergeTask::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CPendingQuickMergeTask::Complete),
                          nullptr, CWindowTaskWorker::TARGET_OWNED);
}

// Clears the flag before anything else, so that merging is available again even while the warning
// is up. Both lists are refreshed after a failure too, since part of the changesets may have been
// merged.
void CAllPendingMergeChangesetsNode::QuickMergesDone(bool allMerged)
{
    m_bMerging = false;
    if (!allMerged)
        WarnMergeRule(L"Failed to automatically merge at least one changeset. You will need to "
                      L"merge each changeset individually.");
    CMergePathsNodePtr paths = m_pFactory->GetMergePathsNode();
    if (paths.IsOk())
        paths->Refresh(-1, true, true);
    Refresh(-1, true, true);
}

void CAllPendingMergeChangesetsNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterChangesetObject(psp, CNodePtr(this));
}

// ---- Unmerged Changes of a stream ----

CStreamPendingMergesNode::CStreamPendingMergesNode(CStreamNodeFactory* factory)
    : CNode(NODE_STREAM_PENDING_MERGES, factory, kPendingImagePm, kPendingImagePm,
            L"Unmerged Changes", NODE_PROP_CAN_OPEN),
      m_pFactory(factory)
{
    SetSupportsMultiSelectMenu(true);
}

CStreamPendingMergesNode::~CStreamPendingMergesNode() = default;

VCM::CString CStreamPendingMergesNode::GetListColTxt(int col)
{
    return col == 0 ? CNode::GetListColTxt(0) : VCM::CString();
}

// Column 0 is ordered by reference number even where its text is the merge path of the row, as
// RowIdentifierPm may choose that for display.
int CStreamPendingMergesNode::Sort(CNodePtr a, CNodePtr b, char col)
{
    if (RowOfPm(a) && RowOfPm(b) && col == 0)
        return CompareRefsPm(a, b);
    return CNode::Sort(a, b, col);
}

namespace
{
// The text by which a row is known in this node's tree and list: its merge path if it has one,
// otherwise the changeset ID.
VCM::CString RowIdentifierPm(const CMergePathChangesetNode& row)
{
    const VCM::CString& item = row.GetChange().m_strMergePath;
    return item.empty() ? row.GetChangeID() : item;
}
} // namespace

// The parent names the rows here, so the same kind of row can read differently under this node
// than under All Pending Merges. A child that is no changeset row gets an empty text.
VCM::CString CStreamPendingMergesNode::GetChildTreeTxt(CNodePtr child)
{
    const CMergePathChangesetNode* row = RowOfPm(child);
    if (!row)
        return VCM::CString();
    return RowIdentifierPm(*row) +
           VCM::GetBriefDescription(row->GetChange().m_strDescription, true);
}

EImageId CStreamPendingMergesNode::GetChildTreeImage(CNodePtr child, bool selected)
{
    const CMergePathChangesetNode* row = RowOfPm(child);
    if (!row)
        return CNode::GetChildTreeImage(child, selected);
    // States other than 2 and 3 get the plain changeset image.
    switch (row->GetChange().m_nMergeState)
    {
    case 3:
        return kTaskImagePm;
    case 2:
        return kFeatureImagePm;
    default:
        return kChangesetImagePm;
    }
}

VCM::CString CStreamPendingMergesNode::GetListColHeader(int col) const
{
    // These four must stay in step with the cases of GetChildListColTxt, which fills the cells
    // below them.
    static const wchar_t* const kHeaders[] = {L"ID", L"Description", L"Client", L"Date"};
    return col >= 0 && col < 4 ? VCM::CString(kHeaders[col]) : VCM::CString();
}

EImageId CStreamPendingMergesNode::GetChildListImage(CNodePtr child, bool selected)
{
    return GetChildTreeImage(child, selected);
}

VCM::CString CStreamPendingMergesNode::GetChildListColTxt(CNodePtr child, int col)
{
    CMergePathChangesetNode* row = RowOfPm(child);
    if (!row)
        return VCM::CString();
    // Maps this node's columns to those of the row, which are numbered differently because they
    // include the streams. Column 1 here, for example, asks the row for N_DESC_COL.
    switch (col)
    {
    case 0:
        return RowIdentifierPm(*row);
    case 1:
        return row->GetListColTxt(CMergePathChangesetNode::N_DESC_COL);
    case 2:
        return row->GetListColTxt(CMergePathChangesetNode::N_CLIENT_COL);
    case 3:
        return row->GetListColTxt(CMergePathChangesetNode::N_DATE_COL);
    default:
        return VCM::CString();
    }
}

bool CStreamPendingMergesNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* repos = m_pFactory ? m_pFactory->GetReposFactory() : nullptr;
    if (!MergeRuleView(repos).IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    // The stream is the destination of the rules, so the list holds what is still to be merged
    // into it. A failed or cancelled listing keeps the rows shown so far.
    if (!PendingRowsPm(repos, m_pFactory->GetStream().m_nID, children))
        KeepCurrentChildren();
    return true;
}

bool CStreamPendingMergesNode::OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>&)
{
    // Merging has no busy flag here, unlike in All Pending Merges, since this node does not run
    // the merges itself.
    return id == CMD_MERGE_CHANGE || id == CMD_MOVE_EXCLUDED || id == CMD_MOVE_UNMERGED;
}

bool CStreamPendingMergesNode::OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                                              CPerspectivePtr)
{
    CReposNodeFactory* repos = m_pFactory ? m_pFactory->GetReposFactory() : nullptr;
    // Without a repository factory no command can be carried out, so it is reported as not
    // handled.
    if (!repos)
        return false;
    const unsigned int stream = m_pFactory->GetStream().m_nID;
    switch (id)
    {
    case CMD_MERGE_CHANGE:
    {
        VCM::CArray<VRO::TChange> changes;
        // Ends as the one stream all selected changesets come from, or 0 if they differ.
        unsigned int source = 0;
        for (int i = 0; i < nodes.GetCount(); ++i)
            if (CMergePathChangesetNode* row = RowOfPm(nodes[i]))
            {
                const unsigned int own = row->GetChange().m_nStreamID;
                // The first row sets the source and each later one must match it: streams 4, 4, 7
                // give 4, 4, 0. Once it is 0 it stays 0, because a later stream either differs
                // from 0 or is 0 itself.
                source = changes.GetCount() == 0 ? own : (source == own ? source : 0);
                changes.Add(row->GetChange());
            }
        if (changes.GetCount() == 0)
            return true;
        // A common source needs no question here. Mixed sources do, as those changesets are merged
        // one by one without a preview; that call passes 0 for the source and different flags.
        if (source != 0)
        {
            repos->MergeChangesets(source, stream, changes, false, false, false);
            return true;
        }
        if (wxGetApp().DisplayMessage(
                L"You have selected to merge changes from different streams. Are you sure you "
                L"want to automatically merge these changesets without a preview? Each changeset "
                L"will be merged individually.",
                kStyleAskPm, nullptr, L"Auto-Merge Changeset(s)", L"MsgAutoMergeMulti") == wxID_OK)
            repos->MergeChangesets(0, stream, changes, true, true, false);
        return true;
    }
    case CMD_MOVE_EXCLUDED:
    case CMD_MOVE_UNMERGED:
    {
        MovePendingRows(repos, nodes,
                        id == CMD_MOVE_EXCLUDED ? MERGE_STATE_EXCLUDED : MERGE_STATE_UNMERGED);
        // The moved rows change three places: the lists above this node, the merge rules and the
        // repository's pending merges. Each is refreshed, whether or not every move succeeded.
        RefreshParents(-1, true, true);
        CMergePathsNodePtr paths = repos->GetMergePathsNode();
        if (paths.IsOk())
            paths->Refresh(-1, true, true);
        repos->RefreshPendingMerges();
        return true;
    }
    default:
        return false;
    }
}

void CStreamPendingMergesNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterChangesetObject(psp, CNodePtr(this));
}

} // namespace TARNIX::VWX
