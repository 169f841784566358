#pragma once

// "Select Values": the possible values of a form field that holds several (custom values, or
// users and groups) as a check list with the current ones ticked; OK gives the ticked values
// joined by "|". On a connection whose access word allows it, a custom field is shown in the
// custom values editor instead, whose changes to the field's values or default are written
// back to the field on the server.

#include "vro/VROIssueRecords.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXDlgConfig.h"

class wxCheckListBox;

namespace TARNIX::VWX
{

class CIssueFieldValuesSelCtrl;
class CReposNodeFactory;

class CXRCIssueFieldSelDlg : public CDialog
{
public:
    CXRCIssueFieldSelDlg(wxWindow* parent, CReposNodeFactory* factory,
                         const VRO::TIssueField& field, const VCM::CString& values);
    ~CXRCIssueFieldSelDlg() override;

    void OnPreModal() override;
    VCM::CString GetValues();

    wxCheckListBox* GetCheckList() const;
    CIssueFieldValuesSelCtrl* GetEditor() const { return m_pEditor; }

private:
    void OnCancel(wxCommandEvent& event);

    CReposNodeFactory* m_pFactory;                 // not owned
    wxCheckListBox* m_pList = nullptr;             // the plain list; null with the editor
    CIssueFieldValuesSelCtrl* m_pEditor = nullptr; // the editor; null with the plain list
    VRO::TIssueField m_tField;
    VCM::CString m_strValues;
    CDlgConfig m_oSettings;
};

} // namespace TARNIX::VWX
