/*
 * Lets the user pick a shelveset and receives it into the workspace. The tree on the left decides
 * which node the list shows: selecting a stream, or a project item with a stream, re-targets the
 * dialog's single list node, refreshes it and hands it to the filter bar and the list. Confirming
 * checks the selection and the connection on the GUI thread, puts all the task needs into a shared
 * record and starts a background task. The task writes its outcome into that record, and the
 * completion reads it back on the GUI thread, restores the cloned connection and closes the dialog
 * or keeps it open. Filter and list node exist from construction, tree and list from OnPreModal.
 */
#include "vwxchangesets/VWXUnshelveDlg.h"
#include "vro/VROReposAccess.h"
#include "vwx/app/VWXOnlineView.h"

#include "vcm/VCMException.h"
#include "vcm/VCMResources.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataEnum.h"
#include "vroops/VROUnshelveState.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXNodeTable.h"
#include "vwx/nodes/VWXProjectItem.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwx/views/VWXFilterCtrl.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetsNodeRows.h"
#include "vwxchangesets/VWXClonedView.h"
#include "vwxchangesets/VWXMyShelvesetsNode.h"
#include "vwxchangesets/VWXShelveChangesetNodes.h"
#include "vwxchangesets/VWXTaskPart.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/splitter.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

constexpr long STYLE_WARNING = wxOK | wxICON_EXCLAMATION; // 260

void WarnUnshelve(const VCM::CString& text, wxWindow* parent)
{
    wxGetApp().DisplayMessage(text, STYLE_WARNING, parent, VCM::CString(), VCM::CString());
}

// The repository's projects node, made by the projects' family; null without it.
CNode* ProjectsNodeOf(CReposNodeFactory* factory)
{
    // The result of GetProjectsNode is just tested here; the plain pointer that callers get comes
    // from the factory's table, looked up by kind.
    if (!factory || !factory->GetProjectsNode().IsOk())
        return nullptr;
    return factory->FindTableNode(NODE_PROJECTS);
}

// The shelveset a list row stands for; false for any other row.
bool ShelvesetOfRow(CNodePtr node, VRO::TChange& change)
{
    if (!node.IsOk())
        return false;
    // Kind and class must both match. A row of the right kind but another class falls through to
    // the final false, and then the caller's record is left untouched.
    if (node.GetType() == NODE_SHELVE_CHANGESET)
        if (auto* shelveset = dynamic_cast<CShelveChangesetNode*>(node.GetNode()))
        {
            change = shelveset->GetChange();
            return true;
        }
    if (node.GetType() == NODE_MY_SHELVESET)
        if (auto* own = dynamic_cast<CMyShelvesetNode*>(node.GetNode()))
        {
            change = own->GetChange();
            return true;
        }
    return false;
}

} // namespace

// ---- the tree's root ----

CUnshelveStreamsNode::CUnshelveStreamsNode(CReposNodeFactory* factory)
    : CNode(NODE_UNSHELVE_STREAMS, factory, static_cast<EImageId>(30), static_cast<EImageId>(30),
            L"Shelved Changeset Streams", 0)
{
}

CReposNodeFactory* CUnshelveStreamsNode::GetReposFactory() const
{
    // The cast is unchecked. It holds because the constructor takes nothing but a
    // CReposNodeFactory, which may be null, so DoRefresh tests the result.
    return static_cast<CReposNodeFactory*>(GetFactory());
}

void CUnshelveStreamsNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    // The order of the Add calls is the order of the top entries in the tree. SelectStream falls
    // back to the first displayed entry, so moving these lines changes what is preselected when
    // the workspace's stream is not found. A place that does not exist is left out without a
    // message.
    CReposNodeFactory* factory = GetReposFactory();
    if (!factory)
        return;
    if (CMyShelvesetsNodePtr own = GetMyShelvesetsNode(*factory); own.IsOk())
        children.Add(CNodePtr(own));
    if (CNode* projects = ProjectsNodeOf(factory))
        children.Add(CNodePtr(projects));
    if (CNodePtr streams = factory->GetKeptNode(NODE_STREAMS); streams.IsOk())
        children.Add(streams);
}

// ---- the shelvesets of one stream ----

CUnshelveChangesetsNode::CUnshelveChangesetsNode(CReposNodeFactory* factory)
    : CNode(NODE_UNSHELVE_CHANGESETS, factory, static_cast<EImageId>(27), static_cast<EImageId>(27),
            L"Shelved Changesets", 3)
{
    SetListColWidth(1, -2);
}

CReposNodeFactory* CUnshelveChangesetsNode::GetReposFactory() const
{
    return static_cast<CReposNodeFactory*>(GetFactory());
}

void CUnshelveChangesetsNode::SetParams(unsigned int streamID, CStreamNodeFactory* stream)
{
    // The children belong to the stream shown before, so they go before the new target is stored.
    // Nothing is read here: the new rows come with the next Refresh, which PopulateForStream calls
    // right after this.
    Empty();
    m_nStreamID = streamID;
    m_pStream = stream;
}

VCM::CString CUnshelveChangesetsNode::GetListColHeader(int col) const
{
    switch (col)
    {
    case 0:
        return L"Ref No";
    case 1:
        return L"Description";
    case 2:
        return L"Client";
    default:
        return VCM::CString();
    }
}

VCM::CString CUnshelveChangesetsNode::GetChildListColTxt(CNodePtr child, int col)
{
    VRO::TChange change;
    // The kind is tested as well because ShelvesetOfRow also accepts the user's own shelvesets,
    // which get no text from this node. For changeset 12 the columns give "shelveset/12", its
    // description and its client name.
    if (child.GetType() != NODE_SHELVE_CHANGESET || !ShelvesetOfRow(child, change))
        return VCM::CString();
    switch (col)
    {
    case 0:
        return VCM::CString().Format(L"shelveset/%d", static_cast<int>(change.m_nChangeID));
    case 1:
        return change.m_strDescription;
    case 2:
        return change.m_strClientName;
    default:
        return VCM::CString();
    }
}

int CUnshelveChangesetsNode::Sort(CNodePtr a, CNodePtr b, char column)
{
    // "shelveset/9" before "shelveset/12": by number, not by text.
    VRO::TChange left, right;
    // Comparing instead of subtracting keeps the sign right however far apart the numbers are: 9
    // against 12 gives -1, 12 against 9 gives 1. Other columns, and pairs in which one row is no
    // shelveset, go to the base class.
    if (column == 0 && ShelvesetOfRow(a, left) && ShelvesetOfRow(b, right))
        return left.m_nChangeID < right.m_nChangeID
                   ? -1
                   : (left.m_nChangeID > right.m_nChangeID ? 1 : 0);
    return CNode::Sort(a, b, column);
}

void CUnshelveChangesetsNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    // Without a factory, a target stream or a connection the children stay as they were passed in
    // and no error is raised, so the list is simply empty after SetParams.
    CReposNodeFactory* factory = GetReposFactory();
    if (!factory || !m_pStream)
        return;
    VCM::TObjectInvokeRef<VRO::CReposView> view = ConnectedOnlineView(factory->GetRepos());
    if (!view.IsOk())
        return;
    RunCancellableLookup(factory->GetConnection(), L"Reading the shelved changesets",
                         [&]
                         {
                             // Plain shelvesets first, then the changesets shelved for review.
                             for (bool reviews : {false, true})
                             {
                                 // The first pass asks for shelvesets, the second for reviews, and
                                 // both append to the same array. A null enumeration skips just
                                 // its own pass, so reviews are still listed when there are no
                                 // plain shelvesets.
                                 VRO::CChangeEnum* changes =
                                     reviews ? view->EnumReviewChanges(m_nStreamID)
                                             : view->EnumShelveChanges(m_nStreamID);
                                 // The hold lives for one pass of the loop, so the first list is
                                 // let go before the second pass ends, also when the body leaves
                                 // early through continue.
                                 VRO::TListHold<VRO::CChangeEnum> release(changes);
                                 if (!changes)
                                     continue;
                                 VRO::TChange change;
                                 VRO::POSITION pos = nullptr;
                                 for (bool more = changes->GetFirst(change, pos); more;
                                      more = changes->GetNext(change, pos))
                                 {
                                     // The node is asked of the stream's own factory, not made
                                     // here; a change for which it gives no node is left out of
                                     // the list.
                                     CNodePtr node = m_pStream->GetShelveChangesetNode(change);
                                     if (node.IsOk())
                                         children.Add(node);
                                 }
                             }
                         });
}

// ---- the tree ----

CUnshelveTreeView::CUnshelveTreeView(wxWindow* parent, CPerspectivePtr perspective,
                                     IWndDetail* list, CReposNodeFactory* factory,
                                     CFilterCtrl* filter, CUnshelveChangesetsNode* listNode)
    : CTreeView(parent, perspective,
                factory ? CNodePtr(GetUnshelveStreamsNode(*factory)) : CNodePtr(),
                wxBORDER_NONE | wxTR_HIDE_ROOT | wxTR_LINES_AT_ROOT | wxTR_HAS_BUTTONS),
      m_pList(list), m_pFilter(filter), m_pFactory(factory), m_pListNode(listNode)
{
    // Without a factory the base class was given an empty node, so there is nothing to read and
    // the tree stays empty.
    if (!factory)
        return;
    // The top entries are refreshed here, in the constructor, because OnPreModal calls Populate
    // right after it and the tree should then find their children already read.
    if (CMyShelvesetsNodePtr own = GetMyShelvesetsNode(*factory); own.IsOk())
        own->Refresh(-1, true, false);
    if (CNodePtr streams = factory->GetKeptNode(NODE_STREAMS); streams.IsOk())
        streams->Refresh(-1, true, false);
    // The project tree only where the repository works with projects.
    VRO::CReposViewProxy* repos = factory->GetRepos();
    if (repos && (repos->GetReposAccess() & VRO::ACCESS_PROJECTS) != 0)
        if (CNode* projects = ProjectsNodeOf(factory))
            RunCancellableLookup(factory->GetConnection(), L"Reading the projects",
                                 [projects] { projects->Refresh(-1, true, false); });
}

CUnshelveTreeView::~CUnshelveTreeView() = default;

bool CUnshelveTreeView::DisplayNodeType(TNodeType type)
{
    // The tree shows places, not shelvesets. NODE_MY_SHELVESET is missing on purpose of this
    // split: the user's own shelvesets are children of NODE_MY_SHELVESETS, but they appear as rows
    // of the list and not as entries below it.
    return type == NODE_STREAMS || type == NODE_STREAM || type == NODE_MY_SHELVESETS ||
           type == NODE_PROJECTS || type == NODE_STREAM_TYPE;
}

bool CUnshelveTreeView::GetFirstChildItem(CNodePtr parent, CNodePtr& child, unsigned int& cookie)
{
    // The base class gives the first child whatever its kind. If that kind is hidden, the search
    // goes on with the same cookie: for children of kinds hidden, hidden, NODE_STREAM, the third
    // is returned as the first. The child is meaningful just when the result is true.
    if (!CTreeView::GetFirstChildItem(parent, child, cookie))
        return false;
    if (DisplayNodeType(child.GetType()))
        return true;
    return GetNextChildItem(parent, child, cookie);
}

bool CUnshelveTreeView::GetNextChildItem(CNodePtr parent, CNodePtr& child, unsigned int& cookie)
{
    // The base class version is called by name; an unqualified call would come back to this
    // override and recurse without end.
    while (CTreeView::GetNextChildItem(parent, child, cookie))
        if (DisplayNodeType(child.GetType()))
            return true;
    return false;
}

CNode* CUnshelveTreeView::StreamNodeOf(const VRO::TStream& stream)
{
    if (!m_pFactory)
        return nullptr;
    // The result is dropped: the call is there so that the stream's factory exists when it is
    // looked up by ID on the next line.
    m_pFactory->GetStreamNode(stream);
    CStreamNodeFactory* factory = m_pFactory->FindStreamFactory(stream.m_nID);
    return factory ? factory->FindKeptNode(NODE_STREAM) : nullptr;
}

bool CUnshelveTreeView::SelectProjectItem(const VRO::TStream& stream)
{
    CReposNodeFactory* factory = m_pFactory;
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    // Projects need both the access bit and a live connection. False is no error here:
    // SelectStream then goes on to look for the stream in the stream tree.
    if (!repos || (repos->GetReposAccess() & VRO::ACCESS_PROJECTS) == 0 || !connection ||
        !connection->IsConnected())
        return false;
    CNode* projects = ProjectsNodeOf(factory);
    if (!projects)
        return false;
    // The stream record names no project item: the items whose stream it is, each with its
    // ancestors from the top down.
    struct TItemPath
    {
        VRO::TStreamData m_tItem;
        VCM::CArray<VRO::TStreamData> m_aAncestors;
        bool m_bListed = false;
    };
    // Filled inside the lookup and walked after it, so that the server calls are together under
    // one cancellable progress and the tree is changed once they have ended.
    std::vector<TItemPath> items;
    RunCancellableLookup(
        connection, L"Finding the stream's project item",
        [&]
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            if (!view.IsOk())
                return;
            VRO::CStreamDataEnumPtr list = view->GetStreamDataEnumForStream(stream.m_nID, false);
            VRO::TStreamData record;
            unsigned int pos = 0;
            // The record is a scratch variable used by both enumerations below, which is why each
            // match is copied into items. Records of another stream are dropped even if the
            // enumeration returns them.
            for (bool more = list.IsOk() && list->GetFirst(record, pos); more;
                 more = list->GetNext(record, pos))
                if (record.StreamID == stream.m_nID)
                    items.push_back(TItemPath{record, VCM::CArray<VRO::TStreamData>(), false});
            for (TItemPath& one : items)
            {
                // An item whose ancestors could not be listed keeps m_bListed false and is passed
                // over later, since its branch cannot be opened level by level.
                VRO::CStreamDataEnumPtr parents = view->GetStreamDataEnumParents(one.m_tItem.ID);
                if (!parents.IsOk())
                    continue;
                one.m_bListed = true;
                unsigned int at = 0;
                // The enumeration is walked backwards to get the top first. If it holds the parent
                // B and then the root A, GetLast gives A and GetPrevious gives B, and the array
                // becomes A, B.
                for (bool more = parents->GetLast(record, at); more;
                     more = parents->GetPrevious(record, at))
                    one.m_aAncestors.Add(record);
            }
        });
    // The item's node from its record, as the project tree keeps it.
    const auto itemNode = [factory](const VRO::TStreamData& record)
    {
        // Two steps: the node is requested from the record first, and when that succeeds the row
        // is fetched by the record's ID. If the first step gives nothing, the result is an empty
        // pointer.
        return factory->GetStreamDataNode(record).IsOk()
                   ? factory->GetStreamDataRow(record.ID, false)
                   : CNodePtr();
    };
    for (const TItemPath& one : items)
    {
        if (!one.m_bListed)
            continue;
        // Opening starts at the projects node and goes down, because an entry can be found in the
        // tree once the level above it has been opened. An ancestor without a tree entry is
        // skipped and does not end the attempt.
        ExpandNode(CNodePtr(projects));
        for (int i = 0; i < one.m_aAncestors.GetSize(); ++i)
        {
            CNodePtr node = itemNode(one.m_aAncestors[i]);
            if (node.IsOk() && GetItemFromNode(node).IsOk())
                ExpandNode(node);
        }
        CNodePtr own = itemNode(one.m_tItem);
        // The first item that really has a tree entry wins. If two items share the stream and the
        // first is not shown, the second is tried; if none is shown, the method returns false with
        // the opened branches left open.
        if (const wxTreeItemId shown = own.IsOk() ? GetItemFromNode(own) : wxTreeItemId();
            shown.IsOk())
        {
            SelectNode(own);
            // Called directly so that the list is filled for this item as part of the selection.
            DoItemSelected(shown, 0);
            return true;
        }
    }
    return false;
}

bool CUnshelveTreeView::SelectStream(const VRO::TStream& stream,
                                     const VCM::CArray<VRO::TStream>& path)
{
    // The project tree has precedence; the stream tree is walked when no project item could be
    // selected.
    if (SelectProjectItem(stream))
        return true;
    bool found = true;
    // Each stream of the path is opened in turn so that the next one has an entry to be found.
    // With the path A, B and no entry for B, A is opened, found turns false and the loop ends. An
    // empty path leaves found true, and the stream itself is looked up at once.
    for (int i = 0; i < path.GetSize() && found; ++i)
    {
        CNode* node = StreamNodeOf(path[i]);
        if (!node)
        {
            found = false;
            break;
        }
        VCM::CArray<CNodePtr> parents;
        node->GetAllParents(parents);
        // The tree's own root is left out of the expansion, because the tree is created with
        // wxTR_HIDE_ROOT and the root has no visible entry to open.
        for (int p = 0; p < parents.GetSize(); ++p)
            if (parents[p].IsOk() && parents[p].GetNode() != GetNode().GetNode())
                ExpandNode(parents[p]);
        const wxTreeItemId item = GetItemFromNode(CNodePtr(node));
        if (!item.IsOk())
            found = false;
        else
            DoItemExpanding(item);
    }
    if (found)
        if (CNode* own = StreamNodeOf(stream); own && GetItemFromNode(CNodePtr(own)).IsOk())
        {
            SelectNode(CNodePtr(own));
            return true;
        }
    // Reached when a stream of the path was missing and also when the path was there but the
    // stream itself had no entry. The first entry is then selected and its content listed, so the
    // dialog does not start with an empty list as long as the tree has an entry.
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = GetFirstChild(GetRootItem(), cookie);
    if (first.IsOk())
        if (CNodePtr node = GetNodeFromItemId(first); node.IsOk())
        {
            SelectNode(node);
            DoItemSelected(first, 0);
        }
    return false;
}

void CUnshelveTreeView::ShowList(CNodePtr node)
{
    // The filter bar is set to the node before the list is, and it follows the node even when
    // there is no list.
    if (m_pFilter)
        m_pFilter->SetCurrentNode(node);
    if (!m_pList)
        return;
    m_pList->SetNode(node);
    // The one list node is re-targeted: its rows are filled anew every time.
    if (auto* list = dynamic_cast<CListView*>(m_pList))
        list->Populate();
    else
        m_pList->PopulateIfNecessary(true);
}

void CUnshelveTreeView::DoItemSelected(const wxTreeItemId& item, int)
{
    CNodePtr node = GetNodeFromItemId(item);
    if (!node.IsOk())
        return;
    // The list is told its content goes only when other content replaces it: an entry that
    // lists nothing (a streams folder, a project item without a stream) leaves it as it was.
    // By number: My Shelved Changesets is this family's kind, outside the program's list.
    switch (static_cast<unsigned int>(node.GetType()))
    {
    case NODE_STREAM:
        // The cast gives null if the node's factory is of another class; PopulateForStream accepts
        // that and leaves the list alone.
        PopulateForStream(dynamic_cast<CStreamNodeFactory*>(node->GetFactory()));
        break;
    case NODE_MY_SHELVESETS:
        if (m_pList)
            m_pList->OnNavigateAway(false);
        ShowList(node);
        break;
    case NODE_STREAM_TYPE:
        // A project item with a stream lists that stream's shelvesets; one without leaves the
        // list as it was.
        if (auto* project = dynamic_cast<IProjectItem*>(node.GetNode()); project && m_pFactory)
            if (const unsigned int stream = project->GetStreamData().StreamID; stream != 0)
            {
                // As in StreamNodeOf, the node is requested first so that the factory lookup
                // succeeds. An item with StreamID 7 lists the shelvesets of stream 7; StreamID 0
                // stands for no stream and does not get here.
                m_pFactory->GetStreamNode(stream);
                PopulateForStream(m_pFactory->FindStreamFactory(stream));
            }
        break;
    default:
        break;
    }
}

void CUnshelveTreeView::PopulateForStream(CStreamNodeFactory* stream)
{
    // Tested before the list is told anything, so selecting a folder stream leaves the rows shown
    // so far in place.
    if (!stream || stream->GetStream().m_bIsFolder || !m_pListNode)
        return;
    // The list must hear of the change before SetParams runs, because SetParams empties the very
    // node the list may still be showing. Refresh has to follow SetParams, as it reads the stream
    // stored there.
    if (m_pList)
        m_pList->OnNavigateAway(false);
    m_pListNode->SetParams(stream->GetStream().m_nID, stream);
    m_pListNode->Refresh(-1, true, false);
    m_pListNode->SetChildrenChecked(false);
    ShowList(CNodePtr(m_pListNode));
}

// ---- the dialog ----

CUnshelveDlg::CUnshelveDlg(wxWindow* parent, CMappingNodeFactory* factory)
    : m_pFactory(factory), m_oSettings(L"Get Shelved Changeset", 0, 0)
{
    if (factory)
    {
        try
        {
            // A failure to get the workspace does not stop the dialog: the reference stays empty,
            // OnPreModal fills the tree and then returns before it looks for a stream to
            // preselect.
            m_oWorkspace = factory->GetWorkspace();
        }
        catch (const EBaseException&)
        {
            m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        }
    }
    CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr;
    // Made before the layout is loaded, so it exists on the early return too. A null factory is
    // accepted, as the node tests it on refresh.
    m_pListNode = std::make_unique<CUnshelveChangesetsNode>(repos);
    wxXmlResource* resources = wxXmlResource::Get();
    // On failure m_bLoaded stays false. ShowModal then tells the user and returns wxID_CANCEL, and
    // the destructor skips the settings and the unload, which belong to a loaded layout.
    if (!resources->Load(VCM::CResourcePath(PSZ_RES_ID)) ||
        !resources->LoadDialog(this, parent, PSZ_RES_ID))
        return;
    m_bLoaded = true;
    wxWindow* listPanel = FindWindow(XRCID("pnlList"));
    m_pFilter = new CFilterCtrl(listPanel ? listPanel : this, CPerspectivePtr());
    CWindow::AttachCtrl(L"fgnFilterBar", m_pFilter);
    Bind(wxEVT_BUTTON, &CUnshelveDlg::OnOkButton, this, XRCID("btnOK"));
    Bind(wxEVT_BUTTON, &CUnshelveDlg::OnCancel, this, XRCID("btnCancel"));
    Bind(wxEVT_UPDATE_UI, &CUnshelveDlg::OnOwnershipUpdateUI, this, XRCID("chkOwnership"));
    Bind(wxEVT_UPDATE_UI, &CUnshelveDlg::OnOkUpdateUI, this, XRCID("btnOK"));
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CUnshelveDlg::OnItemActivated, this);
    // The button has an XRC ID and not wxID_CANCEL, so wxWidgets must be told of it. Escape then
    // acts as a press of this button and passes through OnCancel, which refuses while an unshelve
    // runs.
    SetEscapeId(XRCID("btnCancel"));
    m_oSettings.Initialise(this, GetSplitter(), CDlgConfig::SIZE_MEDIUM);
}

CUnshelveDlg::~CUnshelveDlg()
{
    // The child windows are destroyed by the base class, after this body and after the members,
    // m_pListNode among them. Each view therefore has to let go of its node here.
    if (m_pList)
    {
        m_pList->OnNavigateAway(true);
        m_pList->SetNode(CNodePtr());
    }
    if (m_pFilter)
        m_pFilter->SetCurrentNode(CNodePtr());
    if (m_bLoaded)
    {
        // The settings are taken while the splitter still exists as a child window, which is true
        // here but no longer in the base class destructor.
        m_oSettings.Finalise(this, GetSplitter());
        wxXmlResource::Get()->Unload(VCM::CResourcePath(PSZ_RES_ID));
    }
    // The list node goes after the views that showed it (they are destroyed with the window
    // only later, so they must no longer name it).
    if (m_pTree)
        m_pTree->DeleteAllItems();
    m_pListNode.reset();
}

wxSplitterWindow* CUnshelveDlg::GetSplitter()
{
    return dynamic_cast<wxSplitterWindow*>(FindWindow(XRCID("spltMain")));
}

bool CUnshelveDlg::RunDialog()
{
    return ShowModal() == wxID_OK;
}

int CUnshelveDlg::ShowModal()
{
    if (!m_bLoaded)
    {
        // No parent is passed because this dialog's own window was not created from the layout.
        WarnUnshelve(L"The layout of the unshelve dialog is missing from the program's resources.",
                     nullptr);
        return wxID_CANCEL;
    }
    return CDialog::ShowModal();
}

void CUnshelveDlg::OnPreModal()
{
    // List and tree are null until this point, so code that can run earlier, or after a failed
    // load, has to test them as the methods below do. The list is created before the tree because
    // the tree's constructor takes it.
    m_pOwnership = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("chkOwnership")));
    wxWindow* listPanel = FindWindow(XRCID("pnlList"));
    m_pList =
        new CListView(listPanel ? listPanel : this, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 8);
    m_pList->SetEnableSingleSelection(true);
    m_pList->Initialise();
    CWindow::AttachCtrl(L"lstChangesets", m_pList);
    CReposNodeFactory* repos = m_pFactory ? m_pFactory->GetReposFactory() : nullptr;
    wxWindow* treePanel = FindWindow(XRCID("pnlTree"));
    m_pTree = new CUnshelveTreeView(treePanel ? treePanel : this, CPerspectivePtr(), m_pList, repos,
                                    m_pFilter, m_pListNode.get());
    CWindow::AttachCtrl(L"fgnTree", m_pTree);
    m_pTree->Populate();
    for (wxWindow* panel : {treePanel, listPanel})
        if (panel)
            panel->Layout();
    Layout();

    // From here on the work serves the preselection. Each early return leaves a usable dialog in
    // which the user picks the place by hand.
    VRW::CWorkspace* workspace = m_oWorkspace.GetObject();
    if (!workspace)
        return;
    VCM::TObjectInvokeRef<VRO::CReposView> view =
        ConnectedOnlineView(workspace->GetReposViewProxy());
    if (!view.IsOk())
        return;
    VRO::TStream stream;
    VCM::CArray<VRO::TStream> path;
    bool found = false;
    RunCancellableLookup(workspace->GetReposViewProxy()->GetConnection(), L"Reading the streams",
                         [&]
                         {
                             VRO::CStreamEnum* streams = view->GetStreamEnum();
                             // Found is set once the record has been read; if the stream is
                             // unknown or the reading stops before that, it stays false and
                             // nothing is preselected.
                             if (!streams || !streams->GetByID(workspace->GetStreamID(), stream))
                                 return;
                             found = true;
                             streams->GetStreamPathRecords(stream, path);
                         });
    if (!found)
        return;
    // Stored before the selection is made, because EnableOwnershipCheckbox compares the selected
    // shelveset's client with this name.
    if (VRW::CWSDatabase* db = workspace->GetDB())
        m_strClientName = db->GetClientName();
    m_pTree->SelectStream(stream, path);
}

CNodePtr CUnshelveDlg::SelectedRow()
{
    if (!m_pList)
        return CNodePtr();
    // The search starts before the first row and returns -1 when nothing is selected, which
    // becomes an empty pointer that ShelvesetOfRow answers with false.
    const long row = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return row < 0 ? CNodePtr() : m_pList->GetChild(row);
}

bool CUnshelveDlg::GetSelectedChangeID(unsigned int& id)
{
    VRO::TChange change;
    if (!ShelvesetOfRow(SelectedRow(), change))
        return false;
    id = change.m_nChangeID;
    return true;
}

bool CUnshelveDlg::EnableOwnershipCheckbox()
{
    // Any count other than one, zero included, disables the box, so the rule below always speaks
    // about a single shelveset.
    if (!m_pList || m_pList->GetSelectedItemCount() != 1)
        return false;
    CNodePtr row = SelectedRow();
    VRO::TChange change;
    if (!ShelvesetOfRow(row, change))
        return false;
    if (row.GetType() == NODE_MY_SHELVESET)
        return true;
    // Both IDs must be zero for a shelveset that belongs to nobody. Otherwise the client names
    // decide without regard to case: "BUILD1" matches "build1", while "BUILD2" keeps the box
    // disabled.
    return (change.m_nClientID == 0 && change.m_nMappingID == 0) ||
           change.m_strClientName.CmpNoCase(m_strClientName) == 0;
}

struct CUnshelveDlg::TUnshelveTask
{
    wxWeakRef<CUnshelveDlg> m_pDlg;                // null once the dialog is gone
    VCM::TObjectRef<VRW::CWorkspace> m_tWorkspace; // the workspace unshelved into
    TClonedView m_oView;                           // restored by the completion
    unsigned int m_nShelveset = 0;
    bool m_bOwnership = false; // the shelveset's ownership goes to the workspace
    bool m_bStarted = false;   // the server made the unshelve
    bool m_bReceived = false;  // every item came and the changeset was recorded
    bool m_bCancelled = false; // the user stopped it
    VCM::CString m_strError;   // a failure to tell; empty: none
};

bool CUnshelveDlg::OnOk()
{
    // Activating a row reaches this method without passing the disabled OK button, so a second
    // unshelve has to be refused here. Every path of this version returns false; the close with
    // wxID_OK comes from UnshelveEnded.
    if (m_bUnshelving)
        return false;
    unsigned int id = 0;
    if (!GetSelectedChangeID(id))
    {
        WarnUnshelve(L"You must select a changeset.", nullptr);
        return false;
    }
    VRW::CWorkspace* workspace = m_oWorkspace.GetObject();
    VRO::CReposViewProxy* repos = workspace ? workspace->GetReposViewProxy() : nullptr;
    VCM::TObjectInvokeRef<VRO::CReposView> view = ConnectedOnlineView(repos);
    if (!view.IsOk())
    {
        // Nothing was unshelved: the dialog stays for another try once connected.
        WarnUnshelve(L"The shelved changeset cannot be unshelved: the repository is offline.",
                     this);
        return false;
    }
    // The unshelve talks to the server on a task of its own, through a clone of the
    // workspace's connection; the dialog stays up, refusing to close, until it ended.
    auto task = std::make_shared<TUnshelveTask>();
    // The record is shared by both functions of the task, so it outlives this call and, if need
    // be, the dialog. The weak reference is for the completion; the work must not touch it, since
    // it runs on another thread.
    task->m_pDlg = this;
    task->m_tWorkspace = m_oWorkspace;
    task->m_nShelveset = id;
    // Read now, on the GUI thread, because the work may not touch controls. A tick left from an
    // earlier selection does not count unless the rule allows it for the current row.
    task->m_bOwnership = EnableOwnershipCheckbox() && m_pOwnership && m_pOwnership->GetValue();
    if (!task->m_oView.Switch(*workspace))
    {
        // Nothing was unshelved: the dialog stays for another try once the other task ended.
        WarnUnshelve(L"Another task is still running on this workspace.", this);
        return false;
    }
    // Set before the start, so that closing and a second OK are refused from the first moment of
    // the task.
    m_bUnshelving = true;
    // The result of Start need not be tested: the completion runs even if the thread could not be
    // started. The record then holds neither a start nor an error, and UnshelveEnded reports that
    // the unshelve was not started and keeps the dialog.
    CChangesetTaskPart::Start([task] { UnshelveWork(*task); },
                              [task]
                              {
                                  // Restored first and in every case, whether the dialog still
                                  // exists or not, to match the successful Switch in OnOk. The
                                  // workspace comes from the record's own reference, not from the
                                  // dialog.
                                  task->m_oView.Restore(task->m_tWorkspace.GetObject());
                                  if (CUnshelveDlg* dlg = task->m_pDlg.get())
                                      dlg->UnshelveEnded(*task);
                                  else if (!task->m_strError.IsEmpty())
                                      if (CFrameBase* frame = wxGetApp().GetFrame())
                                          frame->DisplayErrorMsg(task->m_strError.wc_str(), false);
                              });
    return false;
}

void CUnshelveDlg::UnshelveWork(TUnshelveTask& task)
{
    VCM::TObjectInvokeRef<VRO::CUnshelveState> state;
    try
    {
        // The view comes from the cloned connection in the record; the dialog and its members are
        // not used on this thread.
        VRO::CReposViewProxy* repos = task.m_oView.m_pView;
        VCM::TObjectInvokeRef<VRO::CReposView> view =
            repos ? repos->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
        if (view.IsOk())
            state = VRO::CUnshelveState::FromView(*view.GetObject());
        // Leaves the record without a start and without an error text, which UnshelveEnded tells
        // apart from a failure.
        if (!state.IsOk())
            return;
        // Set before Start is called, so an exception from Start still counts as an unshelve that
        // had begun.
        task.m_bStarted = true;
        VRW::CWorkspacePtr workspace(task.m_tWorkspace.GetObject());
        task.m_bReceived = state->Start(workspace, task.m_nShelveset, task.m_bOwnership);
    }
    catch (const VRM::EProgressCancel&)
    {
        // Kept apart from the other errors: no error text is set, so the completion stays silent
        // and leaves the dialog open.
        task.m_bCancelled = true;
        task.m_bReceived = false;
    }
    catch (const EBaseException& error)
    {
        task.m_bReceived = false;
        task.m_strError = VCM::CString().Format(L"Failed to unshelve the changeset. %s",
                                                error.GetErrorMessage().wc_str());
    }
    if (!state.IsOk())
        return;
    // What was received becomes the new changeset only when every item came; otherwise it
    // goes, and the workspace stays as it was.
    try
    {
        // This has a try of its own because the step must also run after Start has thrown. If
        // Finalise throws, m_bReceived goes back to false, so the completion shows the error and
        // does not open a pending changeset.
        if (task.m_bReceived)
            state->Finalise();
        else
            state->Cleanup();
    }
    catch (const EBaseException& error)
    {
        task.m_bReceived = false;
        task.m_strError = VCM::CString().Format(L"Failed to unshelve the changeset. %s",
                                                error.GetErrorMessage().wc_str());
    }
}

void CUnshelveDlg::UnshelveEnded(const TUnshelveTask& task)
{
    // Cleared before the outcomes are told apart, since two of them return with the dialog open
    // and the user must be able to retry or cancel.
    m_bUnshelving = false;
    if (!task.m_bStarted && !task.m_bCancelled && task.m_strError.IsEmpty())
    {
        WarnUnshelve(L"The shelved changeset cannot be unshelved: the server did not start the "
                     L"unshelve.",
                     this);
        return;
    }
    if (task.m_bCancelled)
        return; // the user's own stop: the dialog stays for another choice
    // After a failure has been told, the method goes on and closes the dialog; the block that
    // opens the changeset is skipped because m_bReceived is false.
    if (!task.m_strError.IsEmpty())
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayErrorMsg(task.m_strError.wc_str(), false);
    VRW::CWorkspace* workspace = m_oWorkspace.GetObject();
    if (task.m_bReceived && workspace)
    {
        VCM::TObjectInvokeRef<VRW::CChangeEnum> pending = workspace->GetPendingChanges();
        VRO::TChange* change =
            pending.IsOk() && pending->GetFirst() ? pending->GetChange() : nullptr;
        // A pending changeset of the workspace says it is a merge in its local flag.
        if (change && (change->m_bLocalFlag || change->m_bIsMergeChange) && m_pFactory)
        {
            m_pFactory->RefreshParentNodes(CNodePtr(m_pFactory->GetPendingChangesetRow(*change)));
            // The row is asked for again after the refresh of its parents, instead of using the
            // one from before it.
            CNodePtr node = m_pFactory->GetPendingChangesetRow(*change);
            if (node.IsOk())
            {
                auto* frame = new CFloatingFrame(false);
                frame->OpenWindow(node, 0, 0);
            }
        }
    }
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (wxWindow* window = frame->GetFrameWindow())
            window->Refresh(true);
    // EndModal is valid just while the modal loop runs, and a living dialog does not prove that it
    // does.
    if (IsModal())
        EndModal(wxID_OK);
}

void CUnshelveDlg::OnItemActivated(wxListEvent&)
{
    if (OnOk())
        EndModal(wxID_OK);
}

void CUnshelveDlg::OnOkButton(wxCommandEvent&)
{
    if (OnOk())
        EndModal(wxID_OK);
}

void CUnshelveDlg::OnCancel(wxCommandEvent&)
{
    // While the unshelve runs the dialog stays: its task ends it (the progress has Cancel).
    if (m_bUnshelving)
        return;
    EndModal(wxID_CANCEL);
}

void CUnshelveDlg::OnOwnershipUpdateUI(wxUpdateUIEvent& event)
{
    event.Enable(EnableOwnershipCheckbox());
}

void CUnshelveDlg::OnOkUpdateUI(wxUpdateUIEvent& event)
{
    // The list is tested because it does not exist before OnPreModal. The button is enabled again
    // by the next update event once the task has ended.
    event.Enable(!m_bUnshelving && m_pList && m_pList->GetSelectedItemCount() == 1);
}

void InstallUnshelveDlg(CServices& services)
{
    services.Get<CReposNodeMakers>().SetNodeMaker<>(
        NODE_UNSHELVE_STREAMS,
        [](CReposNodeFactory& factory) { return MadeNode(new CUnshelveStreamsNode(&factory)); });
    services.Get<CWorkspaceOpeners>().m_fUnshelve =
        [](wxWindow* parent, CMappingNodeFactory* factory)
    {
        // The dialog lives on the stack: it is destroyed as soon as RunDialog returns. OnCancel
        // holds the modal loop while a task runs, so the task normally finds the dialog still
        // there. The factory may be null, which the constructor accepts.
        CUnshelveDlg dialog(parent, factory);
        dialog.RunDialog();
    };
}

} // namespace TARNIX::VWX
