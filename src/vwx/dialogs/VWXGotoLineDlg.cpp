/*
 * Loads the "GotoLine" layout and lets the user type a line number. SetLine puts in the starting
 * line and the upper limit before the dialog is shown, OnOk checks what GetLine reads, and a
 * refused number leaves the dialog open after an error message.
 */
#include "vwx/dialogs/VWXGotoLineDlg.h"

#include "vcm/VCMResources.h"
#include "vwx/app/VWXApplication.h"

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include <cwchar>

namespace TARNIX::VWX
{

namespace
{
const wchar_t* const PSZ_GOTO_RES = L"GotoLine";
}

CGotoLineDlg::CGotoLineDlg(wxWindow* parent)
{
    wxXmlResource* resources = wxXmlResource::Get();
    // A failed load leaves the dialog without controls or handlers, which is why SetLine and
    // GetLine test the field for null.
    if (!resources->Load(VCM::CResourcePath(PSZ_GOTO_RES)) ||
        !resources->LoadDialog(this, parent, PSZ_GOTO_RES))
        return;
    if (auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtLineNo"))))
    {
        field->SetValidator(wxTextValidator(wxFILTER_DIGITS));
        field->SetValue(L"1");
    }
    if (auto* ok = dynamic_cast<wxButton*>(FindWindow(XRCID("btnOK"))))
    {
        ok->SetDefault();
        Bind(wxEVT_BUTTON, &CGotoLineDlg::OnOkButton, this, ok->GetId());
    }
    if (wxWindow* cancel = FindWindow(XRCID("btnCancel")))
        SetEscapeId(cancel->GetId());
}

CGotoLineDlg::~CGotoLineDlg()
{
    wxXmlResource::Get()->Unload(VCM::CResourcePath(PSZ_GOTO_RES));
}

void CGotoLineDlg::SetLine(int line, int highest)
{
    m_nHighest = highest;
    if (auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtLineNo"))))
        field->SetValue(wxString::Format(L"%d", line));
}

int CGotoLineDlg::GetLine() const
{
    auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtLineNo")));
    if (!field)
        return 0;
    // An empty field parses as 0, the same answer as a missing field, and OnOk refuses it.
    return static_cast<int>(std::wcstol(field->GetValue().wc_str(), nullptr, 10));
}

bool CGotoLineDlg::OnOk()
{
    const int line = GetLine();
    // With a highest line of 250, 1 and 250 pass while 0 and 251 are refused; with 0, any positive
    // number passes.
    if (line > 0 && (m_nHighest == 0 || line <= m_nHighest))
    {
        EndModal(wxID_OK);
        return true;
    }
    VCM::CString message;
    if (m_nHighest > 0)
        message.Format(L"You must provide a valid line number (1-%d)", m_nHighest);
    else
        message = L"You must provide a valid line number";
    wxGetApp().DisplayMessage(message, wxOK | wxICON_ERROR, this, L"", L"");
    return false;
}

void CGotoLineDlg::OnOkButton(wxCommandEvent&)
{
    OnOk();
}

} // namespace TARNIX::VWX
