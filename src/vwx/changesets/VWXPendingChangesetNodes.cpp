/*
 * Shows a workspace's pending changesets as tree nodes and lets the user open, integrate or delete
 * them. The top node walks the workspace's change list and asks the factory for a node per change;
 * such a node reads its items from the workspace when it is refreshed. Opening a changeset builds
 * an integration state, wraps it in resolve data and hands that to a dialog, along with a functor
 * for the work after a save. A changeset node and its items share the resolve data through bare
 * pointers, so RemoveChangeset has to run before that data is destroyed.
 */
#include "vwxchangesets/VWXPendingChangesetNodes.h"
#include "vwx/services/VWXCommandIds.h"

#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROOptionsConfig.h"
#include "vroops/VROIntegState.h"
#include "vroops/VROIntegStateMerge.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgResolveData.h"

#include <wx/msgdlg.h>

namespace TARNIX::VWX
{

namespace
{

// May be null, so callers test it before they show a message.
CFrameBase* Frame()
{
    return wxGetApp().GetFrame();
}

// A null factory gives an empty reference, so callers need only the one IsOk test for both cases.
VCM::TObjectRef<VRW::CWorkspace> WorkspaceOf(CMappingNodeFactory* factory)
{
    return factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
}

} // namespace

// ---- the pending changesets node ----

CPendingChangesetsNode::CPendingChangesetsNode(CMappingNodeFactory* factory)
    : CNode(NODE_PENDING_CHANGESETS, factory, static_cast<EImageId>(27), static_cast<EImageId>(27),
            L"Pending Changesets", 3),
      m_strTreeTxt(L"Pending Changesets")
{
    SetListColWidth(0, 100);
    SetListColWidth(1, 400);
}

CMappingNodeFactory* CPendingChangesetsNode::GetMappingFactory() const
{
    return static_cast<CMappingNodeFactory*>(GetFactory());
}

// Only the first column has text on this node itself; the description column belongs to its
// children.
VCM::CString CPendingChangesetsNode::GetListColTxt(int col)
{
    return col == 0 ? CNode::GetListColTxt(col) : VCM::CString();
}

// Reference numbers are compared as numbers, so 9 comes before 10 (9 - 10 = -1). Other columns,
// and nodes that are not pending changesets, go to the base class.
int CPendingChangesetsNode::Sort(CNodePtr a, CNodePtr b, char col)
{
    CPendingChangesetNodePtr left(a);
    CPendingChangesetNodePtr right(b);
    if (left.IsOk() && right.IsOk() && col == 0)
        return static_cast<int>(left->GetChange().m_nRefNo) -
               static_cast<int>(right->GetChange().m_nRefNo);
    return CNode::Sort(a, b, col);
}

VCM::CString CPendingChangesetsNode::GetListColHeader(int col) const
{
    switch (col)
    {
    case 0:
        return L"Ref No";
    case 1:
        return L"Description";
    default:
        return VCM::CString();
    }
}

// Builds the children in the order of the workspace's list and puts their number into the tree
// text. With three changes the text ends in "(3)"; without a workspace it ends in "(0)".
void CPendingChangesetsNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    CMappingNodeFactory* factory = GetMappingFactory();
    VCM::TObjectRef<VRW::CWorkspace> workspace = WorkspaceOf(factory);
    int count = 0;
    if (workspace.IsOk())
    {
        VCM::TObjectInvokeRef<VRW::CChangeEnum> pending =
            workspace.GetObject()->GetPendingChanges();
        for (bool more = pending.IsOk() && pending->GetFirst(); more; more = pending->GetNext())
        {
            VRO::TChange* change = pending->GetChange();
            if (!change)
                continue;
            // The first flag follows the nodes made so far, not the position in the list: if the
            // first change yields no node, the next one gets the flag. Exactly one child can then
            // offer Integrate.
            CNodePtr node = factory->GetPendingChangesetNode(*change, nullptr, count == 0);
            if (!node.IsOk())
                continue;
            children.Add(node);
            ++count;
        }
    }
    m_strTreeTxt = VCM::CString().Format(L"Pending Changesets (%d)", count);
}

bool CPendingChangesetsNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    if (id == 20118)
        return true;
    if (id != CMDID_INTEGRATE)
        return false;
    CMappingNodeFactory* factory = GetMappingFactory();
    try
    {
        // Passes 0 where a single changeset's node passes its own reference number.
        if (factory)
            factory->IntegratePendingChanges(psp, 0, false);
    }
    catch (const EBaseException& error)
    {
        // The exception ends here as a warning, and the command still counts as handled.
        if (VRM::IConnectionProxyBase* proxy = factory ? factory->GetConnection() : nullptr)
            proxy->DisplayWarningMsg(
                L"Handled exception when processing changeset command '%d' (%s)",
                static_cast<int>(id), error.GetErrorMessage().wc_str());
    }
    return true;
}

void CPendingChangesetsNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.Append(CMDID_INTEGRATE, L"&Integrate", L"&Integrate to latest download changeset");
    menu.AppendSeparator();
}

// ---- one pending changeset ----

VRO::TChange CPendingChangesetNode::AsPendingChange(const VRO::TChange& change)
{
    // A workspace's own change list tells a merge changeset (a stream merge, an unshelve) by
    // its local flag: such a changeset is integrated from its merge data, as a merge.
    VRO::TChange pending = change;
    // With m_bIsMergeChange false and m_bLocalFlag true the copy becomes a merge change.
    // GetDisplayWnd then builds the merge state for it, and OnTreeUpdateUI enables Delete.
    pending.m_bIsMergeChange = change.m_bIsMergeChange || change.m_bLocalFlag;
    return pending;
}

// The change passes through AsPendingChange here and in UpdateChange, so m_tChange holds the
// combined merge flag whichever way it was set.
CPendingChangesetNode::CPendingChangesetNode(CMappingNodeFactory* factory,
                                             const VRO::TChange& change,
                                             CChangesetDlgResolveData* data, bool first)
    : CNode(NODE_PENDING_CHANGESET, factory, static_cast<EImageId>(28), static_cast<EImageId>(28),
            VCM::CString(), 3),
      m_tChange(AsPendingChange(change)), m_pResolveData(data), m_bFirst(first)
{
    SetSortCol(0, false);
    SetSupportsMultiSelectMenu(true);
}

CMappingNodeFactory* CPendingChangesetNode::GetMappingFactory() const
{
    return static_cast<CMappingNodeFactory*>(GetFactory());
}

// Null data leaves the present pointer alone, so an update that brings no resolve data does not
// cut off a dialog still using it. Clearing the pointer is left to RemoveChangeset.
void CPendingChangesetNode::UpdateChange(const VRO::TChange& change, CChangesetDlgResolveData* data,
                                         bool first)
{
    m_tChange = AsPendingChange(change);
    m_bFirst = first;
    if (data)
        m_pResolveData = data;
}

void CPendingChangesetNode::RemoveChangeset()
{
    // Cleared before the refresh is asked for, because DoRefreshEx hands this pointer to each item
    // it gets and would otherwise spread the old one again.
    m_pResolveData = nullptr;
    // The items let go at once: the refresh below runs later, and the data goes now.
    const VCM::CArray<CNodePtr> children = GetChildren();
    for (int i = 0; i < children.GetSize(); ++i)
    {
        CPendingChangesetItemNodePtr item(children[i]);
        if (item.IsOk())
            item->UpdateCurrentChangeItem(item->GetItem(), nullptr);
    }
    Refresh(0, true, true);
}

// Builds the resolve dialog for this changeset; without a workspace there is no window and the
// result is null. The current window passed in is ignored, so each call makes a new dialog with
// its own integration state.
IWndDetail* CPendingChangesetNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    CMappingNodeFactory* factory = GetMappingFactory();
    VCM::TObjectRef<VRW::CWorkspace> workspace = WorkspaceOf(factory);
    if (!workspace.IsOk())
        return nullptr;
    VRO::COptionsConfig options;
    // The repository's own connection: the workspace may still talk through a task's clone.
    VRM::IConnectionProxyBase* connection = factory->GetConnection();
    VRO::CIntegStateBase* integ = nullptr;
    // The flag set by AsPendingChange picks the state: a merge changeset is integrated from its
    // merge data, any other one as a normal download.
    if (m_tChange.m_bIsMergeChange)
        integ = new VRO::CIntegStateMerge(connection, workspace, options.GetCreateNewChangeset(),
                                          m_tChange.m_strDescription);
    else
        integ = new VRO::CIntegState(connection, workspace, options.GetCreateNewChangeset(),
                                     m_tChange.m_strDescription);
    // Ties the state to this changeset's reference number before the dialog gets to use it.
    integ->SetNextChangeRef(m_tChange.m_nRefNo);
    auto* data = new CChangesetDlgResolveData(m_tChange, factory, integ);
    auto* dlg = new CChangesetDlg(psp.GetContainingWnd(), psp, data);
    // The functor carries on with the remaining changesets after a save. The user's auto-merge
    // option is read now, when the dialog opens, so a later change of the option does not reach
    // this dialog.
    dlg->SetSaveFunctor(new CPendingConflictFunctor(
        psp, factory, options.GetAutoMerge() ? VRO::IntegTypeAutoMerge : VRO::IntegTypeNormal));
    return dlg;
}

VCM::CString CPendingChangesetNode::GetTitle()
{
    return VCM::CString().Format(L"Details of change %s", GetTreeTxt().wc_str());
}

VCM::CString CPendingChangesetNode::GetListColTxt(int col)
{
    switch (col)
    {
    case 0:
        return m_tChange.m_strChangeID;
    case 1:
        return VCM::GetBriefDescription(m_tChange.m_strDescription, false);
    default:
        return VCM::CString();
    }
}

// Orders the items of this changeset. An open conflict goes before everything else whichever
// column is sorted: a conflicting item of revision 9 precedes a clean one of revision 5. Only
// items equal in this respect are compared by column.
int CPendingChangesetNode::Sort(CNodePtr a, CNodePtr b, char col)
{
    CPendingChangesetItemNodePtr left(a);
    CPendingChangesetItemNodePtr right(b);
    if (!left.IsOk() || !right.IsOk())
        return CNode::Sort(a, b, col);
    const bool leftConflicts = left->HasConflicts();
    if (leftConflicts != right->HasConflicts())
        return leftConflicts ? -1 : 1;
    const VRO::TChangeItem& l = left->GetItem();
    const VRO::TChangeItem& r = right->GetItem();
    if (col == 2)
        return static_cast<int>(l.m_nServerNewRevision) - static_cast<int>(r.m_nServerNewRevision);
    if (col == 3)
    {
        // The times are subtracted in 64 bits and reduced to a sign, because the difference may
        // not fit the int result: 3,000,000,000 would overflow it, but is returned as 1.
        const long long diff = static_cast<long long>(l.m_tTime.GetLocal()) - r.m_tTime.GetLocal();
        return diff < 0 ? -1 : (diff > 0 ? 1 : 0);
    }
    return CNode::Sort(a, b, col);
}

VCM::CString CPendingChangesetNode::GetTreeTxt()
{
    return VCM::CString().Format(
        L"%s%s", m_tChange.m_strChangeID.wc_str(),
        VCM::GetBriefDescription(m_tChange.m_strDescription, true).wc_str());
}

// The image follows the flag in the change record, not the items, so it needs no item list to have
// been loaded.
EImageId CPendingChangesetNode::GetTreeImage(bool)
{
    return static_cast<EImageId>(m_tChange.m_bHasConflicts ? 29 : 28);
}

// These head the columns that CPendingChangesetItemNode::GetListColTxt fills, and Sort refers to 2
// and 3 by number, so a reordering must be made in all three places. A column outside 0 to 4 has
// no header.
VCM::CString CPendingChangesetNode::GetListColHeader(int col) const
{
    static const wchar_t* const s_aHeaders[] = {L"Path", L"Type", L"Revision", L"Modified",
                                                L"Rename Path"};
    return col >= 0 && col < 5 ? VCM::CString(s_aHeaders[col]) : VCM::CString();
}

// Fills the list with the items of this changeset. The result is true on every path: when the
// workspace, the change or its items cannot be had, the list is simply left empty.
bool CPendingChangesetNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    VRO::COptionsConfig options;
    // A fetch value of 0 stands for no limit in the tests below.
    const unsigned int fetch = options.IsFetchAllChanges() ? 0u : options.FetchChangeCount();
    CMappingNodeFactory* factory = GetMappingFactory();
    VCM::TObjectRef<VRW::CWorkspace> workspace = WorkspaceOf(factory);
    if (!workspace.IsOk())
        return true;
    // Attached before anything is read from the workspace and kept until the method returns, so it
    // covers the whole walk through the items.
    VRW::CWorkspacePtr attached(workspace);
    if (!attached.IsOk())
        return true;
    VRM::IConnectionProxyBase* connection = workspace.GetObject()->GetConnection();
    // Progress is shown only for longer lists. 60 items show it with a fetch of 0 or 100, but not
    // with a fetch of 20; 50 items never do.
    const bool progress = m_tChange.m_nItemCount > 50u && (fetch == 0u || fetch > 50u);
    VRM::CMultiProgressBarAuto multi(connection);
    if (progress)
        multi.Begin(L"Preparing to display change items", 2);
    // The change is looked up again by its ID, as it may have left the workspace since this node
    // was made. A record with ID 0 counts as not found.
    VCM::TObjectInvokeRef<VRW::CChangeEnum> change =
        workspace.GetObject()->GetChangeByID(m_tChange.m_strChangeID);
    if (!change.IsOk() || change->GetRecord().ID == 0)
        return true;
    VCM::TObjectInvokeRef<VRW::CChangeItemEnum> items = change->GetItems(nullptr);
    if (!items.IsOk())
        return true;
    VRM::CProgressBarAuto bar(factory->GetConnection());
    if (progress)
        bar.Begin(L"Populating List", static_cast<int>(fetch != 0 ? fetch : m_tChange.m_nItemCount),
                  false, false);
    int count = 0;
    for (bool more = items->GetFirst(); more; more = items->GetNext())
    {
        VRO::TChangeItem* item = items->GetItem();
        if (!item)
            continue;
        // The items get this node's resolve data, which may be null; they then show no conflict
        // state.
        CNodePtr node = factory->GetPendingChangesetItemNode(*item, m_pResolveData);
        if (node.IsOk())
            children.Add(node);
        // Counts every item read, even one that gave no node, so that the bar keeps pace with the
        // walk.
        ++count;
        if (progress && connection)
            connection->OnProgressUpdate(count, nullptr);
    }
    return true;
}

bool CPendingChangesetNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMDID_PROPERTIES:
        if (psp.GetPerspective())
            psp->OpenWindow(CNodePtr(this), 0, 0);
        return true;
    case CMDID_DELETE:
    {
        const VCM::CString text = VCM::CString().Format(
            L"Are you sure you want to delete pending change '%s'?", GetChangeID().wc_str());
        // Deleting needs an explicit yes: No is the default button, and any other answer leaves
        // the changeset alone while the command still counts as handled.
        if (wxGetApp().DisplayMessage(text, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr,
                                      L"Delete Pending Changeset",
                                      L"MsgPendingChangesetDelete") != wxID_YES)
            return true;
        // The ID is copied before the deletion, so that both messages below can name the changeset
        // afterwards.
        const VCM::CString changeID = GetChangeID();
        if (DeletePendingChangeset())
        {
            if (CFrameBase* frame = Frame())
                frame->DisplayInfoMsg(VCM::CString()
                                          .Format(L"Deleted pending change '%s'", changeID.wc_str())
                                          .wc_str());
            // It is the parent's list that has changed, so the refresh goes to the parents and not
            // to this node.
            RefreshParents(0, true, true);
        }
        else if (CFrameBase* frame = Frame())
            frame->DisplayWarningMsg(
                VCM::CString()
                    .Format(L"Failed to delete pending change '%s'", changeID.wc_str())
                    .wc_str());
        return true;
    }
    case CMDID_INTEGRATE:
        if (CMappingNodeFactory* factory = GetMappingFactory())
            factory->IntegratePendingChanges(psp, m_tChange.m_nRefNo, false);
        return true;
    case CMDID_SUBMIT:
        return true;
    default:
        return false;
    }
}

// Integrate is offered only on the first pending changeset, so that they are taken in list order.
// Delete is offered only for merge changesets. Of three ordinary changesets, the first has
// Integrate and Properties, and the other two have Properties alone.
bool CPendingChangesetNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMDID_INTEGRATE:
        return m_bFirst;
    case CMDID_PROPERTIES:
        return true;
    case CMDID_DELETE:
        return m_tChange.m_bIsMergeChange;
    default:
        return false;
    }
}

void CPendingChangesetNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.Append(CMDID_INTEGRATE, L"&Integrate", L"Integrate this changeset");
    menu.AppendSeparator();
}

// Removes the changeset through an editing proxy and commits. True needs both steps to return 0.
// No exception of the library's base type gets out: it is reported here and turned into false,
// after which OnTreeCmd adds its own warning.
bool CPendingChangesetNode::DeletePendingChangeset()
{
    const VCM::CString id = GetChangeID();
    try
    {
        VCM::TObjectRef<VRW::CWorkspace> workspace = WorkspaceOf(GetMappingFactory());
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy;
        // With no workspace the proxy stays empty, so the one test below covers both failures with
        // one message.
        if (workspace.IsOk())
            proxy = workspace.GetObject()->GetChangeProxy(nullptr, true);
        if (!proxy.IsOk())
        {
            if (CFrameBase* frame = Frame())
                frame->DisplayErrorMsg(
                    VCM::CString()
                        .Format(L"Failed to delete pending changeset '%s'. Unable to get change "
                                L"proxy for edit.",
                                id.wc_str())
                        .wc_str(),
                    false);
            return false;
        }
        // A nonzero result leaves before Commit, so a deletion that failed is not committed. The
        // numeric change ID is used here, while the messages show the text one.
        if (proxy->DeletePendingChangeset(m_tChange.m_nChangeID) != 0)
            return false;
        return proxy->Commit(false) == 0;
    }
    catch (const EBaseException& error)
    {
        if (CFrameBase* frame = Frame())
            frame->DisplayErrorMsg(
                VCM::CString()
                    .Format(L"Unhandled exception while deleting pending changeset '%s' - %s",
                            id.wc_str(), error.GetErrorMessage().wc_str())
                    .wc_str(),
                false);
        return false;
    }
}

} // namespace TARNIX::VWX
