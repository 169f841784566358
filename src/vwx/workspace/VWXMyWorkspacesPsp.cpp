/*
 * Shows one node of a repository as a perspective of its own, with the node's tools and commands.
 * CReposNodePsp carries the shared behaviour; the two classes derived from it choose the node in
 * their constructors and add its tools in AddNodeTools. Populate opens the node through
 * OpenWindow, which refreshes it first, and commands go to the current node before the split
 * perspective sees them.
 */
#include "vwxworkspace/VWXMyWorkspacesPsp.h"

#include "vwx/nodes/VWXServerTree.h"
#include "vwxworkspace/VWXMyWorkNode.h"
#include "vwxworkspace/VWXMyWorkspacesNode.h"

namespace TARNIX::VWX
{

namespace
{
constexpr EImageId IMAGE = static_cast<EImageId>(5);
} // namespace

CReposNodePsp::CReposNodePsp(wxWindow* parent, CReposNodePtr repos, TPspType type,
                             const wchar_t* title, TNodeType kind)
    : CFilterPerspective(parent, type, title, IMAGE, 0), m_oRepos(repos), m_eKind(kind)
{
    Bind(wxEVT_SIZE, &CReposNodePsp::OnSizeEvent, this);
}

// The current node can be of another kind than the perspective's own; then this is empty, and the
// toolbar and RefreshRepos leave that node alone.
CNodePtr CReposNodePsp::GetOwnNode() const
{
    CNodePtr node = GetNode();
    return node.IsOk() && node->GetType() == m_eKind ? node : CNodePtr();
}

void CReposNodePsp::Populate()
{
    CPerspective::Populate();
    // The mode given here has no effect, as OpenWindow chooses one by the node's kind.
    OpenWindow(GetNode(), LAUNCH_FLOAT, 0);
}

void CReposNodePsp::OpenWindow(CNodePtr node, int, unsigned int displayFlags)
{
    if (!node.IsOk())
        return;
    node->Refresh(0, true, false);
    // The perspective's own node opens fixed in the current window; any other kind opens floating.
    const int mode = node->GetType() == m_eKind ? LAUNCH_CURRENT_FIXED : LAUNCH_FLOAT;
    CPerspective::OpenWindow(node, mode, displayFlags);
}

void CReposNodePsp::RefreshRepos()
{
    if (CNodePtr node = GetOwnNode(); node.IsOk())
        node->Refresh(-1, true, false);
    CSplitPerspective::RefreshRepos();
}

void CReposNodePsp::PopulateToolbar(wxToolBarBase* toolbar)
{
    if (CNodePtr node = GetOwnNode(); node.IsOk())
        AddNodeTools(node, toolbar);
}

// The node is asked only while the repository handle still leads to a factory. A command the node
// doesn't handle falls through to the split perspective, as does one arriving after the repository
// went.
bool CReposNodePsp::HandleBaseCmd(int id)
{
    CReposNodeFactory* factory = m_oRepos.IsOk() ? m_oRepos->GetFactory() : nullptr;
    CNodePtr node = factory ? GetNode() : CNodePtr();
    if (node.IsOk() && node->OnTreeCmd(static_cast<unsigned int>(id), CPerspectivePtr(this)))
        return true;
    return CSplitPerspective::HandleBaseCmd(id);
}

bool CReposNodePsp::HandleBaseUpdateUI(unsigned int id)
{
    CReposNodeFactory* factory = m_oRepos.IsOk() ? m_oRepos->GetFactory() : nullptr;
    CNodePtr node = factory ? GetNode() : CNodePtr();
    // False from the node doesn't settle it: the split perspective may still enable the command.
    if (node.IsOk() && node->OnTreeUpdateUI(id))
        return true;
    return CSplitPerspective::HandleBaseUpdateUI(id);
}

void CReposNodePsp::OnSizeEvent(wxSizeEvent& event)
{
    CSplitPerspective::OnSize();
    // Lets the event travel on to the other size handlers.
    event.Skip();
}

CMyWorkspacesPsp::CMyWorkspacesPsp(wxWindow* parent, CReposNodePtr repos)
    : CReposNodePsp(parent, repos, PSP_MY_WORKSPACES, L"Workspaces", NODE_MY_WORKSPACES)
{
    if (CReposNodeFactory* factory = repos.IsOk() ? repos->GetFactory() : nullptr)
        SetNode(CNodePtr(factory->GetMyWorkspacesNode().GetNode()));
}

void CMyWorkspacesPsp::AddNodeTools(CNodePtr node, wxToolBarBase* toolbar)
{
    // The unchecked cast relies on PopulateToolbar passing only what GetOwnNode returned, a node
    // of kind NODE_MY_WORKSPACES.
    static_cast<CMyWorkspacesNode*>(node.GetNode())->AddToolbarBtns(toolbar);
}

CMyWorkPsp::CMyWorkPsp(wxWindow* parent, CReposNodePtr repos)
    : CReposNodePsp(parent, repos, PSP_MY_WORK, L"My Work", NODE_MY_WORK)
{
    if (CReposNodeFactory* factory = repos.IsOk() ? repos->GetFactory() : nullptr)
        SetNode(CNodePtr(factory->GetMyWorkNode().GetNode()));
}

void CMyWorkPsp::AddNodeTools(CNodePtr node, wxToolBarBase* toolbar)
{
    // Checked at run time, so a node of this kind but another class simply adds no tools.
    if (auto* work = dynamic_cast<CMyWorkNode*>(node.GetNode()))
        work->AddToolbarBtns(toolbar);
}

} // namespace TARNIX::VWX
