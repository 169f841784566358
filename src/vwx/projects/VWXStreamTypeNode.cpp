/*
 * Implements the tree node of one project item, from its texts and children to moving it under
 * another parent. Each node keeps a copy of the item's record in m_tData and finds related items
 * by ID in the factory's table of nodes, not through stored pointers. A refresh lists the child
 * records, has the factory turn them into nodes and then fetches the projects, versions and
 * parents they name, so the list texts can be built from that table. Listing and moving reach the
 * server through RunCall. Drop and paste both check the chain of parents before a move is sent.
 */
#include "vwxprojects/VWXStreamTypeNode.h"
#include "vro/VROReposAccess.h"
#include "vwxprojects/VWXProjectsNode.h"
#include "vwxprojects/VWXProjectsNodeRows.h"
#include "vwxprojects/VWXStreamTypeChangesetNodes.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXFilterChangesetObject.h"

#include <set>
#include <utility>

namespace TARNIX::VWX
{

namespace
{
constexpr int kWindowItemList = 22;
constexpr size_t kNodeMaxDepth = 256; // no project tree is deeper; a longer chain is a loop
} // namespace

CStreamTypeNode::CStreamTypeNode(TNodeType type, const VRO::TStreamData& item,
                                 CReposNodeFactory* factory, EImageId image,
                                 unsigned int properties)
    : CNode(type, factory, image, image, item.Name, properties), m_tData(item)
{
    SetSupportsMultiSelectMenu(true);
    SetAlwaysEnableFilter(true);
}

CStreamTypeNode::~CStreamTypeNode() = default;

// The cast is not checked. It holds because the constructor accepts only a CReposNodeFactory, and
// callers still have to allow for null.
CReposNodeFactory* CStreamTypeNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

// The title is set and the node marked dirty only when the comparison sees a difference, so a
// refresh that brings the same record back does not mark it.
void CStreamTypeNode::UpdateData(const VRO::TStreamData& item)
{
    if (item != m_tData)
    {
        m_tData = item;
        SetTitle(item.Name);
        SetDirty(true);
    }
    else
    {
        // The fields the comparison leaves out still count for the rows.
        m_tData = item;
    }
    // Emptied in both branches, because GetPath returns a cached path that is not empty without
    // looking at the parents again.
    m_strPath.Empty();
}

// A project is its own project: for a project with ID 12 and for a task whose ProjectID is 12 the
// answer is 12 in both cases. GetVersionID does the same for versions.
unsigned int CStreamTypeNode::GetProjectID() const
{
    return m_tData.Type == VDB::STREAM_TYPE_PROJECT ? m_tData.ID : m_tData.ProjectID;
}

unsigned int CStreamTypeNode::GetVersionID() const
{
    return m_tData.Type == VDB::STREAM_TYPE_VERSION ? m_tData.ID : m_tData.VersionID;
}

// Folders of this kind are stored as features, and what marks them is that there is no stream and
// none is to be created.
bool CStreamTypeNode::IsProjectFolder() const
{
    return m_tData.Type == VDB::STREAM_TYPE_FEATURE && m_tData.StreamID == 0 &&
           !m_tData.CreateNewStream;
}

VCM::CString CStreamTypeNode::GetOwnerString(VRM::IConnectionProxyBase* connection)
{
    return m_tData.GetOwnerString(connection);
}

// Searches only the nodes the factory already has. No factory, no parent and a parent not loaded
// yet all give an empty pointer, so a caller that must tell the top from an unknown parent has to
// look at ParentID, as GetPath does.
CStreamTypeNodePtr CStreamTypeNode::GetStreamDataParentNode() const
{
    CReposNodeFactory* factory = GetFactory();
    if (!factory || m_tData.ParentID == 0)
        return CStreamTypeNodePtr();
    return CStreamTypeNodePtr(CNodePtr(factory->FindTableNode(NODE_STREAM_TYPE, m_tData.ParentID)));
}

void CStreamTypeNode::RefreshTasks()
{
    if (CReposNodeFactory* factory = GetFactory())
        factory->RefreshTasks();
}

// The project's name serves as prefix. While the project's node is not in the table the prefix
// stays empty, and the reference is built without it.
VCM::CString CStreamTypeNode::GetIDRef()
{
    VCM::CString prefix;
    if (CReposNodeFactory* factory = GetFactory())
    {
        CStreamTypeNodePtr project(
            CNodePtr(factory->FindTableNode(NODE_STREAM_TYPE, m_tData.ProjectID)));
        if (project.IsOk())
            prefix = project->GetData().Name;
    }
    return m_tData.GetIDRef(prefix);
}

// Gives the names of the ancestors from the top down, without the item's own name. For a task in
// version "2.0" of project "Alpha" the walk collects "2.0", then "Alpha", and the reversed join
// gives "Alpha/2.0".
VCM::CString CStreamTypeNode::GetPath()
{
    if (!m_strPath.IsEmpty())
        return m_strPath;
    // Up the kept parents to the top; a chain that comes back to an item seen gives no path.
    std::vector<VCM::CString> names;
    // Starts with the item's own ID, so a chain that leads back to this very item is caught as
    // well as a circle further up.
    std::set<unsigned int> seen{m_tData.ID};
    CStreamTypeNodePtr parent = GetStreamDataParentNode();
    while (parent.IsOk())
    {
        if (!seen.insert(parent->GetID()).second || names.size() >= kNodeMaxDepth)
            return VCM::CString();
        names.push_back(parent->GetData().Name);
        // Tested before asking for the next parent, because an empty pointer from there would also
        // mean an ancestor that is not loaded. Only a real top ends the loop with a complete path.
        if (parent->GetData().ParentID == 0)
            break;
        CStreamTypeNodePtr next = parent->GetStreamDataParentNode();
        if (!next.IsOk())
            return VCM::CString(); // an ancestor not known yet: asked again next time
        parent = next;
    }
    VCM::CString path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
    {
        if (!path.IsEmpty())
            path += L"/";
        path += *it;
    }
    // Only a finished path is stored. An empty one counts as not cached, so an item at the top or
    // with an unloaded parent goes through the lookup again on the next call.
    m_strPath = path;
    return m_strPath;
}

// Uses the same access test as GetDisplayWnd. The two have to agree, or the type reported here
// would not match the window delivered there. Without a repository the access reads as 0 and the
// base class decides.
int CStreamTypeNode::GetDisplayWndType()
{
    if ((GetReposAccess() & VRO::ACCESS_TASKS) != 0)
        return kWindowItemList;
    return CNode::GetDisplayWndType();
}

IWndDetail* CStreamTypeNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                                           unsigned int flags)
{
    if ((GetReposAccess() & VRO::ACCESS_TASKS) == 0 || !psp.GetPerspective())
        return CNode::GetDisplayWnd(psp, current, flags);
    Refresh(0, false, false);
    return psp->GetStreamTypeListView(current);
}

VCM::CString CStreamTypeNode::GetTitle()
{
    return m_tData.IsOk() ? m_tData.Name : CNode::GetTitle();
}

VCM::CString CStreamTypeNode::GetTreeTxt()
{
    return m_tData.Name;
}

VCM::CString CStreamTypeNode::GetTabTxt()
{
    if (!m_tData.IsOk())
        return CNode::GetTabTxt();
    VCM::CString text;
    text.Format(L"%s Tasks", m_tData.Name.wc_str());
    return text;
}

// The order of the headers is the order of the cases in GetListColTxt, and the 8 in the range test
// is the length of the array. A new column has to be added in all three places.
VCM::CString CStreamTypeNode::GetListColHeader(int column) const
{
    static const wchar_t* const kHeaders[] = {L"ID",       L"Name",    L"Assigned To", L"Status",
                                              L"Priority", L"Created", L"Version",     L"Project"};
    if (column < 0 || column >= 8)
        return VCM::CString();
    return kHeaders[column];
}

VCM::CString CStreamTypeNode::GetListColTxt(int column)
{
    // The cast to unsigned turns a negative type into a very large number, so one comparison
    // catches values on both sides of the known range. Such items, like projects and versions,
    // show only their name in the first column.
    const bool plain = m_tData.Type == VDB::STREAM_TYPE_PROJECT ||
                       m_tData.Type == VDB::STREAM_TYPE_VERSION ||
                       static_cast<unsigned int>(m_tData.Type) > VDB::STREAM_TYPE_FOLDER;
    if (plain)
        return column == 0 ? GetTreeTxt() : VCM::CString();
    CReposNodeFactory* factory = GetFactory();
    switch (column)
    {
    case 0:
        return GetIDRef();
    case 1:
        return m_tData.Name;
    case 2:
        return m_tData.GetOwnerString(factory ? factory->GetConnection() : nullptr);
    case 3:
        return m_tData.GetStateString();
    case 4:
    {
        VCM::CString text;
        text.Format(L"%d", static_cast<int>(m_tData.Priority));
        return text;
    }
    case 5:
        return m_tData.CreationTime.IsZero() ? VCM::CString()
                                             : m_tData.CreationTime.Format(wxDateTime::Local);
    case 6:
    case 7:
    {
        // The names come from nodes already in the table and nothing is fetched while a row is
        // drawn. FetchRelated loads these nodes after a listing, and a cell stays blank if its
        // node is still missing.
        const unsigned int id = column == 6 ? m_tData.VersionID : m_tData.ProjectID;
        if (id == 0 || !factory)
            return VCM::CString();
        CStreamTypeNodePtr node(CNodePtr(factory->FindTableNode(NODE_STREAM_TYPE, id)));
        return node.IsOk() ? node->GetData().Name : VCM::CString();
    }
    default:
        return VCM::CString();
    }
}

void CStreamTypeNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterTaskObject(psp, CNodePtr(this));
}

// ---- children ----

bool CStreamTypeNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    // Collects the children in three steps: the nodes of the item's stream, the releases of a
    // version, then the items listed by the server. Without a repository proxy nothing can be
    // listed, so the node only notes that it needs a connection.
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
    {
        SetNeedOnlineConnection();
        return true;
    }
    // The stream's own nodes come first, for items whose stream the browser shows: its root
    // folder, the work submitted against the item, its pending merges and merge rules.
    if (m_tData.StreamID != 0 && m_tData.Type != VDB::STREAM_TYPE_PROJECT &&
        m_tData.Type != VDB::STREAM_TYPE_FOLDER)
    {
        CStreamNodePtr stream = factory->GetStreamNode(m_tData.StreamID);
        // The stream factory is looked up only once the stream's node exists. If either is missing
        // the stream's own nodes are left out and the rest of the refresh goes on.
        CStreamNodeFactory* streams =
            stream.IsOk() ? factory->FindStreamFactory(m_tData.StreamID) : nullptr;
        if (streams)
        {
            const bool mergeRules = (GetReposAccess() & VRO::ACCESS_MERGE_RULES) != 0;
            CNodePtr root = streams->GetRootFolderNode();
            if (root.IsOk())
                children.Add(root);
            CNodePtr history(GetStreamTypeChangesetsNode(*streams, m_tData));
            if (history.IsOk())
                children.Add(history);
            // The getter is called first and must succeed, then the node is taken from those the
            // stream factory keeps. Both results are tested, so an unavailable node is skipped.
            // The two merge rule nodes below work the same way and also need the access right.
            if (m_tData.ExtraFlags[0] && streams->GetStreamPendingMergesNode().IsOk())
                if (CNode* pending = streams->FindKeptNode(NODE_STREAM_PENDING_MERGES))
                    children.Add(CNodePtr(pending));
            if (m_tData.ExtraFlags[2] && mergeRules && streams->GetDstMergeRulesNode().IsOk())
                if (CNode* into = streams->FindKeptNode(NODE_DST_MERGE_RULES))
                    children.Add(CNodePtr(into));
            if (m_tData.ExtraFlags[1] && mergeRules && streams->GetSrcMergeRulesNode().IsOk())
                if (CNode* from = streams->FindKeptNode(NODE_SRC_MERGE_RULES))
                    children.Add(CNodePtr(from));
        }
        if (m_tData.Type == VDB::STREAM_TYPE_VERSION)
        {
            CNode* releases =
                GetStreamTypeChildReleasesNode(*factory, m_tData.ID).IsOk()
                    ? factory->FindTableNode(NODE_STREAM_TYPE_CHILD_RELEASES, m_tData.ID)
                    : nullptr;
            if (releases)
            {
                CNodePtr node(releases);
                // Refreshed before its children are counted. Otherwise a node just made could look
                // empty and a version with releases would not show them.
                node->Refresh(0, true, false);
                if (node->GetChildren().GetSize() > 0)
                    children.Add(node);
            }
        }
    }
    // The two starting masks differ only in the bits 0x0E, which a project leaves out. With the
    // option for open project items off, 0x1FC0 is added: 0x83F0 becomes 0x9FF0 and 0x83FE becomes
    // 0x9FFE.
    unsigned int mask = m_tData.Type == VDB::STREAM_TYPE_PROJECT ? 0x83F0 : 0x83FE;
    VRO::COptionsConfig options;
    if (!options.ShowOpenProjectItems())
        mask |= 0x1FC0;
    bool offline = false;
    VCM::CArray<VRO::TStreamData> records;
    const auto fetch = [&]
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (!view.IsOk())
        {
            offline = true;
            return;
        }
        VRO::CStreamDataEnumPtr list = view->GetStreamDataEnumChildren(m_tData.ID, mask, 0);
        // The list goes at the end of the call: its records are moved out, not copied.
        if (list.IsOk())
            list->TakeRecords(records);
    };
    // Three outcomes are kept apart. False means the call was given up or threw, and the present
    // children are kept. True with offline set means that there was no online view. Otherwise
    // records holds the answer, which may be empty.
    const bool listed = RunCall(L"Listing project items", fetch);
    if (!listed)
    {
        KeepCurrentChildren();
        return true;
    }
    if (offline)
    {
        SetNeedOnlineConnection();
        return true;
    }
    for (int i = 0; i < records.GetSize(); ++i)
    {
        CStreamTypeNodePtr node = factory->GetStreamDataNode(records[i]);
        if (node.IsOk())
            children.Add(CNodePtr(node));
    }
    // Needs a factory that is not null, which the test at the top of this method has established.
    // It runs after the loop above, so it sees the table as the new child nodes left it.
    FetchRelated(records);
    SetListColWidth(1, -2);
    return true;
}

void CStreamTypeNode::FetchRelated(const VCM::CArray<VRO::TStreamData>& records)
{
    // The rows name their project, version and parent: those the factory lacks are fetched
    // here, once, so that painting never has to.
    CReposNodeFactory* factory = GetFactory();
    std::set<unsigned int> wanted;
    // The rows of a level mostly name the same three: each is looked up once in a row.
    unsigned int last[3] = {0, 0, 0};
    for (int i = 0; i < records.GetSize(); ++i)
    {
        const unsigned int named[3] = {records[i].ProjectID, records[i].VersionID,
                                       records[i].ParentID};
        for (int k = 0; k < 3; ++k)
        {
            const unsigned int id = named[k];
            // Each of the three fields has its own last value. If two rows in a row name project
            // 5, version 9 and parent 9, the first row causes three lookups and the second none.
            // The zero test further down is still needed, since a 0 may follow another ID.
            if (id == last[k])
                continue;
            last[k] = id;
            if (id != 0 && !factory->FindTableNode(NODE_STREAM_TYPE, id))
                wanted.insert(id);
        }
    }
    // The lookup is repeated because fetching one node may have brought in another that was wanted
    // too. The set has already removed duplicates between the three fields.
    for (unsigned int id : wanted)
        if (!factory->FindTableNode(NODE_STREAM_TYPE, id))
            factory->GetStreamDataNode(id, false);
}

// ---- moving ----

bool CStreamTypeNode::IsSelfOrBelow(const VRO::TStreamData& parent) const
{
    // Tells whether parent is this item or lies beneath it, which would make the move close a
    // circle. With this item 7 and a target 12 whose parent is 9, the walk goes to 9, then to its
    // parent 7, and returns true.
    if (parent.ID == m_tData.ID)
        return true;
    CReposNodeFactory* factory = GetFactory();
    std::set<unsigned int> seen;
    unsigned int id = parent.ParentID;
    while (id != 0 && factory)
    {
        if (id == m_tData.ID)
            return true;
        // A chain of parents that runs in a circle is no place to move to either.
        if (!seen.insert(id).second || seen.size() > kNodeMaxDepth)
            return true;
        CStreamTypeNodePtr node(CNodePtr(factory->FindTableNode(NODE_STREAM_TYPE, id)));
        // The chain can be followed only through loaded nodes. At an unknown ancestor the walk
        // ends with false, meaning that no conflict was found as far as it could be seen.
        if (!node.IsOk())
            return false;
        id = node->GetData().ParentID;
    }
    return false;
}

bool CStreamTypeNode::CanDrag()
{
    return OnTreeUpdateUI(CMD_MOVE);
}

// This node is the target and the nodes are the items dragged. One unsuitable item refuses the
// whole group, and an empty group is accepted.
bool CStreamTypeNode::CanDrop(const VCM::CArray<CNodePtr>& nodes)
{
    for (int i = 0; i < nodes.GetSize(); ++i)
    {
        CStreamTypeNodePtr item(nodes[i]);
        if (!item.IsOk() || !item->GetData().IsValidParent(m_tData) || item->IsSelfOrBelow(m_tData))
            return false;
    }
    return true;
}

bool CStreamTypeNode::DoDrop(const VCM::CArray<CNodePtr>& nodes)
{
    // The check is made again at the drop itself, before the first item is moved. True is returned
    // here as well as after the moves, so the result does not tell whether anything was moved.
    if (!CanDrop(nodes))
        return true;
    for (int i = 0; i < nodes.GetSize(); ++i)
    {
        CStreamTypeNodePtr item(nodes[i]);
        if (item.IsOk())
            item->DoMove(m_tData);
    }
    // Refreshed once after the whole group, from the projects node down, because the items may
    // have come from different parents and both ends of each move have changed.
    if (CReposNodeFactory* factory = GetFactory())
    {
        CProjectsNodePtr projects = factory->GetProjectsNode();
        if (projects.IsOk())
            CNodePtr(projects)->Refresh(-1, true, true);
    }
    RefreshTasks();
    return true;
}

void CStreamTypeNode::DoMove(const VRO::TStreamData& parent)
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return;
    // Stays false if there was no online view or no list to call. The method then returns without
    // a message, whereas a call that was made and failed gets the warning at the end.
    bool called = false;
    unsigned char result = 1;
    if (!RunCall(L"Moving the project item",
                 [&]
                 {
                     VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                     VRO::CStreamDataEnumPtr list =
                         view.IsOk() ? view->GetStreamDataEnum() : VRO::CStreamDataEnumPtr();
                     if (!list.IsOk())
                         return;
                     called = true;
                     result = list->ChangeParent(m_tData, parent);
                 }) ||
        !called)
        return;
    VCM::CString text;
    if (result == 0)
        return;
    // Of the result codes, 0 is a plain success and needs no message, 3 means moved but with
    // changes left to merge by hand, and the rest count as failure.
    if (result == 3)
    {
        text.Format(L"'%s' was successfully moved. However some changes will need to be "
                    L"manually merged.",
                    m_tData.Name.wc_str());
        ShowNotice(text);
        return;
    }
    text.Format(L"Failed to move '%s'. Please check the event log.", m_tData.Name.wc_str());
    ShowWarning(text);
}

// The way used by paste. Unlike DoMove it checks the target itself, reports through the
// connection, refreshes the parents and returns whether the item was moved.
bool CStreamTypeNode::ChangeParent(const VRO::TStreamData& parent)
{
    CReposNodeFactory* factory = GetFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    VCM::CString text;
    if (!m_tData.IsValidParent(parent) || IsSelfOrBelow(parent))
    {
        text.Format(L"Failed to change parent of stream '%s'. '%s' is not a valid parent type.",
                    m_tData.Name.wc_str(), parent.GetType().wc_str());
        if (connection)
            connection->DisplayWarningMsg(L"%s", text);
        return false;
    }
    // Starts as a failure, so a missing repository, a lost connection or an exception in RunCall
    // ends in the error message below and not in a false success.
    unsigned char result = 1;
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (repos)
        RunCall(L"Moving the project item",
                [&]
                {
                    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                    VRO::CStreamDataEnumPtr list =
                        view.IsOk() ? view->GetStreamDataEnum() : VRO::CStreamDataEnumPtr();
                    if (list.IsOk())
                        result = list->ChangeParent(m_tData, parent);
                });
    if (result == 0 || result == 3)
    {
        if (result == 3 && connection)
        {
            text.Format(L"The %s has successfully been moved however some changes require "
                        L"manual merging.",
                        m_tData.GetType().wc_str());
            connection->DisplayNtfMsg(L"%s", text);
        }
        // Done for result 3 as well, because the item has changed its place even if merging is
        // still to be done.
        RefreshParents(0, true, true);
        return true;
    }
    text.Format(L"Failed to change parent of stream '%s'. Please view the server event log.",
                m_tData.Name.wc_str());
    if (connection)
        connection->DisplayErrorMsg(L"%s", text);
    return false;
}

void CStreamTypeNode::DoEditPaste()
{
    CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr;
    if (!frame)
        return;
    VCM::CArray<CNodePtr> nodes;
    bool cut = false;
    frame->GetCopyNodes(nodes, cut);
    if (nodes.GetSize() == 0)
        return;
    CReposNodeFactory* factory = GetFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    VCM::CArray<CStreamTypeNodePtr> items;
    // The whole group is checked and collected before anything is moved, so one item of the wrong
    // kind stops the paste with all items still in place.
    for (int i = 0; i < nodes.GetSize(); ++i)
    {
        if (!nodes[i].IsOk())
        {
            if (connection)
                connection->DisplayErrorMsg(L"%s",
                                            "Failed to copy item. Cannot find item information.");
            return;
        }
        CStreamTypeNodePtr item(nodes[i]);
        if (nodes[i].GetType() != NODE_STREAM_TYPE || !item.IsOk())
        {
            if (connection)
                connection->DisplayWarningMsg(
                    L"%s", "Failed to copy item. Cannot paste this type of item here.");
            return;
        }
        items.Add(item);
    }
    // Pasting only moves items. Nodes that were copied and not cut pass the checks above but are
    // refused here, and they stay in the frame's store.
    if (!cut)
    {
        if (connection)
            connection->DisplayWarningMsg(L"%s", "You cannot copy streams.");
        return;
    }
    bool moved = false;
    // ChangeParent stands on the left so that it runs for each item. With moved first, the ||
    // would stop calling it after the first success: of three items only one would be moved.
    for (int i = 0; i < items.GetSize(); ++i)
        moved = items[i]->ChangeParent(m_tData) || moved;
    // The cut items are forgotten as soon as one has moved. If all of them failed they are kept,
    // so the user can paste them somewhere else.
    if (moved)
    {
        frame->EmptyCopyNodes();
        Refresh(-1, true, true);
    }
}

int CStreamTypeNode::CompareByPriority(const CStreamTypeNodePtr& a, const CStreamTypeNodePtr& b)
{
    // Empty pointers sort behind real ones and are equal among themselves, which keeps the order
    // consistent for a sort and guards the dereference below.
    if (!a.IsOk() || !b.IsOk())
        return a.IsOk() == b.IsOk() ? 0 : (a.IsOk() ? -1 : 1);
    return VRO::TStreamData::CompareByPriority(&a->GetData(), &b->GetData());
}

// ---- what the rules read ----

bool CStreamTypeNode::IsConnected() const
{
    CReposNodeFactory* factory = GetFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    return connection && connection->IsConnected();
}

// Without a factory or repository the answer is 0, so each test for an access bit fails and
// features that depend on one stay hidden.
unsigned int CStreamTypeNode::GetReposAccess() const
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    return repos ? repos->GetReposAccess() : 0;
}

// Also false when there is no connection, so a false answer does not prove that the server is
// older.
bool CStreamTypeNode::ServerAtLeast(int major, int minor, int patch) const
{
    CReposNodeFactory* factory = GetFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    return connection && connection->IsConnected() &&
           connection->IsServerVersionAtLeast(major, minor, patch, false);
}

// Leaves user untouched when it returns false, so callers must test the result before reading it.
// Rights come from the raw connection together with the repository access, and both must be at
// hand.
bool CStreamTypeNode::GetUser(VRO::TStreamDataUser& user) const
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!repos || !connection || !connection->IsConnected())
        return false;
    VCM::TObjectInvokeRef<VRM::CConnection> raw = connection->GetRawConnection();
    if (!raw.IsOk())
        return false;
    user = VRO::GetStreamDataUser(*raw.GetObject(), repos->GetReposAccess());
    return true;
}

bool CStreamTypeNode::UserCanModify(unsigned int operation) const
{
    VRO::TStreamDataUser user;
    return GetUser(user) && m_tData.UserCanModify(user, operation);
}

// Builds a nameless record of the wanted type just to ask it about the rights. Whether such an
// item fits under this one is a separate question, answered by MayBeChild, and the New commands
// ask both.
bool CStreamTypeNode::UserCanCreate(VDB::TStreamType type) const
{
    VRO::TStreamDataUser user;
    return GetUser(user) && VRO::TStreamData(L"", L"", type, 0).UserCanCreateType(user);
}

bool CStreamTypeNode::MayBeChild(VDB::TStreamType type) const
{
    return VRO::TStreamData(L"", L"", type, 0).IsValidParent(m_tData);
}

// Turns an EBaseException into false, so callers see a failed and a cancelled call alike. Other
// exceptions pass through. The callers' lambdas write to locals by reference, and those values
// should be trusted only as far as the lambda got.
bool CStreamTypeNode::RunCall(const wchar_t* text, const std::function<void()>& call) const
{
    CReposNodeFactory* factory = GetFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    try
    {
        return RunCancellableLookup(connection, text, call);
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

// Without an application or frame the message is dropped silently, so callers need no check of
// their own. ShowError and ShowNotice behave the same.
void CStreamTypeNode::ShowWarning(const VCM::CString& text)
{
    if (CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr)
        frame->DisplayWarningMsg(text);
}

void CStreamTypeNode::ShowError(const VCM::CString& text)
{
    if (CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr)
        frame->DisplayErrorMsg(text, false);
}

void CStreamTypeNode::ShowNotice(const VCM::CString& text)
{
    if (CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr)
        frame->DisplayNtfMsg(text);
}

// Does nothing without a node or a perspective. The node is refreshed before its window is opened,
// so the window starts with the children just listed.
void CStreamTypeNode::OpenView(CNodePtr node, CPerspectivePtr psp)
{
    if (!node.IsOk() || !psp.GetPerspective())
        return;
    node->Refresh(0, true, false);
    psp->OpenWindow(node, 0, 0);
}

// ---- folders of versions ----

CVersionFolderNode::CVersionFolderNode(CReposNodeFactory* factory, const VRO::TStreamData& item)
    : CStreamTypeNode(NODE_STREAM_TYPE, item, factory, static_cast<EImageId>(19), 22)
{
}

} // namespace TARNIX::VWX
