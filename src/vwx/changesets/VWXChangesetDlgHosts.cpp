/*
 * Hosts the changeset window in two ways and registers the node, page and window makers of the
 * changeset family with the service registry. A workspace node builds the window for the
 * perspective that displays it, while the modal dialog is itself both parent window and
 * perspective of the changeset window it shows. In both, a mode object is created first and handed
 * to the window, which from then on owns it. The install functions store lambdas that run later,
 * when a node, page or dialog is asked for, so whatever they capture or look up must still be
 * valid then.
 */
#include "vwxchangesets/VWXChangesetDlgHosts.h"

#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXNodeTable.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXChangesetTaskPages.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetCreationDlgs.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgIntegPage.h"
#include "vwxchangesets/VWXChangesetDlgIssuesPg.h"
#include "vwxchangesets/VWXChangesetDlgMyTasksPg.h"
#include "vwxchangesets/VWXChangesetDlgStreamData.h"
#include "vwxchangesets/VWXChangesetDlgWorkspaceData.h"
#include "vwxchangesets/VWXChangesetNodeBases.h"
#include "vwxchangesets/VWXChangesetsNodeRows.h"
#include "vwxchangesets/VWXCurrentChangesetItemNodes.h"
#include "vwxchangesets/VWXDlgSelectChangeset.h"
#include "vwxchangesets/VWXIntegChangesetNodes.h"
#include "vwxchangesets/VWXMyChangesetsNode.h"
#include "vwxchangesets/VWXMyReviewsNode.h"
#include "vwxchangesets/VWXPendingChangesetNodes.h"
#include "vwxchangesets/VWXReviewChangesetNodes.h"
#include "vwxchangesets/VWXServerCurrentChangesetNodes.h"
#include "vwxchangesets/VWXShelveChangesetNodes.h"
#include "vwxchangesets/VWXStreamChangesetDlgNode.h"
#include "vwxchangesets/VWXSubmittedChangesetNodes.h"
#include "vwxchangesets/VWXUnshelveDlg.h"
#include "vwxchangesets/VWXViewShelvesetChangesetDlgNode.h"

#include <wx/sizer.h>

namespace TARNIX::VWX
{

// ---- the workspace changeset-dialog node ----

CWSChangesetDlgNode::CWSChangesetDlgNode(CMappingNodeFactory* factory, const VRO::TChange& change,
                                         TChangesetDlgAction action,
                                         const VCM::CArray<unsigned int>& selectFileIDs)
    : CNode(NODE_WS_CHANGESET_DLG, factory, static_cast<EImageId>(28), static_cast<EImageId>(28),
            VCM::CString(), 2),
      m_tChange(change), m_eAction(action), m_aSelectFileIDs(selectFileIDs)
{
    // The title needs the workspace, so the base class starts with an empty title and the real one
    // is set at the end. With a null factory, or when the lookup throws an EBaseException, the
    // handle stays empty and the node is still built, with a title made without a workspace.
    VRW::CWorkspacePtr workspace;
    try
    {
        if (factory)
            workspace = factory->GetWorkspace();
    }
    catch (const EBaseException&)
    {
        workspace = VRW::CWorkspacePtr();
    }
    SetTitle(CChangesetDlg::GetChangesetDlgTitle(action, change, workspace));
}

CWSChangesetDlgNode::~CWSChangesetDlgNode() = default;

CMappingNodeFactory* CWSChangesetDlgNode::GetMappingFactory() const
{
    // The cast is unchecked. It holds because the constructor takes only a CMappingNodeFactory, so
    // the factory kept by the base class is of that type or null.
    return static_cast<CMappingNodeFactory*>(GetFactory());
}

// Each call builds a new mode object and a new window; nothing is cached in the node, and the
// window passed in is ignored.
IWndDetail* CWSChangesetDlgNode::GetDisplayWnd(CPerspectivePtr perspective, IWndDetail*,
                                               unsigned int)
{
    CMappingNodeFactory* factory = GetMappingFactory();
    auto* data = new CChangesetDlgWorkspaceData(m_eAction, m_tChange, factory, m_aSelectFileIDs);
    auto* dlg = new CChangesetDlg(perspective.GetContainingWnd(), perspective, data);
    // The functor passes to the window's data object, which owns it, so it must not be deleted
    // here. A null factory is acceptable to it: there is then nothing to refresh.
    dlg->SetSaveFunctor(new CChangesetDlgRefreshFactoryFunctor(factory));
    return dlg;
}

// ---- the modal host ----

// clang-format off
wxBEGIN_EVENT_TABLE(CChangesetDlgModal, CDialog)
    EVT_CLOSE(CChangesetDlgModal::OnClose)
wxEND_EVENT_TABLE()
    // clang-format on

    CChangesetDlgModal::CChangesetDlgModal(wxWindow* parent, CChangesetDlgData* data)
    : CDialog(parent, wxID_ANY, data ? data->GetTitle() : VCM::CString(), wxDefaultPosition,
              wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox"),
      CPerspective(PSP_FLOATING, VCM::CString(), IMAGE_NONE, 5), m_pData(data),
      m_oSettings(L"Changeset Modal", 0, 0)
{
    // The window has no Cancel button for Escape to press: Escape closes it, as its close box
    // does (the changeset window is asked first).
    Bind(wxEVT_CHAR_HOOK,
         [this](wxKeyEvent& event)
         {
             // The hook sees a key before the focused child does, so Escape works from inside an
             // editor or list too. Escape with a modifier, such as Shift+Escape, is left to the
             // child.
             if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers() && IsModal())
             {
                 // Close sends a close event that can be vetoed, so this ends in OnClose rather
                 // than ending the modal loop directly.
                 Close();
                 return;
             }
             // Without Skip no other key would reach the controls of the changeset window.
             event.Skip();
         });
}

CChangesetDlgModal::~CChangesetDlgModal()
{
    // The changeset window (and with it the data object) goes with the dialog's children;
    // it must not reach this perspective afterwards.
    if (m_pChangesetDlg)
        m_pChangesetDlg->Destroy();
    m_pChangesetDlg = nullptr;
}

// The changeset window is made here and not in the constructor. The order matters: the window is
// created and put in the sizer, shown, made the perspective's display window, laid out, and only
// then populated, all before the modal loop starts and blocks.
int CChangesetDlgModal::ShowModal()
{
    m_oSettings.Initialise(static_cast<wxTopLevelWindow*>(this), CDlgConfig::SIZE_LARGE);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    if (m_pData && !m_pChangesetDlg)
    {
        m_pChangesetDlg = new CChangesetDlg(this, CPerspectivePtr(this), m_pData);
        // The window owns the data object from here on. Clearing the pointer keeps a second call
        // from handing the same object to another window.
        m_pData = nullptr;
        sizer->Add(m_pChangesetDlg, 1, wxEXPAND);
    }
    SetSizer(sizer);
    if (m_pChangesetDlg)
    {
        m_pChangesetDlg->Show();
        SetDisplayIWnd(m_pChangesetDlg);
    }
    Layout();
    if (m_pChangesetDlg)
        m_pChangesetDlg->Populate();
    // The qualified call reaches the base class; an unqualified one would call this override again
    // without end.
    return CDialog::ShowModal();
}

// Closing the hosted window closes the whole dialog with wxID_OK, whereas the close box and Escape
// give wxID_CANCEL. Other windows get the base class's handling.
bool CChangesetDlgModal::CloseWindow(wxWindow* window)
{
    if (!window || window != m_pChangesetDlg)
        return CPerspective::CloseWindow(window);
    DoNavigateAway(window);
    if (IsModal())
    {
        // Pairs with Initialise in ShowModal and runs before EndModal, while the dialog is still
        // up. OnClose does the same, so both ways out of the modal loop pass through it.
        m_oSettings.Finalise(static_cast<wxTopLevelWindow*>(this));
        EndModal(wxID_OK);
    }
    return true;
}

void CChangesetDlgModal::OnClose(wxCloseEvent& event)
{
    // The second argument is true when the close cannot be refused, for instance after
    // Close(true). A refusal leaves the dialog and its modal loop running.
    if (m_pChangesetDlg && !AskWindowToClose(m_pChangesetDlg, !event.CanVeto()))
    {
        event.Veto();
        return;
    }
    // A modal dialog only leaves its loop here; the object stays with its creator, which may hold
    // it on the stack as the View Changeset opener does. A dialog that is not modal passes the
    // event on to the default handling.
    if (IsModal())
    {
        m_oSettings.Finalise(static_cast<wxTopLevelWindow*>(this));
        EndModal(wxID_CANCEL);
    }
    else
        event.Skip();
}

// ---- start-up ----

void InstallChangesetsWindows(CServices& services)
{
    CDlgSelectChangeset::Install(services);
    // A submitted changeset in the modal host (an item history's View Changeset).
    services.Get<CProjectOpeners>().m_fViewChangeset =
        [](wxWindow* parent, CStreamNodeFactory* factory, const VRO::TChange& change)
    {
        // The cast makes both return statements yield int, which the lambda's deduced return type
        // requires.
        if (!factory)
            return static_cast<int>(wxID_CANCEL);
        // The dialog lives on the stack until ShowModal returns, and its destructor then destroys
        // the changeset window together with the data object.
        CChangesetDlgModal dialog(parent, new CChangesetDlgStreamData(CSDLG_VIEW, change, factory));
        return dialog.ShowModal();
    };
    services.Get<CMappingNodeMakers>().SetKindMaker(
        NODE_WS_CHANGESET_DLG,
        [](CMappingNodeFactory& factory, const TMappingKindArgs& args) -> TMadeNode
        {
            // Without a change there is nothing to show, so an empty result tells the caller that
            // no node was made.
            if (!args.m_pChange)
                return TMadeNode();
            // A static empty list gives the constructor's reference something to bind to when the
            // caller names no files, without building an array on each call.
            static const VCM::CArray<unsigned int> none;
            // The action number is not range-checked. The enum has int as its fixed underlying
            // type, so a value such as 12 survives the cast and counts as CSDLG_MERGE_FEATURE.
            return MadeNode(new CWSChangesetDlgNode(
                &factory, *args.m_pChange, static_cast<TChangesetDlgAction>(args.m_nAction),
                args.m_pIDs ? *args.m_pIDs : none));
        });
    InstallChangesetNodes(services);
    InstallSubmittedChangesetNodes(services);
    InstallIntegChangesetNodes(services);
    InstallStreamChangesetDlgNode(services);
    InstallReviewNodes(services);
    InstallChangesetCreationDlgs(services);
    InstallMyReviewsNodes(services);
    InstallChangesetIntegPages(services);
    InstallChangesetIssuesPage(services);
    InstallChangesetMyTasksPage(services);
    // The page of a submitted changeset's tasks comes through the maker the task windows set.
    services.Get<CChangesetPageMakers>().SetMaker(
        L"LinkedTasks",
        [](wxWindow* notebook, const TChangesetPageArgs& args) -> wxWindow*
        {
            // The maker is looked up when the page is asked for, not at installation, so it may be
            // set after this function has run. Without a maker or a data object the result is null
            // and no page is made.
            const CChangesetTaskPages::TPage& maker =
                Services().Get<CChangesetTaskPages>().m_fLinkedTasks;
            return maker && args.m_pData ? maker(notebook, args.m_pData->GetLinkedTasksNode())
                                         : nullptr;
        });
    // Its window: the tasks as rows, their columns the node's own.
    services.Get<CChangesetTaskPages>().m_fLinkedTasksWindow = [](wxWindow* notebook,
                                                                  CNodePtr node) -> wxWindow*
    {
        // The notebook is the list's parent and so destroys it. The list gets its node before
        // Initialise and Populate, since its columns and rows come from that node.
        auto* list = new CListView(notebook, CPerspectivePtr(), 0, wxID_ANY,
                                   wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_NONE, 1);
        list->SetNode(node);
        list->Initialise();
        list->Populate();
        return list;
    };
}

namespace
{

// Registers a maker and an updater for one kind of workspace item row. TItemNode must have both
// UpdateLinkedChangeItem and UpdateChangeItem, even if only one is used, because relinks is tested
// at run time and both branches are compiled.
template <class TItemNode>
void InstallItemKind(CServices& services, TNodeType type, bool relinks)
{
    services.Get<CMappingNodeMakers>().SetKindMaker(
        type,
        [](CMappingNodeFactory& factory, const TMappingKindArgs& args) -> TMadeNode
        {
            if (!args.m_pItem)
                return TMadeNode();
            return MadeNode(new TItemNode(&factory, *args.m_pItem));
        },
        [relinks](TMadeNode node, const TMappingKindArgs& args)
        {
            if (!args.m_pItem || !node.object)
                return;
            // The node arrives with its type erased. The cast is right only because the maker
            // above creates exactly TItemNode for the same node type, so the two lambdas must
            // change together.
            auto* item = static_cast<TItemNode*>(node.object);
            if (relinks)
                item->UpdateLinkedChangeItem(*args.m_pItem);
            else
                item->UpdateChangeItem(*args.m_pItem);
        });
}

} // namespace

// Workspace makers receive optional arguments through pointers and have to test them; the stream
// makers receive their change or item by reference and need no such test.
void InstallChangesetNodes(CServices& services)
{
    // The rows of the kinds this family declares itself (the reported local changesets' and
    // shelvesets' items, the reviews' items, the shelveset windows, the lists of Get Shelved
    // Changeset, My Shelved Changesets).
    InstallChangesetsNodeRows(services);
    // This kind has no updater: its node is built from the factory alone, so there is no argument
    // to refresh it with.
    services.Get<CMappingNodeMakers>().SetKindMaker(
        NODE_MY_CHANGESETS, [](CMappingNodeFactory& factory, const TMappingKindArgs&)
        { return MadeNode(new CMyChangesetsNode(&factory)); });
    services.Get<CMappingNodeMakers>().SetKindMaker(
        NODE_CURRENT_CHANGESET,
        [](CMappingNodeFactory& factory, const TMappingKindArgs& args) -> TMadeNode
        {
            if (!args.m_pChange)
                return TMadeNode();
            return MadeNode(new CCurrentChangesetNode(&factory, *args.m_pChange));
        },
        [](TMadeNode node, const TMappingKindArgs& args)
        {
            // An update without a change leaves the existing node as it is.
            if (args.m_pChange && node.object)
                static_cast<CCurrentChangesetNode*>(node.object)->UpdateChange(*args.m_pChange);
        });
    // The local changesets a stream's workspaces reported, under the stream.
    services.Get<CStreamNodeMakers>().SetNodeMaker<>(
        NODE_SERVER_CURRENT_CHANGESETS, [](CStreamNodeFactory& factory)
        { return MadeNode(new CServerCurrentChangesetsNode(&factory)); });
    // The registration is keyed to VRO::TChange as well as to the node type. The updater gets a
    // plain void pointer, so its cast must name the class the maker creates.
    services.Get<CStreamNodeMakers>().SetNodeMaker<VRO::TChange>(
        NODE_SERVER_CURRENT_CHANGESET,
        [](CStreamNodeFactory& factory, const VRO::TChange& change)
        { return MadeNode(new CServerCurrentChangesetNode(&factory, change)); },
        [](void* node, const VRO::TChange& change)
        { static_cast<CServerCurrentChangesetNode*>(node)->UpdateChange(change); });
    services.Get<CStreamNodeMakers>().SetNodeMaker<VRO::TChangeItem>(
        NODE_SERVER_CURRENT_CHANGESET_ITEM,
        [](CStreamNodeFactory& factory, const VRO::TChangeItem& item)
        { return MadeNode(new CServerCurrentChangesetItemNode(&factory, item)); },
        [](void* node, const VRO::TChangeItem& item)
        { static_cast<CServerCurrentChangesetItemNode*>(node)->UpdateChangeItem(item); });
    InstallViewShelvesetChangesetDlgNode(services);
    InstallShelvesetNodes(services);
    InstallUnshelveDlg(services);
    // File and folder rows are updated through UpdateLinkedChangeItem, the deleted file and folder
    // rows through UpdateChangeItem; the last argument makes that choice.
    InstallItemKind<CCurrentChangesetFileItemNode>(services, NODE_CURRENT_CHANGESET_FILE_ITEM,
                                                   true);
    InstallItemKind<CCurrentChangesetDelFileItemNode>(services,
                                                      NODE_CURRENT_CHANGESET_DEL_FILE_ITEM, false);
    InstallItemKind<CCurrentChangesetFolderItemNode>(services, NODE_CURRENT_CHANGESET_FOLDER_ITEM,
                                                     true);
    InstallItemKind<CCurrentChangesetDelFolderItemNode>(
        services, NODE_CURRENT_CHANGESET_DEL_FOLDER_ITEM, false);
    services.Get<CMappingNodeMakers>().SetKindMaker(
        NODE_PENDING_CHANGESETS, [](CMappingNodeFactory& factory, const TMappingKindArgs&)
        { return MadeNode(new CPendingChangesetsNode(&factory)); });
    services.Get<CMappingNodeMakers>().SetKindMaker(
        NODE_PENDING_CHANGESET,
        [](CMappingNodeFactory& factory, const TMappingKindArgs& args) -> TMadeNode
        {
            if (!args.m_pChange)
                return TMadeNode();
            // Only the change is tested; the resolve pointer and the flag are passed on as they
            // come.
            return MadeNode(new CPendingChangesetNode(&factory, *args.m_pChange, args.m_pResolve,
                                                      args.m_bFlag));
        },
        [](TMadeNode node, const TMappingKindArgs& args)
        {
            // The update takes the same three values as the constructor, so a refreshed row ends
            // up with the same inputs as a newly made one.
            if (args.m_pChange && node.object)
                static_cast<CPendingChangesetNode*>(node.object)
                    ->UpdateChange(*args.m_pChange, args.m_pResolve, args.m_bFlag);
        });
    // InstallItemKind does not fit this kind, since both the constructor and the update also take
    // the resolve pointer.
    services.Get<CMappingNodeMakers>().SetKindMaker(
        NODE_PENDING_CHANGESET_ITEM,
        [](CMappingNodeFactory& factory, const TMappingKindArgs& args) -> TMadeNode
        {
            if (!args.m_pItem)
                return TMadeNode();
            return MadeNode(
                new CPendingChangesetItemNode(&factory, *args.m_pItem, args.m_pResolve));
        },
        [](TMadeNode node, const TMappingKindArgs& args)
        {
            if (args.m_pItem && node.object)
                static_cast<CPendingChangesetItemNode*>(node.object)
                    ->UpdateCurrentChangeItem(*args.m_pItem, args.m_pResolve);
        });
}

} // namespace TARNIX::VWX
