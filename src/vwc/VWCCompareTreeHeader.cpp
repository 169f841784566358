/*
 * Lays out a text field and a "..." button in one row and passes the field's text in and out. The
 * text is kept only in the field, so GetHeader returns what was last set or typed.
 */
#include "VWCCompareTreeHeader.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace TARNIX::VWC
{

CCompareTreeHeader::CCompareTreeHeader(wxWindow* parent, bool enabled, const VCM::CString& text,
                                       int id)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE)
{
    // Enter in the field is the side's "typed" notification (text enter).
    m_pText = new wxTextCtrl(this, id, text, wxDefaultPosition, wxSize(-1, 20),
                             wxBORDER_SIMPLE | wxTE_PROCESS_ENTER);
    m_pButton = new wxButton(this, id, L"...", wxDefaultPosition, wxSize(20, 20), wxBU_EXACTFIT);
    m_pButton->Enable(enabled);
    m_pText->Enable(enabled);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    // Proportion 1 gives the field all spare width; 0 keeps the button at its own.
    sizer->Add(m_pText, 1, wxEXPAND, 0);
    sizer->Add(m_pButton, 0, wxEXPAND | wxLEFT, 4);
    SetSizer(sizer);
    Layout();
}

void CCompareTreeHeader::SetHeader(const VCM::CString& text)
{
    // SetValue, unlike ChangeValue, also raises wxEVT_TEXT under the shared ID.
    m_pText->SetValue(text);
    m_pText->Refresh();
}

VCM::CString CCompareTreeHeader::GetHeader() const
{
    return m_pText->GetValue();
}

} // namespace TARNIX::VWC
