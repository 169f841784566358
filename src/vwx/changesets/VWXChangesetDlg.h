#pragma once

// The changeset window: a tool bar (made by the mode object, with the filter bar at its right
// end) above a splitter whose upper part is the top pane (the notebook of information pages
// beside the item list, VWXChangesetDlgTopPane.h) and whose lower part shows the window of the
// selected item. It is a hosted view of window type 4, so a perspective shows it as a page or
// in a floating frame, and the modal host inside a dialog. Everything that depends on the mode
// is asked of the data object (VWXChangesetDlgData.h), which the window owns.
//
// Views: 1 details (notebook only), 2 items (notebook and item list), 3 contents (both above,
// the item window below). Group "Changeset" of the GUI state file keeps "view" (default 3),
// "contents sash pos" (default 300) and "items sash pos" (default 400), and the geometry.
//
// Closing: the close event, the perspective navigating away and PerspectiveClose all ask the
// same question about an edited description; a close that can be refused is refused when the
// mode vetoes it (a background task runs) or when the user wants the text saved and the save
// failed. A description is never dropped unasked.

#include "vcm/VCMPtr.h"
#include "vcm/VCMString.h"
#include "vro/VROChangeEnum.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwxchangesets/VWXChangesetDlgData.h"

#include <wx/panel.h>

class EBaseException;
class wxSplitterWindow;
class wxToolBarBase;

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}
namespace TARNIX::VRW
{
class CWorkspacePtr;
}

namespace TARNIX::VWX
{

class CChangesetDlgTopPane;
class CFilterCtrl;

class CChangesetDlg : public wxPanel, public IWndDetail
{
public:
    enum TView : int
    {
        VIEW_NONE = 0,
        VIEW_DETAILS = 1,
        VIEW_ITEMS = 2,
        VIEW_CONTENTS = 3,
    };
    // Command ids of the window (TCommandIDs).
    enum : int
    {
        ID_ADD_ITEMS = CMDID_ADD,
        ID_SAVE = CMDID_SAVE_AS,
        ID_CLOSE = 20107,
        ID_SUBMIT = CMDID_SUBMIT,
        ID_CHECK_CONSISTENCY = CMDID_CHECK_CONSISTENCY,
        ID_SHELVE = CMDID_SHELVE,
        ID_VIEW_DETAILS = 20266,
        ID_VIEW_ITEMS = 20267,
        ID_VIEW_CONTENTS = 20268,
        ID_VIEW_ISSUES = 20269,
        ID_VIEW_ORIGINAL = 20332,
        ID_FIRST_COMMAND = 20000,
        ID_LAST_FORWARDED = 20393,
        ID_ITEM_LIST = 20394,
    };

    // Takes ownership of data. The window is made in the perspective's containing window,
    // hidden; the host shows it.
    CChangesetDlg(wxWindow* parent, CPerspectivePtr perspective, CChangesetDlgData* data);
    ~CChangesetDlg() override;

    static VCM::CString GetChangesetDlgTitle(TChangesetDlgAction action, const VRO::TChange& change,
                                             VRW::CWorkspacePtr workspace);

    void SetSaveFunctor(CChangesetDlgFunctor* functor);
    CChangesetDlgData* GetData() const { return m_pData; }
    wxSplitterWindow* GetSplitter() const { return m_pSplitter; }
    CChangesetDlgTopPane* GetTopPane() const { return m_pTopPane; }
    wxWindow* GetBottomPane() const { return m_pBottomPane; }
    wxToolBarBase* GetToolBar() const { return m_pToolBar; }
    CFilterCtrl* GetFilterCtrl() const { return m_pFilter; }
    TView GetView() const { return m_eView; }
    CNodePtr GetCurrentItemNode() const { return m_oCurrentNode; }
    VRM::IConnectionProxyBase* GetConnectionProxy() const;
    CDlgConfig& GetSettings() { return m_oSettings; }

    // Closes the window through its perspective after a finished submit, shelve or save.
    void PerspectiveClose();
    void OnSingleItemSelected(CNodePtr node, bool force);
    void OnItemsSelected();
    void ViewOriginalChange();

    bool GetDescription(VCM::CString& description);
    bool IsDescriptionDirty() const;
    // Stores the description through the mode; false when it could not (the text stays).
    bool SaveDescription();

    bool CanSave() const { return m_pData->CanSave(); }
    bool CanSubmit() const { return m_pData->CanSubmit(); }
    bool CanShelve() const { return m_pData->CanShelve(); }
    bool CanAddItems() const { return m_pData->CanAddItems(); }
    bool CanCheckConsistency() const { return m_pData->CanCheckConsistency(); }

    // True when the window may close; canVeto false: it closes whatever the answers.
    bool DoClose(bool canVeto);
    void SaveWindowPositions();
    void ChangeView(TView view);
    void SetBottomPaneWnd(wxWindow* window);
    wxWindow* CreateWindowFromNode(CNodePtr node);
    void InitialiseFocus();
    // The window given the keyboard as a whole (its frame shown or brought to the front with
    // none of its controls holding it) gives it to its description where a changeset is
    // written, whichever control had it last; elsewhere as a panel does.
    void SetFocus() override;

    // ---- hosted view ----
    void OnNavigateAway(bool closing) override;
    void Populate() override { InitialiseFocus(); }
    wxWindow* GetWxWnd() override { return this; }

private:
    void CommonConstruct();
    void CreateToolbar();
    void PlaceFilter();
    // The control of this window that has the keyboard, and its return after the lower pane
    // changed.
    wxWindow* OwnKeyboardControl();
    static void GiveKeyboardBack(wxWindow* control);

    void OnSave(wxCommandEvent& event);
    void OnSubmit(wxCommandEvent& event);
    void OnShelve(wxCommandEvent& event);
    void OnAddItems(wxCommandEvent& event);
    void OnCheckConsistency(wxCommandEvent& event);
    void OnViewDetails(wxCommandEvent&) { ChangeView(VIEW_DETAILS); }
    void OnViewItems(wxCommandEvent&) { ChangeView(VIEW_ITEMS); }
    void OnViewContents(wxCommandEvent&) { ChangeView(VIEW_CONTENTS); }
    void OnViewOriginalChangeCmd(wxCommandEvent& event);
    void OnCloseCmd(wxCommandEvent& event);
    void OnViewIssues(wxCommandEvent& event);
    void OnUpdateViewIssues(wxUpdateUIEvent& event);
    void OnUpdateTrue(wxUpdateUIEvent& event) { event.Enable(true); }
    void OnUpdateSave(wxUpdateUIEvent& event) { event.Enable(CanSave()); }
    void OnUpdateSubmit(wxUpdateUIEvent& event) { event.Enable(CanSubmit()); }
    void OnUpdateShelve(wxUpdateUIEvent& event) { event.Enable(CanShelve()); }
    void OnUpdateAddItems(wxUpdateUIEvent& event) { event.Enable(CanAddItems()); }
    void OnUpdateCheckConsistency(wxUpdateUIEvent& event) { event.Enable(CanCheckConsistency()); }
    void OnUpdateViewOriginalChange(wxUpdateUIEvent& event);
    void OnCommand(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnIdle(wxIdleEvent& event);
    // Replaces the lower pane by window (null: the null window), destroying the item window
    // it replaces when that was made for an item.
    void ShowInBottom(wxWindow* window);
    // The least room of the window and of its frame: the tools, the upper panes and the least
    // size of the window below them (the merge tool's panes and bars), so that a frame shrunk
    // by the user never lays a control out below its own least size.
    void KeepLeastSize();
    void ReportSaveError(const EBaseException& error);

    CPtr<CChangesetDlgData> m_pData;            // owned; never null
    TView m_eView = VIEW_NONE;                  // the view shown
    wxSplitterWindow* m_pSplitter = nullptr;    // child; upper the top pane, lower the item
    CChangesetDlgTopPane* m_pTopPane = nullptr; // child of the splitter
    wxWindow* m_pBottomPane = nullptr;          // shown (or last shown) in the lower pane
    wxToolBarBase* m_pToolBar = nullptr;        // made by the data object; may be null
    CFilterCtrl* m_pFilter = nullptr;           // child of the tool bar; null without a bar
    CDlgConfig m_oSettings;                     // group "Changeset"
    CNodePtr m_oCurrentNode;                    // the row whose item window is shown
    bool m_bForwarding = false;                 // an event is with the data object
    bool m_bLayout = false;                     // the filter bar is to be placed at idle time
    bool m_bClosed = false;                     // a close was agreed; not asked again
    CArrayPtr<wxAcceleratorEntry> m_aAccel;     // the entries of the accelerator table

    wxDECLARE_EVENT_TABLE();
    wxDECLARE_CLASS(CChangesetDlg);
};

} // namespace TARNIX::VWX
