/*
 * Builds the tree and list nodes for the changesets of a workspace, from two sources joined in one
 * list: what the server has beyond the last integrated reference, and what the workspace database
 * records. The makers registered at the end of the code create the nodes from change records, and
 * each local node keeps its own copy of its record. Nodes hold no workspace; they ask their
 * factory for it whenever they refresh or roll back, and test the attachment before using it.
 * Headers and cell texts are split between parent and child classes, so a column change touches
 * two classes.
 */
#include "vwxchangesets/VWXIntegChangesetNodes.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROListHold.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXChangesetDlgWorkspaceData.h"
#include "vwxchangesets/VWXPendingChangesetNodes.h"
#include "vwxchangesets/VWXSubmittedChangesetNodes.h"

#include <wx/log.h>

#include <algorithm>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// Three-way comparison that needs only operator<, so it serves unsigned references as well as
// times. Subtracting instead would wrap for unsigned values: 3 against 5 must give -1, not a huge
// positive number.
template <class T>
int IntegCompare(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The kind is tested before the static_cast, since a list can mix local changesets with the
// stream's own changeset nodes. The cast relies on NODE_INTEG_CHANGESET being used for
// CIntegChangesetNode alone; another kind or an empty pointer gives null.
CIntegChangesetNode* AsIntegChangeset(const CNodePtr& node)
{
    return node.IsOk() && node.GetType() == NODE_INTEG_CHANGESET
               ? static_cast<CIntegChangesetNode*>(node.GetNode())
               : nullptr;
}

// Same guarded cast as AsIntegChangeset, for the item rows: null means "not an item", and the
// caller must test for it.
CIntegChangesetItemNode* AsIntegItem(const CNodePtr& node)
{
    return node.IsOk() && node.GetType() == NODE_INTEG_CHANGESET_ITEM
               ? static_cast<CIntegChangesetItemNode*>(node.GetNode())
               : nullptr;
}

VCM::CString IntegLocalTime(const VCM::CTimestamp& time)
{
    return VCM::CString(time.Format(wxDateTime::Local));
}

// The rollback's report goes through the workspace's connection; without one (a workspace
// that lost it) through the main window.
void ReportRollback(VRM::IConnectionProxyBase* connection, bool done, const VCM::CString& id)
{
    if (connection)
    {
        if (done)
            connection->DisplayInfoMsg(L"Changeset '%s' has been rolled back", id);
        else
            connection->DisplayErrorMsg(L"Failed to rollback changeset '%s'", id);
        return;
    }
    // With neither a connection nor a main window nothing is shown, and the caller has only the
    // return value of Rollback to go by.
    CFrameBase* frame = wxGetApp().GetFrame();
    if (!frame)
        return;
    // The text is formatted here before it is handed over, whereas the connection above takes the
    // format and the ID separately.
    if (done)
        frame->DisplayInfoMsg(
            VCM::CString().Format(L"Changeset '%s' has been rolled back", id.wc_str()).wc_str());
    else
        frame->DisplayErrorMsg(
            VCM::CString().Format(L"Failed to rollback changeset '%s'", id.wc_str()).wc_str(),
            false);
}

} // namespace

// ---- "Submitted Changesets" ----

CIntegChangesetsNode::CIntegChangesetsNode(CMappingNodeFactory* factory)
    : CNode(NODE_INTEG_CHANGESETS, factory, static_cast<EImageId>(27), static_cast<EImageId>(27),
            L"Submitted Changesets", 2)
{
}

CIntegChangesetsNode::~CIntegChangesetsNode() = default;

CMappingNodeFactory* CIntegChangesetsNode::GetMappingFactory() const
{
    // The constructor accepts only a CMappingNodeFactory, which is what makes this downcast valid.
    // The result can still be null for the callers, which test it.
    return static_cast<CMappingNodeFactory*>(GetFactory());
}

// Zero stands for "no reference known". With 120 from the parent stream and 115 from the newest
// local changeset the result is 120; with 0 and 115 it is 115; with 0 and 0 it is 0, and then any
// changeset with a nonzero reference counts as new.
unsigned int CIntegChangesetsNode::LastIntegratedRef(unsigned int parentLastRef,
                                                     unsigned int newestLocalRef)
{
    return parentLastRef != 0 ? parentLastRef : newestLocalRef;
}

VCM::CString CIntegChangesetsNode::GetListColTxt(int col)
{
    return col == 0 ? VCM::CString(L"Submitted Changesets") : VCM::CString();
}

// These headers stand over the rows of the child changesets, whose cells come from
// CIntegChangesetNode::GetListColTxt. The column numbers in both, in Sort and in GetListColCount
// must stay in step.
VCM::CString CIntegChangesetsNode::GetListColHeader(int col) const
{
    switch (col)
    {
    case 0:
        return L"Ref No";
    case 1:
        return L"Description";
    case 2:
        return L"Client";
    case 3:
        return L"Date";
    default:
        return VCM::CString();
    }
}

// Orders references and dates by value, because their cell texts would sort wrongly: as text "10"
// comes before "9". This applies only when both rows are local changesets; other pairs and the
// other columns are left to the base class.
int CIntegChangesetsNode::Sort(CNodePtr a, CNodePtr b, char col)
{
    CIntegChangesetNode* first = AsIntegChangeset(a);
    CIntegChangesetNode* second = AsIntegChangeset(b);
    if (first && second)
    {
        if (col == 0)
            return IntegCompare(first->GetChange().m_nRefNo, second->GetChange().m_nRefNo);
        if (col == 3)
            return IntegCompare(first->GetChange().m_tTime.GetLocal(),
                                second->GetChange().m_tTime.GetLocal());
    }
    return CNode::Sort(a, b, col);
}

// A stream changeset node appears in this list only because the workspace has not taken it in, so
// the parent overrides its picture here. Local changesets choose theirs in their own GetTreeImage,
// which also looks at the synchronised reference.
EImageId CIntegChangesetsNode::GetChildTreeImage(CNodePtr child, bool selected)
{
    if (child.IsOk() && child.GetType() == NODE_CHANGESET)
        return IMAGE_CHANGESET_NOT_HERE;
    return CNode::GetChildTreeImage(child, selected);
}

EImageId CIntegChangesetsNode::GetChildListImage(CNodePtr child, bool selected)
{
    if (child.IsOk() && child.GetType() == NODE_CHANGESET)
        return IMAGE_CHANGESET_NOT_HERE;
    return CNode::GetChildListImage(child, selected);
}

bool CIntegChangesetsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CMappingNodeFactory* factory = GetMappingFactory();
    if (!factory)
        return true;
    VCM::TObjectRef<VRW::CWorkspace> workspace = factory->GetWorkspace();
    // The uses of the workspace object below all come after this test, and the attachment stays in
    // scope until the method returns. The early exits leave the child list untouched.
    VRW::CWorkspacePtr attached(workspace);
    if (!attached.IsOk())
        return true;
    VCM::TObjectInvokeRef<VRW::CChangeEnum> locals = workspace.GetObject()->GetIntegChanges();
    if (!locals.IsOk())
        return true;
    // Puts the enumerator on the newest local changeset. Both the reference lookup and the final
    // loop start from this position, so nothing in between may move it.
    const bool hasLocal = locals->GetLast();

    VRM::IConnectionProxyBase* connection = factory->GetConnection();
    if (connection && connection->IsConnected())
    {
        // Stays 0 when there is no database or no parent stream record, which makes
        // LastIntegratedRef fall back on the newest local changeset.
        unsigned int parentLast = 0;
        if (VRW::CWSDatabase* db = workspace.GetObject()->GetDB())
            if (VDB::TStreamRecord* parent = db->GetParentStreamRecord())
                parentLast = parent->LastParentRefNo;
        unsigned int newestLocal = 0;
        if (hasLocal)
            if (VRO::TChange* newest = locals->GetChange())
                newestLocal = newest->m_nServerRefNo;
        const unsigned int lastRef = LastIntegratedRef(parentLast, newestLocal);

        VRO::CReposViewProxy* repos = factory->GetRepos();
        CStreamNodeFactory* stream = factory->GetStreamFactory();
        if (repos && stream)
        {
            // The lambda captures by reference and adds to the caller's child list, so it must
            // have finished before this method returns. If it gives up early, the local changesets
            // are still listed below.
            RunCancellableLookup(
                connection, L"Reading the stream's new changesets",
                [&]
                {
                    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                    if (!view.IsOk())
                        return;
                    VRO::CChangeEnum* changes = view->EnumSubmittedChanges(
                        workspace.GetObject()->GetStreamID(), 0, 0, false, VCM::CString());
                    if (!changes)
                        return;
                    // Declared after the view, so it is destroyed before it, on every way out of
                    // the lambda from here on.
                    VRO::TListHold<VRO::CChangeEnum> release(changes);
                    // The server's changesets the workspace has not taken in, newest first
                    // whatever order the list came in.
                    std::vector<VRO::TChange> newer;
                    VRO::TChange change;
                    VRO::POSITION pos = nullptr;
                    // The same record is refilled on each step, so push_back has to copy it. With
                    // a last reference of 120, changeset 121 is taken and 120 is not, which keeps
                    // the last integrated one from showing twice. Without any local changeset
                    // there is nothing to compare with, and the server's whole list is taken.
                    for (bool more = changes->GetFirst(change, pos); more;
                         more = changes->GetNext(change, pos))
                        if (!hasLocal || change.m_nRefNo > lastRef)
                            newer.push_back(change);
                    std::stable_sort(newer.begin(), newer.end(),
                                     [](const VRO::TChange& a, const VRO::TChange& b)
                                     { return a.m_nRefNo > b.m_nRefNo; });
                    for (const VRO::TChange& taken : newer)
                    {
                        CChangesetNodePtr node = stream->GetChangesetNode(taken);
                        if (node.IsOk())
                            children.Add(CNodePtr(node.GetNode()));
                    }
                });
        }
    }

    // The local changesets, newest first; the enumerator is still on the newest.
    for (bool more = hasLocal; more; more = locals->GetPrevious())
    {
        VRO::TChange* change = locals->GetChange();
        if (!change)
            continue;
        CIntegChangesetNodePtr node = factory->GetIntegChangesetNode(*change);
        if (node.IsOk())
            children.Add(CNodePtr(node.GetNode()));
    }
    return true;
}

bool CIntegChangesetsNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    // New has nothing to make here.
    return id == 20118;
}

bool CIntegChangesetsNode::OnTreeUpdateUI(unsigned int)
{
    return false;
}

void CIntegChangesetsNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterChangesetObject(psp, CNodePtr(this));
}

// ---- one local changeset ----

CIntegChangesetNode::CIntegChangesetNode(CMappingNodeFactory* factory, const VRO::TChange& change)
    : CNode(NODE_INTEG_CHANGESET, factory, static_cast<EImageId>(28), static_cast<EImageId>(28),
            VCM::CString(), 3),
      m_tChange(change)
{
    SetSortCol(0, false);
}

CIntegChangesetNode::~CIntegChangesetNode() = default;

CMappingNodeFactory* CIntegChangesetNode::GetMappingFactory() const
{
    return static_cast<CMappingNodeFactory*>(GetFactory());
}

// An unchanged record returns early, so a repeated refresh does not mark the node dirty for
// nothing. The new record is stored before SetDirty, so whatever reacts to that call already finds
// the new values.
void CIntegChangesetNode::UpdateChange(const VRO::TChange& change)
{
    if (change == m_tChange)
        return;
    m_tChange = change;
    SetDirty(false);
}

// The record is copied out in either case; the result says whether it carries a change ID, so a
// caller should test it before relying on the copy.
bool CIntegChangesetNode::GetChangeRecord(VRO::TChange& change)
{
    change = m_tChange;
    return !m_tChange.m_strChangeID.empty();
}

VCM::CString CIntegChangesetNode::GetTreeTxt()
{
    return m_tChange.m_strChangeID + VCM::GetBriefDescription(m_tChange.m_strDescription, true);
}

VCM::CString CIntegChangesetNode::GetTitle()
{
    // The temporary string from GetTreeTxt lives until the end of the full expression, so the
    // pointer taken from it stays valid during Format.
    return VCM::CString().Format(L"Details of change %s", GetTreeTxt().wc_str());
}

EImageId CIntegChangesetNode::GetTreeImage(bool)
{
    CMappingNodeFactory* factory = GetMappingFactory();
    const unsigned int synced = factory ? factory->GetSynchronisedChangesetRef() : 0;
    // A synchronised reference of 0 means there is none to compare with, and the normal picture is
    // used. With the workspace synchronised to 40, changeset 42 is marked as not here, while 40
    // itself and older ones keep image 28.
    return synced != 0 && synced < m_tChange.m_nRefNo ? IMAGE_CHANGESET_NOT_HERE
                                                      : static_cast<EImageId>(28);
}

// The cells of this node's own row in the parent's list, under the headers of
// CIntegChangesetsNode. They do not belong to the headers returned by this class.
VCM::CString CIntegChangesetNode::GetListColTxt(int col)
{
    switch (col)
    {
    case 0:
        return m_tChange.m_strChangeID;
    case 1:
        return VCM::GetBriefDescription(m_tChange.m_strDescription, false);
    case 2:
        return m_tChange.m_strClientName;
    case 3:
        return IntegLocalTime(m_tChange.m_tTime);
    default:
        return VCM::CString();
    }
}

// Headers for the list of items inside the changeset; the cells below them come from
// CIntegChangesetItemNode::GetListColTxt.
VCM::CString CIntegChangesetNode::GetListColHeader(int col) const
{
    switch (col)
    {
    case 0:
        return L"Path";
    case 1:
        return L"Type";
    case 2:
        return L"Revision";
    case 3:
        return L"Modified";
    case 4:
        return L"Rename Path";
    default:
        return VCM::CString();
    }
}

// Compares revisions as numbers and times as times, so revision 9 comes before 10. It uses the
// stored values even for rows whose cell is left blank, such as items that are not files.
int CIntegChangesetNode::Sort(CNodePtr a, CNodePtr b, char col)
{
    CIntegChangesetItemNode* first = AsIntegItem(a);
    CIntegChangesetItemNode* second = AsIntegItem(b);
    if (first && second)
    {
        if (col == 2)
            return IntegCompare(first->GetItem().m_nLocalNewRevision,
                                second->GetItem().m_nLocalNewRevision);
        if (col == 3)
            return IntegCompare(first->GetItem().m_tTime.GetLocal(),
                                second->GetItem().m_tTime.GetLocal());
    }
    return CNode::Sort(a, b, col);
}

// Makes a new view-mode dialog on each call; the current window passed in is not reused.
IWndDetail* CIntegChangesetNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    auto* data = new CChangesetDlgWorkspaceData(CSDLG_VIEW, m_tChange, GetMappingFactory(),
                                                VCM::CArray<unsigned int>());
    return new CChangesetDlg(psp.GetContainingWnd(), psp, data);
}

bool CIntegChangesetNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    VRO::COptionsConfig options;
    // 0 means no limit here, the same convention ShowsProgress expects.
    const unsigned int fetch = options.IsFetchAllChanges() ? 0u : options.FetchChangeCount();
    CMappingNodeFactory* factory = GetMappingFactory();
    if (!factory)
        return true;
    VCM::TObjectRef<VRW::CWorkspace> workspace = factory->GetWorkspace();
    VRW::CWorkspacePtr attached(workspace);
    if (!attached.IsOk())
        return true;
    VRM::IConnectionProxyBase* connection = factory->GetConnection();
    // Decided once and reused, so that the begin calls and the updates agree. 120 items with no
    // limit show progress; 120 items with a limit of 50 do not, nor do 50 items with any limit.
    const bool progress = ShowsProgress(m_tChange.m_nItemCount, fetch);
    // The helper gets a null connection when no progress is wanted. It is declared before the
    // inner bar, so it is destroyed after it and the nesting holds on the early exits too.
    VRM::CMultiProgressBarAuto steps(progress ? connection : nullptr);
    if (progress)
        steps.Begin(L"Preparing to display change items", 2);
    VCM::TObjectInvokeRef<VRW::CChangeEnum> change =
        workspace.GetObject()->GetChangeByID(m_tChange.m_strChangeID);
    // The items are asked for only if the change was found by its ID; otherwise an empty reference
    // takes their place, and the one test below covers both failures.
    VCM::TObjectInvokeRef<VRW::CChangeItemEnum> items =
        change.IsOk() ? change->GetItems(nullptr) : VCM::TObjectInvokeRef<VRW::CChangeItemEnum>();
    if (!items.IsOk())
        return true;
    VRM::CProgressBarAuto bar(progress ? connection : nullptr);
    if (progress)
        bar.Begin(L"Populating List", static_cast<int>(fetch != 0 ? fetch : m_tChange.m_nItemCount),
                  false, false);
    int done = 0;
    for (bool more = items->GetFirst(); more; more = items->GetNext())
    {
        VRO::TChangeItem* item = items->GetItem();
        if (!item)
            continue;
        CIntegChangesetItemNodePtr node = factory->GetIntegChangesetItemNode(*item);
        if (node.IsOk())
            children.Add(CNodePtr(node.GetNode()));
        // Counts items read, not nodes made, so the bar also moves on when the factory returns no
        // node for an item.
        ++done;
        if (progress && connection)
            connection->OnProgressUpdate(done, nullptr);
    }
    return true;
}

void CIntegChangesetNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.AppendTreeBitmap(CMD_SYNC_TO_CHANGESET, L"&Synchronise to Changeset",
                          L"Synchronise the workspace files to this changeset",
                          static_cast<EImageId>(142));
    menu.AppendBitmap(CMD_ROLLBACK, L"Rollback Changeset", L"Rollback the selected changeset",
                      static_cast<ETBImageId>(18));
    menu.AppendSeparator();
}

bool CIntegChangesetNode::OnTreeUpdateUI(unsigned int id)
{
    // Properties is enabled here although PopulateTreeMenu does not add it, because OnTreeCmd
    // handles it and activating the row in the list runs it.
    return id == CMD_SYNC_TO_CHANGESET || id == CMD_PROPERTIES || id == CMD_ROLLBACK;
}

bool CIntegChangesetNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    CMappingNodeFactory* factory = GetMappingFactory();
    switch (id)
    {
    case CMD_SYNC_TO_CHANGESET:
        if (factory)
        {
            // The synchronisation is given the root of the mapping tree, so it covers the whole
            // workspace and not only the files of this changeset. The change ID tells it which
            // state to go to.
            VCM::CArray<CNodePtr> nodes;
            CNodePtr root = factory->GetMappingRootNode();
            if (root.IsOk())
                nodes.Add(root);
            factory->FileSyncDetailed(nodes, true, m_tChange.m_strChangeID);
        }
        return true;
    case CMD_PROPERTIES:
        // Needs both a factory and a perspective to open the window in. Without them nothing
        // opens, yet the command still counts as handled.
        if (factory && psp.GetPerspective())
        {
            CNodePtr node = CNodePtr(
                factory->GetWSChangesetDlgNode(m_tChange, CSDLG_VIEW, VCM::CArray<unsigned int>())
                    .GetNode());
            if (node.IsOk())
                psp->OpenWindow(node, 0, 0);
        }
        return true;
    case CMD_ROLLBACK:
        // The result can be dropped because Rollback tells the user about success and failure
        // itself.
        Rollback(psp);
        return true;
    default:
        return false;
    }
}

// Rolls back and commits inside the try block, then opens the window and reports after it. The
// connection is fetched first so that a failure can still be reported through it. Without a
// factory the workspace reference is empty, so nothing is rolled back and the report goes to the
// main window as a failure.
bool CIntegChangesetNode::Rollback(CPerspectivePtr psp)
{
    CMappingNodeFactory* factory = GetMappingFactory();
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
    VRM::IConnectionProxyBase* connection =
        workspace.IsOk() ? workspace.GetObject()->GetConnection() : nullptr;
    bool done = false;
    CNodePtr pendingWindow;
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        if (attached.IsOk())
        {
            VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
                workspace.GetObject()->GetChangeProxy(nullptr, true);
            // The rollback is the workspace's own: nothing queued goes to the server with it.
            if (proxy.IsOk())
                proxy->SetSendChanges(false);
            // The order matters: sending is switched off before the rollback, and && makes Commit
            // run only if RollbackChange returned 0. Both calls signal success with 0, so any
            // other value leaves done false.
            if (proxy.IsOk() && proxy->RollbackChange(m_tChange.m_strChangeID, 0) == 0 &&
                proxy->Commit(false) == 0)
            {
                done = true;
                // Refreshed only after the commit, so that the pending list is read with the
                // rollback's result in it.
                CNodePtr pending = CNodePtr(factory->GetPendingChangesetsNode().GetNode());
                if (pending.IsOk())
                    pending->Refresh(0, true, true);
                VCM::TObjectInvokeRef<VRW::CChangeEnum> changes =
                    workspace.GetObject()->GetPendingChanges();
                // GetFirst must succeed before GetRecord and GetChange are used, as it places the
                // enumerator. Only the first pending changeset is looked at; if it is not a merge
                // change, no window opens and the rollback still counts as done.
                if (changes.IsOk() && changes->GetFirst() && changes->GetRecord().IsMergeChange())
                    if (VRO::TChange* first = changes->GetChange())
                        pendingWindow = CNodePtr(
                            factory->GetPendingChangesetNode(*first, nullptr, true).GetNode());
            }
        }
    }
    catch (const EBaseException& error)
    {
        // The details of the exception go to the log; the user's message from ReportRollback only
        // names the changeset.
        wxLogError(L"%s", error.GetErrorMessage().wc_str());
        done = false;
    }
    // Opened once the workspace attachment has gone out of scope with the try block. An exception
    // thrown here is therefore not caught by the handler above.
    if (done && pendingWindow.IsOk() && psp.GetPerspective())
        psp->OpenWindow(pendingWindow, 0, 0);
    ReportRollback(connection, done, m_tChange.m_strChangeID);
    return done;
}

// ---- one item of a local changeset ----

CIntegChangesetItemNode::CIntegChangesetItemNode(CMappingNodeFactory* factory,
                                                 const VRO::TChangeItem& item)
    : CNode(NODE_INTEG_CHANGESET_ITEM, factory, CChangesetItemNode::KindImage(item.m_nType),
            CChangesetItemNode::KindImage(item.m_nType), VCM::CString(), 1),
      m_tItem(item)
{
}

CIntegChangesetItemNode::~CIntegChangesetItemNode() = default;

// Like GetChangeRecord, it fills the output even when it returns false.
bool CIntegChangesetItemNode::GetChangeItem(VRO::TChangeItem& item)
{
    item = m_tItem;
    return !m_tItem.m_strChangeID.empty();
}

EImageId CIntegChangesetItemNode::GetTreeImage(bool)
{
    // Worked out from the current record and not from the image given to the constructor, since
    // UpdateCurrentChangeItem may have replaced the item with one of another type.
    return CChangesetItemNode::KindImage(m_tItem.m_nType);
}

VCM::CString CIntegChangesetItemNode::GetListColTxt(int col)
{
    // Only types 0 and 1 get a revision and a time. An item of type 2 also reads "Add" in column
    // 1, but its columns 2 and 3 stay blank.
    const bool file = m_tItem.m_nType == 0 || m_tItem.m_nType == 1;
    switch (col)
    {
    case 0:
        return m_tItem.m_oPath.GeneratePath();
    case 1:
        switch (m_tItem.m_nType)
        {
        case 0:
        case 2:
            return L"Add";
        case 1:
            return L"Edit";
        case 3:
        case 4:
            return L"Delete";
        default:
            return VCM::CString();
        }
    case 2:
        return file ? VCM::CString().Format(L"%d", static_cast<int>(m_tItem.m_nLocalNewRevision))
                    : VCM::CString();
    case 3:
        // A file without a recorded time shows an empty cell instead of a formatted zero date.
        return file && !m_tItem.m_tTime.IsZero() ? IntegLocalTime(m_tItem.m_tTime) : VCM::CString();
    case 4:
        return m_tItem.m_oRenamePath.GetItemCount() > 0 ? m_tItem.m_oRenamePath.GeneratePath()
                                                        : VCM::CString();
    default:
        return VCM::CString();
    }
}

// ---- start-up ----

void InstallIntegChangesetNodes(CServices& services)
{
    // This node is built from the factory alone, with no record to copy, so it has no update
    // function, unlike the two kinds below.
    services.Get<CMappingNodeMakers>().SetKindMaker(
        NODE_INTEG_CHANGESETS, [](CMappingNodeFactory& factory, const TMappingKindArgs&)
        { return MadeNode(new CIntegChangesetsNode(&factory)); });
    services.Get<CMappingNodeMakers>().SetKindMaker(
        NODE_INTEG_CHANGESET,
        [](CMappingNodeFactory& factory, const TMappingKindArgs& args) -> TMadeNode
        {
            // Without a record there is nothing to show, so an empty result is returned and
            // callers must test the node they get. DoRefreshEx does this with IsOk.
            if (!args.m_pChange)
                return TMadeNode();
            // The constructor copies the record, so the pointer in the arguments need not outlive
            // this call.
            return MadeNode(new CIntegChangesetNode(&factory, *args.m_pChange));
        },
        [](TMadeNode node, const TMappingKindArgs& args)
        {
            // The second function brings an existing node up to date with a newer record. The cast
            // is valid as long as this kind is made only by the function registered beside it.
            if (args.m_pChange && node.object)
                static_cast<CIntegChangesetNode*>(node.object)->UpdateChange(*args.m_pChange);
        });
    services.Get<CMappingNodeMakers>().SetKindMaker(
        NODE_INTEG_CHANGESET_ITEM,
        [](CMappingNodeFactory& factory, const TMappingKindArgs& args) -> TMadeNode
        {
            // Same rule as for changesets: no item record, no node.
            if (!args.m_pItem)
                return TMadeNode();
            return MadeNode(new CIntegChangesetItemNode(&factory, *args.m_pItem));
        },
        [](TMadeNode node, const TMappingKindArgs& args)
        {
            // Replaces the stored item without comparing it or marking the node dirty, unlike
            // UpdateChange. Pictures and cell texts read the item each time they are asked for, so
            // they follow the new values.
            if (args.m_pItem && node.object)
                static_cast<CIntegChangesetItemNode*>(node.object)
                    ->UpdateCurrentChangeItem(*args.m_pItem);
        });
}

} // namespace TARNIX::VWX
