/*
 * Links the Merges node, the perspective that hosts it and the tree controller beside it. The
 * node, its paths and its pending list come from the repository node's factory, which the
 * functions here ask again for each use, and a missing repository or factory ends in an empty
 * handle or a null pointer. Commands and update events enter through the perspective's event
 * table, go to the split perspective first and reach the Merges node when that declines them. The
 * controller registers itself as a node window for its whole life and, once connected and
 * permitted, opens the merge rules.
 */
#include "vwxmerge/VWXMergeManagerPsp.h"
#include "vro/VROReposAccess.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/frame/VWXGettingStarted.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxmerge/VWXMergePathChangesetNode.h"
#include "vwxmerge/VWXMergePathNode.h"
#include "vwxmerge/VWXMergeWiz.h"
#include "vwxmerge/VWXPendingMergesNodes.h"

#include <wx/toolbar.h>

namespace TARNIX::VWX
{

namespace
{

// Shared by the Merges node and the perspective, so both show the same picture.
constexpr EImageId kMergeImageMm = static_cast<EImageId>(114);

// No factory, no repository proxy and a missing access bit all answer false. A true result
// therefore also tells the caller that the factory is not null.
bool MayMergeMm(CReposNodeFactory* factory)
{
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    return repos && (repos->GetReposAccess() & VRO::ACCESS_MERGE_RULES) != 0;
}

// The perspective's own node and the controller's tree root both come from here, so they name the
// same node. The answer is an empty handle if the repository, its factory or the node is absent.
CNodePtr MergesNodeOfMm(const CReposNodePtr& repos)
{
    CReposNodeFactory* factory = repos.IsOk() ? repos->GetFactory() : nullptr;
    CMergesNodePtr merges = factory ? factory->GetMergesNode() : CMergesNodePtr();
    return merges.IsOk() ? CNodePtr(merges.GetNode()) : CNodePtr();
}

} // namespace

// ---- the Merges node ----

CMergesNode::CMergesNode(CReposNodeFactory* factory)
    : CNode(NODE_MERGES, factory, kMergeImageMm, kMergeImageMm, L"Merging", NODE_PROP_CAN_OPEN),
      m_pFactory(factory)
{
}

CMergesNode::~CMergesNode() = default;

void CMergesNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    if (m_bRefreshing)
        return;
    m_bRefreshing = true;
    if (MayMergeMm(m_pFactory))
    {
        // The order of the two Add calls is the order of the children: pending merges first, then
        // the merge rules.
        CAllPendingMergeChangesetsNodePtr pending = m_pFactory->GetAllPendingMergeChangesetsNode();
        if (pending.IsOk())
        {
            // The count of the tree text is worked out now, never while painting.
            if (!pending->IsCountComputed())
                pending->RefreshCount();
            children.Add(CNodePtr(pending.GetNode()));
        }
        CMergePathsNodePtr paths = m_pFactory->GetMergePathsNode();
        if (paths.IsOk())
            children.Add(CNodePtr(paths.GetNode()));
    }
    m_bRefreshing = false;
}

bool CMergesNode::OnTreeUpdateUI(unsigned int id)
{
    return id == CMD_MERGE_CHANGE;
}

bool CMergesNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    if (id != CMD_MERGE_CHANGE)
        return false;
    CFrameBase* frame = wxGetApp().GetFrame();
    CMergeWizard wizard(frame ? frame->GetFrameWindow() : nullptr, m_pFactory, 0, 0);
    wizard.Run();
    // The command counts as handled whatever came of the wizard, so a cancelled run is not passed
    // on to another handler.
    return true;
}

void CMergesNode::AddToolbarBtns(wxToolBarBase* bar)
{
    CPerspective::AddTBTool(bar, CMD_MERGE_CHANGE, true, static_cast<ETBImageId>(38),
                            L"Launch Merge Wizard...", L"Perform merge between two streams");
}

// ---- the perspective ----

CMergeManagerPsp::CMergeManagerPsp(wxWindow* parent, CReposNodePtr repos)
    : wxPanel(), CNotebookPsp(PSP_MERGE_MANAGER, L"Merge Manager", kMergeImageMm, repos,
                              CMappingFolderNodePtr(), PSP_FLAG_SPLIT_TOOLBAR),
      m_oRepos(repos)
{
    // Hiding before Create makes wxWidgets create the window hidden, so it does not flash up
    // unfinished at its default position. The base was default-constructed, which is why Create is
    // called here.
    Hide();
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    if (repos.IsOk() && repos->GetFactory())
        SetNode(MergesNodeOfMm(repos));
    // Both ends of the range are included. The merge command, 20193, lies inside it, so a menu
    // item and a button with that id end in the same OnCmd.
    Bind(wxEVT_MENU, &CMergeManagerPsp::OnCmd, this, 20000, 20393);
    Bind(wxEVT_BUTTON, &CMergeManagerPsp::OnCmd, this, 20000, 20393);
    Bind(wxEVT_UPDATE_UI, &CMergeManagerPsp::OnUpdateUI, this, 20000, 20393);
    Bind(wxEVT_CLOSE_WINDOW, &CMergeManagerPsp::OnClose, this);
    Bind(wxEVT_SIZE, &CMergeManagerPsp::OnSizeEvent, this);
}

CMergeManagerPsp::~CMergeManagerPsp() = default;

// The raw pointer outlives the local handle because the factory owns the node. Callers use it at
// once and do not store it.
CMergesNode* CMergeManagerPsp::MergesNode() const
{
    CReposNodeFactory* factory = m_oRepos.IsOk() ? m_oRepos->GetFactory() : nullptr;
    if (!factory)
        return nullptr;
    CMergesNodePtr merges = factory->GetMergesNode();
    return merges.IsOk() ? merges.GetNode() : nullptr;
}

void CMergeManagerPsp::Populate()
{
    CNotebookPsp::Populate();
    bool show = true;
    // The default is true, so the page also appears when nothing has been stored yet.
    CDlgConfig(L"MergeGettingStarted", 0, 0).Read(L"show", &show, true);
    if (!show || !GetServerNodeFactory())
        return;
    CGettingStartedMergeNodePtr page = GetServerNodeFactory()->GetGettingStartedMergeNode();
    if (page.IsOk())
        OpenWindow(CNodePtr(page.GetNode()), 0, 0);
}

CPspCtrler* CMergeManagerPsp::CreateCtrler(wxWindow* parent)
{
    return new CMergeManagerPspCtrler(parent, this);
}

void CMergeManagerPsp::PopulateToolbar(wxToolBarBase* toolbar)
{
    CPerspective::PopulateToolbar(toolbar);
    if (CMergesNode* merges = MergesNode())
        merges->AddToolbarBtns(toolbar);
}

bool CMergeManagerPsp::HandleBaseCmd(int id)
{
    // The base has first claim on an id; the Merges node sees what is left. HandleBaseUpdateUI
    // keeps the same order, so an id is enabled and carried out by the same side.
    if (CSplitPerspective::HandleBaseCmd(id))
        return true;
    CMergesNode* merges = MergesNode();
    return merges && merges->OnTreeCmd(static_cast<unsigned int>(id), CPerspectivePtr(this));
}

bool CMergeManagerPsp::HandleBaseUpdateUI(unsigned int id)
{
    if (CSplitPerspective::HandleBaseUpdateUI(id))
        return true;
    CMergesNode* merges = MergesNode();
    return merges && merges->OnTreeUpdateUI(id);
}

void CMergeManagerPsp::OnCmd(wxCommandEvent& event)
{
    // Skip lets wxWidgets go on looking for a handler; without it an unhandled command would end
    // here.
    if (!HandleCmd(event.GetId()))
        event.Skip();
}

void CMergeManagerPsp::OnSizeEvent(wxSizeEvent& event)
{
    CSplitPerspective::OnSize();
    // The event is passed on so that the panel's own size handling still runs after the split
    // layout.
    event.Skip();
}

CMergeManagerPspCtrler::CMergeManagerPspCtrler(wxWindow* parent, CMergeManagerPsp* psp)
    : CTreeView(parent, CPerspectivePtr(psp), MergesNodeOfMm(psp->GetReposNode()),
                wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxBORDER_NONE),
      CPspCtrler(CPerspectivePtr(psp)), m_pPsp(psp)
{
    // Paired with the unregistering in the destructor, which needs the perspective to be still
    // alive.
    psp->RegisterNodeWindow(this);
}

CMergeManagerPspCtrler::~CMergeManagerPspCtrler()
{
    m_pPsp->UnregisterNodeWindow(this);
}

void CMergeManagerPspCtrler::Populate()
{
    CTreeView::Populate();
    CReposNodePtr repos = m_pPsp->GetReposNode();
    CReposNodeFactory* factory = repos.IsOk() ? repos->GetFactory() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    // Offline, the connect runs in the background and the tree is refreshed when it ends.
    if (connection && !connection->IsConnected())
    {
        CNodePtr root = MergesNodeOfMm(repos);
        // The id tells which node the connect is for; 0 is passed when there is no Merges node.
        ConnectInBackground(connection, root.IsOk() ? root->GetID() : 0);
        return;
    }
    if (!MayMergeMm(factory))
        return;
    CMergePathsNodePtr paths = factory->GetMergePathsNode();
    if (paths.IsOk())
        ExpandNode(CNodePtr(paths.GetNode()));
}

} // namespace TARNIX::VWX
