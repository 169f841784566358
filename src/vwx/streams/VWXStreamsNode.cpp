/*
 * Serves three nodes: the Streams root, the stream hierarchy and a changeset list's placeholder
 * row. The root's DoRefreshEx reads stream records through the repository's online view, then asks
 * the node factory for a node for each one; FindStreamNode reuses that listing and descends
 * through folders. Menu commands pass through three methods that share the same ids:
 * PopulateTreeMenu adds them, OnTreeUpdateUI enables them and OnTreeCmd runs them. The hierarchy
 * node holds no data and just opens a picker window, while the placeholder answers from its own
 * copy of a change record.
 */
#include "vwxstreams/VWXStreamsNode.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxstreams/VWXStreamListing.h"
#include "vwxstreams/VWXStreamLists.h"
#include "vwxstreams/VWXStreamNode.h"
#include "vwxstreams/VWXStreamTreeCtrl.h"

#include <wx/colour.h>
#include <wx/gdicmn.h>

#include <set>
#include <vector>

namespace TARNIX::VWX
{

namespace
{
constexpr EImageId IMAGE_STREAMS = static_cast<EImageId>(30);
constexpr EImageId IMAGE_PLACEHOLDER = static_cast<EImageId>(93);

// The columns of a changeset list that a placeholder row fills.
enum TPlaceholderColumn : int
{
    COL_REFNO = 0,
    COL_DESC = 1,
    COL_CLIENT = 2,
    COL_DATE = 3,
};
} // namespace

// ---- Streams ----

CStreamsNode::CStreamsNode(CReposNodeFactory* factory)
    : CNode(NODE_STREAMS, factory, IMAGE_STREAMS, IMAGE_STREAMS, L"Streams", NODE_PROP_CAN_OPEN)
{
}

// Hides the base getter to give the concrete type. The unchecked cast holds because the
// constructor takes nothing but a CReposNodeFactory. The result may be null, and the callers here
// test for that.
CReposNodeFactory* CStreamsNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

// Columns 0 and 1 match the count of 2 in GetListColCount; another column needs both changed.
VCM::CString CStreamsNode::GetListColHeader(int column) const
{
    if (column == 0)
        return L"Stream";
    if (column == 1)
        return L"Description";
    return VCM::CString();
}

// Having no repository, being offline and a failed listing each return true with no children
// added, so the return value does not tell whether streams were listed.
bool CStreamsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
    {
        SetNeedOnlineConnection();
        return true;
    }
    // The records, read under the listing's wait; the nodes are made once they all came.
    bool offline = false;
    std::vector<VRO::TStream> streams;
    // Captures by reference, so it must not outlive this call. It fills only locals and leaves the
    // child array alone.
    auto list = [&](VCM::CString&)
    {
        // The enumeration below comes from this view, so the reference is held until the records
        // have been copied into the vector.
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (!view.IsOk())
        {
            // Being offline travels in the flag with a true result, which keeps it apart from the
            // false that stands for a real failure.
            offline = true;
            return true;
        }
        VRO::CStreamEnum* all = view->GetStreamEnum();
        if (!all)
            return false;
        // Both resets come before the read, so that it starts afresh. Parent 0 selects the top
        // level; deeper streams are listed by their folders' own nodes.
        all->Reset();
        all->ResetCachedNames();
        streams = ChildStreams(*all, 0);
        return true;
    };
    if (!RunNodeListing(*this, factory->GetConnection(), L"Listing streams", list,
                        L"Failed to list the streams of the repository."))
        return true;
    if (offline)
    {
        SetNeedOnlineConnection();
        return true;
    }
    for (const VRO::TStream& stream : streams)
    {
        // The factory may give an empty handle for a record; such a stream is left out and the
        // rest are still listed.
        CStreamNodePtr node = factory->GetStreamNode(stream);
        if (node.IsOk())
            children.Add(CNodePtr(node.GetNode()));
    }
    SetListColWidth(1, -2);
    return true;
}

// Searches depth first, and each folder passes the search on to its own children. With folder 5 at
// the top level holding stream 9, a search for 9 compares 5, enters the folder and returns the
// node found there.
CStreamNodePtr CStreamsNode::FindStreamNode(unsigned int streamID)
{
    // The top level's listing; a stream folder lists when the walk reaches it.
    Refresh(0, false, false);
    // A local array keeps the handles in place while the folders below are being listed.
    const VCM::CArray<CNodePtr> children = GetChildren();
    for (int i = 0; i < children.GetSize(); ++i)
    {
        // The typed handle is empty for a child that is not a stream node, so such children are
        // skipped.
        CStreamNodePtr child(children[i]);
        if (!child.IsOk())
            continue;
        // Compared before descending, so a folder's own ID finds the folder itself without listing
        // its contents.
        if (child->GetStream().m_nID == streamID)
            return child;
        if (child->IsFolder())
        {
            CStreamNodePtr found = child->FindStreamNode(streamID);
            if (found.IsOk())
                return found;
        }
    }
    return CStreamNodePtr();
}

// Adds the entries without regard to their state; OnTreeUpdateUI decides whether each one is
// enabled.
void CStreamsNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.AppendTreeBitmap(CMD_SHOW_HIERARCHY, L"Show Stream &Hierarchy",
                          L"Show the stream hierarchy", IMAGE_STREAMS);
    menu.AppendSeparator();
    menu.AppendBitmap(CMD_CREATE_STREAM, L"Create new &stream", L"Create a new stream",
                      static_cast<ETBImageId>(50));
    menu.AppendBitmap(CMD_CREATE_STREAM_FOLDER, L"Create new stream &folder",
                      L"Create a new stream folder", static_cast<ETBImageId>(51));
    menu.AppendSeparator();
}

bool CStreamsNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMD_CREATE_STREAM:
    case CMD_CREATE_STREAM_FOLDER:
        // Offline too: the wizard goes online itself.
        return static_cast<bool>(Services().Get<CStreamOpeners>().m_fNewStream);
    case CMD_SHOW_HIERARCHY:
    {
        CReposNodeFactory* factory = GetFactory();
        VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
        // Unlike the create commands, this one needs a live connection, so it is disabled when
        // there is no factory, no connection or a disconnected one.
        return connection && connection->IsConnected();
    }
    default:
        return false;
    }
}

// True means that the command belongs to this node, even if nothing came of it; false is kept for
// unknown ids.
bool CStreamsNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    CReposNodeFactory* factory = GetFactory();
    switch (id)
    {
    case CMD_CREATE_STREAM:
    case CMD_CREATE_STREAM_FOLDER:
    {
        // Tested here as well as in OnTreeUpdateUI, because a command can arrive without the menu
        // state having been asked for.
        if (!Services().Get<CStreamOpeners>().m_fNewStream)
            return true;
        CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr;
        const bool folder = id == CMD_CREATE_STREAM_FOLDER;
        bool createdWorkspace = false;
        // A new top-level stream may be filled with files at once; a folder has none.
        if (!Services().Get<CStreamOpeners>().m_fNewStream(
                frame ? frame->GetFrameWindow() : nullptr, factory ? factory->GetRepos() : nullptr,
                0, folder, !folder, createdWorkspace))
            return true;
        // Reached only when the opener returned true, so an abandoned creation leaves the tree as
        // it was.
        Refresh(-1, true, true);
        // The opener reports through its last argument whether a workspace was made too; the
        // workspaces list then needs its own refresh, if that node exists.
        if (createdWorkspace && factory)
            if (CNode* workspaces = factory->FindTableNode(NODE_MY_WORKSPACES))
                workspaces->Refresh(-1, true, true);
        return true;
    }
    case CMD_SHOW_HIERARCHY:
    {
        CStreamHierarchyNodePtr hierarchy =
            factory ? factory->GetStreamHierarchyNode() : CStreamHierarchyNodePtr();
        if (hierarchy.IsOk() && psp.GetPerspective())
            psp->OpenWindow(CNodePtr(hierarchy.GetNode()), 0, 0);
        return true;
    }
    default:
        return false;
    }
}

// ---- the stream hierarchy ----

CStreamHierarchyNode::CStreamHierarchyNode(CReposNodeFactory* factory)
    : CNode(NODE_STREAM_HIERARCHY, factory, IMAGE_STREAMS, IMAGE_STREAMS, L"Stream Hierarchy",
            NODE_PROP_CAN_OPEN)
{
}

CReposNodeFactory* CStreamHierarchyNode::GetReposFactory() const
{
    return static_cast<CReposNodeFactory*>(GetFactory());
}

// Makes a new window at each call and ignores the current one and the flags. Without a perspective
// or a factory there is no window and the result is null.
IWndDetail* CStreamHierarchyNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    CReposNodeFactory* factory = GetReposFactory();
    if (!psp.GetPerspective() || !factory)
        return nullptr;
    return new CWndDetailStreams(psp->GetContainingWnd(), psp, factory->GetRepos());
}

// ---- the placeholder of a child stream ----

CStreamPlaceholderNode::CStreamPlaceholderNode(CReposNodeFactory* factory,
                                               const VRO::TChange& change)
    : CNode(NODE_STREAM_PLACEHOLDER, factory, IMAGE_PLACEHOLDER, IMAGE_PLACEHOLDER, VCM::CString(),
            NODE_PROP_TREE_LEAF),
      m_pChange(std::make_unique<VRO::TChange>(change))
{
}

// Defined here because the header only declares TChange, and the unique_ptr needs the complete
// type to delete it.
CStreamPlaceholderNode::~CStreamPlaceholderNode() = default;

// Read from the record, so an UpdatePlaceholder with another stream ID would change it under the
// factory's key.
unsigned int CStreamPlaceholderNode::GetID() const
{
    return m_pChange->m_nStreamID;
}

void CStreamPlaceholderNode::UpdatePlaceholder(const VRO::TChange& change)
{
    *m_pChange = change;
}

VCM::CString CStreamPlaceholderNode::GetTreeTxt()
{
    return m_pChange->m_strChangeID;
}

// The reference column repeats the tree text. The date is formatted in local time, and a column
// outside the enum gives an empty string.
VCM::CString CStreamPlaceholderNode::GetListColTxt(int column)
{
    switch (column)
    {
    case COL_REFNO:
        return m_pChange->m_strChangeID;
    case COL_DESC:
        return m_pChange->m_strDescription;
    case COL_CLIENT:
        return m_pChange->m_strClientName;
    case COL_DATE:
        return m_pChange->m_tTime.Format(wxDateTime::Local);
    default:
        return VCM::CString();
    }
}

// The colour is looked up once, at the first call, which must come after wxWidgets has set up its
// colour database. Callers receive a pointer to this shared object, so they must neither delete
// nor alter it.
bool CStreamPlaceholderNode::GetListItemColour(wxColour*& colour) const
{
    static wxColour s_tListBackgroundColour = wxTheColourDatabase->Find(L"LIGHT BLUE");
    colour = &s_tListBackgroundColour;
    return true;
}

} // namespace TARNIX::VWX
