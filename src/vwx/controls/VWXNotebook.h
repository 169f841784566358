#pragma once

// The notebook of node windows: the display area of a notebook perspective. Each page holds
// the window of one hosted view that shows one node, or a raw window the perspective handed
// in; a record per page says which view and node it shows (a page without one has neither).
//
// Placement. A node opened in the current page replaces the selected page unless that page
// shows a document of its own (its node's window is primary), in which case the first page
// with a non-primary node is replaced, or a new page made. A new page goes to the right-hand
// pane while the user works in the centre pane, to the centre pane otherwise.
//
// Closing asks the page's window first: a window without a close handler agrees, a handler
// that vetoes keeps its page. Closed and replaced pages are destroyed at idle time (the
// request may come from inside the page). A page that goes away or moves elsewhere by any
// other road leaves the notebook through RemoveChild, so records always match the pages.
//
// The perspective's display node follows the selected tab on the next idle event.

#include "vcm/VCMString.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/controls/VWXNotebookBase.h"
#include "vwx/perspectives/VWXWndDetail.h"

#include <map>

class wxMenu;

namespace TARNIX::VWX
{

class CNotebook : public CNotebookBase
{
public:
    // A page's record. The node is kept by ID: a node its factory deleted while a page
    // still showed it reads back as no node.
    struct TPageInfo
    {
        TPageInfo() = default;
        TPageInfo(IWndDetail* view, CNodePtr node);
        CNodePtr GetNode() const;

        IWndDetail* m_pView = nullptr; // the hosted view of the page; null: a raw window
        unsigned int m_nNodeID = 0;    // the node shown; 0 for a ready-made window
    };

    // Option bits of AddNewPage and AddNewWindow.
    enum TOption : unsigned int
    {
        OPT_SELECT = 1, // select the new page (AddNewWindow: and populate its view)
        OPT_FLOAT = 2,  // AddNewWindow: float the window instead
        OPT_MODAL = 4,  // with OPT_FLOAT: the floating frame is modal
    };

    // Tab-menu commands.
    enum TCommand : int
    {
        CMD_TAB_CLOSE = 20107,
        CMD_TAB_CLOSE_ALL = 20109,
        CMD_TAB_FLOAT = 20208, // the tab menu's own, not the move command
    };

    static constexpr int NOTEBOOK_ID = 5002;
    static constexpr long NOTEBOOK_STYLE = 2108209;

    CNotebook(wxWindow* parent, CPerspectivePtr perspective);
    ~CNotebook() override;

    void SetCurrentPage(CNodePtr node, unsigned int displayFlags);
    IWndDetail* AddNewPage(CNodePtr node, unsigned int options, unsigned int displayFlags);
    void AddNewWindow(wxWindow* window, const VCM::CString& caption, const VCM::CString& toolTip,
                      EImageId image, unsigned int options, IWndDetail* view);
    void HandleClose(wxCloseEvent& event);
    bool CloseAllTabs(int keep);
    bool DoPageClose(int index);
    virtual bool AddPage(wxWindow* page, const wxString& caption, const wxString& toolTip,
                         bool select, const wxBitmap& bitmap);
    virtual bool InsertPage(wxWindow* after, wxWindow* page, const wxString& caption,
                            const wxString& toolTip, bool select, const wxBitmap& bitmap);
    using wxAuiNotebook::AddPage;
    using wxAuiNotebook::InsertPage;
    void RemoveChild(wxWindowBase* child) override;

    bool GetPageInfo(wxWindow* page, TPageInfo& out) const;
    void SetPageInfo(wxWindow* page, const TPageInfo& info);
    void RemovePageInfo(wxWindow* page);
    int GetPageInfoCount() const { return static_cast<int>(m_aPages.size()); }

    wxWindow* GetPageForReplacement();
    int GetPageForInsert();
    int GetWndDirection(wxWindow* page);
    wxWindow* FindPageWithDirection(int direction);

    CPerspectivePtr GetPerspective() const { return m_oPerspective; }
    wxMenu* GetTabMenu() const { return m_pTabMenu; }
    // The bitmap of an image of the main window's list; invalid without one.
    static wxBitmap GetImageBitmap(int image);

private:
    // Removes the page at the index from the notebook and destroys it at idle time.
    void DiscardPage(int index);
    void OnTabMenuClose(wxCommandEvent& event);
    void OnTabMenuCloseAll(wxCommandEvent& event);
    void OnTabMenuFloat(wxCommandEvent& event);
    void OnUpdateTrue(wxUpdateUIEvent& event) { event.Enable(true); }
    void OnUpdateTabMenuCloseAll(wxUpdateUIEvent& event) { event.Enable(GetPageCount() > 1); }
    void OnPageClose(wxAuiNotebookEvent& event);
    void OnPageChanged(wxAuiNotebookEvent& event);
    void OnTabRightUp(wxAuiNotebookEvent& event);
    // With the keyboard in the tab strip, the Menu key and Shift+F10 open the tab menu for the
    // selected page, as a right click on its tab does.
    void OnTabStripKey(wxKeyEvent& event);
    void HandleIdle(wxIdleEvent& event);

    CPerspectivePtr m_oPerspective;          // the perspective the notebook belongs to
    std::map<wxWindow*, TPageInfo> m_aPages; // records by page window; only of current pages
    wxMenu* m_pTabMenu = nullptr;            // the tab menu; owned
    bool m_bClosing = false;                 // HandleClose is asking the pages
    bool m_bSyncPending = false;             // the selection changed since the last sync
};

} // namespace TARNIX::VWX
