/*
 * Fills a tree from the "Issue Views" node and lets two modal dialogs read the selection back as
 * an ID and a folder flag. The tree is filled inside its constructor by a recursive walk, so a
 * dialog can use the picker as soon as it exists. The selection dialog ends with OK only on a
 * view, and its caller then reads the ID. The move dialog shows folders only, compares the chosen
 * ID with the view's present parent and writes the new parent through the repository. In both, the
 * ID 0 stands for the root as well as for no selection.
 */
#include "vwxissues/VWXIssueViewPickers.h"

#include "vcm/VCMResources.h"
#include "vrm/VRMConnection.h"
#include "vro/VROIssueViewEnum.h"
#include "vro/VROReposView.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxissues/VWXIssueNodes.h"
#include "vwxissues/VWXIssueViewsNode.h"
#include "vwxissues/VWXIssuesCommon.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

// Serves as both the resource file's name and the name of the dialog inside it, so the two must
// stay equal.
const wchar_t* const CIssueViewMoveDlg::PSZ_RES_ID = L"IssueViewMoveDlg";

// ---- the picker ----

CIssueViewTreeCtrl::CIssueViewTreeCtrl(wxWindow* parent, CReposNodeFactory* factory,
                                       unsigned int select, TMode mode, int id, const wxPoint& pos,
                                       const wxSize& size, long style)
    : wxTreeCtrl(parent, id, pos, size, style), m_pFactory(factory), m_eMode(mode)
{
    // SetImageList leaves the list with the frame; AssignImageList would make the tree delete it.
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (wxImageList* images = frame->GetImageList())
            SetImageList(images);
    // Lives until the constructor returns, so the other top-level windows take no input during the
    // fill.
    wxWindowDisabler disabler(this);
    wxBeginBusyCursor();
    CIssueViewsNodePtr views = factory ? factory->GetIssueViewsNode() : CIssueViewsNodePtr();
    if (views.IsOk())
        AddTreeNode(CNodePtr(views.GetNode()), wxTreeItemId(), select, true);
    wxEndBusyCursor();
    // The walk scrolled to this item before its later siblings were added, so it is brought into
    // view again now that the tree is complete.
    const wxTreeItemId selected = GetSelection();
    if (selected.IsOk())
        EnsureVisible(selected);
}

CIssueViewTreeCtrl::~CIssueViewTreeCtrl() = default;

// Adds the node and, for the root or a folder, everything below it. An invalid parent makes the
// node the tree's root. A node of another kind is dropped together with its children, and in
// MODE_FOLDERS that includes the views.
void CIssueViewTreeCtrl::AddTreeNode(CNodePtr node, wxTreeItemId parent, unsigned int select,
                                     bool expand)
{
    if (!node.IsOk())
        return;
    const TNodeType kind = node.GetType();
    const bool root = kind == NODE_ISSUE_VIEWS;
    const bool folder = kind == NODE_ISSUE_VIEW_FOLDER;
    const bool view = kind == NODE_ISSUE_VIEW && m_eMode == MODE_VIEWS_AND_FOLDERS;
    if (!root && !folder && !view)
        return;
    const int image = static_cast<int>(node->GetTreeImage(false));
    const wxTreeItemId item = parent.IsOk() ? AppendItem(parent, node->GetTreeTxt().c_str(), image)
                                            : AddRoot(node->GetTreeTxt().c_str(), image);
    unsigned int id = 0;
    if (folder)
        id = static_cast<CIssueViewFolderNode*>(node.GetNode())->GetViewID();
    else if (view)
    {
        CIssueViewNodePtr viewNode(node);
        id = viewNode.IsOk() ? viewNode->GetViewID() : 0;
    }
    // The tree owns the data and deletes it with the item.
    SetItemData(item, new TIssueViewItemData(id, !view));
    // The root is left out because its ID is 0, which as a selection means none.
    if (!root && select != 0 && id == select)
    {
        // Also opens the folders above the item, which the recursion leaves closed.
        EnsureVisible(item);
        SelectItem(item);
    }
    if (view)
        return;
    // Must precede the loop, which walks the node's children. Every folder is refreshed during the
    // fill, not when the user opens it.
    node->Refresh(0, true, false);
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = node->GetFirstChildItem(child, pos); more;
         more = node->GetNextChildItem(child, pos))
        AddTreeNode(child, item, select, false);
    // True only for the root, and tested after the loop because the item has no children before
    // it.
    if (expand && ItemHasChildren(item))
        Expand(item);
}

const TIssueViewItemData* CIssueViewTreeCtrl::Selected()
{
    const wxTreeItemId item = GetSelection();
    return item.IsOk() ? dynamic_cast<const TIssueViewItemData*>(GetItemData(item)) : nullptr;
}

// No selection counts as a folder, so a caller that wants a view needs just this one test.
bool CIssueViewTreeCtrl::IsFolder()
{
    const TIssueViewItemData* data = Selected();
    return !data || data->IsFolder();
}

unsigned int CIssueViewTreeCtrl::GetIssueViewID()
{
    const TIssueViewItemData* data = Selected();
    return data ? data->GetID() : 0;
}

// ---- the selection dialog ----

CIssueViewSelectionDlg::CIssueViewSelectionDlg(wxWindow* parent, CReposNodeFactory* factory)
    : CDialog(parent, wxID_ANY, L"Select Issue View", wxDefaultPosition, wxSize(500, 350),
              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox"),
      m_pFactory(factory)
{
    m_pPicker = new CIssueViewTreeCtrl(this, factory, 0, CIssueViewTreeCtrl::MODE_VIEWS_AND_FOLDERS,
                                       wxID_ANY, wxDefaultPosition, wxDefaultSize, 1);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->Add(new wxStaticText(this, wxID_ANY,
                                L"Please select the issue view you would like to report on."));
    inner->Add(m_pPicker, 1, wxEXPAND | wxTOP, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"&OK"));
    buttons->Add(new wxButton(this, wxID_CANCEL, L"&Cancel"), 0, wxLEFT, 10);
    inner->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 10);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(inner, 1, wxEXPAND | wxALL, 10);
    SetSizer(outer);
    Bind(wxEVT_TREE_ITEM_ACTIVATED, &CIssueViewSelectionDlg::OnActivated, this);
    // Handled here without Skip, so the default OK handling cannot close the dialog before DoOK
    // has checked the selection.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { DoOK(); }, wxID_OK);
    m_pPicker->SetFocus();
}

CIssueViewSelectionDlg::~CIssueViewSelectionDlg() = default;

void CIssueViewSelectionDlg::OnActivated(wxTreeEvent& event)
{
    // Activating a filled folder does not count as OK. An empty folder has no children, so it
    // reaches DoOK and gets the warning there.
    if (!m_pPicker->ItemHasChildren(event.GetItem()))
        DoOK();
}

void CIssueViewSelectionDlg::DoOK()
{
    if (!m_pPicker->IsFolder())
    {
        EndModal(wxID_OK);
        return;
    }
    IssueMessage(L"You must select a valid issue view", ISSUE_MSG_WARNING, this);
}

// ---- the move dialog ----

CIssueViewMoveDlg::CIssueViewMoveDlg(wxWindow* parent, CReposNodeFactory* factory,
                                     const VRO::TIssueView& view)
    : m_tView(view), m_pFactory(factory)
{
    wxXmlResource* resources = wxXmlResource::Get();
    // On failure the picker stays null and m_bLoaded false, which ShowModal and the destructor
    // test.
    if (!resources->Load(VCM::CResourcePath(PSZ_RES_ID)) ||
        !resources->LoadDialog(this, parent, PSZ_RES_ID))
        return;
    m_bLoaded = true;
    m_pPicker =
        new CIssueViewTreeCtrl(this, factory, view.ParentID, CIssueViewTreeCtrl::MODE_FOLDERS,
                               wxID_ANY, wxDefaultPosition, wxDefaultSize, 1);
    CWindow::AttachCtrl(L"lstFolders", m_pPicker);
    if (wxWindow* ok = FindWindow(XRCID("btnOK")))
        Bind(wxEVT_BUTTON, &CIssueViewMoveDlg::OnBtnOK, this, ok->GetId());
    if (wxWindow* cancel = FindWindow(XRCID("btnCancel")))
    {
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, cancel->GetId());
        // The button's ID comes from the resource, so Esc has to be pointed at it.
        SetEscapeId(cancel->GetId());
    }
    SetSize(500, 300);
    VCM::CString title;
    title.Format(L"Move issue view '%s'", view.Name.c_str());
    SetTitle(title.c_str());
    m_pPicker->SetFocus();
}

CIssueViewMoveDlg::~CIssueViewMoveDlg()
{
    if (m_bLoaded)
        wxXmlResource::Get()->Unload(VCM::CResourcePath(PSZ_RES_ID));
}

int CIssueViewMoveDlg::ShowModal()
{
    // The constructor cannot report a failed load, so it shows up here as a message and a cancel.
    if (!m_bLoaded)
    {
        IssueMessage(L"The layout of the move dialog is missing from the program's resources.");
        return wxID_CANCEL;
    }
    return CDialog::ShowModal();
}

void CIssueViewMoveDlg::OnBtnOK(wxCommandEvent&)
{
    const unsigned int parent = m_pPicker->GetIssueViewID();
    // For a view in folder 7, keeping 7 is refused, while picking the root gives 0 and goes on to
    // the update. For a view whose parent is 0, the root is refused.
    if (parent == m_tView.ParentID)
    {
        IssueMessage(L"You must select a new parent folder", ISSUE_MSG_WARNING, this);
        return;
    }
    // Starts as a failure, so the dialog stays open if the call never runs, there is no view list
    // or the view is no longer found.
    unsigned char result = 1;
    const unsigned int viewID = m_tView.ID;
    // The lambda holds references to locals, so it has to finish before this function returns.
    RunIssueCall(m_pFactory, L"Moving the issue view...",
                 [&](VRO::CReposView& view, VRM::CConnection&)
                 {
                     VRO::CIssueViewEnum* list = view.GetIssueViewEnum();
                     VRO::TIssueView record;
                     if (!list || !list->GetByID(viewID, record))
                         return;
                     // Only the parent changes on a record just fetched; writing back m_tView
                     // could undo changes made since the dialog opened.
                     record.ParentID = parent;
                     result = list->Update(record);
                 });
    if (result == 0)
        EndModal(wxID_OK);
}

} // namespace TARNIX::VWX
