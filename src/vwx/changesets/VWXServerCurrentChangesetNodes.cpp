/*
 * Fills a branch of the stream browser with the changesets that clients have reported to the
 * server, and lets a user delete one of them there. Both refreshes take the same path: get a
 * repository view, or mark the node as needing a connection, then enumerate inside
 * RunCancellableLookup and add a child node per record. Deleting goes through the change-item sync
 * object and, when the server reports success, refreshes the parents. Change and item nodes take
 * their texts from the copy of the record they hold, without asking the server.
 */
#include "vwxchangesets/VWXServerCurrentChangesetNodes.h"
#include "vro/VROReposAccess.h"
#include "vwx/app/VWXOnlineView.h"

#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vroops/VROChangeItemSyncEnum.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/views/VWXFilterChangesetObject.h"
#include "vwxchangesets/VWXChangesetsNodeRows.h"

namespace TARNIX::VWX
{

namespace
{

// The stream's repository view when online, looked up under the connection's progress.
VCM::TObjectInvokeRef<VRO::CReposView> OnlineView(CStreamNodeFactory* factory)
{
    // A missing factory is passed on as two null pointers, so the callers hand over the result of
    // GetStreamFactory unchecked and test the view alone.
    return ConnectedOnlineView(factory ? factory->GetRepos() : nullptr,
                               factory ? factory->GetConnection() : nullptr);
}

} // namespace

// ---- "Local Changesets" of a stream ----

CServerCurrentChangesetsNode::CServerCurrentChangesetsNode(CStreamNodeFactory* factory)
    : CNode(NODE_SERVER_CURRENT_CHANGESETS, factory, static_cast<EImageId>(27),
            static_cast<EImageId>(27), L"Local Changesets", 2)
{
    SetListColWidth(CServerCurrentChangesetNode::N_DESC_COL, -2);
}

CStreamNodeFactory* CServerCurrentChangesetsNode::GetStreamFactory() const
{
    // The cast gives null for a factory of another class.
    return dynamic_cast<CStreamNodeFactory*>(GetFactory());
}

VCM::CString CServerCurrentChangesetsNode::GetListColTxt(int col)
{
    return col == 0 ? GetTreeTxt() : VCM::CString();
}

VCM::CString CServerCurrentChangesetsNode::GetListColHeader(int col) const
{
    // The headings describe the child rows, so the column numbers come from the child's class,
    // whose GetListColTxt switches on the same constants.
    switch (col)
    {
    case CServerCurrentChangesetNode::N_CLIENT_COL:
        return L"Client";
    case CServerCurrentChangesetNode::N_DESC_COL:
        return L"Description";
    default:
        return VCM::CString();
    }
}

bool CServerCurrentChangesetsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(factory);
    // Being offline does not fail the refresh: the node is marked and true is returned with no
    // children added.
    if (!view.IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    VRM::IConnectionProxyBase* connection = factory->GetConnection();
    // The result of the lookup is not used, so one that ends early leaves the nodes added up to
    // then.
    RunCancellableLookup(connection, L"Reading the local changesets",
                         [&]
                         {
                             VRO::CChangeEnum* changes =
                                 view->EnumCurrentChanges(factory->GetStream().m_nID);
                             // Takes the pointer before the null test, so that the hold's
                             // destructor runs on each way out of the lambda, the early return
                             // included.
                             VRO::TListHold<VRO::CChangeEnum> release(changes);
                             if (!changes)
                                 return;
                             VRO::TChange change;
                             VRO::POSITION pos = nullptr;
                             // GetFirst and GetNext fill the same record, and pos carries the
                             // place from call to call. The first false ends the loop, so an empty
                             // list adds nothing.
                             for (bool more = changes->GetFirst(change, pos); more;
                                  more = changes->GetNext(change, pos))
                             {
                                 // The node is asked of the factory instead of being created here,
                                 // because the factory keeps the nodes. An empty pointer is left
                                 // out of the list.
                                 CNodePtr node = factory->GetServerCurrentChangesetNode(change);
                                 if (node.IsOk())
                                     children.Add(node);
                             }
                         });
    return true;
}

void CServerCurrentChangesetsNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterChangesetObject(psp, CNodePtr(this));
}

// ---- one reported changeset ----

CServerCurrentChangesetNode::CServerCurrentChangesetNode(CStreamNodeFactory* factory,
                                                         const VRO::TChange& change)
    : CNode(NODE_SERVER_CURRENT_CHANGESET, factory, static_cast<EImageId>(28),
            static_cast<EImageId>(28), VCM::CString(), 3),
      m_tChange(change)
{
}

CStreamNodeFactory* CServerCurrentChangesetNode::GetStreamFactory() const
{
    return dynamic_cast<CStreamNodeFactory*>(GetFactory());
}

VCM::CString CServerCurrentChangesetNode::GetTreeTxt()
{
    const VCM::CString brief = VCM::GetBriefDescription(m_tChange.m_strDescription, true);
    // Without a brief text the client's name stands alone, with no empty quotes after it. Client
    // "ws1" with the brief text "Fix menu" gives "ws1 'Fix menu'".
    if (brief.IsEmpty())
        return m_tChange.m_strClientName;
    return VCM::CString().Format(L"%s '%s'", m_tChange.m_strClientName.wc_str(), brief.wc_str());
}

VCM::CString CServerCurrentChangesetNode::GetTitle()
{
    return VCM::CString().Format(L"Details of change %s", GetTreeTxt().wc_str());
}

VCM::CString CServerCurrentChangesetNode::GetListColTxt(int col)
{
    switch (col)
    {
    case N_CLIENT_COL:
        return m_tChange.m_strClientName;
    case N_DESC_COL:
        return VCM::GetBriefDescription(m_tChange.m_strDescription, false);
    default:
        return VCM::CString();
    }
}

VCM::CString CServerCurrentChangesetNode::GetListColHeader(int col) const
{
    // These are the headings of the item rows below this node, while GetListColTxt fills this
    // node's own row in its parent's list. The two therefore use the column constants of different
    // classes, although both sets count 0 and 1.
    switch (col)
    {
    case CServerCurrentChangesetItemNode::N_FILENAME_COL:
        return L"File";
    case CServerCurrentChangesetItemNode::N_LOCKS_COL:
        return L"Lock Type";
    default:
        return VCM::CString();
    }
}

bool CServerCurrentChangesetNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(factory);
    if (!view.IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    RunCancellableLookup(
        factory->GetConnection(), L"Reading the changeset's items",
        [&]
        {
            // The items are looked up by the numeric m_nChangeID, the same key that the delete
            // command sends.
            VRO::CChangeItemEnum* items = view->GetCurrentChangeItemEnum(m_tChange.m_nChangeID);
            VRO::TListHold<VRO::CChangeItemEnum> release(items);
            if (!items)
                return;
            VRO::TChangeItem item;
            VRO::POSITION pos = nullptr;
            for (bool more = items->GetFirst(item, pos); more; more = items->GetNext(item, pos))
            {
                CNodePtr node = GetServerCurrentChangesetItemNode(*factory, item);
                if (node.IsOk())
                    children.Add(node);
            }
        });
    return true;
}

bool CServerCurrentChangesetNode::OnTreeUpdateUI(unsigned int id)
{
    // OnTreeCmd tests for the same number, so the two have to change together.
    if (id != 20166)
        return false;
    CStreamNodeFactory* factory = GetStreamFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    // Without a factory or a repository the command is disabled; otherwise the changeset
    // administration bit of the user's access decides.
    return repos && (repos->GetReposAccess() & VRO::ACCESS_CHANGESET_ADMIN) != 0;
}

bool CServerCurrentChangesetNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    // False means that the command belongs to someone else. Once the number matches, each path
    // returns true, even when nothing was deleted.
    if (id != 20166)
        return false;
    CStreamNodeFactory* factory = GetStreamFactory();
    VCM::TObjectInvokeRef<VRO::CReposView> view = OnlineView(factory);
    if (!view.IsOk())
        return true;
    // Starts as a failure, so that only a 0 from the server counts as deleted.
    unsigned char result = 1;
    bool asked = false;
    RunCancellableLookup(factory->GetConnection(), L"Deleting the local changeset",
                         [&]
                         {
                             auto* sync = dynamic_cast<VRO::CChangeItemSyncEnum*>(
                                 view->GetChangeItemSyncEnum());
                             if (!sync)
                                 return;
                             // Tells "the server was asked" from "there was no sync object": in
                             // the second case the command ends without a warning, as result would
                             // still hold its starting value.
                             asked = true;
                             result = sync->DeleteCurrentChangeset(m_tChange.m_nChangeID);
                         });
    if (!asked)
        return true;
    if (result != 0)
    {
        if (VRM::IConnectionProxyBase* connection = factory->GetConnection())
            connection->DisplayWarningMsg(
                L"Failed to delete current changeset. See the event log for more details");
        return true;
    }
    // The parents' lists still hold this node, so they are read again, but only after a confirmed
    // deletion.
    RefreshParents(0, true, true);
    return true;
}

// ---- one item ----

CServerCurrentChangesetItemNode::CServerCurrentChangesetItemNode(CStreamNodeFactory* factory,
                                                                 const VRO::TChangeItem& item)
    : CNode(NODE_SERVER_CURRENT_CHANGESET_ITEM, factory, static_cast<EImageId>(13),
            static_cast<EImageId>(13), VCM::CString(), 3),
      m_tItem(item)
{
}

VCM::CString CServerCurrentChangesetItemNode::GetListColTxt(int col)
{
    switch (col)
    {
    case N_FILENAME_COL:
        return m_tItem.m_oPath.GeneratePath();
    case N_LOCKS_COL:
        // Bit 1 is tested before bit 8 and wins when both are set: flags 9 give "Exclusive", 8
        // gives "Pending Review", and 0 or 2 give "Normal".
        if (m_tItem.m_nLockFlags & 1u)
            return L"Exclusive";
        if (m_tItem.m_nLockFlags & 8u)
            return L"Pending Review";
        return L"Normal";
    default:
        return VCM::CString();
    }
}

EImageId CServerCurrentChangesetItemNode::GetTreeImage(bool)
{
    // Only type 1 looks at the lock flags: flags 9 give image 18, flags 8 give 16. A type outside
    // 0 to 4 falls back to 13, the image set in the constructor.
    switch (m_tItem.m_nType)
    {
    case 0:
        return static_cast<EImageId>(14);
    case 1:
        return static_cast<EImageId>((m_tItem.m_nLockFlags & 1u) ? 18 : 16);
    case 2:
        return static_cast<EImageId>(21);
    case 3:
        return static_cast<EImageId>(15);
    case 4:
        return static_cast<EImageId>(22);
    default:
        return static_cast<EImageId>(13);
    }
}

} // namespace TARNIX::VWX
