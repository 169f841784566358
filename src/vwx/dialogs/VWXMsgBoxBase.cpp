#include "vwx/dialogs/VWXMsgBoxBase.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXToolkitFunction.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXMsgBoxDialog.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/msgdlg.h>

namespace TARNIX::VWX
{

namespace
{

// The toolkit's functions that put a picture into its message dialog, looked up in its own
// library, which is loaded already; null where the toolkit has none.
struct TGtkImageCalls
{
    void* (*m_pNewFromPixbuf)(void*) = nullptr;  // gtk_image_new_from_pixbuf
    void (*m_pSetImage)(void*, void*) = nullptr; // gtk_message_dialog_set_image
    void (*m_pShow)(void*) = nullptr;            // gtk_widget_show
    TGtkImageCalls()
    {
        FindToolkitFunction(m_pNewFromPixbuf, "gtk_image_new_from_pixbuf");
        FindToolkitFunction(m_pSetImage, "gtk_message_dialog_set_image");
        FindToolkitFunction(m_pShow, "gtk_widget_show");
    }
    bool IsOk() const { return m_pNewFromPixbuf && m_pSetImage && m_pShow; }
};

// The toolkit's plain message dialog with the picture of its kind (information, question,
// warning, error), as the program's own dialog shows it: the toolkit draws none on desktops
// whose theme leaves the picture out. The dialog's window exists only once it runs, so the
// picture goes in from the first turn of its loop.
class CPlainMessageDialog final : public wxMessageDialog
{
public:
    using wxMessageDialog::wxMessageDialog;

    int ShowModal() override
    {
        CallAfter([this] { ShowKind(); });
        return wxMessageDialog::ShowModal();
    }

private:
    void ShowKind()
    {
        static const TGtkImageCalls calls;
        CFrameBase* frame = wxGetApp().GetFrame();
        if (!calls.IsOk() || !frame || !m_widget)
            return;
        // The kind the toolkit takes when the style names none: information, or the question
        // of a Yes and No box.
        const wxBitmap bitmap = frame->GetMessageBoxBitmap(static_cast<unsigned int>(
            (GetMessageDialogStyle() & ~static_cast<long>(wxICON_MASK)) | GetEffectiveIcon()));
        if (!bitmap.IsOk())
            return;
        void* image = calls.m_pNewFromPixbuf(bitmap.GetPixbuf());
        if (!image)
            return;
        calls.m_pSetImage(m_widget, image);
        calls.m_pShow(image);
    }
};

// The window a box belongs to and stands over: the top-level window of the one given, or the
// window the user is in (that of the control with the keyboard, else the active floating frame,
// else the main window) when none is given or the given one is the main window while the user
// works in another.
wxWindow* OwnerWindow(wxWindow* parent)
{
    CApplication& app = wxGetApp();
    CFrameBase* frame = app.GetFrame();
    wxWindow* mainWindow = frame ? frame->GetFrameWindow() : nullptr;
    if (parent)
        parent = wxGetTopLevelParent(parent);
    if (parent && parent != mainWindow)
        return parent;
    wxWindow* focused = wxWindow::FindFocus();
    wxWindow* user = focused ? wxGetTopLevelParent(focused) : nullptr;
    if (!user && frame)
        user = frame->GetActiveFloatingFrame();
    if (user && user->IsShown())
        return user;
    return parent ? parent : app.GetVisibleFrame();
}

} // namespace

CMessageBoxBase::CMessageBoxBase(wxWindow* parent, const VCM::CString& caption,
                                 const VCM::CString& message, unsigned int style,
                                 const VCM::CString& key, const VCM::CString& confirmationText,
                                 const VCM::CString& extraText)
    : m_strKey(key), m_nStyle(style), m_strConfirmation(confirmationText)
{
    // A box without a caption of its own carries the program's name: the toolkit's default
    // caption leaves the title bar empty on some desktops.
    const VCM::CString title = caption.empty() ? VCM::CString(L"Tarnix") : caption;
    parent = OwnerWindow(parent);
    if (key.empty() && confirmationText.empty())
    {
        m_pPlainDlg = new CPlainMessageDialog(parent, message, title, style | wxSTAY_ON_TOP);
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
