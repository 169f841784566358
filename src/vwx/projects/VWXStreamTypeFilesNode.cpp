/*
 * Fills a project item's file view and passes most other work on to the item's own node.
 * DoRefreshEx gathers the children: from the factories' nodes for an item with its own stream,
 * otherwise through ListItemChildren, whose records each become a further file view. Kinds are not
 * sorted out while gathering; the First/Next iterators skip unwanted ones as a list or tree walks
 * the children. The constructor links this node to the item's node, and the destructor undoes that
 * by node ID.
 */
#include "vwxprojects/VWXStreamTypeFilesNode.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXGettingStarted.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwxprojects/VWXProjectsNodeRows.h"
#include "vwxprojects/VWXStreamTypeChangesetNodes.h"
#include "vwxprojects/VWXStreamTypeNode.h"
#include "vwxprojects/VWXStreamTypeReleaseNodes.h"

namespace TARNIX::VWX
{

namespace
{

// Refreshes the list now; the node when it then has children, else none.
CNodePtr FilesWithChildren(CNode* node)
{
    if (!node)
        return CNodePtr();
    CNodePtr handle(node);
    handle->Refresh(0, true, false);
    return handle->GetChildren().GetSize() > 0 ? handle : CNodePtr();
}

} // namespace

// The base class is built before m_pItem, so its arguments come from the parameter. Without an
// item the node still comes up, with image 0, an empty title and item node ID 0, which the
// destructor takes as nothing to unlink.
CStreamTypeFilesNode::CStreamTypeFilesNode(CReposNodeFactory* factory, CStreamTypeNodePtr item)
    : CNode(NODE_STREAM_TYPE_FILES, factory,
            item.IsOk() ? item->GetTreeImage(true) : static_cast<EImageId>(0),
            item.IsOk() ? item->GetTreeImage(false) : static_cast<EImageId>(0),
            item.IsOk() ? item->GetTitle() : VCM::CString(), NODE_PROP_CAN_OPEN),
      m_pItem(item), m_nItemNodeID(item.IsOk() ? item->CNode::GetID() : 0)
{
    if (m_pItem.IsOk())
        m_pItem->AddLink(this, true);
}

CStreamTypeFilesNode::~CStreamTypeFilesNode()
{
    // The factory may have deleted the item's node first.
    if (CNode* item = m_nItemNodeID ? CNode::FindNode(m_nItemNodeID) : nullptr)
        item->RemoveLink(this);
}

CReposNodeFactory* CStreamTypeFilesNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

// An empty pointer counts as left out, so the iterators pass over it. Kinds not named here are
// shown, so a new kind appears in lists until it is added.
bool CStreamTypeFilesNode::IncludeListChildNode(CNodePtr child)
{
    if (!child.IsOk())
        return false;
    switch (child->GetType())
    {
    case NODE_ARCHIVED_CHANGESETS:
    case NODE_REVIEW_CHANGESETS:
    case NODE_SERVER_CURRENT_CHANGESETS:
    case NODE_SHELVE_CHANGESETS:
    case NODE_COMPONENTS:
    case NODE_PROJECT_BACKLOG:
        return false;
    default:
        return true;
    }
}

// Builds on the list rule, so whatever a list hides a tree hides too. A NODE_STREAM_FILE child
// passes the first test and fails the second: it shows in the list only.
bool CStreamTypeFilesNode::IncludeTreeChildNode(CNodePtr child)
{
    if (!IncludeListChildNode(child))
        return false;
    return child->GetType() != NODE_STREAM_FILE && child->GetType() != NODE_STREAM_DEL_FILE;
}

// True only blocks a command. For other IDs the answer false does not enable anything;
// OnTreeUpdateUI then lets the item decide.
bool CStreamTypeFilesNode::IsDisabledCommand(unsigned int id)
{
    switch (id)
    {
    case CStreamTypeNode::CMD_NEW_FEATURE:
    case CStreamTypeNode::CMD_NEW_FEATURE_FOLDER:
    case CStreamTypeNode::CMD_NEW_TASK:
    case CStreamTypeNode::CMD_ASSIGN:
    case CStreamTypeNode::CMD_ASSIGN_TO_ME:
    case CStreamTypeNode::CMD_UNASSIGN:
    case CStreamTypeNode::CMD_OPEN:
    case CStreamTypeNode::CMD_COMPLETE:
    case CStreamTypeNode::CMD_CLOSE:
    case CStreamTypeNode::CMD_CLOSE_ADMIN:
    case CStreamTypeNode::CMD_SET_PRIORITY:
    case CStreamTypeNode::CMD_LINK_CHANGESET:
    case CStreamTypeNode::CMD_SHOW_FILES:
    case CStreamTypeNode::CMD_MERGE:
    case CStreamTypeNode::CMD_SHOW_DIFFERENCES:
    case CStreamTypeNode::CMD_MERGE_FORCED:
    case CStreamTypeNode::CMD_RECENT_ACTIVITY:
    case CStreamTypeNode::CMD_TO_FOLDER:
    case CStreamTypeNode::CMD_TO_FEATURE:
    case CStreamTypeNode::CMD_SHOW_RELEASES:
    case CStreamTypeNode::CMD_SHOW_CHANGESET:
    case CStreamTypeNode::CMD_SUBMITTED_CHANGESETS:
        return true;
    default:
        return false;
    }
}

IWndDetail* CStreamTypeFilesNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                                                unsigned int flags)
{
    if (m_pItem.IsOk())
    {
        const VRO::TStreamData& item = m_pItem->GetData();
        // An item marked as having its own stream but with stream ID 0 has no contents to show, so
        // the server's page for creating a project stream takes over. If the server factory or
        // that page is missing, control falls through to the base window.
        if (item.HasOwnStream() && item.StreamID == 0)
            if (CServerNodeFactory* server = GetServerNodeFactory())
                if (CNode* page = server->GetCreateProjectStreamViewNode().GetNode())
                    return page->GetDisplayWnd(psp, current, flags);
    }
    return CNode::GetDisplayWnd(psp, current, flags);
}

VCM::CString CStreamTypeFilesNode::GetListColTxt(int column)
{
    if (!m_pItem.IsOk())
        return VCM::CString();
    if (column == 0)
        return m_pItem->GetData().Name;
    if (column == 1)
        return m_pItem->GetData().CreationTime.Format(wxDateTime::Local);
    return VCM::CString();
}

// Asks the item on each call, so a change of its image shows here although the base was given
// fixed images at construction.
EImageId CStreamTypeFilesNode::GetTreeImage(bool selected)
{
    return m_pItem.IsOk() ? m_pItem->GetTreeImage(selected) : CNode::GetTreeImage(selected);
}

// The base may start on a hidden kind, in which case the search goes on from the same pos. With
// the children shelve list, file, folder, the base gives the shelve list and GetNextTreeChildItem
// passes over the file, so the tree starts at the folder.
bool CStreamTypeFilesNode::GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    if (!CNode::GetFirstTreeChildItem(child, pos))
        return false;
    return IncludeTreeChildNode(child) || GetNextTreeChildItem(child, pos);
}

bool CStreamTypeFilesNode::GetNextTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    while (CNode::GetNextTreeChildItem(child, pos))
        if (IncludeTreeChildNode(child))
            return true;
    return false;
}

// Works like the tree pair but with the wider list rule: for shelve list, file, folder the first
// child is the file.
bool CStreamTypeFilesNode::GetFirstListChildItem(CNodePtr& child, unsigned int& pos)
{
    if (!CNode::GetFirstListChildItem(child, pos))
        return false;
    return IncludeListChildNode(child) || GetNextListChildItem(child, pos);
}

bool CStreamTypeFilesNode::GetNextListChildItem(CNodePtr& child, unsigned int& pos)
{
    while (CNode::GetNextListChildItem(child, pos))
        if (IncludeListChildNode(child))
            return true;
    return false;
}

// Returns true on every path, even when nothing could be read. What went wrong is recorded through
// SetNeedOnlineConnection or KeepCurrentChildren, not through the result.
bool CStreamTypeFilesNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!m_pItem.IsOk() || !repos || !connection || !connection->IsConnected())
    {
        SetNeedOnlineConnection();
        return true;
    }
    // A copy, so the ID, type and stream ID stay the same throughout, whatever the calls below do
    // to the item's node.
    const VRO::TStreamData item = m_pItem->GetData();
    if (item.HasOwnStream())
    {
        CStreamNodePtr stream =
            item.StreamID != 0 ? factory->GetStreamNode(item.StreamID) : CStreamNodePtr();
        // Stays null when the stream ID is 0 or no stream node is found. History, releases and the
        // stream's contents are then all left out.
        CStreamNodeFactory* streams =
            stream.IsOk() ? factory->FindStreamFactory(item.StreamID) : nullptr;
        if (streams)
        {
            // Added without checking for entries, unlike the releases and features, which must
            // have children after a refresh.
            if (CStreamTypeChangesetsNodePtr history = GetStreamTypeChangesetsNode(*streams, item);
                history.IsOk())
                children.Add(CNodePtr(history));
            // The result is not used: the list is fetched from the factory's table by kind and
            // item ID, and FilesWithChildren refreshes it before counting its children.
            GetStreamTypeChildReleasesNode(*factory, item.ID);
            if (CNodePtr releases = FilesWithChildren(
                    factory->FindTableNode(NODE_STREAM_TYPE_CHILD_RELEASES, item.ID));
                releases.IsOk())
                children.Add(releases);
        }
        // Outside the block above because features hang on the item's ID, not on a stream factory;
        // an item whose stream is not found still lists them.
        GetStreamTypeChildFeaturesNode(*factory, item.ID);
        if (CNodePtr features =
                FilesWithChildren(factory->FindTableNode(NODE_STREAM_TYPE_CHILD_FEATURES, item.ID));
            features.IsOk())
            children.Add(features);
        // The stream node's own producer, whichever form it has.
        if (CNode* own = streams ? streams->FindKeptNode(NODE_STREAM) : nullptr)
            if (!own->DoRefreshEx(children))
                own->DoRefresh(children);
        return true;
    }
    // The two masks differ only in the bits 0x6, which a project leaves out. With the option off,
    // further bits are added: 0x83F0 | 0x1FC0 gives 0x9FF0 for a project, and 0x83F6 becomes
    // 0x9FF6.
    unsigned int mask = item.Type == VDB::STREAM_TYPE_PROJECT ? 0x83F0 : 0x83F6;
    if (!VRO::COptionsConfig().ShowOpenProjectItems())
        mask |= 0x1FC0;
    VCM::CArray<VRO::TStreamData> records;
    const unsigned int itemID = item.ID;
    const TItemListing listing = ListItemChildren(connection, repos, itemID, mask, records);
    // The records may hold only part of the children after a cancel, so they are dropped and the
    // children already shown stay.
    if (listing == TItemListing::FAILED)
    {
        KeepCurrentChildren();
        return true;
    }
    if (listing == TItemListing::OFFLINE)
    {
        SetNeedOnlineConnection();
        return true;
    }
    // Each child becomes a file view in its turn, so nested items repeat this method one level
    // down when they are refreshed.
    for (int i = 0; i < records.GetSize(); ++i)
    {
        CStreamTypeFilesNodePtr files =
            GetStreamTypeFilesNode(*factory, factory->GetStreamDataNode(records[i]));
        if (files.IsOk())
            children.Add(CNodePtr(files));
    }
    return true;
}

bool CStreamTypeFilesNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    // The commands named in IsDisabledCommand are held back by OnTreeUpdateUI; here the ID goes to
    // the item unchecked.
    return m_pItem.IsOk() ? m_pItem->OnTreeCmd(id, psp) : CNode::OnTreeCmd(id, psp);
}

bool CStreamTypeFilesNode::OnTreeActivateItem(CPerspectivePtr psp)
{
    return m_pItem.IsOk() && m_pItem->OnTreeActivateItem(psp);
}

bool CStreamTypeFilesNode::OnTreeUpdateUI(unsigned int id)
{
    // Must come before the item is asked, since the item may well enable the command for its own
    // node.
    if (IsDisabledCommand(id))
        return false;
    return m_pItem.IsOk() ? m_pItem->OnTreeUpdateUI(id) : CNode::OnTreeUpdateUI(id);
}

void CStreamTypeFilesNode::PopulateTreeMenu(CCommonMenu& menu)
{
    if (m_pItem.IsOk())
        m_pItem->PopulateTreeMenu(menu);
}

// Adds to the records without clearing them, so the caller passes an empty array. The lookup fills
// the array and the flags by reference, and they count only once it has returned.
TItemListing ListItemChildren(VRM::IConnectionProxyBase* connection, VRO::CReposViewProxy* repos,
                              unsigned int parentID, unsigned int mask,
                              VCM::CArray<VRO::TStreamData>& records)
{
    bool offline = false;
    bool listed = false;
    try
    {
        listed = RunCancellableLookup(connection, L"Listing project items",
                                      [&]
                                      {
                                          VCM::TObjectInvokeRef<VRO::CReposView> view =
                                              repos->GetReposViewOnline();
                                          if (!view.IsOk())
                                          {
                                              // The lookup body has no result of its own, so this
                                              // flag carries the reason out; otherwise the early
                                              // return would look like an empty list.
                                              offline = true;
                                              return;
                                          }
                                          VRO::CStreamDataEnumPtr list =
                                              view->GetStreamDataEnumChildren(parentID, mask, 0);
                                          // Without an enumerator nothing is added, and a lookup
                                          // that completes this way reports LISTED with no
                                          // records.
                                          if (!list.IsOk())
                                              return;
                                          VRO::TStreamData record;
                                          unsigned int pos = 0;
                                          for (bool more = list->GetFirst(record, pos); more;
                                               more = list->GetNext(record, pos))
                                              records.Add(record);
                                      });
    }
    catch (const EBaseException&)
    {
        listed = false;
    }
    // Tested before the offline flag, because after a cancel or an exception the body may not have
    // got far enough to set it.
    if (!listed)
        return TItemListing::FAILED;
    return offline ? TItemListing::OFFLINE : TItemListing::LISTED;
}

} // namespace TARNIX::VWX
