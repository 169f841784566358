#pragma once

// The history of an issue: the actions performed on it, the newest on top, with who did each
// and the changeset it is linked to; the selected entry's description and hours below. A
// linked changeset opens in the perspective; an entry without one can be linked to a
// submitted changeset afterwards through the associate-changeset wizard.

#include "vcm/VCMMap.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vro/VROIssueRecords.h"
#include "vwx/dialogs/VWXPropertySheet.h"

#include <wx/panel.h>

#include <functional>

class wxListCtrl;
class wxListEvent;
class wxTextCtrl;
class wxUpdateUIEvent;
class wxContextMenuEvent;

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CUserIssuePropSheet;

class CUserIssueHistoryCtrl : public wxPanel
{
public:
    enum : int
    {
        CMD_VIEW_CHANGESET = 20268,
        CMD_ASSOCIATE = 20131, // not the integrate command
    };
    CUserIssueHistoryCtrl(wxWindow* parent, CPerspectivePtr perspective, CReposNodeFactory* factory,
                          const VRO::TIssue& issue);

    bool Ok() const { return m_bOk; }
    void PopulateList();
    void ViewChangeset(unsigned int changesetID);
    void AssociateChangeset(const VRO::TIssueHistory& entry);
    void DisableFields();

    wxListCtrl* GetList() const { return m_pList; }
    wxTextCtrl* GetDescription() const { return m_pDescription; }
    wxTextCtrl* GetHours() const { return m_pHours; }
    // The server calls the last fill made.
    int GetLastFillCalls() const { return m_nFillCalls; }

    // Whether the two commands apply to the selection now.
    bool CanViewChangeset();
    bool CanAssociate();

    // The wizard that links an entry to a changeset; true when it linked one.
    using TAssociateRunner = std::function<bool(wxWindow* parent, CReposNodeFactory* factory,
                                                const VRO::TIssueHistory& entry)>;

private:
    bool SelectedEntry(VRO::TIssueHistory& entry);
    void OnItemSelected(wxListEvent& event);
    void OnItemActivated(wxListEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnViewContentsUpdateUI(wxUpdateUIEvent& event);
    void OnAssociateWithChangeUpdateUI(wxUpdateUIEvent& event);
    void OnUpdateFalse(wxUpdateUIEvent& event);
    void OnViewContents(wxCommandEvent& event);
    void OnAssociateWithChange(wxCommandEvent& event);

    CPerspectivePtr m_oPerspective;
    CReposNodeFactory* m_pFactory; // not owned
    VRO::TIssue m_tIssue;
    bool m_bOk = true;
    wxListCtrl* m_pList = nullptr;
    wxTextCtrl* m_pDescription = nullptr;
    wxTextCtrl* m_pHours = nullptr;
    VCM::CMap<unsigned int, VRO::TIssueHistory> m_mEntries; // by entry ID
    int m_nFillCalls = 0;
};

// The "History" page of the classic issue sheet: the history control filling the page.
class CUserIssueHistoryPg : public CPropertySheetPageBase
{
public:
    CUserIssueHistoryPg(CUserIssuePropSheet* sheet, CPerspectivePtr perspective,
                        CReposNodeFactory* factory, const VRO::TIssue& issue);

    bool Ok() const { return m_bOk; }
    CUserIssueHistoryCtrl* GetHistoryCtrl() const { return m_pHistory; }

    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls(wxSizer* sizer) override;

private:
    CUserIssueHistoryCtrl* m_pHistory; // a child of the page
    bool m_bOk;
};

// Sets the classic sheet's "History" page maker: a page for an existing issue whose history
// could be read.
void InstallIssueHistoryPages();

// The opener of CUserIssueHistoryCtrl that its family fills in the program's services.
struct CIssueHistoryCtrlOpeners
{
    CUserIssueHistoryCtrl::TAssociateRunner m_fAssociate;
};

} // namespace TARNIX::VWX
