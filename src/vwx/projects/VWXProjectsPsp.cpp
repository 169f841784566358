/*
 * Builds the panel of the Projects perspective and picks its navigation tree from the access bits
 * of the repository proxy. The panel and its trees reach the repository through the same factory
 * lookup, which turns an empty repository handle into a null factory, so later steps fall back to
 * an empty node or do nothing. Tabs are opened through the panel's own OpenWindow, which puts the
 * connection test in front of the base class. Each tree registers with the panel when it is built
 * and unregisters when it is destroyed, through a raw pointer, so the panel must still be valid at
 * both moments.
 */
#include "vwxprojects/VWXProjectsPsp.h"
#include "vro/VROReposAccess.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXGettingStarted.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxprojects/VWXProjectsNode.h"
#include "vwxprojects/VWXProjectsNodeRows.h"

namespace TARNIX::VWX
{

namespace
{
constexpr EImageId IMAGE_PROJECTS = static_cast<EImageId>(30);
constexpr long kTreeStyle = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxBORDER_NONE;

CReposNodeFactory* FactoryOf(const CReposNodePtr& repos)
{
    return repos.IsOk() ? repos->GetFactory() : nullptr;
}

CNodePtr ProjectsNodeOf(const CReposNodePtr& repos)
{
    CReposNodeFactory* factory = FactoryOf(repos);
    CProjectsNodePtr projects = factory ? factory->GetProjectsNode() : CProjectsNodePtr();
    return projects.IsOk() ? CNodePtr(projects) : CNodePtr();
}
} // namespace

CProjectsPsp::CProjectsPsp(wxWindow* parent, CReposNodePtr repos)
    : wxPanel(), CNotebookPsp(PSP_PROJECTS, L"Projects", IMAGE_PROJECTS, repos,
                              CMappingFolderNodePtr(), PSP_FLAG_SPLIT_TOOLBAR),
      m_oRepos(repos)
{
    // The notebook base starts on the repository node itself; with a valid repository it is moved
    // to the Projects node, or to an empty handle if the factory has none.
    if (repos.IsOk())
        SetNode(ProjectsNodeOf(repos));
    // The panel is built in two steps, and hiding it before Create makes wxWidgets create the
    // window hidden instead of showing it half set up.
    Hide();
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    // Menu items and buttons share one handler and one ID range, 20000 to 20393 inclusive. A
    // command outside that range does not reach OnCmd or OnUpdateUI.
    Bind(wxEVT_MENU, &CProjectsPsp::OnCmd, this, 20000, 20393);
    Bind(wxEVT_BUTTON, &CProjectsPsp::OnCmd, this, 20000, 20393);
    Bind(wxEVT_UPDATE_UI, &CProjectsPsp::OnUpdateUI, this, 20000, 20393);
    Bind(wxEVT_CLOSE_WINDOW, &CProjectsPsp::OnClose, this);
    Bind(wxEVT_SIZE, &CProjectsPsp::OnSizeEvent, this);
}

CProjectsPsp::~CProjectsPsp() = default;

bool CProjectsPsp::IsReposConnected() const
{
    CReposNodeFactory* factory = FactoryOf(m_oRepos);
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    return connection && connection->IsConnected();
}

void CProjectsPsp::Populate()
{
    CNotebookPsp::Populate();
    bool show = true;
    // The saved choice is read only without an application object or in mode 0; in other modes
    // show stays true and the page is offered regardless of the setting.
    if (!wxTheApp || wxGetApp().GetAppMode() == 0)
        CDlgConfig(L"ProjectGettingStarted", 0, 0).Read(L"show", &show, true);
    if (!show || !GetServerNodeFactory())
        return;
    CGettingStartedProjectNodePtr page = GetServerNodeFactory()->GetGettingStartedProjectNode();
    if (page.IsOk())
        OpenWindow(CNodePtr(page.GetNode()), 0, 0);
}

void CProjectsPsp::OpenWindow(CNodePtr node, int mode, unsigned int displayFlags)
{
    // A request made while disconnected is dropped without a message. Populate's getting-started
    // page passes through here as well.
    if (IsReposConnected())
        CNotebookPsp::OpenWindow(node, mode, displayFlags);
}

void CProjectsPsp::RefreshRepos()
{
    CSplitPerspective::RefreshRepos();
    if (!IsReposConnected())
        CloseAllTabs();
}

bool CProjectsPsp::DisplayNodeInList(CNodePtr parent, CNodePtr child)
{
    // The filter applies to children of a stream alone; under another parent, or with an empty
    // handle on either side, the row is kept.
    if (!parent.IsOk() || !child.IsOk() || parent.GetType() != NODE_STREAM)
        return true;
    switch (child.GetType())
    {
    case NODE_REVIEW_CHANGESETS:
    case NODE_SERVER_CURRENT_CHANGESETS:
    case NODE_SHELVE_CHANGESETS:
    case NODE_COMPONENTS:
        return false;
    default:
        return true;
    }
}

CPspCtrler* CProjectsPsp::CreateCtrler(wxWindow* parent)
{
    CReposNodeFactory* factory = FactoryOf(m_oRepos);
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    // A missing factory or proxy counts as no task access and leads to the files tree, so a tree
    // is returned in either case.
    if (repos && (repos->GetReposAccess() & VRO::ACCESS_TASKS) != 0)
        return new CProjectsPspProjectsTree(parent, this);
    return new CProjectsPspFilesTree(parent, this);
}

void CProjectsPsp::OnCmd(wxCommandEvent& event)
{
    // Skipping an unhandled command lets wxWidgets pass it on to other handlers.
    if (!HandleCmd(event.GetId()))
        event.Skip();
}

void CProjectsPsp::OnSizeEvent(wxSizeEvent& event)
{
    CSplitPerspective::OnSize();
    // Without the skip, the panel's default size handling would not run after the split view has
    // been laid out.
    event.Skip();
}

// ---- the trees ----

CProjectsPspProjectsTree::CProjectsPspProjectsTree(wxWindow* parent, CProjectsPsp* psp)
    : CTreeView(parent, CPerspectivePtr(psp), ProjectsNodeOf(psp->GetReposNode()), kTreeStyle),
      CPspCtrler(CPerspectivePtr(psp)), m_pPsp(psp)
{
    psp->RegisterNodeWindow(this);
}

CProjectsPspProjectsTree::~CProjectsPspProjectsTree()
{
    m_pPsp->UnregisterNodeWindow(this);
}

bool CProjectsPspProjectsTree::IncludeChildNode(CNodePtr node)
{
    if (!node.IsOk() || node.GetType() != NODE_STREAM_TYPE)
        return true;
    // A node that reports the stream type kind but does not convert to an item handle is left out,
    // since its type cannot be read.
    CStreamTypeNodePtr item(node);
    return item.IsOk() && item->GetData().Type != VDB::STREAM_TYPE_RELEASE;
}

CProjectsPspFilesTree::CProjectsPspFilesTree(wxWindow* parent, CProjectsPsp* psp)
    : CTreeView(parent, CPerspectivePtr(psp), CNodePtr(), kTreeStyle),
      CPspCtrler(CPerspectivePtr(psp)), m_pPsp(psp)
{
    psp->RegisterNodeWindow(this);
    CReposNodeFactory* factory = FactoryOf(psp->GetReposNode());
    CProjectsNodePtr projects = factory ? factory->GetProjectsNode() : CProjectsNodePtr();
    // The tree was built on an empty node and keeps it unless both lookups below succeed. The
    // first result serves as a test only; the node shown is the one the factory's table returns.
    if (projects.IsOk())
    {
        // The files node is kept under the item it shows.
        if (GetStreamTypeFilesNode(*factory, CStreamTypeNodePtr(projects.GetNode())).IsOk())
            if (CNode* files = factory->FindTableNode(NODE_STREAM_TYPE_FILES, 0))
                SetNode(CNodePtr(files));
    }
}

CProjectsPspFilesTree::~CProjectsPspFilesTree()
{
    m_pPsp->UnregisterNodeWindow(this);
}

} // namespace TARNIX::VWX
