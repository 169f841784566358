#pragma once

// The program's own message dialog, laid out by the XRC resource "MessageBox" (controls
// "bmpImage", "stcMessage", "stcExtra", "btnYes", "btnNo", "btnOK", "btnCancel"; the sizer of
// "stcExtra" receives the check boxes).

#include "vwx/dialogs/VWXDialog.h"

#include <map>

class wxCheckBox;
class wxSizer;

namespace TARNIX::VWX
{

class CMessageBoxBase;

extern const wchar_t* const PSZRESOURCEDLGNAME; // "MessageBox"

class CMessageBoxDialog : public CDialog
{
public:
    CMessageBoxDialog(wxWindow* parent, CMessageBoxBase* owner, const VCM::CString& caption,
                      const VCM::CString& message, unsigned int style,
                      const VCM::CString& confirmationText, const VCM::CString& extraText);

    int ShowModal() override;
    void AddCheckbox(int id, const VCM::CString& label, bool value);
    bool GetCheckboxValue(int id) const;
    void SetCheckboxValue(int id, bool value);
    void EnableCheckbox(int id, bool enable);
    wxCheckBox* GetCheckbox(int id) const;
    wxSizer* GetCheckboxSizer();
    void HighlightMsg();
    // Whether the layout resource was loaded.
    bool IsLoaded() const { return m_bLoaded; }

private:
    void OnYes(wxCommandEvent& event);
    void OnNo(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnCheckbox(wxCommandEvent& event);

    CMessageBoxBase* m_pOwner;                // not owned; gets ValidateOK and CheckboxClicked
    unsigned int m_nStyle;                    // toolkit message-box style bits
    VCM::CString m_strConfirmation;           // label of box 20134; empty: none
    std::map<int, wxCheckBox*> m_mCheckboxes; // every box added, by identifier
    wxSizer* m_pCheckboxSizer = nullptr;      // the sizer of "stcExtra", found on first use
    bool m_bLoaded = false;                   // the layout resource was loaded
};

} // namespace TARNIX::VWX
