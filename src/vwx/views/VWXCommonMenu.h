#pragma once

// The pop-up menu of every view: it starts with the open commands, lets the node under the
// mouse add its own, then Finalise adds the edit and property commands, asks the nodes which
// commands apply, removes the others (persistent commands stay and are only greyed), and
// tidies the separators. The main window shows it (CFrameBase::PopupMenu), so its commands go
// back to the window it was opened for.
//
// The edit target is the submenu of item 20210 ("Advanced") when the menu has one, else the
// menu itself: Cut, Copy, Paste and Save List As go there.
//
// Persistent commands: 20001 to 20099, 20118, 20126, 20127, 20128, 20144, 20164, 20166, 20201
// and 20202.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwx/services/VWXCommandIds.h"

#include <wx/menu.h>

namespace TARNIX::VWX
{

class CTreeView;

// The commands that views, floating frames and embedded panels take and route on (to the
// nodes, the perspective or the main window); ids outside go the toolkit's own way.
constexpr int ROUTED_FIRST_COMMAND = 20000;
constexpr int ROUTED_LAST_COMMAND = 20393;

enum TCommonMenuCommand : int
{
    CMENU_NEW = 20118,
    CMENU_OPEN = CMDID_OPEN,
    CMENU_OPEN_NEW_TAB = 20127,
    CMENU_OPEN_NEW_WINDOW = 20128,
    CMENU_SAVE_LIST_AS = 20144,
    CMENU_PROPERTIES = CMDID_PROPERTIES,
    CMENU_DELETE = CMDID_DELETE,
    CMENU_COPY = CMDID_COPY,
    CMENU_CHECK = 20201,
    CMENU_UNCHECK = 20202,
    CMENU_ADVANCED = 20210,
    CMENU_PASTE = 20300,
    CMENU_CUT = CMDID_CUT,
};

class CCommonMenu : public wxMenu
{
public:
    CCommonMenu(wxWindow* parent, bool checkItems, bool saveList, bool listMenu);

    wxMenuItem* AppendBitmap(int id, const VCM::CString& text, const VCM::CString& help,
                             ETBImageId image);
    wxMenuItem* AppendBitmap(wxMenu* menu, int id, const VCM::CString& text,
                             const VCM::CString& help, ETBImageId image);
    wxMenuItem* Append(int id, const VCM::CString& text, const VCM::CString& help);
    wxMenuItem* AppendTreeBitmap(int id, const VCM::CString& text, const VCM::CString& help,
                                 EImageId image);
    wxMenuItem* AppendTreeBitmap(wxMenu* menu, int id, const VCM::CString& text,
                                 const VCM::CString& help, EImageId image);
    wxMenuItem* Append(int id, const VCM::CString& text, wxMenu* subMenu, const VCM::CString& help);
    wxMenuItem* Append(wxMenuItem* item) { return wxMenu::Append(item); }

    // The id of the window the menu was opened for; 0 without one.
    int GetParentWindowID() const { return m_nParentWindowID; }
    bool IsListMenu() const { return m_bListMenu; }

    void Finalise(CNodePtr node, CNodePtr parent, CTreeView* treeView);
    void Finalise(const VCM::CArray<CNodePtr>& nodes, CNodePtr parent, CTreeView* treeView);
    // Removes every command that is not persistent and that the nodes do not enable (nothing
    // for an empty selection or an empty first handle).
    void RemoveDisabledMenuItems(wxMenu* menu, const VCM::CArray<CNodePtr>& nodes, CNodePtr parent,
                                 CTreeView* treeView);
    // No separator leads, ends or doubles; empty submenus go.
    static void RemoveRedundantSeperators(wxMenu* menu);
    static bool IsPersistentMenuItem(int id);

private:
    // Whether the nodes enable the command.
    bool IsEnabledFor(int id, const VCM::CArray<CNodePtr>& nodes, CNodePtr parent,
                      CTreeView* treeView) const;
    wxMenu* GetEditTarget();

    bool m_bCheckItems;    // Finalise adds Check and Uncheck
    bool m_bSaveList;      // Finalise adds Save List As
    bool m_bListMenu;      // nodes are asked through the list forms; false: the tree forms
    int m_nParentWindowID; // window the menu was opened for; 0: none
};

} // namespace TARNIX::VWX
