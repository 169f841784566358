/*
 * Builds a pop-up menu in stages: the constructor puts in the open commands, the caller appends
 * its own, and Finalise completes, filters and tidies the result. The append forms that take a
 * text all end in AppendPictured and differ in where the bitmap comes from. Finalise has to come
 * last and run once, as it appends its commands anew on each call and chooses their target from
 * what the menu holds at that moment. Tidying follows filtering because removed commands can leave
 * separators side by side and submenus empty.
 */
#include "vwx/views/VWXCommonMenu.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXToolkitFunction.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/views/VWXTreeView.h"

#include <wx/imaglist.h>

namespace TARNIX::VWX
{

namespace
{

// GTK 3 hides the pictures of menu items unless each item asks to show its own; the property
// is set through the object system's setter, looked up once in the loaded toolkit.
void ShowPicture(wxMenuItem* item)
{
#ifdef __WXGTK__
    using TSetter = void (*)(void*, const char*, ...);
    static const TSetter s_fSet = ToolkitFunction<TSetter>("g_object_set");
    // Without the setter or a native item the picture setting is left alone and the menu still
    // works. The closing null ends the setter's list of names and values.
    if (s_fSet && item->GetMenuItem())
        s_fSet(item->GetMenuItem(), "always-show-image", 1, nullptr);
#else
    (void)item;
#endif
}

// A normal item of the menu (a submenu's when one is given) with its picture; an invalid
// bitmap leaves it without one.
wxMenuItem* AppendPictured(wxMenu* menu, int id, const VCM::CString& text, const VCM::CString& help,
                           const wxBitmap& bitmap, wxMenu* subMenu = nullptr)
{
    wxMenuItem* item = new wxMenuItem(menu, id, text, help, wxITEM_NORMAL, subMenu);
    if (bitmap.IsOk())
        item->SetBitmap(bitmap);
    menu->Append(item);
    // This has to follow Append: GTK creates the native item there, and before that ShowPicture
    // would find none and do nothing.
    if (bitmap.IsOk())
        ShowPicture(item);
    return item;
}

// The main window's tool-bar picture, in the normal size; invalid without a main window and
// for the blank picture: a plain item draws nothing, and the menu lines its text up with the
// pictured items' by itself.
wxBitmap ToolbarPicture(ETBImageId image)
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return frame && image != TB_IMAGE_BLANK ? frame->GetToolbarBitmap(image) : wxBitmap();
}

} // namespace

CCommonMenu::CCommonMenu(wxWindow* parent, bool checkItems, bool saveList, bool listMenu)
    : m_bCheckItems(checkItems), m_bSaveList(saveList), m_bListMenu(listMenu),
      m_nParentWindowID(parent ? parent->GetId() : 0)
{
    AppendBitmap(CMENU_NEW, L"&New", L"New", TB_IMAGE_NEW);
    AppendBitmap(CMENU_OPEN, L"&Open", L"Open", TB_IMAGE_OPEN);
    AppendBitmap(CMENU_OPEN_NEW_TAB, L"Open in New &Tab", L"Open in New Tab", TB_IMAGE_OPEN_TAB);
    AppendBitmap(CMENU_OPEN_NEW_WINDOW, L"Open in New &Window", L"Open in New Window",
                 TB_IMAGE_OPEN_WINDOW);
    AppendSeparator();
}

wxMenuItem* CCommonMenu::AppendBitmap(int id, const VCM::CString& text, const VCM::CString& help,
                                      ETBImageId image)
{
    return AppendBitmap(this, id, text, help, image);
}

wxMenuItem* CCommonMenu::AppendBitmap(wxMenu* menu, int id, const VCM::CString& text,
                                      const VCM::CString& help, ETBImageId image)
{
    // The blank picture keeps plain items in line with the pictured ones and draws nothing.
    return AppendPictured(menu, id, text, help, ToolbarPicture(image));
}

wxMenuItem* CCommonMenu::Append(int id, const VCM::CString& text, const VCM::CString& help)
{
    return AppendBitmap(id, text, help, TB_IMAGE_BLANK);
}

wxMenuItem* CCommonMenu::AppendTreeBitmap(int id, const VCM::CString& text,
                                          const VCM::CString& help, EImageId image)
{
    return AppendTreeBitmap(this, id, text, help, image);
}

// An index outside the image list, or no main window, gives an item without a picture instead of a
// failure: with 40 images, 39 is the last one drawn.
wxMenuItem* CCommonMenu::AppendTreeBitmap(wxMenu* menu, int id, const VCM::CString& text,
                                          const VCM::CString& help, EImageId image)
{
    wxBitmap bitmap;
    CFrameBase* frame = wxGetApp().GetFrame();
    wxImageList* images = frame ? frame->GetImageList() : nullptr;
    if (images && image >= 0 && image < images->GetImageCount())
        bitmap = images->GetBitmap(image);
    return AppendPictured(menu, id, text, help, bitmap);
}

wxMenuItem* CCommonMenu::Append(int id, const VCM::CString& text, wxMenu* subMenu,
                                const VCM::CString& help)
{
    return AppendPictured(this, id, text, help, ToolbarPicture(TB_IMAGE_BLANK), subMenu);
}

// Looks at the number alone, not at any node. For example, 20050 falls in the range and stays,
// while Paste (20300) is in neither the range nor the list and goes when the nodes do not enable
// it.
bool CCommonMenu::IsPersistentMenuItem(int id)
{
    if (id >= 20001 && id <= 20099)
        return true;
    switch (id)
    {
    case CMENU_NEW:
    case CMENU_OPEN:
    case CMENU_OPEN_NEW_TAB:
    case CMENU_OPEN_NEW_WINDOW:
    case CMENU_SAVE_LIST_AS:
    case CMENU_PROPERTIES:
    case CMENU_DELETE:
    case CMENU_CHECK:
    case CMENU_UNCHECK:
        return true;
    default:
        return false;
    }
}

// Only direct children are searched, so the submenu must already hang on this menu, not deeper,
// when Finalise runs. A plain item with the same id has no submenu to fill, and the menu itself is
// used.
wxMenu* CCommonMenu::GetEditTarget()
{
    wxMenuItem* advanced = FindChildItem(CMENU_ADVANCED);
    if (advanced && advanced->IsSubMenu())
        return advanced->GetSubMenu();
    return this;
}

void CCommonMenu::Finalise(CNodePtr node, CNodePtr parent, CTreeView* treeView)
{
    VCM::CArray<CNodePtr> nodes;
    nodes.Add(node);
    Finalise(nodes, parent, treeView);
}

void CCommonMenu::Finalise(const VCM::CArray<CNodePtr>& nodes, CNodePtr parent, CTreeView* treeView)
{
    wxMenu* target = GetEditTarget();
    AppendBitmap(target, CMENU_CUT, L"Cut", L"Cut the selected item(s)", TB_IMAGE_CUT);
    AppendBitmap(target, CMENU_COPY, L"Copy", L"Copy the selected item(s)", TB_IMAGE_COPY);
    AppendBitmap(target, CMENU_PASTE, L"Paste", L"Paste the items from the clipboard",
                 TB_IMAGE_PASTE);
    target->AppendSeparator();

    // Without an Advanced submenu this separator directly follows the one just added to the
    // target; RemoveRedundantSeperators drops the second.
    AppendSeparator();
    AppendBitmap(CMENU_PROPERTIES, L"&Properties", L"Properties", TB_IMAGE_PROPERTIES);
    AppendBitmap(CMENU_DELETE, L"&Delete", L"Delete the selected item", TB_IMAGE_DELETE);

    RemoveDisabledMenuItems(this, nodes, parent, treeView);

    if (m_bCheckItems)
    {
        AppendSeparator();
        AppendBitmap(CMENU_CHECK, L"Check", L"Check all the selected items", TB_IMAGE_BLANK);
        AppendBitmap(CMENU_UNCHECK, L"Uncheck", L"Uncheck all the selected items", TB_IMAGE_BLANK);
    }
    if (m_bSaveList)
    {
        target->AppendSeparator();
        AppendBitmap(target, CMENU_SAVE_LIST_AS, L"Sa&ve List As",
                     L"Save the list to a specified file", TB_IMAGE_SAVE_LIST);
    }
    RemoveRedundantSeperators(this);
}

// Picks who answers for a command. Two or more nodes are a question for the parent alone, in tree
// menus too, and without a parent the answer is no. For one node, a list menu asks the parent
// first and then the node; a tree menu leaves the answer to the tree view when there is one, else
// asks parent, then node. The selection must not be empty, which RemoveDisabledMenuItems checks
// beforehand.
bool CCommonMenu::IsEnabledFor(int id, const VCM::CArray<CNodePtr>& nodes, CNodePtr parent,
                               CTreeView* treeView) const
{
    const unsigned int command = static_cast<unsigned int>(id);
    if (nodes.GetSize() >= 2)
        return parent.IsOk() && parent->OnListMultiUpdateUI(command, nodes);
    CNodePtr node = nodes[0];
    if (m_bListMenu)
    {
        if (parent.IsOk() && parent->OnChildListUpdateUI(command, node))
            return true;
        return node->OnListUpdateUI(command);
    }
    if (treeView)
        return treeView->UpdateUI(node, command);
    if (parent.IsOk() && parent->OnChildTreeUpdateUI(command, node))
        return true;
    return node->OnTreeUpdateUI(command);
}

void CCommonMenu::RemoveDisabledMenuItems(wxMenu* menu, const VCM::CArray<CNodePtr>& nodes,
                                          CNodePtr parent, CTreeView* treeView)
{
    if (nodes.GetSize() == 0 || !nodes[0].IsOk())
        return;
    VCM::CArray<int> disabled;
    for (wxMenuItem* item : menu->GetMenuItems())
    {
        if (item->IsSubMenu())
        {
            // Only the submenu's contents are filtered here; its own item is not put on the
            // disabled list, even when nothing is left in it. Finalise relies on this, as it still
            // appends Save List As to its target afterwards.
            RemoveDisabledMenuItems(item->GetSubMenu(), nodes, parent, treeView);
            continue;
        }
        if (item->IsSeparator() || IsPersistentMenuItem(item->GetId()))
            continue;
        if (!IsEnabledFor(item->GetId(), nodes, parent, treeView))
            disabled.Add(item->GetId());
    }
    // Deleting waits until the walk is over, since it would invalidate the iterator. The inner
    // loop removes all items of this menu that share the id; an id listed twice finds nothing the
    // second time.
    for (int i = 0; i < disabled.GetSize(); ++i)
        while (wxMenuItem* item = menu->FindChildItem(disabled[i]))
            menu->Delete(item);
}

// Here content means that something worth dividing was seen since the last kept separator. In
// "separator, New, separator, separator, Delete, separator" the first and third separators are
// doomed, the second stays, and the last is left to the loop below. Submenus are tidied first, so
// one that held only separators counts as empty, is removed and does not justify a separator after
// it.
void CCommonMenu::RemoveRedundantSeperators(wxMenu* menu)
{
    VCM::CArray<wxMenuItem*> doomed;
    bool content = false;
    for (wxMenuItem* item : menu->GetMenuItems())
    {
        if (item->IsSubMenu())
        {
            RemoveRedundantSeperators(item->GetSubMenu());
            if (item->GetSubMenu()->GetMenuItemCount() > 0)
                content = true;
            else
                doomed.Add(item);
        }
        else if (item->IsSeparator())
        {
            if (content)
                content = false;
            else
                doomed.Add(item);
        }
        else
            content = true;
    }
    for (int i = 0; i < doomed.GetSize(); ++i)
        menu->Destroy(doomed[i]);

    // The walk above cannot know that a separator is the last item, so one may remain at the end.
    while (menu->GetMenuItemCount() > 0)
    {
        wxMenuItem* last = menu->FindItemByPosition(menu->GetMenuItemCount() - 1);
        if (!last->IsSeparator())
            break;
        menu->Destroy(last);
    }
}

} // namespace TARNIX::VWX
