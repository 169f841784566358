/*
 * Lays out the left pane of the workspace: a folder tree over a notebook whose pages fill when
 * they first come to the front. Populate makes the child windows, OnInitialize places the sash
 * once there is a height, and the destructor writes the layout back. Each page pointer doubles as
 * the open flag: AddTreePage sets it, OnPageClose clears it, and the Show methods, PageShown and
 * the destructor rely on it. A tab click arrives through OnPageChanged and a freshly added
 * selected page through AddTreePage, and both end in PageShown.
 */
#include "vwxworkspace/VWXWsPspCtrler.h"
#include "vro/VROReposAccess.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXNotebookBase.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspacePageNodes.h"
#include "vwxworkspace/VWXWsPsp.h"

#include <wx/aui/auibook.h>

namespace TARNIX::VWX
{

namespace
{
constexpr long FOLDERS_STYLE = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxBORDER_NONE;
// The changes and issues pages hide their root, so its children stand at the top level; the stream
// page uses FOLDERS_STYLE and shows its root.
constexpr long PAGE_STYLE = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxBORDER_NONE;
constexpr long NOTEBOOK_STYLE = wxAUI_NB_BOTTOM | wxAUI_NB_TAB_SPLIT | wxAUI_NB_TAB_MOVE |
                                wxAUI_NB_SCROLL_BUTTONS | wxAUI_NB_CLOSE_ON_ACTIVE_TAB |
                                wxBORDER_NONE;
constexpr EImageId IMAGE_STREAM = static_cast<EImageId>(31);

wxBitmap ImageBitmap(int image)
{
    CFrameBase* frame = wxGetApp().GetFrame();
    wxImageList* images = frame ? frame->GetImageList() : nullptr;
    // With 32 images in the list, index 31 is the last that works; 32 gives the null bitmap, and
    // the tab goes without a picture.
    if (!images || image < 0 || image >= images->GetImageCount())
        return wxNullBitmap;
    return images->GetBitmap(image);
}
} // namespace

// ---- the folders tree ----

CWsPspFoldersTree::CWsPspFoldersTree(wxWindow* parent, CPerspectivePtr perspective,
                                     CMappingFolderNodePtr node)
    : CTreeView(parent, perspective, CNodePtr(node.GetNode()), FOLDERS_STYLE)
{
}

bool CWsPspFoldersTree::IncludeChildNode(CNodePtr child)
{
    const TNodeType type = child.GetType();
    return type == NODE_MAPPING_FOLDER || type == NODE_MAPPING_CLIENT_FOLDER ||
           type == NODE_MAPPING_DEL_FOLDER;
}

// ---- the controller ----

CWsPspCtrler::CWsPspCtrler(wxWindow* parent, CWsPsp* perspective)
    : wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D, L"splitter"),
      CPspCtrler(CPerspectivePtr(perspective)), m_pPsp(perspective),
      m_oSettings(L"WsPspCtrler", 0, 0)
{
    Bind(wxEVT_SIZE, &CWsPspCtrler::OnSizeEvent, this);
}

// The child windows are still alive in this body, as wxWidgets destroys them in the base class
// destructor, so the notebook and the sash can be asked.
CWsPspCtrler::~CWsPspCtrler()
{
    m_oSettings.Write(L"ShowStreamsTab", m_pStreamPage != nullptr);
    if (m_pStreamPage && m_pNotebook)
    {
        const int index = m_pNotebook->GetPageIndex(m_pStreamPage);
        // A missing page and an empty selection are both -1; the first test keeps them from
        // counting as a match.
        m_oSettings.Write(L"SelectStreamsTab",
                          index != wxNOT_FOUND && index == m_pNotebook->GetSelection());
    }
    m_oSettings.Write(L"SplitterSashPos", static_cast<long>(GetSashPosition()));
}

void CWsPspCtrler::Populate()
{
    if (m_pFoldersTree)
        return;
    m_pFoldersTree = new CWsPspFoldersTree(this, GetPerspective(), m_pPsp->GetWSNode());
    m_pFoldersTree->PopulateIfNecessary(true);
    m_pNotebook =
        new CNotebookBase(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, NOTEBOOK_STYLE);
    m_pNotebook->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, &CWsPspCtrler::OnPageClose, this);
    m_pNotebook->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &CWsPspCtrler::OnPageChanged, this);
    SplitHorizontally(m_pFoldersTree, m_pNotebook, 0);
    SetMinimumPaneSize(MIN_PANE);
    ShowChangesPage(true);
    // Opened behind the Changesets page, and filled when its tab is first selected.
    if (m_pPsp->GetReposAccess() & VRO::ACCESS_ISSUES)
        ShowIssuesPage(false);
    bool stream = false;
    m_oSettings.Read(L"ShowStreamsTab", &stream, false);
    if (stream)
    {
        bool select = false;
        m_oSettings.Read(L"SelectStreamsTab", &select, false);
        ShowStreamPage(select);
    }
}

void CWsPspCtrler::OnInitialize()
{
    const int height = GetClientSize().y;
    long sash = m_oSettings.Read(L"SplitterSashPos", 0L);
    // For a height of 400 a stored sash counts from 20 to 380; the 0 of a first start becomes 200.
    // At a height of 40 or less the result is no more than MIN_PANE and the sash is left alone.
    if (sash < MIN_PANE || sash > height - MIN_PANE)
        sash = height / 2;
    if (sash > MIN_PANE)
        SetSashPosition(static_cast<int>(sash));
    // The tree shows its root as the current item from the start, which opens nothing: the
    // workspace's own list opens with the perspective, so that it is filled and F5 refreshes it.
    CMappingFolderNodePtr root = m_pPsp->GetWSNode();
    // OnSizeEvent can run this again, so an already open window is left as it is.
    if (root.IsOk() && !m_pPsp->GetDisplayIWnd())
        m_pPsp->OpenWindow(CNodePtr(root), LAUNCH_CURRENT, 0);
}

void CWsPspCtrler::OnSizeEvent(wxSizeEvent& event)
{
    // A sash nearer the top than 30 is treated as not yet placed, so the stored position is tried
    // again with the new height.
    if (IsSplit() && GetSashPosition() < 30)
        OnInitialize();
    event.Skip();
}

void CWsPspCtrler::AddTreePage(CTreeView*& slot, CNodePtr root, long style, const wchar_t* caption,
                               EImageId image, bool select)
{
    // The root must not be empty, since its tool tip is read below; the Show methods check that
    // first.
    auto* page = new CTreeView(m_pNotebook, GetPerspective(), root, style);
    slot = page;
    m_pNotebook->AddPage(page, caption, select, ImageBitmap(image));
    const int index = m_pNotebook->GetPageIndex(page);
    if (index != wxNOT_FOUND)
        m_pNotebook->SetPageToolTip(static_cast<size_t>(index), root->GetToolTipTxt());
    // The direct call fills the page without relying on a notebook event; if one came too, the
    // first-time test in PageShown keeps the expansion from running twice.
    if (select)
        PageShown(page);
}

void CWsPspCtrler::SelectPage(CTreeView* page)
{
    const int index = m_pNotebook->GetPageIndex(page);
    // The selection change makes the notebook send its page event, which fills a page that was
    // added unselected.
    if (index != wxNOT_FOUND)
        m_pNotebook->SetSelection(static_cast<size_t>(index));
}

void CWsPspCtrler::ShowChangesPage(bool select)
{
    if (!m_pNotebook)
        return;
    if (m_pChangesPage)
    {
        if (select)
            SelectPage(m_pChangesPage);
        return;
    }
    CMappingFolderNodePtr node = m_pPsp->GetWSNode();
    CWorkspaceNodeFactory* factory = node.IsOk() ? node->GetFactory() : nullptr;
    CWorkspaceChangesNodePtr changes =
        factory ? factory->GetWorkspaceChangesNode() : CWorkspaceChangesNodePtr();
    if (!changes.IsOk())
        return;
    AddTreePage(m_pChangesPage, CNodePtr(changes.GetNode()), PAGE_STYLE, L"Changesets",
                changes->GetTreeImage(false), select);
}

// Does not look at the access word itself; Populate and the menu test ACCESS_ISSUES before they
// offer the page.
void CWsPspCtrler::ShowIssuesPage(bool select)
{
    if (!m_pNotebook)
        return;
    if (m_pIssuesPage)
    {
        if (select)
            SelectPage(m_pIssuesPage);
        return;
    }
    CMappingFolderNodePtr node = m_pPsp->GetWSNode();
    CWorkspaceNodeFactory* factory = node.IsOk() ? node->GetFactory() : nullptr;
    CWorkspaceIssuesNodePtr issues =
        factory ? factory->GetWorkspaceIssuesNode() : CWorkspaceIssuesNodePtr();
    if (!issues.IsOk())
        return;
    AddTreePage(m_pIssuesPage, CNodePtr(issues.GetNode()), PAGE_STYLE, L"Issues",
                issues->GetTreeImage(false), select);
}

void CWsPspCtrler::ShowStreamPage(bool select)
{
    if (!m_pNotebook)
        return;
    if (m_pStreamPage)
    {
        if (select)
            SelectPage(m_pStreamPage);
        return;
    }
    CMappingFolderNodePtr node = m_pPsp->GetWSNode();
    CWorkspaceNodeFactory* factory = node.IsOk() ? node->GetFactory() : nullptr;
    CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr;
    VRO::CReposViewProxy* view = factory ? factory->GetRepos() : nullptr;
    if (!repos || !view)
        return;
    // The stream's tree is the server's: without a connection it cannot show.
    VRM::IConnectionProxyBase* connection = view->GetConnection();
    if (!connection || !connection->IsConnected())
    {
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayInfoMsg(L"Failed to connect to server");
        return;
    }
    VCM::TObjectRef<VRW::CWorkspace> workspace = factory->GetWorkspace();
    const unsigned int streamID = workspace.IsOk() ? workspace.GetObject()->GetStreamID() : 0;
    if (streamID == 0)
        return;
    // Found in the kept factories, else in the stream list (fetched under a cancellable wait).
    repos->GetStreamNode(streamID);
    // GetStreamNode runs first, its result unused, because this lookup searches just the factories
    // kept by then; when it finds none, the page stays closed.
    CStreamNodeFactory* streams = repos->FindStreamFactory(streamID);
    CNode* stream = streams ? streams->FindKeptNode(NODE_STREAM) : nullptr;
    if (!stream)
        return;
    AddTreePage(m_pStreamPage, CNodePtr(stream), FOLDERS_STYLE, L"Stream", IMAGE_STREAM, select);
}

// The notebook sends this before it destroys the page. Clearing the pointer here keeps it from
// dangling and lets the next Show call make a new page.
void CWsPspCtrler::OnPageClose(wxAuiNotebookEvent& event)
{
    wxWindow* page = m_pNotebook->GetPage(static_cast<size_t>(event.GetSelection()));
    if (page == m_pChangesPage)
        m_pChangesPage = nullptr;
    else if (page == m_pIssuesPage)
        m_pIssuesPage = nullptr;
    else if (page == m_pStreamPage)
        m_pStreamPage = nullptr;
    event.Skip();
}

void CWsPspCtrler::OnPageChanged(wxAuiNotebookEvent& event)
{
    event.Skip();
    const int selection = event.GetSelection();
    if (!m_pNotebook || selection < 0 || selection >= static_cast<int>(m_pNotebook->GetPageCount()))
        return;
    PageShown(m_pNotebook->GetPage(static_cast<size_t>(selection)));
}

void CWsPspCtrler::PageShown(wxWindow* page)
{
    // The null test matters: with the stream page closed, a null page would equal m_pStreamPage
    // and be used.
    if (page && page == m_pStreamPage)
    {
        m_pStreamPage->PopulateIfNecessary(true);
        return;
    }
    CTreeView* tree = page == m_pChangesPage  ? m_pChangesPage
                      : page == m_pIssuesPage ? m_pIssuesPage
                                              : nullptr;
    if (!tree)
        return;
    // Read before PopulateIfNecessary, which changes the answer. Expanding just the first time
    // leaves a group alone that the user has collapsed since.
    const bool first = !tree->HasBeenPopulated();
    tree->PopulateIfNecessary(true);
    if (!first)
        return;
    CMappingFolderNodePtr node = m_pPsp->GetWSNode();
    CWorkspaceNodeFactory* factory = node.IsOk() ? node->GetFactory() : nullptr;
    if (!factory)
        return;
    CNodePtr top =
        factory->GetSingleNode(tree == m_pChangesPage ? NODE_MY_CHANGESETS : NODE_ACTIVE_ISSUES);
    if (!top.IsOk())
        return;
    top->Refresh(0, false, false);
    if (top->GetChildCount() > 0)
        tree->ExpandNode(top);
}

} // namespace TARNIX::VWX
