#pragma once
// Small modal pickers of one issue type's fields (optionally after report columns) and of its
// actions. The lists are read from the connection through the proxy under its progress with
// Cancel; without an online connection they hold no fields or actions. OK is enabled while a
// row is selected; activating a row (double click, Enter) ends the dialog with OK.

#include "vcm/VCMArray.h"
#include "vwx/dialogs/VWXDialog.h"

#include <wx/listctrl.h>

namespace TARNIX::VRM
{
class CConnectionProxy;
}

namespace TARNIX::VWX
{

class CIssueSelectionDlgBase : public CDialog
{
public:
    wxListCtrl* GetList() const { return m_pList; }
    void OnUpdateOK(wxUpdateUIEvent& event);
    void OnUserDblClick(wxListEvent& event);

protected:
    CIssueSelectionDlgBase(wxWindow* parent, const wxString& title, VRM::CConnectionProxy* proxy,
                           unsigned int typeID, bool singleSelection, const wxString& nameColumn,
                           const wxString& labelColumn);
    ~CIssueSelectionDlgBase() override;
    void AddRow(const wxString& name, const wxString& label, unsigned int id, int image);
    void FinishLayout();
    // The item data of the selected rows, top to bottom.
    void CollectSelected(VCM::CArray<unsigned int>& ids) const;

    wxListCtrl* m_pList = nullptr;
    VRM::CConnectionProxy* m_pProxy; // not owned
    unsigned int m_nTypeID;

private:
    wxDECLARE_EVENT_TABLE();
};

class CIssueFieldSelectionDlg : public CIssueSelectionDlgBase
{
public:
    // reportColumns: report column bits (vdb/VDBReportParams.h) listed before the fields.
    CIssueFieldSelectionDlg(wxWindow* parent, VRM::CConnectionProxy* proxy, unsigned int typeID,
                            const VCM::CArray<unsigned int>& excludedFieldIDs,
                            unsigned int reportColumns);
    ~CIssueFieldSelectionDlg() override;
    bool GetSelectedFields(VCM::CArray<unsigned int>& ids);
};

class CIssueActionSelectionDlg : public CIssueSelectionDlgBase
{
public:
    // exclude: every action of the type but `actionIDs`; else exactly `actionIDs` in order.
    CIssueActionSelectionDlg(wxWindow* parent, VRM::CConnectionProxy* proxy, unsigned int typeID,
                             const VCM::CArray<unsigned int>& actionIDs, bool exclude,
                             bool singleSelection);
    ~CIssueActionSelectionDlg() override;
    bool GetSelectedActions(VCM::CArray<unsigned int>& ids);
};

} // namespace TARNIX::VWX
