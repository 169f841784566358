#pragma once

// The dialogs that edit one custom action (its name and where it is offered) and one custom
// property (its name and value), from the layouts "CustomActionPropDlg" and
// "CustomPropPropDlg". Names and values take ASCII characters only; an empty name is refused
// and the dialog stays open. OK ends them with 5100, Cancel with 5101.

#include "vro/VROCustomActionEnum.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXDlgConfig.h"

class wxCheckListBox;

namespace TARNIX::VWX
{

class CCustomActionPropDlg : public CDialog
{
public:
    CCustomActionPropDlg(wxWindow* parent, const VRO::TCustomAction& action);
    ~CCustomActionPropDlg() override;

    VCM::CString GetActionName() const { return m_strName; }
    // Bit i set when item i of the check list is ticked; 0 without the check list.
    unsigned int GetAvailabilityBitset() const;
    bool IsLoaded() const { return m_bLoaded; }

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxString m_strName;
    wxCheckListBox* m_pAvailability = nullptr;
    CDlgConfig m_oConfig;
    bool m_bLoaded = false;
};

class CCustomPropPropDlg : public CDialog
{
public:
    CCustomPropPropDlg(wxWindow* parent, const VRO::TCustomAction& property);
    ~CCustomPropPropDlg() override;

    VCM::CString GetPropName() const { return m_strName; }
    VCM::CString GetValue() const { return m_strValue; }
    bool IsLoaded() const { return m_bLoaded; }

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxString m_strName;
    wxString m_strValue;
    CDlgConfig m_oConfig;
    bool m_bLoaded = false;
};

} // namespace TARNIX::VWX
