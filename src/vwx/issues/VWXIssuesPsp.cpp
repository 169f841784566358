/*
 * Shows a repository's issue nodes as a tree beside a notebook and routes the menu, button and
 * update events between them. CIssuesPsp is the panel that receives the events; its HandleBase
 * overrides offer a command to the notebook base and then to My Issues. CIssuesPspCtrler is the
 * tree: it stays registered with the panel for its whole life, and its Populate connects, selects
 * a first node and opens that node's window. Both reach their nodes through the repository node's
 * factory, and a missing factory gives an empty node.
 */
#include "vwxissues/VWXIssuesPsp.h"
#include "vwxissues/VWXIssuesNodeRows.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxissues/VWXIssueViewsNode.h"

namespace TARNIX::VWX
{

namespace
{
constexpr EImageId IMAGE_ISSUES_PSP = static_cast<EImageId>(50);

CReposNodeFactory* FactoryOf(const CReposNodePtr& repos)
{
    return repos.IsOk() ? repos->GetFactory() : nullptr;
}

CNodePtr IssuesNodeOf(const CReposNodePtr& repos)
{
    CReposNodeFactory* factory = FactoryOf(repos);
    CIssuesNodePtr issues = factory ? GetIssuesNode(*factory) : CIssuesNodePtr();
    return issues.IsOk() ? CNodePtr(issues.GetNode()) : CNodePtr();
}
} // namespace

CIssuesPsp::CIssuesPsp(wxWindow* parent, CReposNodePtr repos)
    : wxPanel(), CNotebookPsp(PSP_ISSUES, L"Issues", IMAGE_ISSUES_PSP, repos,
                              CMappingFolderNodePtr(), PSP_FLAG_SPLIT_TOOLBAR),
      m_oRepos(repos)
{
    // The default wxPanel constructor makes no window yet, so hiding before Create lets the panel
    // come up hidden instead of appearing before it is laid out.
    Hide();
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    if (repos.IsOk() && FactoryOf(repos))
        SetNode(IssuesNodeOf(repos));
    // Menu and update events share one ID range, which has to cover the issue commands, for
    // example ISSUE_CMD_FIND (20303); an ID above 20393 would reach neither handler. Buttons are
    // bound for any ID.
    Bind(wxEVT_MENU, &CIssuesPsp::OnCmd, this, 20000, 20393);
    Bind(wxEVT_BUTTON, &CIssuesPsp::OnCmd, this);
    Bind(wxEVT_UPDATE_UI, &CIssuesPsp::OnUpdateUI, this, 20000, 20393);
    Bind(wxEVT_CLOSE_WINDOW, &CIssuesPsp::OnClose, this);
    Bind(wxEVT_SIZE, &CIssuesPsp::OnSizeEvent, this);
}

CIssuesPsp::~CIssuesPsp() = default;

CPspCtrler* CIssuesPsp::CreateCtrler(wxWindow* parent)
{
    return new CIssuesPspCtrler(parent, this);
}

void CIssuesPsp::PopulateToolbar(wxToolBarBase* toolbar)
{
    CNotebookPsp::PopulateToolbar(toolbar);
    CNodePtr node = GetNode();
    if (node.GetType() == NODE_ISSUES)
        if (auto* issues = dynamic_cast<CIssuesNode*>(node.GetNode()))
            issues->AddToolbarBtns(toolbar);
}

CNodePtr CIssuesPsp::MyIssues() const
{
    CReposNodeFactory* factory = FactoryOf(m_oRepos);
    return factory ? factory->GetSingleRow(NODE_MY_ISSUES) : CNodePtr();
}

bool CIssuesPsp::HandleBaseCmd(int id)
{
    // The base class has the first claim, and My Issues sees only what it declined. An ID that
    // both handle therefore runs once, in the base class.
    if (CNotebookPsp::HandleBaseCmd(id))
        return true;
    CNodePtr myIssues = MyIssues();
    return myIssues.IsOk() &&
           myIssues->OnTreeCmd(static_cast<unsigned int>(id), CPerspectivePtr(this));
}

bool CIssuesPsp::HandleBaseUpdateUI(unsigned int id)
{
    // Asks in the same order as HandleBaseCmd, so that whoever would carry out a command also
    // decides whether it is enabled.
    if (CNotebookPsp::HandleBaseUpdateUI(id))
        return true;
    CNodePtr myIssues = MyIssues();
    return myIssues.IsOk() && myIssues->OnTreeUpdateUI(id);
}

void CIssuesPsp::OnCmd(wxCommandEvent& event)
{
    // Skipping an unhandled event lets wxWidgets go on to other handlers and the parent window;
    // without it, the button binding would swallow the click of every button under this panel.
    if (!HandleCmd(event.GetId()))
        event.Skip();
}

void CIssuesPsp::OnSizeEvent(wxSizeEvent& event)
{
    CSplitPerspective::OnSize();
    event.Skip();
}

// The root is hidden, so the children of the Issues node appear as the top level. The base classes
// are built before m_pPsp is set, hence the use of the psp parameter here.
CIssuesPspCtrler::CIssuesPspCtrler(wxWindow* parent, CIssuesPsp* psp)
    : CTreeView(parent, CPerspectivePtr(psp), IssuesNodeOf(psp->GetReposNode()),
                wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxBORDER_NONE),
      CPspCtrler(CPerspectivePtr(psp)), m_pPsp(psp)
{
    psp->RegisterNodeWindow(this);
}

CIssuesPspCtrler::~CIssuesPspCtrler()
{
    m_pPsp->UnregisterNodeWindow(this);
}

void CIssuesPspCtrler::Populate()
{
    CTreeView::Populate();
    CReposNodeFactory* factory = FactoryOf(m_pPsp->GetReposNode());
    if (!factory)
        return;
    // The online repository view, asked for once (a connection that dropped connects again
    // first, under the progress with its Cancel); without it the nodes show their offline
    // state.
    VRO::CReposViewProxy* proxy = factory->GetRepos();
    // The progress scope ends with this block, before a node is selected and its window opened.
    if (proxy)
    {
        CServerProgressScope progress(factory->GetConnection(), L"Connecting to the repository");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = proxy->GetReposViewOnline();
        }
        catch (const EBaseException&)
        {
            // The tree shows the nodes' offline state.
        }
    }
    // With three reviews waiting the tree starts on My Reviews; with none it starts on My Issues.
    CNodePtr reviews = factory->GetSingleRow(NODE_MY_REVIEWS);
    CNodePtr myIssues = factory->GetSingleRow(NODE_MY_ISSUES);
    if (reviews.IsOk() && reviews->GetChildCount() > 0)
        SelectNode(reviews);
    else if (myIssues.IsOk())
        SelectNode(myIssues);
    // The node selected first shows its window (the list of My Issues) as the perspective
    // comes up, not once the selection's delay has run out on the clock.
    OpenSelectionNow();
    CIssueViewsNodePtr views = factory->GetIssueViewsNode();
    if (views.IsOk())
        ExpandNode(CNodePtr(views.GetNode()));
}

} // namespace TARNIX::VWX
