#pragma once

// The list of one category of a policy set being edited: every policy the working copy holds
// with its value, in the order of the policy table. Adding, deleting, switching booleans and
// editing one value change only the copy; the property sheet reads it back on OK. The two
// dialogs only the grid opens live here too: picking policies to add, and one policy's value.

#include "vcm/VCMArray.h"
#include "vdb/VDBPolicySet.h"
#include "vwx/dialogs/VWXDialog.h"

#include <wx/listctrl.h>

class wxMenu;
class wxUpdateUIEvent;

namespace TARNIX::VWX
{

class CPoliciesGrid : public wxListCtrl
{
public:
    static constexpr int CMD_ENABLE = 20175;
    static constexpr int CMD_DISABLE = 20176;

    CPoliciesGrid(wxWindow* parent, const wxSize& size, const VDB::CPolicySet& set,
                  VDB::TPolicyCategory category);
    ~CPoliciesGrid() override;

    void Populate();
    void DoNew();
    void DoDelete();
    void DoProperties();
    void DoEnable(bool enable) override;
    VDB::CPolicySet GetPolicySet() const { return m_oSet; }
    VDB::TPolicyCategory GetCategory() const { return m_eCategory; }
    // The policy of a row; POLICY_END outside the list.
    VDB::TPolicyType GetRowType(long row) const;
    // The pop-up menu as the context menu shows it (the caller owns it).
    wxMenu* MakeMenu();

private:
    void OnItemActivated(wxListEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnNew(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnProperties(wxCommandEvent& event);
    void OnEnable(wxCommandEvent& event);
    void OnDisable(wxCommandEvent& event);
    void OnUpdateAlways(wxUpdateUIEvent& event);
    void OnUpdateOneSelected(wxUpdateUIEvent& event);
    void OnUpdateOneOrMoreSelected(wxUpdateUIEvent& event);
    void OnUpdateOther(wxUpdateUIEvent& event);
    VCM::CArray<long> SelectedRows() const;

    VDB::CPolicySet m_oSet;                    // the working copy, of the category only
    VDB::TPolicyCategory m_eCategory;          // the category shown
    VCM::CArray<VDB::TPolicyType> m_aRowTypes; // the policy of each row

    wxDECLARE_EVENT_TABLE();
};

class CPolicySelectionDlg : public CDialog
{
public:
    CPolicySelectionDlg(wxWindow* parent, const VDB::CPolicySet& set,
                        VDB::TPolicyCategory category);
    ~CPolicySelectionDlg() override;

    int GetPolicyCount() const { return m_aPicked.GetCount(); }
    VDB::TPolicyType GetPolicy(int index) const { return m_aPicked[index]; }
    wxListCtrl* GetList() const { return m_pList; }
    void DoOK();

private:
    void OnOK(wxCommandEvent& event);
    void OnItemActivated(wxListEvent& event);

    VCM::CArray<VDB::TPolicyType> m_aPicked;   // the result, in list order
    wxListCtrl* m_pList = nullptr;             // child of the dialog
    VCM::CArray<VDB::TPolicyType> m_aRowTypes; // the policy of each row

    wxDECLARE_EVENT_TABLE();
};

class CPolicyTypeDescriptionDlg : public CDialog
{
public:
    // enabled and value are shown and, on OK, written back (whichever the policy uses).
    CPolicyTypeDescriptionDlg(wxWindow* parent, VDB::TPolicyType type, bool& enabled,
                              VCM::CString& value);
    ~CPolicyTypeDescriptionDlg() override;

private:
    wxString m_strValue;    // the text field's value, written to the caller's on OK
    VCM::CString* m_pValue; // the caller's text
    bool m_bText;           // a text policy
    bool TransferDataFromWindow() override;
};

} // namespace TARNIX::VWX
