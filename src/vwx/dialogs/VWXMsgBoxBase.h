#pragma once

// Message boxes. CMessageBoxBase shows the toolkit's plain message dialog, or the program's
// own CMessageBoxDialog when a key or a confirmation text is given or a check box is added:
// an image, the message, an extra text, check boxes whose values may persist under the key,
// and a confirmation box (20134) that must be ticked before Yes or OK can be pressed.
//
// Results: 5100 OK, 5101 Cancel, 5103 Yes, 5104 No. Stored values live in the GUI state file
// (VWXDlgConfig.h) under the key: "show", "retcode" and "Checkbox<id>".

#include "vcm/VCMString.h"

class wxMessageDialog;
class wxWindow;

namespace TARNIX::VWX
{

class CMessageBoxDialog;

// The confirmation check box of a box with a confirmation text.
constexpr int kConfirmationCheckbox = 20134; // a control id, not the consistency-check command

class CMessageBoxBase
{
public:
    CMessageBoxBase(wxWindow* parent, const VCM::CString& caption, const VCM::CString& message,
                    unsigned int style, const VCM::CString& key,
                    const VCM::CString& confirmationText, const VCM::CString& extraText);
    virtual ~CMessageBoxBase();
    CMessageBoxBase(const CMessageBoxBase&) = delete;
    CMessageBoxBase& operator=(const CMessageBoxBase&) = delete;

    virtual int ShowModal();
    // True: the box is not shown and result holds the answer.
    virtual bool Initialise(int& result);
    virtual void Finalise(int result);
    virtual void CheckboxClicked(const int& id, bool value);
    // False keeps the dialog open when Yes or OK is pressed.
    virtual bool ValidateOK();

    void AddCheckbox(const int& id, const VCM::CString& label, bool value);
    bool GetCheckboxValue(const int& id);
    void SetCheckboxValue(const int& id, bool value);
    void EnableCheckbox(const int& id, bool enable);
    void SaveValue(const int& id, bool value);
    bool LoadValue(const int& id, bool defaultValue);
    static VCM::CString GetConfigLabel(const int& id);

    const VCM::CString& GetKey() const { return m_strKey; }
    unsigned int GetStyle() const { return m_nStyle; }
    // The dialog shown: the program's own one, or null while the toolkit's is used.
    CMessageBoxDialog* GetCustomDialog() const { return m_pCustomDlg; }
    wxMessageDialog* GetPlainDialog() const { return m_pPlainDlg; }

private:
    VCM::CString m_strKey;                     // settings key; empty: nothing stored or read
    unsigned int m_nStyle;                     // toolkit message-box style bits
    VCM::CString m_strConfirmation;            // label of box 20134; empty: no such box
    CMessageBoxDialog* m_pCustomDlg = nullptr; // owned; set when the program's dialog is used
    wxMessageDialog* m_pPlainDlg = nullptr;    // owned; set when the toolkit's dialog is used
};

} // namespace TARNIX::VWX
