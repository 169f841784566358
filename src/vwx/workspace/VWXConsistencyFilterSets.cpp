#include "vwxworkspace/VWXConsistencyFilterSets.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwxworkspace/VWXConsistencyFilters.h"

#include <wx/listctrl.h>
#include <wx/textdlg.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

VCM::CString SetsHelp()
{
    return CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::CHAPTER_CONSISTENCY, 3,
                                            VCM::CString());
}

bool HasSet(bool include, const VCM::CString& name)
{
    VCM::CArray<VCM::CString> names, values;
    VRO::COptionsConfig().GetFilterSets(include, names, values);
    for (int i = 0; i < names.GetCount(); ++i)
        if (names[i] == name)
            return true;
    return false;
}

// A name the user typed for a set: trimmed, refused (with a word why) when it cannot be a key.
bool AcceptName(wxWindow* parent, VCM::CString& name)
{
    name = name.Strip(wxString::both);
    if (CConsistencyFiltersCtrl::IsValidSetName(name))
        return true;
    wxGetApp().DisplayMessage(L"A filter set needs a name, without '/'.", MSGBOX_WARNING, parent,
                              VCM::CString(), VCM::CString());
    return false;
}

} // namespace

CConsistencyFilterSetSelectionGenPg::CConsistencyFilterSetSelectionGenPg(
    CConsistencyFilterSetSelectionDlg* sheet, bool include)
    : CPropertySheetPageBase(sheet, L"FilterSetSelectionDlg"), m_pSheet(sheet), m_bInclude(include)
{
    Bind(wxEVT_BUTTON, &CConsistencyFilterSetSelectionGenPg::OnDelete, this, XRCID("btnDelete"));
    Bind(wxEVT_BUTTON, &CConsistencyFilterSetSelectionGenPg::OnRename, this, XRCID("btnRename"));
    Bind(wxEVT_BUTTON, &CConsistencyFilterSetSelectionGenPg::OnEditFilters, this,
         XRCID("btnFilters"));
    Bind(wxEVT_UPDATE_UI, &CConsistencyFilterSetSelectionGenPg::OnUpdateSingleSelection, this,
         XRCID("btnRename"));
    Bind(wxEVT_UPDATE_UI, &CConsistencyFilterSetSelectionGenPg::OnUpdateSingleSelection, this,
         XRCID("btnFilters"));
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CConsistencyFilterSetSelectionGenPg::OnItemActivated, this,
         XRCID("lstFilterSets"));
}

wxListCtrl* CConsistencyFilterSetSelectionGenPg::GetList() const
{
    return dynamic_cast<wxListCtrl*>(FindWindow(XRCID("lstFilterSets")));
}

void CConsistencyFilterSetSelectionGenPg::OnCreateControls()
{
    VCM::CArray<VCM::CString> names, values;
    VRO::COptionsConfig().GetFilterSets(m_bInclude, names, values);
    wxListCtrl* list = GetList();
    if (!list)
        return;
    list->InsertColumn(0, L"Filter Set Name", wxLIST_FORMAT_LEFT, 200);
    list->InsertColumn(1, L"Filters", wxLIST_FORMAT_LEFT, 200);
    for (int i = 0; i < names.GetCount(); ++i)
    {
        const long row = list->InsertItem(i, names[i]);
        list->SetItem(row, 1, values[i]);
    }
    if (names.GetCount() > 0)
        list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

long CConsistencyFilterSetSelectionGenPg::FirstSelected() const
{
    wxListCtrl* list = GetList();
    return list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
}

VCM::CString CConsistencyFilterSetSelectionGenPg::GetSelectedFilterName() const
{
    const long row = FirstSelected();
    return row < 0 ? VCM::CString() : VCM::CString(GetList()->GetItemText(row, 0));
}

bool CConsistencyFilterSetSelectionGenPg::OnOk()
{
    wxListCtrl* list = GetList();
    if (list && list->GetSelectedItemCount() == 1)
        return true;
    wxGetApp().DisplayMessage(L"You must select one saved filter set.", MSGBOX_WARNING, this,
                              VCM::CString(), VCM::CString());
    return false;
}

bool CConsistencyFilterSetSelectionGenPg::AskReplace(wxWindow* parent, bool include,
                                                     const VCM::CString& name)
{
    if (!HasSet(include, name))
        return true;
    VCM::CString question;
    question.Format(L"A filter set named '%s' already exists. Do you want to replace it?",
                    name.wc_str());
    return wxGetApp().DisplayMessage(question, MSGBOX_YES_NO_QUESTION, parent, VCM::CString(),
                                     VCM::CString()) == wxID_YES;
}

void CConsistencyFilterSetSelectionGenPg::OnDelete(wxCommandEvent&)
{
    wxListCtrl* list = GetList();
    if (!list)
        return;
    VRO::COptionsConfig options;
    for (long row = FirstSelected(); row >= 0; row = FirstSelected())
    {
        options.DeleteFilterSet(m_bInclude, list->GetItemText(row, 0));
        if (!list->DeleteItem(row))
            break;
    }
}

void CConsistencyFilterSetSelectionGenPg::OnRename(wxCommandEvent&)
{
    const long row = FirstSelected();
    if (row < 0)
        return;
    wxListCtrl* list = GetList();
    const VCM::CString oldName = list->GetItemText(row, 0);
    wxTextEntryDialog entry(this, L"What is the new name for this set of filters?", L"Tarnix",
                            oldName, wxOK | wxCANCEL | wxCENTRE);
    VCM::CString newName;
    for (;;)
    {
        if (entry.ShowModal() != wxID_OK)
            return;
        newName = entry.GetValue();
        if (!AcceptName(this, newName))
            continue;
        if (newName == oldName)
            return;
        if (AskReplace(this, m_bInclude, newName))
            break;
    }
    VRO::COptionsConfig options;
    VCM::CArray<VCM::CFilePath> filters;
    options.GetFilterSet(m_bInclude, oldName, filters);
    options.DeleteFilterSet(m_bInclude, oldName);
    options.AddFilterSet(m_bInclude, newName, filters);
    list->SetItemText(row, newName);
    // A replaced set leaves its row.
    for (long other = list->GetItemCount() - 1; other >= 0; --other)
        if (other != row && list->GetItemText(other, 0) == newName)
            list->DeleteItem(other);
}

void CConsistencyFilterSetSelectionGenPg::OnEditFilters(wxCommandEvent&)
{
    const long row = FirstSelected();
    if (row < 0)
        return;
    wxListCtrl* list = GetList();
    wxTextEntryDialog entry(this, L"Please enter the filters of this set", L"Tarnix",
                            list->GetItemText(row, 1), wxOK | wxCANCEL | wxCENTRE);
    if (entry.ShowModal() != wxID_OK)
        return;
    VRO::COptionsConfig().UpdateFilterSet(m_bInclude, list->GetItemText(row, 0), entry.GetValue());
    list->SetItem(row, 1, entry.GetValue());
}

void CConsistencyFilterSetSelectionGenPg::OnUpdateSingleSelection(wxUpdateUIEvent& event)
{
    wxListCtrl* list = GetList();
    event.Enable(list && list->GetSelectedItemCount() == 1);
}

void CConsistencyFilterSetSelectionGenPg::OnItemActivated(wxListEvent&)
{
    m_pSheet->DoOk();
}

CConsistencyFilterSetSelectionDlg::CConsistencyFilterSetSelectionDlg(wxWindow* parent, bool include)
    : CPropertySheetBase(parent, L"Load Filters", SetsHelp().wc_str(), L"FilterSetSelectionDlg", 13,
                         CDlgConfig::SIZE_MEDIUM)
{
    m_pPage = new CConsistencyFilterSetSelectionGenPg(this, include);
    AddPage(m_pPage, L"Filters", true);
}

} // namespace TARNIX::VWX
