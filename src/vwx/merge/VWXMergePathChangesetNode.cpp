/*
 * Shows one changeset along a merge rule as a tree and list row, and carries out merging it or
 * moving it to another state. The node holds its own copies of the rule and the change plus the
 * state, which a list renews through Update. Tree commands wrap the node in a list of one and call
 * the same batch methods that take many rows. Those batch methods use the rule of the node they
 * are called on, so the rows handed in must belong to that rule. Server work runs inside
 * RunMergeRuleWork, and the destination stream is refreshed after a move.
 */
#include "vwxmerge/VWXMergePathChangesetNode.h"

#include "vcm/VCMUtils.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROMergePathEnum.h"
#include "vro/VROReposView.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxmerge/VWXMergeNodeTypes.h"
#include "vwxmerge/VWXMergeRuleStreams.h"

#include <wx/listctrl.h>

namespace TARNIX::VWX
{

namespace
{

constexpr EImageId kChangesetImageCs = static_cast<EImageId>(28);
constexpr EImageId kPendingImageCs = static_cast<EImageId>(113);
constexpr EImageId kAutoPendingImageCs = static_cast<EImageId>(129);
// The one result that is reported as missing permission. Zero is success, and other values are
// reported as a plain failure to move.
constexpr int kResultDeniedCs = 4;

// Filters mixed selections: a node of another kind, or an empty handle, gives null and the batch
// methods pass over it. The kind is tested before the cast.
CMergePathChangesetNode* RowOfCs(const CNodePtr& node)
{
    if (!node.IsOk() || node.GetType() != NODE_MERGE_PATH_CHANGESET)
        return nullptr;
    return dynamic_cast<CMergePathChangesetNode*>(node.GetNode());
}

// The entries below have static storage, so PopulateTreeMenu can collect plain pointers to them.
struct TMenuItemCs
{
    unsigned int command;
    const wchar_t* label;
    const wchar_t* help;
    int image;
};

constexpr TMenuItemCs kMergeCs = {CMD_MERGE_CHANGE, L"Merge Change", L"Merge the changeset", 70};
constexpr TMenuItemCs kExcludedCs = {CMD_MOVE_EXCLUDED, L"Move to Excluded",
                                     L"Move the changeset to Excluded", 38};
constexpr TMenuItemCs kUnmergedCs = {CMD_MOVE_UNMERGED, L"Move to Unmerged",
                                     L"Move the changeset to Unmerged", 38};
constexpr TMenuItemCs kPendingCs = {CMD_MOVE_PENDING, L"Move to Pending",
                                    L"Move the changeset to Pending", 69};
constexpr TMenuItemCs kInProgressCs = {CMD_MOVE_IN_PROGRESS, L"Move to In Progress",
                                       L"Move the changeset to In Progress", 69};

} // namespace

// Copies both records, so the node does not depend on the lifetime of the caller's rule or change.
// The label is left empty because GetTreeTxt builds the text from the current change.
CMergePathChangesetNode::CMergePathChangesetNode(CStreamNodeFactory* factory,
                                                 const VRO::TMergePath& rule,
                                                 const VRO::TChange& change, unsigned short state)
    : CNode(NODE_MERGE_PATH_CHANGESET, factory, kChangesetImageCs, kChangesetImageCs,
            VCM::CString(), NODE_PROP_TREE_LEAF | NODE_PROP_CAN_OPEN),
      m_pFactory(factory), m_pRule(std::make_unique<VRO::TMergePath>(rule)),
      m_pChange(std::make_unique<VRO::TChange>(change)), m_nState(state)
{
}

CMergePathChangesetNode::~CMergePathChangesetNode() = default;

VCM::CString CMergePathChangesetNode::GetChangeID() const
{
    return m_pChange->m_strChangeID;
}

unsigned int CMergePathChangesetNode::GetSrcStreamID() const
{
    return m_pRule->SourceStreamID;
}

unsigned int CMergePathChangesetNode::GetDstStreamID() const
{
    return m_pRule->DestStreamID;
}

// The names are not in the rule, which holds stream IDs, so the two stream columns stay blank
// until a list has called this.
void CMergePathChangesetNode::SetStreamNames(const VCM::CString& source,
                                             const VCM::CString& destination)
{
    m_strSource = source;
    m_strDestination = destination;
}

void CMergePathChangesetNode::Update(const VRO::TMergePath& rule, const VRO::TChange& change,
                                     unsigned short state)
{
    *m_pRule = rule;
    // The list that listed it saw the server's state: a row shows what it is now, also when
    // another client moved it.
    if (m_nState != state)
    {
        m_nState = state;
        SetDirty(false);
    }
    UpdateChange(change);
}

// The comparison keeps a reread that brings an equal record from marking the node dirty.
void CMergePathChangesetNode::UpdateChange(const VRO::TChange& change)
{
    if (*m_pChange != change)
    {
        *m_pChange = change;
        SetDirty(false);
    }
}

VCM::CString CMergePathChangesetNode::GetTreeTxt()
{
    return m_pChange->m_strChangeID + VCM::GetBriefDescription(m_pChange->m_strDescription, true);
}

VCM::CString CMergePathChangesetNode::GetTitle()
{
    return VCM::CString().Format(L"Details of change %s", GetTreeTxt().wc_str());
}

// Fills this changeset's own row in a list of changesets. GetListColHeader and GetListColFormat
// number the columns of a different list, that of the changeset's items.
VCM::CString CMergePathChangesetNode::GetListColTxt(int col)
{
    switch (col)
    {
    case N_SRCSTREAM_COL:
        return m_strSource;
    case N_DSTSTREAM_COL:
        return m_strDestination;
    case N_REFNO_COL:
        return m_pChange->m_strChangeID;
    case N_DESC_COL:
        return VCM::GetBriefDescription(m_pChange->m_strDescription, false);
    case N_CLIENT_COL:
        return m_pChange->m_strClientName;
    case N_DATE_COL:
        return m_pChange->m_tTime.Format(L"%Y-%m-%d %H:%M:%S", wxDateTime::Local);
    default:
        return VCM::CString();
    }
}

EImageId CMergePathChangesetNode::GetTreeImage(bool)
{
    // Bit 0 of the rule's options matters just for pending and in-progress rows. With Options 0x3
    // a pending row gets the auto-pending picture, with 0x2 the pending one, and an unmerged or
    // excluded row has the plain changeset picture in both cases.
    if (m_nState == MERGE_STATE_PENDING || m_nState == MERGE_STATE_IN_PROGRESS)
        return (m_pRule->Options & 0x1) != 0 ? kAutoPendingImageCs : kPendingImageCs;
    return kChangesetImageCs;
}

VCM::CString CMergePathChangesetNode::GetListColHeader(int col) const
{
    switch (col)
    {
    case 0:
        return L"File";
    case 1:
        return L"Revision";
    case 2:
        return L"Modified";
    case 3:
        return L"Rename Path";
    default:
        return VCM::CString();
    }
}

// Column 1 is the revision, set to the right so that digits line up, and column 2 the modification
// time. The numbers must follow GetListColHeader if columns are moved.
int CMergePathChangesetNode::GetListColFormat(int col) const
{
    if (col == 1)
        return wxLIST_FORMAT_RIGHT;
    if (col == 2)
        return wxLIST_FORMAT_CENTRE;
    return wxLIST_FORMAT_LEFT;
}

VCM::CString CMergePathChangesetNode::GetFullDescription()
{
    return m_pChange->m_strDescription;
}

bool CMergePathChangesetNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* repos = m_pFactory ? m_pFactory->GetReposFactory() : nullptr;
    VCM::TObjectInvokeRef<VRO::CReposView> view = MergeRuleView(repos);
    if (!view.IsOk())
    {
        // Without a view nothing can be read, so the node is marked as needing a connection. The
        // method still answers true, as it does on every path.
        SetNeedOnlineConnection();
        return true;
    }
    const bool done = RunMergeRuleWork(
        m_pFactory->GetConnection(), L"Reading the changeset's items",
        [&]
        {
            VRO::CChangeItemEnum* items = view->GetChangeItemEnum(GetChangeID());
            // The hold is set up before the null test, so the early return and the normal end both
            // pass through its release.
            VRO::TListHold<VRO::CChangeItemEnum> release(items);
            if (!items)
                return;
            VRO::TChangeItem item;
            VRO::POSITION pos = nullptr;
            // The one item record is overwritten in each round, so its node has to be requested
            // before GetNext is called.
            for (bool more = items->GetFirst(item, pos); more; more = items->GetNext(item, pos))
            {
                CNodePtr node = m_pFactory->GetChangesetItemNode(item);
                if (node.IsOk())
                    children.Add(node);
            }
        });
    // An unfinished read may have left the children empty or incomplete, so the current ones are
    // kept instead.
    if (!done)
        KeepCurrentChildren();
    return true;
}

IWndDetail* CMergePathChangesetNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                                                   unsigned int flags)
{
    if (!m_pFactory)
        return nullptr;
    // The preview of the merge along the rule, in the source stream's slow merge; while that
    // is busy with another merge, the changeset as the source stream's dialog shows it.
    VCM::CArray<VCM::CString> ids;
    // The slow merge takes a list of changesets; here it holds this one alone.
    ids.Add(m_pChange->m_strChangeID);
    CNodePtr merge(m_pFactory->GetFreeSlowMergeNode(GetDstStreamID(), ids).node);
    if (merge.IsOk())
        return merge->GetDisplayWnd(psp, current, flags);
    CNodePtr dialog = m_pFactory->GetStreamChangesetDlgNode(*m_pChange, 0);
    return dialog.IsOk() ? dialog->GetDisplayWnd(psp, current, flags) : nullptr;
}

void CMergePathChangesetNode::PopulateTreeMenu(CCommonMenu& menu)
{
    // Every known state must fill all four slots, because the loop below dereferences each without
    // a test. Merge comes first, then the three states the changeset is not in: a pending one is
    // offered In Progress, Unmerged and Excluded. An unknown state returns early and adds nothing,
    // not even the separator.
    const TMenuItemCs* items[4] = {};
    switch (m_nState)
    {
    case MERGE_STATE_UNMERGED:
        items[0] = &kMergeCs, items[1] = &kInProgressCs, items[2] = &kPendingCs,
        items[3] = &kExcludedCs;
        break;
    case MERGE_STATE_PENDING:
        items[0] = &kMergeCs, items[1] = &kInProgressCs, items[2] = &kUnmergedCs,
        items[3] = &kExcludedCs;
        break;
    case MERGE_STATE_EXCLUDED:
        items[0] = &kMergeCs, items[1] = &kInProgressCs, items[2] = &kPendingCs,
        items[3] = &kUnmergedCs;
        break;
    case MERGE_STATE_IN_PROGRESS:
        items[0] = &kMergeCs, items[1] = &kPendingCs, items[2] = &kUnmergedCs,
        items[3] = &kExcludedCs;
        break;
    default:
        return;
    }
    for (const TMenuItemCs* item : items)
        menu.AppendBitmap(static_cast<int>(item->command), item->label, item->help,
                          static_cast<ETBImageId>(item->image));
    menu.AppendSeparator();
}

// The answer does not depend on the state. Leaving out the move to the present state is done by
// PopulateTreeMenu.
bool CMergePathChangesetNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMENU_PROPERTIES:
    case CMD_MERGE_CHANGE:
    case CMD_MOVE_EXCLUDED:
    case CMD_MOVE_UNMERGED:
    case CMD_MOVE_PENDING:
    case CMD_MOVE_IN_PROGRESS:
        return true;
    default:
        return false;
    }
}

bool CMergePathChangesetNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMENU_PROPERTIES:
    {
        // From a floating window, in a frame of its own.
        CPerspectivePtr target =
            psp.GetPerspective() && psp.GetPerspective()->GetType() == PSP_FLOATING
                ? CPerspectivePtr()
                : psp;
        target->OpenWindow(CNodePtr(this), 0, 0);
        return true;
    }
    // Both commands merge this changeset directly; unlike the Merges node, no wizard is opened.
    case CMD_MERGE_PENDING:
    case CMD_MERGE_CHANGE:
        MergeChange();
        return true;
    case CMD_MOVE_EXCLUDED:
        UpdateChangeState(MERGE_STATE_EXCLUDED);
        return true;
    case CMD_MOVE_UNMERGED:
        UpdateChangeState(MERGE_STATE_UNMERGED);
        return true;
    case CMD_MOVE_PENDING:
        UpdateChangeState(MERGE_STATE_PENDING);
        return true;
    case CMD_MOVE_IN_PROGRESS:
        UpdateChangeState(MERGE_STATE_IN_PROGRESS);
        return true;
    default:
        return false;
    }
}

bool CMergePathChangesetNode::OnTreeActivateItem(CPerspectivePtr psp)
{
    return OnTreeCmd(CMENU_PROPERTIES, psp);
}

void CMergePathChangesetNode::MergeChange()
{
    VCM::CArray<CNodePtr> rows;
    rows.Add(CNodePtr(this));
    MergeChanges(rows);
}

// Collects the changes of the rows of this kind and merges them in one call. From three rows of
// which one is another kind, two changes are sent.
void CMergePathChangesetNode::MergeChanges(const VCM::CArray<CNodePtr>& rows)
{
    VCM::CArray<VRO::TChange> changes;
    for (int i = 0; i < rows.GetCount(); ++i)
        if (CMergePathChangesetNode* row = RowOfCs(rows[i]))
            changes.Add(row->GetChange());
    CReposNodeFactory* repos = m_pFactory ? m_pFactory->GetReposFactory() : nullptr;
    // With nothing to merge or no repository the call ends without a message.
    if (changes.GetCount() == 0 || !repos)
        return;
    if (!repos->MergeChangesets(m_pRule->SourceStreamID, m_pRule->DestStreamID, changes, false,
                                false, false))
        WarnMergeRule(L"Failed to merge at least one changeset. You will need to merge each "
                      L"changeset individually.");
}

void CMergePathChangesetNode::UpdateChangeState(unsigned short state)
{
    VCM::CArray<CNodePtr> rows;
    rows.Add(CNodePtr(this));
    UpdateChangeStates(rows, state);
}

// Moves the rows to the given state in one batch. A row changes its own state only after the
// server has accepted the move, so a refused row keeps its old state and picture.
void CMergePathChangesetNode::UpdateChangeStates(const VCM::CArray<CNodePtr>& rows,
                                                 unsigned short state)
{
    CReposNodeFactory* repos = m_pFactory ? m_pFactory->GetReposFactory() : nullptr;
    VCM::TObjectInvokeRef<VRO::CReposView> view = MergeRuleView(repos);
    if (!view.IsOk())
        return;
    // Read before the work starts, so the refresh at the end does not depend on a rule record that
    // Update can overwrite.
    const unsigned int destination = m_pRule->DestStreamID;
    // The flags gather the outcome of all rows, so a batch of twenty refused rows gives one
    // message and not twenty.
    bool denied = false;
    bool refused = false;
    RunMergeRuleWork(m_pFactory->GetConnection(), L"Moving the changesets",
                     [&]
                     {
                         // The list is opened for the state this node has now. The node is often
                         // among the rows itself, and its state may change in the loop, but by
                         // then the list exists.
                         VCM::TObjectInvokeRef<VRO::CMergePathChangeEnum> list(
                             view->EnumMergePathChanges(m_pRule->SourceStreamID,
                                                        m_pRule->DestStreamID, m_nState));
                         VRO::TListHold<VRO::CMergePathChangeEnum> release(list.GetObject());
                         if (!list.IsOk())
                             return;
                         for (int i = 0; i < rows.GetCount(); ++i)
                         {
                             CMergePathChangesetNode* row = RowOfCs(rows[i]);
                             if (!row)
                                 continue;
                             const unsigned short current = row->GetMergePathStatus();
                             // An unmerged changeset has no entry to change. Without this test the
                             // branch below would add an entry with the unmerged status.
                             if (current == MERGE_STATE_UNMERGED && state == MERGE_STATE_UNMERGED)
                                 continue;
                             VRO::TMergePathChange entry;
                             entry.ChangeRef = row->GetChange().m_nRefNo;
                             entry.SourceStreamID = m_pRule->SourceStreamID;
                             entry.DestStreamID = m_pRule->DestStreamID;
                             entry.Status = state;
                             unsigned char result = 0;
                             // Unmerged means having no entry in the server's list, so the old and
                             // new states choose the call. From 0 to 1 the entry is added, from 4
                             // to 0 it is deleted, and from 1 to 2 it is updated. The first test
                             // may look at the old state alone because unmerged to unmerged was
                             // skipped above.
                             if (current == MERGE_STATE_UNMERGED)
                                 result = list->Add(entry);
                             else if (state == MERGE_STATE_UNMERGED)
                                 result = list->Delete(entry);
                             else
                                 result = list->Update(entry);
                             if (result == 0)
                                 row->SetMergePathStatus(state);
                             else if (result == kResultDeniedCs)
                                 denied = true;
                             else
                                 refused = true;
                         }
                     });
    // Missing permission takes precedence: when some rows were denied and others refused, just the
    // permission message appears.
    if (denied)
        WarnMergeRule(L"You do not have permission to move these changesets.");
    else if (refused)
        WarnMergeRule(L"The server did not move at least one changeset.");
    // Refreshes also after a partial failure, since other rows of the batch may have been moved.
    repos->RefreshAfterMerge(destination);
}

} // namespace TARNIX::VWX
