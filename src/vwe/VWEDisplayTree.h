#pragma once

// The element tree beside the design canvas: the form's elements in layout order, its
// selection in step with the canvas's, and its context menu, the palette that adds, cuts,
// pastes and deletes elements and opens their properties.

#include "vwe/VWECtrlBase.h"

#include <wx/treectrl.h>

namespace TARNIX::VWX
{
class CCommonMenu;
}

namespace TARNIX::VWE
{

class CFrame;

// The command ids of the tree's menu.
enum TCommandIDs : int
{
    ID_ADD_FIRST = 20221,
    ID_ADD_VERTICAL_SIZER = 20222,
    ID_ADD_HORIZONTAL_SIZER = 20223,
    ID_ADD_FLEXGRID_SIZER = 20224,
    ID_ADD_STATIC_TEXT = 20225,
    ID_ADD_EDIT = 20226,
    ID_ADD_RICH_TEXT = 20227,
    ID_ADD_HYPERLINK = 20228,
    ID_ADD_PANEL = 20229,
    ID_ADD_NOTEBOOK = 20230,
    ID_ADD_CHECKBOX = 20231,
    ID_ADD_LISTCTRL = 20232,
    ID_ADD_BUTTON = 20233,
    ID_ADD_DATE = 20234,
    ID_ADD_FOREIGN = 20235,
    ID_ADD_COMBOBOX = 20236,
    ID_ADD_HISTORY = 20237,
    ID_ADD_FILES = 20238,
    ID_ADD_LAST = 20239,
    ID_PASTE_CHILD = 20240,
    ID_PASTE_PREVIOUS = 20241,
    ID_PASTE_NEXT = 20242,
};

class CDisplayTreeData : public wxTreeItemData
{
public:
    explicit CDisplayTreeData(CCtrlBase* element) : m_pElement(element) {}
    CCtrlBase* GetCtrlBase() const { return m_pElement; }

private:
    CCtrlBase* m_pElement; // the canvas's
};

class CDisplayTree : public wxTreeCtrl
{
public:
    CDisplayTree(wxWindow* parent, CFrame* frame);

    void Populate();
    wxTreeItemId InsertCtrl(wxTreeItemId parent, CCtrlBase* element, wxTreeItemId after,
                            bool first);
    void SetSelection(CCtrlBase* element);
    void SetSelection(wxTreeItemId item);
    CCtrlBase* GetCtrlBaseFromId(int id);
    CCtrlBase* CheckNodeForCtrl(int id, wxTreeItemId item);
    static CCtrlBase::TCtrlType ConvertToTCtrlType(TCommandIDs id, bool& defaultName);
    // Refreshes the text of the element's item (after its properties changed).
    void UpdateItemText(CCtrlBase* element);

    // The menu handlers, reachable by the tests as a user's choice would reach them.
    void AddElement(int id);
    void Paste(int id);
    void ShowMenu();
    // The context menu for the selection, as ShowMenu shows it.
    void BuildMenu(VWX::CCommonMenu& menu);

private:
    void OnItemSelected(wxTreeEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnMenuSelection(wxCommandEvent& event);
    void OnDeleteCtrl(wxCommandEvent& event);
    void OnProperties(wxCommandEvent& event);
    void OnCut(wxCommandEvent& event);
    void OnPaste(wxCommandEvent& event);
    void OnUpdateIfNotTopLevel(wxUpdateUIEvent& event);
    void OnUpdateTrue(wxUpdateUIEvent& event);
    void OnUpdateIfCanBeUsedToAdd(wxUpdateUIEvent& event);
    void OnUpdateIfCanPasteChild(wxUpdateUIEvent& event);
    void OnUpdateIfCanPasteSibling(wxUpdateUIEvent& event);
    void UpdateTexts(wxTreeItemId item);

    CFrame* m_pFrame; // not owned

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWE
