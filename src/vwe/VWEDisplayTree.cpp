/*
 * Shows the form's elements as a tree and turns menu and key input into calls on the display
 * panel. It holds no model of its own: each item's data points to an element, the element stores
 * its item id, and both must be renewed together. The selection is shared with the panel, and a
 * click here passes it on without asking the tree to select again. The menu handlers act on the
 * panel's selection, and the update handlers ask the panel or the element whether a command
 * applies. Adding and pasting change the panel, which then calls InsertCtrl here for the new
 * items.
 */
#include "vwe/VWEDisplayTree.h"

#include "vwe/VWEDisplayPanel.h"
#include "vwe/VWEFrame.h"
#include "vwe/VWEPropertiesDlg.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/views/VWXCommonMenu.h"

namespace TARNIX::VWE
{

using VCM::CString;

// The add and paste commands are routed as id ranges, so a new command id must lie between the
// first and last of its range to reach both its handler and its update handler.
wxBEGIN_EVENT_TABLE(CDisplayTree, wxTreeCtrl) EVT_TREE_SEL_CHANGED(wxID_ANY,
                                                                   CDisplayTree::OnItemSelected)
    EVT_RIGHT_DOWN(CDisplayTree::OnRightDown) EVT_CONTEXT_MENU(CDisplayTree::OnContextMenu)
        EVT_KEY_DOWN(CDisplayTree::OnKeyDown) EVT_MENU_RANGE(ID_ADD_FIRST, ID_ADD_LAST,
                                                             CDisplayTree::OnMenuSelection)
            EVT_MENU(VWX::CMENU_DELETE, CDisplayTree::OnDeleteCtrl)
                EVT_MENU(VWX::CMENU_PROPERTIES,
                         CDisplayTree::OnProperties) EVT_MENU(VWX::CMENU_CUT, CDisplayTree::OnCut)
                    EVT_MENU_RANGE(ID_PASTE_CHILD, ID_PASTE_NEXT, CDisplayTree::OnPaste)
                        EVT_UPDATE_UI(VWX::CMENU_CUT, CDisplayTree::OnUpdateIfNotTopLevel)
                            EVT_UPDATE_UI(VWX::CMENU_PROPERTIES, CDisplayTree::OnUpdateTrue)
                                EVT_UPDATE_UI_RANGE(ID_ADD_FIRST, ID_ADD_LAST,
                                                    CDisplayTree::OnUpdateIfCanBeUsedToAdd)
                                    EVT_UPDATE_UI(ID_PASTE_CHILD,
                                                  CDisplayTree::OnUpdateIfCanPasteChild)
                                        EVT_UPDATE_UI_RANGE(ID_PASTE_PREVIOUS, ID_PASTE_NEXT,
                                                            CDisplayTree::OnUpdateIfCanPasteSibling)
                                            wxEND_EVENT_TABLE()

                                                CDisplayTree::CDisplayTree(wxWindow* parent,
                                                                           CFrame* frame)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_FULL_ROW_HIGHLIGHT, wxDefaultValidator,
                 wxTreeCtrlNameStr),
      m_pFrame(frame)
{
    // SetImageList leaves the list with its owner, so the tree does not delete the main frame's
    // images. Without a main frame the items have no images.
    VWX::CFrameBase* main = wxGetApp().GetFrame();
    if (main)
        SetImageList(main->GetImageList());
}

// The old items must go first, as a tree can have only one root. The invalid parent and `after`
// make InsertCtrl add the element as that root, and it adds the rest by recursion.
void CDisplayTree::Populate()
{
    DeleteAllItems();
    CCtrlBase* root = m_pFrame->GetDisplayPanel()->GetTopLevelPanel();
    if (root)
        InsertCtrl(wxTreeItemId(), root, wxTreeItemId(), false);
}

// A valid `after` decides the place; failing that, an invalid parent means the root, and `first`
// chooses between top and end. Children are appended in model order, so the subtree appears as it
// is in the form. The tree owns the data object and deletes it with the item, but not the element
// it points to.
wxTreeItemId CDisplayTree::InsertCtrl(wxTreeItemId parent, CCtrlBase* element, wxTreeItemId after,
                                      bool first)
{
    auto* data = new CDisplayTreeData(element);
    const CString text = element->GetTreeText();
    const int image = element->GetTreeImage();
    wxTreeItemId item;
    if (after.IsOk())
        item = InsertItem(parent, after, text, image, image, data);
    else if (!parent.IsOk())
        item = AddRoot(text, image, image, data);
    else if (first)
        item = PrependItem(parent, text, image, image, data);
    else
        item = AppendItem(parent, text, image, image, data);
    // If the item could not be made, the element's stored id is left alone and its children are
    // not added.
    if (!item.IsOk())
        return item;
    element->SetTreeItemId(item);
    for (int i = 0; i < element->GetChildCount(); ++i)
        InsertCtrl(item, element->GetChild(i), wxTreeItemId(), false);
    // Expanded only after the insert, because an item without children has nothing to expand.
    if (parent.IsOk())
        Expand(parent);
    if (ItemHasChildren(item))
        Expand(item);
    return item;
}

// An element without an item, such as a cut one or one in a form being loaded, is ignored.
// Selecting raises the selection event, so OnItemSelected runs as a result.
void CDisplayTree::SetSelection(CCtrlBase* element)
{
    if (element && element->GetTreeItemId().IsOk())
        SelectItem(element->GetTreeItemId(), true);
}

void CDisplayTree::SetSelection(wxTreeItemId item)
{
    if (item.IsOk())
        SelectItem(item, true);
}

// Searches the tree items and not the model, so an element without an item, such as a cut one, is
// not found. A negative id, which history nodes use for no element, gives null.
CCtrlBase* CDisplayTree::GetCtrlBaseFromId(int id)
{
    if (id < 0 || !GetRootItem().IsOk())
        return nullptr;
    return CheckNodeForCtrl(id, GetRootItem());
}

// Looks at the item itself before its children and stops at the first match; each level needs a
// cookie of its own, since the recursion would disturb a shared one.
CCtrlBase* CDisplayTree::CheckNodeForCtrl(int id, wxTreeItemId item)
{
    auto* data = static_cast<CDisplayTreeData*>(GetItemData(item));
    if (data && data->GetCtrlBase()->GetId() == id)
        return data->GetCtrlBase();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk();
         child = GetNextChild(item, cookie))
        if (CCtrlBase* found = CheckNodeForCtrl(id, child))
            return found;
    return nullptr;
}

CCtrlBase::TCtrlType CDisplayTree::ConvertToTCtrlType(TCommandIDs id, bool& defaultName)
{
    // False only for the history and files controls, which MakeCtrl creates with an id text of
    // their own; AddElement then leaves their name alone.
    defaultName = id != ID_ADD_HISTORY && id != ID_ADD_FILES;
    using T = CCtrlBase;
    switch (id)
    {
    case ID_ADD_VERTICAL_SIZER:
        return T::VERTICAL_BOX_SIZER;
    case ID_ADD_HORIZONTAL_SIZER:
        return T::HORIZONTAL_BOX_SIZER;
    case ID_ADD_FLEXGRID_SIZER:
        return T::FLEX_GRID_SIZER;
    case ID_ADD_STATIC_TEXT:
        return T::STATIC_TEXT;
    case ID_ADD_EDIT:
        return T::TEXT_CTRL;
    case ID_ADD_RICH_TEXT:
        return T::RICH_TEXT_CTRL;
    case ID_ADD_HYPERLINK:
        return T::HYPERLINK;
    case ID_ADD_NOTEBOOK:
        return T::NOTEBOOK;
    case ID_ADD_CHECKBOX:
        return T::CHECK_BOX;
    case ID_ADD_LISTCTRL:
        return T::LIST_CTRL;
    case ID_ADD_BUTTON:
        return T::BUTTON;
    case ID_ADD_DATE:
        return T::DATE_PICKER;
    case ID_ADD_FOREIGN:
        return T::FOREIGN_CTRL;
    case ID_ADD_COMBOBOX:
        return T::COMBO_BOX;
    case ID_ADD_HISTORY:
        return T::FOREIGN_HISTORY;
    case ID_ADD_FILES:
        return T::FOREIGN_FILES;
    // The panel command has no case and ends here, as does any id not listed, so callers must pass
    // only add commands.
    default:
        return T::PANEL;
    }
}

void CDisplayTree::UpdateItemText(CCtrlBase* element)
{
    if (element && element->GetTreeItemId().IsOk())
        UpdateTexts(element->GetTreeItemId());
}

// Renews the texts of the whole subtree from the elements, not just that of the item given.
void CDisplayTree::UpdateTexts(wxTreeItemId item)
{
    auto* data = static_cast<CDisplayTreeData*>(GetItemData(item));
    if (data)
        SetItemText(item, data->GetCtrlBase()->GetTreeText());
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk();
         child = GetNextChild(item, cookie))
        UpdateTexts(child);
}

void CDisplayTree::OnItemSelected(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    if (!item.IsOk())
        return;
    auto* data = static_cast<CDisplayTreeData*>(GetItemData(item));
    if (!data)
        return;
    CCtrlBase* element = data->GetCtrlBase();
    // When the call reports true, the focus is taken back, so that the keyboard goes on working in
    // the tree.
    if (element->MakeVisable())
        SetFocus();
    // The tree already shows this selection, so the canvas is told not to set it here again.
    m_pFrame->GetDisplayPanel()->SetSelection(element, false);
}

// Selects the item under the pointer first, because the menu is built for the panel's selection
// and the selection event has to update that beforehand. A click beside the items keeps the
// current selection. The event is not skipped, so the tree's own right-click handling does not run
// as well.
void CDisplayTree::OnRightDown(wxMouseEvent& event)
{
    int flags = 0;
    const wxTreeItemId item = HitTest(event.GetPosition(), flags);
    if (item.IsOk())
        SelectItem(item, true);
    wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, GetId(), ClientToScreen(event.GetPosition()));
    menu.SetEventObject(this);
    OnContextMenu(menu);
}

void CDisplayTree::OnContextMenu(wxContextMenuEvent&)
{
    ShowMenu();
}

void CDisplayTree::OnKeyDown(wxKeyEvent& event)
{
    // The toolkit's tree turns the Menu key into an item-menu event of its own, not into a
    // request for the context menu as Shift+F10 is: the key asks for the same menu here.
    const int key = event.GetKeyCode();
    if ((key == WXK_MENU || key == WXK_WINDOWS_MENU) && !event.HasAnyModifiers())
    {
        ShowMenu();
        return;
    }
    // All other keys go on to the toolkit, which needs them for moving through the tree.
    event.Skip();
}

void CDisplayTree::ShowMenu()
{
    SetFocus();
    if (!m_pFrame->GetDisplayPanel()->GetSelection())
        return;
    VWX::CCommonMenu menu(this, false, false, false);
    BuildMenu(menu);
    VWX::CFrameBase* main = wxGetApp().GetFrame();
    // PopupMenu returns only when the menu is closed, so the menu can live on the stack.
    if (main)
        main->PopupMenu(menu);
    else
        PopupMenu(&menu);
}

void CDisplayTree::BuildMenu(VWX::CCommonMenu& menu)
{
    CCtrlBase* selection = m_pFrame->GetDisplayPanel()->GetSelection();
    if (!selection)
        return;
    struct TEntry
    {
        int m_nId;
        const wchar_t* m_pLabel;
    };
    static const TEntry s_aControls[] = {
        {ID_ADD_STATIC_TEXT, L"Static Text"},
        {ID_ADD_EDIT, L"Edit Control"},
        {ID_ADD_RICH_TEXT, L"Rich Text Control"},
        {ID_ADD_HYPERLINK, L"Hyperlink Control"},
        {ID_ADD_PANEL, L"Panel"},
        {ID_ADD_NOTEBOOK, L"Notebook"},
        {ID_ADD_CHECKBOX, L"CheckBox"},
        {ID_ADD_LISTCTRL, L"ListCtrl"},
        {ID_ADD_BUTTON, L"Button"},
        {ID_ADD_COMBOBOX, L"ComboBox"},
        {ID_ADD_DATE, L"Date"},
        {ID_ADD_HISTORY, L"History"},
        {ID_ADD_FILES, L"Files"},
    };
    static const TEntry s_aSizers[] = {
        {ID_ADD_VERTICAL_SIZER, L"Vertical Sizer"},
        {ID_ADD_HORIZONTAL_SIZER, L"Horizontal Sizer"},
        {ID_ADD_FLEXGRID_SIZER, L"FlexGrid Sizer"},
    };
    // Lets the selected element word the entry for the kind that would be added. History and files
    // are asked about as plain foreign controls, though the command itself creates their special
    // kinds.
    auto label = [selection](const TEntry& entry)
    {
        bool defaultName = true;
        CCtrlBase::TCtrlType kind =
            ConvertToTCtrlType(static_cast<TCommandIDs>(entry.m_nId), defaultName);
        if (entry.m_nId == ID_ADD_HISTORY || entry.m_nId == ID_ADD_FILES)
            kind = CCtrlBase::FOREIGN_CTRL;
        return selection->GetMenuLabel(kind, entry.m_pLabel);
    };
    auto* controls = new wxMenu;
    for (const TEntry& entry : s_aControls)
        controls->Append(entry.m_nId, label(entry));
    auto* sizers = new wxMenu;
    for (const TEntry& entry : s_aSizers)
        sizers->Append(entry.m_nId, label(entry));
    // Each submenu belongs to the menu it is appended to and is deleted with it, so none is
    // deleted here.
    auto* add = new wxMenu;
    add->AppendSubMenu(controls, L"Controls");
    add->AppendSubMenu(sizers, L"Sizers");
    menu.AppendSubMenu(add, L"Add");
    menu.AppendSeparator();
    menu.Append(VWX::CMENU_CUT, L"Cut", CString());
    menu.Append(ID_PASTE_CHILD, L"Paste as child", CString());
    menu.Append(ID_PASTE_PREVIOUS, L"Paste previous", CString());
    menu.Append(ID_PASTE_NEXT, L"Paste next", CString());
    menu.Finalise(VWX::CNodePtr(), VWX::CNodePtr(), nullptr);
    // The common entries bring a Cut of their own: the tree's is the one that cuts an element.
    bool seen = false;
    // The tree's Cut was appended before Finalise ran, so the first one found is kept and the
    // second destroyed. The loop must end right there, because destroying an item changes the list
    // it is walking through.
    for (wxMenuItem* item : menu.GetMenuItems())
    {
        if (item->GetId() != VWX::CMENU_CUT)
            continue;
        if (seen)
        {
            menu.Destroy(item);
            break;
        }
        seen = true;
    }
}

// Tries the selection as parent first and otherwise puts the element behind the selection in the
// same parent. If a button that takes no children is selected, a new text therefore follows the
// button. A root that refuses the kind has no parent to fall back on, and nothing is added.
void CDisplayTree::AddElement(int id)
{
    CDisplayPanel* canvas = m_pFrame->GetDisplayPanel();
    CCtrlBase* selection = canvas->GetSelection();
    bool defaultName = true;
    const CCtrlBase::TCtrlType kind = ConvertToTCtrlType(static_cast<TCommandIDs>(id), defaultName);
    CCtrlBase* element = nullptr;
    if (selection && selection->CanBeChild(kind))
        element = canvas->AppendCtrl(selection, kind);
    else if (selection && selection->GetParent())
        element = canvas->InsertCtrl(selection->GetParent(), selection, kind, -1);
    if (element && defaultName)
        element->SetName(CString());
    // InsertCtrl does not size the form itself, so the new element gets its room here.
    canvas->RefitPanel(nullptr);
}

void CDisplayTree::OnMenuSelection(wxCommandEvent& event)
{
    AddElement(event.GetId());
}

void CDisplayTree::OnDeleteCtrl(wxCommandEvent&)
{
    m_pFrame->GetDisplayPanel()->DeleteSelectedCtrl();
}

void CDisplayTree::OnProperties(wxCommandEvent&)
{
    CDisplayPanel* canvas = m_pFrame->GetDisplayPanel();
    CCtrlBase* selection = canvas->GetSelection();
    if (!selection)
        return;
    CPropertiesDlg dialog(m_pFrame, selection);
    if (dialog.ShowModal() == 5100)
    {
        // Changed properties can alter both the size of the element and the text of its item, so
        // both are renewed, but only for this one dialog result.
        canvas->RefitPanel(nullptr);
        UpdateItemText(selection);
    }
}

void CDisplayTree::OnCut(wxCommandEvent&)
{
    m_pFrame->GetDisplayPanel()->CutSelectedCtrl();
}

// Tests again what the update handlers test, so a paste that does not fit does nothing. With
// children A and B and B selected, "previous" pastes after A and "next" after B; with A selected,
// "previous" has no sibling to follow, and the null puts the element at the top.
void CDisplayTree::Paste(int id)
{
    CDisplayPanel* canvas = m_pFrame->GetDisplayPanel();
    CCtrlBase* selection = canvas->GetSelection();
    if (!selection)
        return;
    if (id == ID_PASTE_CHILD)
    {
        if (canvas->CanPasteChild())
            canvas->PasteCtrl(selection, selection->GetLastChild());
    }
    else if (canvas->CanPasteSibling())
    {
        if (id == ID_PASTE_PREVIOUS)
            canvas->PasteCtrl(selection->GetParent(), selection->GetPreviousSibling());
        else
            canvas->PasteCtrl(selection->GetParent(), selection);
    }
}

void CDisplayTree::OnPaste(wxCommandEvent& event)
{
    Paste(event.GetId());
}

// The root cannot be cut, which matches the check in CutSelectedCtrl.
void CDisplayTree::OnUpdateIfNotTopLevel(wxUpdateUIEvent& event)
{
    CDisplayPanel* canvas = m_pFrame->GetDisplayPanel();
    event.Enable(canvas->GetSelection() && canvas->GetSelection() != canvas->GetTopLevelPanel());
}

// Properties may be opened for the root too; OnProperties itself handles the case of no selection.
void CDisplayTree::OnUpdateTrue(wxUpdateUIEvent& event)
{
    event.Enable(true);
}

// Uses the same mapping from command to kind as AddElement, so the menu asks about the kind that
// would really be made. The name flag is not needed here.
void CDisplayTree::OnUpdateIfCanBeUsedToAdd(wxUpdateUIEvent& event)
{
    CCtrlBase* selection = m_pFrame->GetDisplayPanel()->GetSelection();
    bool defaultName = true;
    const CCtrlBase::TCtrlType kind =
        ConvertToTCtrlType(static_cast<TCommandIDs>(event.GetId()), defaultName);
    event.Enable(selection && selection->CanBeUsedToAdd(kind));
}

void CDisplayTree::OnUpdateIfCanPasteChild(wxUpdateUIEvent& event)
{
    event.Enable(m_pFrame->GetDisplayPanel()->CanPasteChild());
}

void CDisplayTree::OnUpdateIfCanPasteSibling(wxUpdateUIEvent& event)
{
    event.Enable(m_pFrame->GetDisplayPanel()->CanPasteSibling());
}

} // namespace TARNIX::VWE
