#pragma once
// The custom values of a custom-value issue field with its default value: listed, added,
// changed, deleted and put in order, in list form (the field wizard, the values dialog) or in
// check-list form (the form's value selection, which reads the ticks). A field keeps its values
// as one text joined with ";"; several default entries are joined with "|". Neither character
// can be escaped, so a new or changed value that is empty or holds one of them is refused.

#include "vro/VROIssueRecords.h"
#include "vwx/dialogs/VWXDialog.h"

#include <wx/panel.h>

#include <functional>

class wxCheckListBox;
class wxComboBox;
class wxListCtrl;

namespace TARNIX::VWX
{

class CIssueFieldValuesSelCtrl : public wxPanel
{
public:
    CIssueFieldValuesSelCtrl(wxWindow* parent, const VRO::TIssueField& field, bool checkList);
    ~CIssueFieldValuesSelCtrl() override;

    VCM::CString GetValuesString() const;
    VCM::CString GetDefault() const;
    wxCheckListBox* GetCheckListBox() { return m_pCheckList; }
    wxListCtrl* GetListCtrl() const { return m_pList; }
    wxComboBox* GetDefaultBox() const { return m_pDefault; }

    // The values in list order.
    int GetValueCount() const;
    VCM::CString GetValue(int index) const;
    // The selected position (first selected row); -1 when none.
    int GetSelection() const;
    void Select(int index);

    // Whether a value entered by the user can be stored; false with the reason.
    static bool CheckValue(const VCM::CString& value, VCM::CString& reason);

    void OnNew(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnUp(wxCommandEvent& event);
    void OnDown(wxCommandEvent& event);
    void OnUpdateNew(wxUpdateUIEvent& event);
    void OnUpdateEdit(wxUpdateUIEvent& event);
    void OnUpdateDelete(wxUpdateUIEvent& event);

    // The text asked for by New and Update; tests put in their own. False: cancelled.
    using TAsker =
        std::function<bool(const wxString& message, const wxString& current, wxString& entered)>;
    void SetAsker(TAsker asker) { m_fnAsk = std::move(asker); }

private:
    void AppendValue(const wxString& value);
    void SetValueAt(int index, const wxString& value);
    void RemoveAt(int index);
    void InsertAt(int index, const wxString& value, bool checked);
    void Move(int delta);
    bool Ask(const wxString& message, const wxString& current, wxString& entered);

    wxListCtrl* m_pList = nullptr;
    wxCheckListBox* m_pCheckList = nullptr;
    wxComboBox* m_pDefault = nullptr;
    VRO::TIssueField m_tField;
    TAsker m_fnAsk;
    wxDECLARE_EVENT_TABLE();
};

class CIssueFieldValuesSelDlg : public CDialog
{
public:
    CIssueFieldValuesSelDlg(wxWindow* parent, const VRO::TIssueField& field);
    ~CIssueFieldValuesSelDlg() override;
    VCM::CString GetValues() const { return m_pCtrl->GetValuesString(); }
    CIssueFieldValuesSelCtrl* GetCtrl() const { return m_pCtrl; }

private:
    CIssueFieldValuesSelCtrl* m_pCtrl = nullptr;
};

} // namespace TARNIX::VWX
