#pragma once

// "Load Filters": the saved filter sets of one kind (include or exclude), to pick the one that
// replaces a filter list, and to delete, rename or edit sets. Delete, rename and edit write to
// the options file at once; Cancel does not undo them.
//
// Storage (client options): group "/FileFilterSets/include" or "/FileFilterSets/exclude", one
// entry per set, the set name as the entry's name and the filter text (patterns joined with
// ",") as its value. A set name is an entry name: never empty, never with "/"; a new
// name that another set holds replaces that set only after the user agreed.

#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXPropertySheet.h"

class wxListCtrl;
class wxListEvent;

namespace TARNIX::VWX
{

class CConsistencyFilterSetSelectionDlg;

class CConsistencyFilterSetSelectionGenPg : public CPropertySheetPageBase
{
public:
    CConsistencyFilterSetSelectionGenPg(CConsistencyFilterSetSelectionDlg* sheet, bool include);

    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    bool OnOk() override;
    // Column 0 of the first selected row; empty for none.
    VCM::CString GetSelectedFilterName() const;
    wxListCtrl* GetList() const;

    // Whether a set may be stored under the name: true when no set has it or the user agreed
    // to replace it.
    static bool AskReplace(wxWindow* parent, bool include, const VCM::CString& name);

private:
    void OnDelete(wxCommandEvent& event);
    void OnRename(wxCommandEvent& event);
    void OnEditFilters(wxCommandEvent& event);
    void OnUpdateSingleSelection(wxUpdateUIEvent& event);
    void OnItemActivated(wxListEvent& event);
    long FirstSelected() const;

    CConsistencyFilterSetSelectionDlg* m_pSheet; // the dialog, which owns the page
    bool m_bInclude;                             // the include sets (false: exclude sets)
};

class CConsistencyFilterSetSelectionDlg : public CPropertySheetBase
{
public:
    CConsistencyFilterSetSelectionDlg(wxWindow* parent, bool include);

    VCM::CString GetSelectedFilterName() const { return m_pPage->GetSelectedFilterName(); }
    CConsistencyFilterSetSelectionGenPg* GetGenPage() const { return m_pPage; }

private:
    CConsistencyFilterSetSelectionGenPg* m_pPage = nullptr;
};

} // namespace TARNIX::VWX
