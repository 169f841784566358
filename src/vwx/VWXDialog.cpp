#include "vwx/VWXDialog.h"

#include "vwx/VWXApplication.h"
#include "vwx/VWXFrameBase.h"
#include "vwx/VWXImageFactory.h"

#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

CDialog::CDialog(wxWindow* parent, int id, const VCM::CString& title, const wxPoint& position,
                 const wxSize& size, long style, const VCM::CString& name)
    : wxDialog(parent, id, title, position, size, style, name)
{
}

int CDialog::ShowModal()
{
    CApplication& app = wxGetApp();
    if (!GetIcon().IsOk())
        if (CFrameBase* frame = app.GetFrame())
        {
            const wxIconBundle& icons = frame->GetImageFactory()->GetTarnixIcon();
            if (!icons.IsEmpty())
                SetIcons(icons);
        }
    CDialogShowModalHelper registration(this);
    OnPreModal();
    app.EnableWindowsAfterYield(false);
    app.AddDeferredWindowRaise(this);
    const int result = wxDialog::ShowModal();
    OnPostModal(result);
    return result;
}

CDialogShowModalHelper::CDialogShowModalHelper(wxWindow* dialog) : m_bRegistered(false)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        frame->RunModalDialog(dialog);
        m_bRegistered = true;
    }
}

CDialogShowModalHelper::~CDialogShowModalHelper()
{
    if (!m_bRegistered)
        return;
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->EndModalDialog();
}

void CWindow::AttachCtrl(const wchar_t* placeholderName, wxWindow* control)
{
    if (!control)
        return;
    wxXmlResource::Get()->AttachUnknownControl(placeholderName, control, nullptr);
}

} // namespace TARNIX::VWX
