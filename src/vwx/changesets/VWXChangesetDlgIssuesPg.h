#pragma once

// The "Issues" page of the changeset window: the issue history entries linked to the
// changeset, one row each with the issue's reference and state picture, the action performed
// and the end user ("[None]" when the entry names nobody). The issues are read once while the
// page is built, under the connection's cancellable progress; an entry whose issue the server
// does not know gives no row. Activating a row, or Open in its menu, opens the issue in a
// floating window.

#include "vcm/VCMArray.h"
#include "vro/VROIssueRecords.h"
#include "vwx/services/VWXServices.h"

#include <wx/panel.h>

class wxContextMenuEvent;
class wxListCtrl;
class wxListEvent;

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CChangesetDlgIssuesPg : public wxPanel
{
public:
    CChangesetDlgIssuesPg(wxWindow* parent, CReposNodeFactory* factory,
                          const VCM::CArray<VRO::TIssueHistory>& histories);

    wxListCtrl* GetList() const { return m_pList; }
    // The issue of each row, in row order.
    const VCM::CArray<VRO::TIssue>& GetIssues() const { return m_aIssues; }
    // Opens the selected row's issue; false when nothing was opened.
    bool ViewSelectedIssue();

private:
    void OnItemActivated(wxListEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnOpen(wxCommandEvent& event);

    CReposNodeFactory* m_pFactory; // not owned; may be null
    wxListCtrl* m_pList = nullptr;
    VCM::CArray<VRO::TIssue> m_aIssues;
};

// Registers the maker of "Issues" (part of InstallChangesetsWindows).
void InstallChangesetIssuesPage(CServices& services);

} // namespace TARNIX::VWX
