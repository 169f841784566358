/*
 * Runs the changeset window as an upper pane (description and item list) over a lower pane that
 * shows the contents of the selected item. The constructor builds the toolbar and splitters and
 * restores the saved view; selecting an item then turns its node into a change item, has m_pData
 * make a window for it and swaps that window into the lower pane. Work that differs by mode
 * (saving, submitting, shelving, making windows) goes to m_pData, while this code keeps the
 * layout, focus, current node and dirty-description checks. In the lower pane ShowInBottom must
 * come before SetBottomPaneWnd, because it compares the new window with m_pBottomPane. Closing
 * passes through DoClose, and m_bClosed keeps an accepted close from being asked about twice.
 */
#include "vwxchangesets/VWXChangesetDlg.h"

#include "tdb/TDBError.h"
#include "vdb/VDBException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXFilterCtrl.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangeItemSource.h"
#include "vwxchangesets/VWXChangesetDlgPages.h"
#include "vwxchangesets/VWXChangesetDlgTopPane.h"
#include "vwxchangesets/VWXChangesetsNodeTypes.h"

#include <algorithm>

#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/weakref.h>

namespace TARNIX::VWX
{

wxIMPLEMENT_CLASS(CChangesetDlg, wxPanel);

// clang-format off
wxBEGIN_EVENT_TABLE(CChangesetDlg, wxPanel)
    EVT_MENU(CChangesetDlg::ID_SAVE, CChangesetDlg::OnSave)
    EVT_MENU(CChangesetDlg::ID_SUBMIT, CChangesetDlg::OnSubmit)
    EVT_MENU(CChangesetDlg::ID_SHELVE, CChangesetDlg::OnShelve)
    EVT_MENU(CChangesetDlg::ID_ADD_ITEMS, CChangesetDlg::OnAddItems)
    EVT_MENU(CChangesetDlg::ID_CHECK_CONSISTENCY, CChangesetDlg::OnCheckConsistency)
    EVT_MENU(CChangesetDlg::ID_VIEW_DETAILS, CChangesetDlg::OnViewDetails)
    EVT_MENU(CChangesetDlg::ID_VIEW_ITEMS, CChangesetDlg::OnViewItems)
    EVT_MENU(CChangesetDlg::ID_VIEW_CONTENTS, CChangesetDlg::OnViewContents)
    EVT_MENU(CChangesetDlg::ID_VIEW_ORIGINAL, CChangesetDlg::OnViewOriginalChangeCmd)
    EVT_MENU(CChangesetDlg::ID_CLOSE, CChangesetDlg::OnCloseCmd)
    EVT_MENU(CChangesetDlg::ID_VIEW_ISSUES, CChangesetDlg::OnViewIssues)
    EVT_UPDATE_UI(CChangesetDlg::ID_VIEW_ISSUES, CChangesetDlg::OnUpdateViewIssues)
    EVT_UPDATE_UI(CChangesetDlg::ID_SAVE, CChangesetDlg::OnUpdateSave)
    EVT_UPDATE_UI(CChangesetDlg::ID_SUBMIT, CChangesetDlg::OnUpdateSubmit)
    EVT_UPDATE_UI(CChangesetDlg::ID_SHELVE, CChangesetDlg::OnUpdateShelve)
    EVT_UPDATE_UI(CChangesetDlg::ID_ADD_ITEMS, CChangesetDlg::OnUpdateAddItems)
    EVT_UPDATE_UI(CChangesetDlg::ID_CHECK_CONSISTENCY, CChangesetDlg::OnUpdateCheckConsistency)
    EVT_UPDATE_UI(CChangesetDlg::ID_VIEW_DETAILS, CChangesetDlg::OnUpdateTrue)
    EVT_UPDATE_UI(CChangesetDlg::ID_VIEW_ITEMS, CChangesetDlg::OnUpdateTrue)
    EVT_UPDATE_UI(CChangesetDlg::ID_VIEW_CONTENTS, CChangesetDlg::OnUpdateTrue)
    EVT_UPDATE_UI(CChangesetDlg::ID_VIEW_ORIGINAL, CChangesetDlg::OnUpdateViewOriginalChange)
    EVT_MENU_RANGE(CChangesetDlg::ID_FIRST_COMMAND, CChangesetDlg::ID_LAST_FORWARDED,
                   CChangesetDlg::OnCommand)
    EVT_BUTTON(wxID_ANY, CChangesetDlg::OnCommand)
    EVT_UPDATE_UI_RANGE(CChangesetDlg::ID_FIRST_COMMAND, CChangesetDlg::ID_LAST_FORWARDED,
                        CChangesetDlg::OnUpdateUI)
    EVT_SIZE(CChangesetDlg::OnSize)
    EVT_CLOSE(CChangesetDlg::OnCloseWindow)
    EVT_IDLE(CChangesetDlg::OnIdle)
wxEND_EVENT_TABLE()
    // clang-format on

    namespace
{

    // Entry names in m_oSettings. The sash and view values are read back under the same names, so
    // renaming one makes the window fall back to the default given at the read.
    const wchar_t* const KEY_VIEW = L"view";
    const wchar_t* const KEY_CONTENTS_SASH = L"contents sash pos";
    const wchar_t* const KEY_ITEMS_SASH = L"items sash pos";
    const wchar_t* const NO_DESCRIPTION = L"You must specify a description";

} // namespace

// The parent argument is ignored: the panel is created inside the perspective's containing window.
// The data object is attached before CommonConstruct, which asks it at once for the toolbar and
// the null window.
CChangesetDlg::CChangesetDlg(wxWindow*, CPerspectivePtr perspective, CChangesetDlgData* data)
    : IWndDetail(perspective, WND_CHANGESET, false), m_pData(data), m_oSettings(L"Changeset", 0, 0)
{
    Create(perspective.GetContainingWnd(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
           wxTAB_TRAVERSAL | wxBORDER_NONE, wxPanelNameStr);
    // Hidden while the panes are built and split, so the half-made layout is not seen.
    Hide();
    m_pData->Attach(this);
    CommonConstruct();
}

// The order matters: the node is released and the top pane told first, then the data object
// finalises while the child windows still exist, since the toolkit destroys them only after this
// body. SetFocus tests m_pData, hence the null at the end.
CChangesetDlg::~CChangesetDlg()
{
    m_oCurrentNode = CNodePtr();
    if (m_pTopPane)
        m_pTopPane->PrepareForDestroy();
    m_pData->Finalise();
    m_pData = nullptr;
}

namespace
{

// The upper pane's height until the user has set one.
constexpr long kDefaultContentsSash = 300;

// The least height of a pane of the splitter: a window of the lower pane (a page of text, a
// list, the merge tool) keeps its vertical scroll bar, which the toolkit cannot lay out
// shorter than its own least length, and a horizontal one below it. The length is the
// toolkit's own, asked of a scroll bar once.
int LeastPaneHeight(wxWindow* parent)
{
    // Measured once per process and reused for every later splitter, whatever its parent.
    static int s_nLeast = 0;
    if (s_nLeast == 0)
    {
        auto* probe =
            new wxScrollBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
        const int length = probe->GetBestSize().GetHeight();
        probe->Destroy();
        // GetMetric gives -1 where the platform has no such metric, so 8 is the floor. With a
        // scroll bar length of 40 and a bar of 17 the result is 40 + 17 + 4 = 61; the outer floor
        // is 20.
        const int bar = std::max(wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, parent), 8);
        s_nLeast = std::max(20, length + bar + 4);
    }
    return s_nLeast;
}

} // namespace

// Builds in dependency order: settings before the view is read, toolbar before ChangeView toggles
// its buttons, and both panes and the null window before ChangeView splits them. Moving ChangeView
// earlier would make it use null pointers.
void CChangesetDlg::CommonConstruct()
{
    m_pData->Initialise();
    m_oSettings.Initialise(static_cast<wxWindow*>(this), CDlgConfig::SIZE_LARGE);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENUBAR));
    CreateToolbar();
    m_pSplitter = new wxSplitterWindow(
        this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
        wxSP_3D | wxSP_LIVE_UPDATE | wxTAB_TRAVERSAL | wxCLIP_CHILDREN, L"splitter");
    m_pSplitter->SetSize(GetClientRect());
    m_pSplitter->SetMinimumPaneSize(LeastPaneHeight(m_pSplitter));
    m_pTopPane = new CChangesetDlgTopPane(this, m_pSplitter, m_pData->EnableChecks());
    // The null window fills the lower pane whenever no item is shown. It has to exist before
    // ChangeView, which splits the window with it.
    SetBottomPaneWnd(m_pData->ConstructNullWnd());
    // Both splitters start with a single window; ChangeView does the splitting, so that the saved
    // view and sash positions are applied in one place.
    m_pSplitter->Initialize(m_pTopPane);
    m_pTopPane->Initialize(m_pTopPane->GetLHS());
    if (CListView* list = m_pTopPane->GetRHS())
        list->Hide();
    if (m_pBottomPane)
        m_pBottomPane->Hide();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    if (m_pToolBar)
        sizer->Add(m_pToolBar, 0, wxEXPAND | wxBOTTOM, 5);
    sizer->Add(m_pSplitter, 1, wxEXPAND);
    SetSizer(sizer);

    ChangeView(static_cast<TView>(m_oSettings.Read(KEY_VIEW, static_cast<long>(VIEW_CONTENTS))));
    m_pTopPane->Initialise();
    if (m_pData->SetFocusDescription())
        if (CChangesetDlgDescriptionPg* page = m_pTopPane->GetDescriptionPage())
            if (page->GetDescriptionCtrl())
                page->GetDescriptionCtrl()->SetFocus();
    // The filter works on the list's node, which is looked up only after the top pane has been
    // initialised.
    if (CListView* list = m_pTopPane->GetRHS())
        if (m_pFilter && list->GetNode().IsOk())
            m_pFilter->SetCurrentNode(list->GetNode());
    SetSizeHints(wxSize(200, 200));
}

// The data object may give no toolbar; then there is no filter either, and later code tests both
// pointers before using them.
void CChangesetDlg::CreateToolbar()
{
    m_pToolBar = m_pData->CreateToolbar();
    if (!m_pToolBar)
        return;
    m_pFilter = new CFilterCtrl(m_pToolBar, GetPerspective());
    m_pFilter->SetSize(m_pFilter->GetBestSize());
    // Stays hidden until PlaceFilter has found room for it; m_bLayout asks for that at the next
    // idle event.
    m_pFilter->Hide();
    m_bLayout = true;
}

// Submitting and shelving give just the action word and "changeset". A shelveset is named by its
// number, so number 12 ends in 'shelveset/12'. Other actions name the change ID, but only when
// there is a workspace; without one the word stands alone.
VCM::CString CChangesetDlg::GetChangesetDlgTitle(TChangesetDlgAction action,
                                                 const VRO::TChange& change,
                                                 VRW::CWorkspacePtr workspace)
{
    const VCM::CString word = ChangesetDlgActionWord(action);
    if (action == CSDLG_SUBMIT || action == CSDLG_SHELVE || action == CSDLG_SHELVE_REVERT)
        return VCM::CString().Format(L"%s changeset", word.wc_str());
    if (action == CSDLG_VIEW_SHELVESET)
        return VCM::CString().Format(L"%s changeset 'shelveset/%d'", word.wc_str(),
                                     static_cast<int>(change.m_nChangeID));
    if (workspace.GetObject())
        return VCM::CString().Format(
            L"%s changeset '%s'", word.wc_str(),
            VRW::CWSDatabase::GetChangeIDDisplayName(change.m_strChangeID).wc_str());
    return word;
}

void CChangesetDlg::SetSaveFunctor(CChangesetDlgFunctor* functor)
{
    m_pData->SetSaveFunctor(functor);
}

VRM::IConnectionProxyBase* CChangesetDlg::GetConnectionProxy() const
{
    return m_pData->GetConnectionProxy();
}

// Asks the perspective to close the window, or the top-level window when there is no perspective.
// Close(false) leaves the request open to a veto, so an unsaved description can still stop it.
void CChangesetDlg::PerspectiveClose()
{
    CPerspectivePtr psp = GetPerspective();
    if (CPerspective* perspective = psp.GetPerspective())
        perspective->CloseWindow(this);
    else if (wxWindow* top = wxGetTopLevelParent(this))
        top->Close(false);
}

// ---- views ----

void CChangesetDlg::ChangeView(TView view)
{
    // Nothing to do for the view already shown. A rebuild of the lower pane for the same node goes
    // through the force argument of OnSingleItemSelected instead.
    if (view == m_eView)
        return;
    if (m_pToolBar)
    {
        m_pToolBar->ToggleTool(ID_VIEW_DETAILS, view == VIEW_DETAILS);
        m_pToolBar->ToggleTool(ID_VIEW_ITEMS, view == VIEW_ITEMS);
        m_pToolBar->ToggleTool(ID_VIEW_CONTENTS, view == VIEW_CONTENTS);
    }
    wxWindow* null = m_pData->GetNULLWnd();
    // Details shows the description side alone, items adds the list to its right, and contents
    // adds the lower pane as well. This first part settles the lower pane, the next one the list.
    if (view == VIEW_DETAILS || view == VIEW_ITEMS)
    {
        if (m_pSplitter->IsSplit())
        {
            // The sash position is read before Unsplit, which resets it; read afterwards, the
            // user's height would be lost.
            m_oSettings.Write(KEY_CONTENTS_SASH, static_cast<long>(m_pSplitter->GetSashPosition()));
            m_pSplitter->Unsplit(m_pSplitter->GetWindow2());
        }
        if (null)
            null->Hide();
        if (m_pBottomPane && m_pBottomPane != null)
            m_pBottomPane->Hide();
    }
    else if (!m_pSplitter->IsSplit() && null)
    {
        null->Show();
        m_pSplitter->SplitHorizontally(
            m_pTopPane, null,
            static_cast<int>(m_oSettings.Read(KEY_CONTENTS_SASH, kDefaultContentsSash)));
    }
    CListView* list = m_pTopPane->GetRHS();
    if (view == VIEW_DETAILS)
    {
        if (m_pTopPane->IsSplit())
        {
            m_oSettings.Write(KEY_ITEMS_SASH, static_cast<long>(m_pTopPane->GetSashPosition()));
            m_pTopPane->Unsplit(list);
        }
        else if (list)
            list->Hide();
    }
    else if (!m_pTopPane->IsSplit() && list)
    {
        list->Show();
        m_pTopPane->SplitVertically(m_pTopPane->GetLHS(), list,
                                    static_cast<int>(m_oSettings.Read(KEY_ITEMS_SASH, 400L)));
    }
    // Set before OnSingleItemSelected runs, because that method makes a contents window only when
    // m_eView is already VIEW_CONTENTS.
    m_eView = view;
    if (view == VIEW_CONTENTS && m_oCurrentNode.IsOk())
        OnSingleItemSelected(m_oCurrentNode, true);
    else
    {
        // Outside the contents view, or with no current node, the lower pane goes back to the null
        // window, and an item window that the mode does not keep is destroyed.
        ShowInBottom(nullptr);
        SetBottomPaneWnd(nullptr);
    }
    m_oSettings.Write(KEY_VIEW, static_cast<long>(view));
}

// Records the lower window and rebuilds the shortcuts to match it: the entries m_pData gives for
// that window, then Ctrl+S and Ctrl+B. A null argument means the null window. It does not show or
// swap anything; ShowInBottom does that.
void CChangesetDlg::SetBottomPaneWnd(wxWindow* window)
{
    if (!window)
        window = m_pData->GetNULLWnd();
    m_pBottomPane = window;
    VCM::CArray<wxAcceleratorEntry> entries;
    m_pData->GetBottomAccEntries(window, entries);
    entries.Add(wxAcceleratorEntry(wxACCEL_CTRL, 'S', ID_SAVE));
    entries.Add(wxAcceleratorEntry(wxACCEL_CTRL, 'B', ID_SUBMIT));
    auto* table = new wxAcceleratorEntry[entries.GetSize()];
    for (int i = 0; i < entries.GetSize(); ++i)
        table[i] = entries[i];
    m_aAccel = table;
    SetAcceleratorTable(wxAcceleratorTable(entries.GetSize(), m_aAccel));
}

// Swaps the window in the splitter and disposes of the one before it. It does nothing when the
// window is already the lower one, so it must run while m_pBottomPane still holds the old window.
// When the splitter is not split the new window is only hidden.
void CChangesetDlg::ShowInBottom(wxWindow* window)
{
    wxWindow* null = m_pData->GetNULLWnd();
    if (!window)
        window = null;
    wxWindow* old = m_pBottomPane;
    if (old == window || !window)
        return;
    if (m_pSplitter->IsSplit() && m_pSplitter->GetWindow2() == old)
    {
        window->Show();
        window->Enable();
        m_pSplitter->ReplaceWindow(old, window);
        // The sash moves up as far as the new window's least height asks (the merge tool's
        // tools, panes and scroll bars); the splitter keeps that from then on.
        m_pSplitter->SetSashPosition(m_pSplitter->GetSashPosition());
    }
    else
        window->Hide();
    if (old)
        old->Hide();
    KeepLeastSize();
    // An item window made for the item before goes; the null window and the windows the
    // mode keeps for good stay.
    if (old && old != null && old != window && !m_pData->KeepsWindow(old))
    {
        // The data object drops its pointer before the window is destroyed, so it is not left
        // pointing at a dead window.
        if (m_pData->GetItemWnd() == old)
            m_pData->ForgetItemWnd();
        old->Destroy();
    }
}

// Works out the least size at which all panes fit and passes it on to a floating frame. With a
// toolbar of 30, a minimum pane of 80, a sash of 5 and a lower window needing 300 by 240, the
// height is 35 + 100 + 5 + 240 = 380 and the width 300. Neither side goes below 200.
void CChangesetDlg::KeepLeastSize()
{
    wxSize least(200, 200);
    if (m_pSplitter && m_pSplitter->IsSplit() && m_pSplitter->GetWindow2())
    {
        const wxSize below = m_pSplitter->GetWindow2()->GetEffectiveMinSize();
        const int above = std::max(m_pSplitter->GetMinimumPaneSize(), 100);
        const int tools = m_pToolBar ? m_pToolBar->GetEffectiveMinSize().GetHeight() + 5 : 0;
        least.IncTo(wxSize(below.GetWidth(), tools + above + m_pSplitter->GetSashSize() +
                                                 std::max(below.GetHeight(), 0)));
    }
    SetMinSize(least);
    // Only a frame of its own follows: the main window's least size is its own business.
    auto* frame = dynamic_cast<CFloatingFrame*>(wxGetTopLevelParent(this));
    if (!frame)
        return;
    // What the frame holds around this window (headers, borders) keeps its room too, once
    // the window was laid out in it.
    const wxSize size = GetSize();
    // A window under 50 in either direction counts as not laid out yet, and its surroundings as
    // zero. Otherwise a frame client area of 820 by 640 around a window of 800 by 600 adds 20 to
    // the least width and 40 to the least height.
    const wxSize around = size.GetWidth() < 50 || size.GetHeight() < 50
                              ? wxSize(0, 0)
                              : frame->GetClientSize() - size;
    const wxSize client(least.GetWidth() + std::max(around.GetWidth(), 0),
                        least.GetHeight() + std::max(around.GetHeight(), 0));
    frame->SetMinClientSize(client);
    const wxSize now = frame->GetClientSize();
    // The frame only grows here, and only in the direction that is too small; a larger size chosen
    // by the user is kept.
    if (now.GetWidth() < client.GetWidth() || now.GetHeight() < client.GetHeight())
        frame->SetClientSize(
            now.GetWidth() < client.GetWidth() ? client.GetWidth() : now.GetWidth(),
            now.GetHeight() < client.GetHeight() ? client.GetHeight() : now.GetHeight());
}

// Gets the change item from the node through one of two interfaces, depending on the node's type,
// and has m_pData make the window. An invalid node, another type, a node without the interface or
// a failed lookup gives null, and OnSingleItemSelected then shows the null window.
wxWindow* CChangesetDlg::CreateWindowFromNode(CNodePtr node)
{
    if (!node.IsOk())
        return nullptr;
    VRO::TChangeItem item;
    bool found = false;
    // By number: the items of reviews, shelvesets and clobber changesets are this family's
    // kinds, outside the program's list.
    switch (static_cast<unsigned int>(node.GetType()))
    {
    case NODE_CURRENT_CHANGESET_FILE_ITEM:
    case NODE_CURRENT_CHANGESET_DEL_FILE_ITEM:
    case NODE_CURRENT_CHANGESET_FOLDER_ITEM:
    case NODE_CURRENT_CHANGESET_DEL_FOLDER_ITEM:
        if (auto* linked = dynamic_cast<IMappingLinkedItem*>(node.GetNode()))
            found = linked->GetChangeItem(item);
        break;
    case NODE_CHANGESET_ITEM:
    case NODE_INTEG_CHANGESET_ITEM:
    case NODE_PENDING_CHANGESET_ITEM:
    case NODE_REVIEW_CHANGESET_ITEM:
    case NODE_SHELVE_CHANGESET_ITEM:
    case NODE_CLOBBER_CHANGESET_ITEM:
        if (auto* source = dynamic_cast<IChangeItemSource*>(node.GetNode()))
            found = source->GetChangeItem(item);
        break;
    default:
        break;
    }
    return found ? m_pData->CreateWindowFromChangeItem(item) : nullptr;
}

// A repeated selection of the same node is ignored unless forced. Outside the contents view only
// the node is remembered; ChangeView builds its window later with force set.
void CChangesetDlg::OnSingleItemSelected(CNodePtr node, bool force)
{
    if (!force && node == m_oCurrentNode)
        return;
    m_oCurrentNode = node;
    m_pData->ItemSelected();
    // A weak reference, because the control with the keyboard may sit in the old lower window,
    // which ShowInBottom can destroy.
    const wxWeakRef<wxWindow> keyboard(OwnKeyboardControl());
    {
        // Keeps the user from selecting something else while the window is being made. The inner
        // block ends its life before GiveKeyboardBack, which refuses a control that is still
        // disabled.
        wxWindowDisabler disabler;
        if (m_eView == VIEW_CONTENTS)
        {
            wxWindow* window = CreateWindowFromNode(node);
            if (!window)
                window = m_pData->GetNULLWnd();
            ShowInBottom(window);
            SetBottomPaneWnd(window);
        }
    }
    GiveKeyboardBack(keyboard.get());
    wxWindow::Refresh();
}

// Null when the keyboard is in another top-level window, so that GiveKeyboardBack does not pull
// the focus away from it.
wxWindow* CChangesetDlg::OwnKeyboardControl()
{
    wxWindow* control = wxGetApp().GetKeyboardControl();
    return control && wxGetTopLevelParent(control) == wxGetTopLevelParent(this) ? control : nullptr;
}

void CChangesetDlg::GiveKeyboardBack(wxWindow* control)
{
    // Disabled while the pane below was made, the control that had the keyboard (the list
    // the user moves in) lost it to nothing: it takes it back, so that the keys go on
    // moving in the list and the window's shortcuts still work.
    if (control && control->IsShownOnScreen() && control->IsEnabled() &&
        wxWindow::FindFocus() != control)
        control->SetFocus();
}

void CChangesetDlg::OnItemsSelected()
{
    const wxWeakRef<wxWindow> keyboard(OwnKeyboardControl());
    {
        wxWindowDisabler disabler;
        // Clearing the node also means that selecting the same item again is not taken for a
        // repeat, and its window is made anew.
        m_oCurrentNode = CNodePtr();
        wxWindow* null = m_pData->GetNULLWnd();
        if (m_pBottomPane != null)
        {
            ShowInBottom(null);
            SetBottomPaneWnd(null);
            if (null && m_pSplitter->IsSplit())
                null->Show();
        }
    }
    GiveKeyboardBack(keyboard.get());
    wxWindow::Refresh();
}

// Only for a pending changeset item whose change item can be read; in other cases it silently does
// nothing.
void CChangesetDlg::ViewOriginalChange()
{
    if (!m_oCurrentNode.IsOk() || m_oCurrentNode.GetType() != NODE_PENDING_CHANGESET_ITEM)
        return;
    if (auto* source = dynamic_cast<IChangeItemSource*>(m_oCurrentNode.GetNode()))
    {
        VRO::TChangeItem item;
        if (source->GetChangeItem(item))
            m_pData->ViewOriginalChange(item);
    }
}

// ---- the description ----

bool CChangesetDlg::GetDescription(VCM::CString& description)
{
    return m_pTopPane && m_pTopPane->GetDescription(description);
}

bool CChangesetDlg::IsDescriptionDirty() const
{
    return m_pTopPane && m_pTopPane->IsDescriptionDirty();
}

void CChangesetDlg::ReportSaveError(const EBaseException& error)
{
    if (VRM::IConnectionProxyBase* proxy = GetConnectionProxy())
        proxy->DisplayErrorMsg(L"Handled exception whilst saving (%s)",
                               error.GetErrorMessage().wc_str());
}

// True only when the data object reports the text stored. On failure the description stays dirty,
// which lets OnSubmit and OnShelve stop and DoClose keep the window open.
bool CChangesetDlg::SaveDescription()
{
    VCM::CString text;
    if (!GetDescription(text))
    {
        wxGetApp().DisplayMessage(L"Unable to update change. Failed to get new desctiption text.",
                                  wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                                  VCM::CString());
        return false;
    }
    try
    {
        // Marked clean only once stored: a failed store keeps the text for another try.
        const bool stored = m_pData->SaveDescription(text);
        if (stored)
            m_pTopPane->SetDescriptionDirty(false);
        return stored;
    }
    catch (const TDB::EDatabaseError& error)
    {
        ReportSaveError(error);
        return false;
    }
    catch (const VDB::EDatabaseError& error)
    {
        // Either engine's failure reads the same to the user.
        ReportSaveError(error);
        return false;
    }
}

// ---- closing ----

bool CChangesetDlg::DoClose(bool canVeto)
{
    if (canVeto && m_pData->VetoClose())
        return false;
    if (IsDescriptionDirty())
    {
        const int answer = wxGetApp().DisplayMessage(
            L"Do you want to save the description?", wxYES_NO | wxICON_QUESTION, nullptr,
            L"Close Changeset Dialog", L"MsgChangesetDlgCloseSaveDescription");
        if (answer == wxID_YES)
        {
            if (!SaveDescription() && canVeto)
                return false;
        }
        else
            m_pTopPane->SetDescriptionDirty(false);
    }
    return true;
}

void CChangesetDlg::SaveWindowPositions()
{
    if (m_pSplitter && m_pSplitter->IsSplit())
        m_oSettings.Write(KEY_CONTENTS_SASH, static_cast<long>(m_pSplitter->GetSashPosition()));
    if (m_pTopPane && m_pTopPane->IsSplit())
        m_oSettings.Write(KEY_ITEMS_SASH, static_cast<long>(m_pTopPane->GetSashPosition()));
}

// An accepted close sets m_bClosed and saves the sash positions, but does not destroy the window.
// A second request returns without a veto and so counts as accepted.
void CChangesetDlg::OnCloseWindow(wxCloseEvent& event)
{
    if (m_bClosed)
        return;
    if (DoClose(event.CanVeto()))
    {
        m_bClosed = true;
        wxGetApp().EnableWindowsAfterYield(true);
        SaveWindowPositions();
    }
    else
        event.Veto();
}

void CChangesetDlg::OnNavigateAway(bool closing)
{
    // A perspective that asked first (its close request) got its answer already; one that
    // did not still hears the question, though it cannot be refused here.
    if (!m_bClosed)
    {
        DoClose(false);
        SaveWindowPositions();
        // Navigating away without closing leaves the flag clear, so a later close asks again if
        // the description has been changed since.
        m_bClosed = closing;
    }
    IWndDetail::OnNavigateAway(closing);
}

// The description gets the focus only when the mode wants it and the control is shown and enabled;
// otherwise the panel's own handling applies.
void CChangesetDlg::SetFocus()
{
    if (m_pData && m_pData->SetFocusOnDescription() && m_pTopPane)
        if (CChangesetDlgDescriptionPg* page = m_pTopPane->GetDescriptionPage())
            if (wxWindow* description = page->GetDescriptionCtrl();
                description && description->IsShown() && description->IsEnabled())
            {
                description->SetFocus();
                return;
            }
    wxPanel::SetFocus();
}

void CChangesetDlg::InitialiseFocus()
{
    if (m_pTopPane)
        m_pTopPane->InitialiseFocus();
    if (m_pSplitter)
    {
        // Asked again once the window is made: a split made while the window was larger than
        // the size it is given before it shows keeps the shorter pane, and the splitter sets
        // the asked height as soon as it has room for it. A pane of tabs left at that shorter
        // height is below the least the toolkit can lay it out in.
        const long sash = m_oSettings.Read(KEY_CONTENTS_SASH, kDefaultContentsSash);
        // The splitter reads zero as the middle and a negative position as a distance from the
        // bottom, so only positions from 1 up are applied.
        if (sash >= 1 && m_pSplitter->IsSplit())
            m_pSplitter->SetSashPosition(static_cast<int>(sash));
    }
}

// ---- commands ----

void CChangesetDlg::OnSave(wxCommandEvent&)
{
    // Ctrl+S sends the same command as the toolbar, so the condition is tested here as well as in
    // the update handler.
    if (!CanSave())
        return;
    VCM::CString text;
    if (GetDescription(text))
        m_pData->Save(text);
    else
        wxGetApp().DisplayMessage(NO_DESCRIPTION, wxOK | wxICON_EXCLAMATION, nullptr,
                                  VCM::CString(), VCM::CString());
}

void CChangesetDlg::OnSubmit(wxCommandEvent&)
{
    // A description that could not be stored stops the submit: the text stays in the box.
    if (IsDescriptionDirty() && !SaveDescription())
        return;
    m_pData->Submit();
}

void CChangesetDlg::OnShelve(wxCommandEvent&)
{
    // The text is fetched first because Shelve needs it as an argument. A dirty description must
    // then be stored before shelving starts.
    VCM::CString text;
    if (!GetDescription(text))
    {
        wxGetApp().DisplayMessage(NO_DESCRIPTION, wxOK | wxICON_EXCLAMATION, nullptr,
                                  VCM::CString(), VCM::CString());
        return;
    }
    if (IsDescriptionDirty() && !SaveDescription())
        return;
    m_pData->Shelve(text);
}

void CChangesetDlg::OnAddItems(wxCommandEvent&)
{
    m_pData->AddItems();
}

void CChangesetDlg::OnCheckConsistency(wxCommandEvent&)
{
    m_pData->CheckConsistency();
}

void CChangesetDlg::OnViewOriginalChangeCmd(wxCommandEvent&)
{
    m_pData->OnViewOriginalChange();
}

void CChangesetDlg::OnCloseCmd(wxCommandEvent&)
{
    // Escape on the null window, or the Close command: the close check only; taking the
    // window away is its host's business.
    Close(false);
}

void CChangesetDlg::OnViewIssues(wxCommandEvent&)
{
    m_pData->ViewIssues();
}

void CChangesetDlg::OnUpdateViewIssues(wxUpdateUIEvent& event)
{
    // Without a window to open the command is shown disabled.
    event.Enable(m_pData->CanViewIssues());
}

void CChangesetDlg::OnUpdateViewOriginalChange(wxUpdateUIEvent& event)
{
    event.Enable(m_oCurrentNode.IsOk());
}

void CChangesetDlg::OnCommand(wxCommandEvent& event)
{
    // The lower window is a descendant of this panel, so a command it does not handle travels back
    // up to this handler. m_bForwarding stops that second arrival from being forwarded again
    // without end.
    if (m_pBottomPane && !m_bForwarding)
    {
        m_bForwarding = true;
        m_pData->ProcessEvent(m_pBottomPane, event);
        m_bForwarding = false;
    }
}

void CChangesetDlg::OnUpdateUI(wxUpdateUIEvent& event)
{
    bool handled = false;
    if (m_pBottomPane && !m_bForwarding)
    {
        m_bForwarding = true;
        handled = m_pData->ProcessEvent(m_pBottomPane, event);
        m_bForwarding = false;
    }
    // A command that the lower window does not answer for is shown disabled.
    if (!handled)
        event.Enable(false);
}

void CChangesetDlg::OnSize(wxSizeEvent& event)
{
    // Placement waits for the idle event, when the toolbar has its new size; Skip lets the panel
    // go on to lay out its sizer.
    m_bLayout = true;
    event.Skip();
}

void CChangesetDlg::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (!m_bLayout)
        return;
    m_bLayout = false;
    PlaceFilter();
}

// Puts the filter at the right end of the toolbar, or hides it when the tools reach that far. A
// bar of 800 by 30 and a filter of 200 by 22 give x = 590 and y = 8 / 2 = 4; twelve tools of 16
// with a separation of 5 use 252, so it is shown. A filter wider than the bar makes x negative and
// is hidden.
void CChangesetDlg::PlaceFilter()
{
    if (!m_pFilter || !m_pToolBar)
        return;
    const wxSize bar = m_pToolBar->GetSize();
    const wxSize filter = m_pFilter->GetSize();
    const int x = bar.GetWidth() - filter.GetWidth() - 10;
    int y = std::max(0, bar.GetHeight() - filter.GetHeight());
    if (y > 1)
        y /= 2;
    const int used = static_cast<int>(m_pToolBar->GetToolsCount()) *
                     (m_pToolBar->GetToolBitmapSize().GetWidth() + m_pToolBar->GetToolSeparation());
    if (used < x)
    {
        m_pFilter->Move(x, y);
        m_pFilter->Show();
    }
    else
        m_pFilter->Hide();
}

} // namespace TARNIX::VWX
