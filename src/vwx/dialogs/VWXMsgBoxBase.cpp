#include "vwx/dialogs/VWXMsgBoxBase.h"

#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXMsgBoxDialog.h"

#include <wx/msgdlg.h>

namespace TARNIX::VWX
{

CMessageBoxBase::CMessageBoxBase(wxWindow* parent, const VCM::CString& caption,
                                 const VCM::CString& message, unsigned int style,
                                 const VCM::CString& key, const VCM::CString& confirmationText,
                                 const VCM::CString& extraText)
    : m_strKey(key), m_nStyle(style), m_strConfirmation(confirmationText)
{
    // A box without a caption of its own carries the program's name: the toolkit's default
    // caption leaves the title bar empty on some desktops.
    const VCM::CString title = caption.empty() ? VCM::CString(L"Tarnix") : caption;
    if (key.empty() && confirmationText.empty())
    {
        m_pPlainDlg = new wxMessageDialog(parent, message, title, style | wxSTAY_ON_TOP);
        if (!extraText.empty())
            m_pPlainDlg->SetExtendedMessage(extraText);
        return;
    }
    m_pCustomDlg =
        new CMessageBoxDialog(parent, this, title, message, style, confirmationText, extraText);
}

CMessageBoxBase::~CMessageBoxBase()
{
    if (m_pCustomDlg)
        m_pCustomDlg->Destroy();
    delete m_pPlainDlg;
}

int CMessageBoxBase::ShowModal()
{
    int result = 0;
    if (Initialise(result))
        return result;
    if (m_pCustomDlg)
        result = m_pCustomDlg->ShowModal();
    else if (m_pPlainDlg)
        result = m_pPlainDlg->ShowModal();
    Finalise(result);
    return result;
}

bool CMessageBoxBase::Initialise(int&)
{
    return false;
}

void CMessageBoxBase::Finalise(int) {}

void CMessageBoxBase::CheckboxClicked(const int&, bool) {}

bool CMessageBoxBase::ValidateOK()
{
    return true;
}

void CMessageBoxBase::AddCheckbox(const int& id, const VCM::CString& label, bool value)
{
    if (m_pPlainDlg)
    {
        m_pCustomDlg = new CMessageBoxDialog(
            m_pPlainDlg->GetParent(), this, m_pPlainDlg->GetTitle(), m_pPlainDlg->GetMessage(),
            m_nStyle, m_strConfirmation, m_pPlainDlg->GetExtendedMessage());
        delete m_pPlainDlg;
        m_pPlainDlg = nullptr;
    }
    m_pCustomDlg->AddCheckbox(id, label, value);
}

bool CMessageBoxBase::GetCheckboxValue(const int& id)
{
    return m_pCustomDlg && m_pCustomDlg->GetCheckboxValue(id);
}

void CMessageBoxBase::SetCheckboxValue(const int& id, bool value)
{
    if (m_pCustomDlg)
        m_pCustomDlg->SetCheckboxValue(id, value);
}

void CMessageBoxBase::EnableCheckbox(const int& id, bool enable)
{
    if (m_pCustomDlg)
        m_pCustomDlg->EnableCheckbox(id, enable);
}

void CMessageBoxBase::SaveValue(const int& id, bool value)
{
    if (!m_strKey.empty())
        CDlgConfig(m_strKey, 0, 0).Write(GetConfigLabel(id), value);
}

bool CMessageBoxBase::LoadValue(const int& id, bool defaultValue)
{
    if (m_strKey.empty())
        return defaultValue;
    bool value = defaultValue;
    CDlgConfig(m_strKey, 0, 0).Read(GetConfigLabel(id), &value, defaultValue);
    return value;
}

VCM::CString CMessageBoxBase::GetConfigLabel(const int& id)
{
    VCM::CString label;
    label.Format(L"Checkbox%d", id);
    return label;
}

} // namespace TARNIX::VWX
