/*
 * Supplies the lists of changesets shown under a merge rule, one node class for each list. The
 * lists by state share a base class: its DoRefreshEx calls ListMergeRuleRows, which reads the
 * changes and the stream names from the server and then gets the rows from the source stream's
 * node factory. The merged list stands apart, as it looks from the destination stream and shows
 * ordinary changeset nodes. Commands on several rows go through the first row, and the derived
 * classes decide which of them their list offers. A refresh whose server work fails keeps the rows
 * already there.
 */
#include "vwxmerge/VWXMergePathLists.h"

#include "vro/VROChangeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROMergePathEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROStreamEnum.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/views/VWXFilterChangesetObject.h"
#include "vwxmerge/VWXMergeNodeRows.h"
#include "vwxmerge/VWXMergePathChangesetNode.h"
#include "vwxmerge/VWXMergeRuleStreams.h"

namespace TARNIX::VWX
{

namespace
{

constexpr EImageId kListImageRl = static_cast<EImageId>(27);
constexpr EImageId kMergedImageRl = static_cast<EImageId>(110);
constexpr EImageId kPendingImageRl = static_cast<EImageId>(112);

// Gives -1, 0 or 1 using the less-than operator alone. Subtracting instead would go wrong for
// unsigned values, where 3 - 5 wraps round to a huge positive number.
template <class T>
int CompareRl(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Returns null for an empty pointer or a node of another type, so callers can test the result and
// fall back.
const CMergePathChangesetNode* RuleRowOfRl(const CNodePtr& node)
{
    if (!node.IsOk() || node.GetType() != NODE_MERGE_PATH_CHANGESET)
        return nullptr;
    return dynamic_cast<const CMergePathChangesetNode*>(node.GetNode());
}

const CChangesetNode* ChangesetRowOfRl(const CNodePtr& node)
{
    if (!node.IsOk() || node.GetType() != NODE_CHANGESET)
        return nullptr;
    return dynamic_cast<const CChangesetNode*>(node.GetNode());
}

// The changesets of a stream: the rule's change list in a state, or the submitted changesets
// of a get type.
void ReadChangesRl(VRO::CReposView& view, const VRO::TMergePath& rule, unsigned short state,
                   int getType, bool merged, VCM::CArray<VRO::TChange>& changes)
{
    // Type 0 selects the rule's own change list, the one branch that uses state; any other type is
    // passed on as the get type and state is ignored.
    if (getType == 0)
    {
        VCM::TObjectInvokeRef<VRO::CMergePathChangeEnum> list(
            view.EnumMergePathChanges(rule.SourceStreamID, rule.DestStreamID, state));
        // Declared after list, so it is destroyed first, while list still holds its reference.
        VRO::TListHold<VRO::CMergePathChangeEnum> release(list.GetObject());
        if (!list.IsOk())
            return;
        VRO::TChange change;
        unsigned int pos = 0;
        for (bool more = list->GetFirst(change, pos); more; more = list->GetNext(change, pos))
            changes.Add(change);
        return;
    }
    // The merged flag swaps the two streams. For a rule from stream 10 to stream 20, false asks
    // for the changesets of 10 with 20 as the other stream, and true for those of 20 with 10 as
    // the other.
    VCM::TObjectInvokeRef<VRO::CChangeEnum> list(view.EnumSubmittedChanges(
        merged ? rule.DestStreamID : rule.SourceStreamID, static_cast<VDB::TFilterGetType>(getType),
        merged ? rule.SourceStreamID : rule.DestStreamID, false, VCM::CString()));
    VRO::TListHold<VRO::CChangeEnum> release(list.GetObject());
    if (!list.IsOk())
        return;
    VRO::TChange change;
    // This enumeration starts from a null position, unlike the rule's change list above, which
    // counts from 0.
    VRO::POSITION pos = nullptr;
    for (bool more = list->GetFirst(change, pos); more; more = list->GetNext(change, pos))
        changes.Add(change);
}

} // namespace

// Returns false only when the server work did not complete, which tells the caller to keep its old
// rows. Without a view, a source stream or its factory it returns true and adds nothing. Rows are
// appended; the array is not cleared first.
bool ListMergeRuleRows(CReposNodeFactory* factory, const VRO::TMergePath& rule,
                       unsigned short state, int getType, VCM::CArray<CNodePtr>& rows)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = MergeRuleView(factory);
    if (!view.IsOk())
        return true;
    VCM::CArray<VRO::TChange> changes;
    VRO::TStream source;
    bool found = false;
    VCM::CString names[2];
    const bool done =
        RunMergeRuleWork(factory->GetConnection(), L"Listing the changesets of the merge rule",
                         [&]
                         {
                             // Everything needed from the server, the stream paths included, is
                             // read in this one piece of work; the nodes are made afterwards from
                             // the local copies.
                             ReadChangesRl(*view.GetObject(), rule, state, getType, false, changes);
                             CMergeRuleStreams streams(view.GetObject());
                             found = streams.GetStreams() &&
                                     streams.GetStreams()->GetByID(rule.SourceStreamID, source);
                             names[0] = streams.Path(rule.SourceStreamID);
                             names[1] = streams.Path(rule.DestStreamID);
                         });
    if (!done)
        return false;
    // A source stream that can't be found counts as a finished listing with no rows, so a refresh
    // empties the list.
    if (!found)
        return true;
    factory->GetStreamNode(source); // makes the stream's node factory when it has none
    // Has to follow GetStreamNode; the lookup alone may find nothing for a stream that has not
    // been shown yet.
    CStreamNodeFactory* streamFactory = factory->FindStreamFactory(source.m_nID);
    if (!streamFactory)
        return true;
    for (int i = 0; i < changes.GetCount(); ++i)
    {
        // A record of a child stream stands for that stream, not for a changeset.
        if (changes[i].m_nChangeID == 0)
            continue;
        // The factory keeps these nodes by rule and changeset, so listing again can return a row
        // that already exists; state is the one this list was asked for.
        CMergePathChangesetNodePtr row =
            GetMergePathChangesetNode(*streamFactory, rule, changes[i], state);
        if (!row.IsOk())
            continue;
        // Set on every listing, since a kept row may still carry the path a stream had before.
        row->SetStreamNames(names[0], names[1]);
        rows.Add(CNodePtr(row.GetNode()));
    }
    return true;
}

// ---- the lists of merge-rule changesets ----

CMergePathUnmergedChangesetsNodeBase::CMergePathUnmergedChangesetsNodeBase(
    CReposNodeFactory* factory, TNodeType type, EImageId image, const VCM::CString& title,
    const VRO::TMergePath& rule, unsigned short state)
    : CNode(type, factory, image, image, title, NODE_PROP_CAN_OPEN), m_pFactory(factory),
      m_pRule(std::make_unique<VRO::TMergePath>(rule)), m_nState(state)
{
    SetSupportsMultiSelectMenu(true);
}

// Defaulted here, where TMergePath is a complete type, as destroying the rule that m_pRule holds
// requires.
CMergePathUnmergedChangesetsNodeBase::~CMergePathUnmergedChangesetsNodeBase() = default;

// Overwrites the node's own copy of the rule. The rows on show don't change until the next refresh
// lists them by the new rule.
void CMergePathUnmergedChangesetsNodeBase::UpdateMergePath(const VRO::TMergePath& rule)
{
    *m_pRule = rule;
}

VCM::CString CMergePathUnmergedChangesetsNodeBase::GetListColTxt(int col)
{
    // The node itself has just a title, in column 0; the headers below describe its rows.
    return col == 0 ? CNode::GetListColTxt(0) : VCM::CString();
}

// Compares reference numbers and dates by value, because as text 100 would come before 20. Other
// columns, and pairs in which either node is not a merge-rule changeset, go to the base class.
int CMergePathUnmergedChangesetsNodeBase::Sort(CNodePtr a, CNodePtr b, char col)
{
    const CMergePathChangesetNode* first = RuleRowOfRl(a);
    const CMergePathChangesetNode* second = RuleRowOfRl(b);
    if (first && second && col == CMergePathChangesetNode::N_REFNO_COL)
        return CompareRl(first->GetChange().m_nRefNo, second->GetChange().m_nRefNo);
    if (first && second && col == CMergePathChangesetNode::N_DATE_COL)
        return CompareRl(first->GetChange().m_tTime.GetUTC(), second->GetChange().m_tTime.GetUTC());
    return CNode::Sort(a, b, col);
}

VCM::CString CMergePathUnmergedChangesetsNodeBase::GetListColHeader(int col) const
{
    // The order must match CMergePathChangesetNode::TColumn, as the column number is the index: 2
    // gives Ref No and 5 gives Date. A number outside 0 to 5 gives an empty header.
    static const wchar_t* const kHeaders[] = {
        L"Source Stream", L"Destination Stream", L"Ref No", L"Description", L"Client", L"Date"};
    return col >= 0 && col < 6 ? VCM::CString(kHeaders[col]) : VCM::CString();
}

bool CMergePathUnmergedChangesetsNodeBase::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    // Checked here because ListMergeRuleRows also returns true without a view, and a missing
    // connection would then look like an empty list.
    if (!MergeRuleView(m_pFactory).IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    // GetListType chooses the source: 0 reads the rule's changes in state m_nState, another value
    // the submitted changesets of that type. On failure the present children stay in place.
    if (!ListMergeRuleRows(m_pFactory, *m_pRule, m_nState, GetListType(), children))
        KeepCurrentChildren();
    return true;
}

bool CMergePathUnmergedChangesetsNodeBase::OnListMultiCmd(unsigned int id,
                                                          const VCM::CArray<CNodePtr>& nodes,
                                                          CPerspectivePtr)
{
    // Only the first row is tested; the whole selection is then handed to it and handled along its
    // rule.
    if (nodes.GetCount() == 0 || !RuleRowOfRl(nodes[0]))
        return false;
    // RuleRowOfRl gives a const pointer, while the commands change the node, hence the second
    // cast. It can't yield null after the test above.
    auto* first = dynamic_cast<CMergePathChangesetNode*>(nodes[0].GetNode());
    switch (id)
    {
    case CMD_MERGE_CHANGE:
        first->MergeChanges(nodes);
        return true;
    case CMD_MOVE_EXCLUDED:
        first->UpdateChangeStates(nodes, MERGE_STATE_EXCLUDED);
        return true;
    case CMD_MOVE_UNMERGED:
        first->UpdateChangeStates(nodes, MERGE_STATE_UNMERGED);
        return true;
    case CMD_MOVE_PENDING:
        first->UpdateChangeStates(nodes, MERGE_STATE_PENDING);
        return true;
    case CMD_MOVE_IN_PROGRESS:
        first->UpdateChangeStates(nodes, MERGE_STATE_IN_PROGRESS);
        return true;
    default:
        // Tells the caller that the command was not handled here.
        return false;
    }
}

bool CMergePathUnmergedChangesetsNodeBase::OnListMultiUpdateUI(unsigned int id,
                                                               const VCM::CArray<CNodePtr>&)
{
    // Decided by the command alone, not by the rows selected. OnListMultiCmd does not ask again,
    // so a command left out of OffersForSeveral would still run if it were sent.
    return OffersForSeveral(id);
}

void CMergePathUnmergedChangesetsNodeBase::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterChangesetObject(psp, CNodePtr(this));
}

CMergePathUnmergedChangesetsNode::CMergePathUnmergedChangesetsNode(CReposNodeFactory* factory,
                                                                   const VRO::TMergePath& rule)
    : CMergePathUnmergedChangesetsNodeBase(factory, NODE_MERGE_PATH_UNMERGED_CHANGESETS,
                                           kListImageRl, L"Unmerged Changesets", rule,
                                           MERGE_STATE_UNMERGED)
{
}

bool CMergePathUnmergedChangesetsNode::OffersForSeveral(unsigned int id) const
{
    // Leaves out the move to unmerged, the state these rows already have.
    return id == CMD_MERGE_CHANGE || id == CMD_MOVE_EXCLUDED || id == CMD_MOVE_PENDING ||
           id == CMD_MOVE_IN_PROGRESS;
}

// Passes the same state as the unmerged list, so its rows also carry state 0. In DoRefreshEx the
// two can therefore differ only through GetListType.
CMergePathPartialChangesetsNode::CMergePathPartialChangesetsNode(CReposNodeFactory* factory,
                                                                 const VRO::TMergePath& rule)
    : CMergePathUnmergedChangesetsNodeBase(factory, NODE_MERGE_PATH_PARTIAL_CHANGESETS,
                                           kListImageRl, L"Partial Changesets", rule,
                                           MERGE_STATE_UNMERGED)
{
}

bool CMergePathPartialChangesetsNode::OffersForSeveral(unsigned int id) const
{
    // The same commands as for the unmerged list, because the rows are in the unmerged state here
    // too.
    return id == CMD_MERGE_CHANGE || id == CMD_MOVE_EXCLUDED || id == CMD_MOVE_PENDING ||
           id == CMD_MOVE_IN_PROGRESS;
}

CMergePathPendingChangesetsNode::CMergePathPendingChangesetsNode(CReposNodeFactory* factory,
                                                                 const VRO::TMergePath& rule)
    : CMergePathUnmergedChangesetsNodeBase(factory, NODE_MERGE_PATH_PENDING_CHANGESETS,
                                           kPendingImageRl, L"Pending Changesets", rule,
                                           MERGE_STATE_PENDING)
{
}

bool CMergePathPendingChangesetsNode::OffersForSeveral(unsigned int id) const
{
    // Pending rows can be merged or moved to each of the other three states.
    return id == CMD_MERGE_CHANGE || id == CMD_MOVE_EXCLUDED || id == CMD_MOVE_UNMERGED ||
           id == CMD_MOVE_IN_PROGRESS;
}

CMergePathExcludedChangesetsNode::CMergePathExcludedChangesetsNode(CReposNodeFactory* factory,
                                                                   const VRO::TMergePath& rule)
    : CMergePathUnmergedChangesetsNodeBase(factory, NODE_MERGE_PATH_EXCLUDED_CHANGESETS,
                                           kListImageRl, L"Excluded Changesets", rule,
                                           MERGE_STATE_EXCLUDED)
{
}

bool CMergePathExcludedChangesetsNode::OffersForSeveral(unsigned int id) const
{
    // Merging several rows is not offered here; excluded changesets are first moved to another
    // state.
    return id == CMD_MOVE_EXCLUDED || id == CMD_MOVE_UNMERGED || id == CMD_MOVE_PENDING;
}

CMergePathInProgressChangesetsNode::CMergePathInProgressChangesetsNode(CReposNodeFactory* factory,
                                                                       const VRO::TMergePath& rule)
    : CMergePathUnmergedChangesetsNodeBase(factory, NODE_MERGE_PATH_IN_PROGRESS_CHANGESETS,
                                           kPendingImageRl, L"In Progress Changesets", rule,
                                           MERGE_STATE_IN_PROGRESS)
{
}

bool CMergePathInProgressChangesetsNode::OffersForSeveral(unsigned int id) const
{
    // Rows in progress can go back to unmerged or pending; merging or excluding several of them is
    // not offered.
    return id == CMD_MOVE_UNMERGED || id == CMD_MOVE_PENDING;
}

// ---- the merged changesets ----

CMergePathMergedChangesetsNode::CMergePathMergedChangesetsNode(CReposNodeFactory* factory,
                                                               const VRO::TMergePath& rule)
    : CNode(NODE_MERGE_PATH_MERGED_CHANGESETS, factory, kMergedImageRl, kMergedImageRl,
            L"Merged Changesets", NODE_PROP_CAN_OPEN),
      m_pFactory(factory), m_pRule(std::make_unique<VRO::TMergePath>(rule))
{
    SetSupportsMultiSelectMenu(true);
}

CMergePathMergedChangesetsNode::~CMergePathMergedChangesetsNode() = default;

// As in the lists by state, the new rule takes effect at the next refresh.
void CMergePathMergedChangesetsNode::UpdateMergePath(const VRO::TMergePath& rule)
{
    *m_pRule = rule;
}

VCM::CString CMergePathMergedChangesetsNode::GetListColTxt(int col)
{
    return col == 0 ? CNode::GetListColTxt(0) : VCM::CString();
}

// The rows are ordinary changeset nodes, so the column numbers come from CChangesetNode and not
// from the merge-rule row. A pair with any other node goes to the base class.
int CMergePathMergedChangesetsNode::Sort(CNodePtr a, CNodePtr b, char col)
{
    const CChangesetNode* first = ChangesetRowOfRl(a);
    const CChangesetNode* second = ChangesetRowOfRl(b);
    if (first && second && col == CChangesetNode::N_REFNO_COL)
        return CompareRl(first->GetChange().m_nRefNo, second->GetChange().m_nRefNo);
    if (first && second && col == CChangesetNode::N_DATE_COL)
        return CompareRl(first->GetChange().m_tTime.GetUTC(), second->GetChange().m_tTime.GetUTC());
    return CNode::Sort(a, b, col);
}

VCM::CString CMergePathMergedChangesetsNode::GetListColHeader(int col) const
{
    // There are no stream columns, so Ref No is column 0 here but column 2 in the lists by state.
    static const wchar_t* const kHeaders[] = {L"Ref No", L"Description", L"Client", L"Date"};
    return col >= 0 && col < 4 ? VCM::CString(kHeaders[col]) : VCM::CString();
}

bool CMergePathMergedChangesetsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = MergeRuleView(m_pFactory);
    if (!view.IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    VCM::CArray<VRO::TChange> changes;
    VRO::TStream destination;
    bool found = false;
    const bool done =
        RunMergeRuleWork(m_pFactory->GetConnection(), L"Listing the merged changesets",
                         [&]
                         {
                             // The state argument 0 has no effect, because get type 2 takes the
                             // branch for submitted changesets; true makes the destination the
                             // stream whose changesets are listed.
                             ReadChangesRl(*view.GetObject(), *m_pRule, 0, 2, true, changes);
                             VRO::CStreamEnum* streams = view->GetStreamEnum();
                             // The destination is looked up, not the source, because the rows
                             // belong to the node factory of the destination stream.
                             found =
                                 streams && streams->GetByID(m_pRule->DestStreamID, destination);
                         });
    if (!done)
    {
        // The work failed, so the rows from the last good listing stay instead of an empty list.
        KeepCurrentChildren();
        return true;
    }
    if (!found)
        return true;
    // Called for its effect, the result being unused: it makes sure the stream has the node
    // factory that the next line looks up.
    m_pFactory->GetStreamNode(destination);
    CStreamNodeFactory* streamFactory = m_pFactory->FindStreamFactory(destination.m_nID);
    if (!streamFactory)
        return true;
    for (int i = 0; i < changes.GetCount(); ++i)
    {
        // Skips records of child streams, which have change ID 0, and changesets without
        // integrations. Of the IDs 0, 12 with no integrations and 15 with two, just 15 becomes a
        // row.
        if (changes[i].m_nChangeID == 0 || changes[i].m_oIntegrations.IsEmpty())
            continue;
        // An ordinary changeset row without a rule or a state, which is why this list has none of
        // the merge and move commands.
        CChangesetNodePtr row = streamFactory->GetChangesetNode(changes[i]);
        if (row.IsOk())
            children.Add(CNodePtr(row.GetNode()));
    }
    return true;
}

void CMergePathMergedChangesetsNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterChangesetObject(psp, CNodePtr(this));
}

} // namespace TARNIX::VWX
