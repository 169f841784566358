/*
 * Fills a property bag from the element, shows it in a grid and, on OK, either applies the edited
 * bag or puts the old one back. The element is not written to before OK, so Cancel has nothing to
 * undo. The frame's display panel supplies the tree that is searched for a field clash and takes
 * the history entry. Frame and element are used without a null check and must outlive the dialog.
 */
#include "vwe/VWEPropertiesDlg.h"

#include "vwe/VWEDisplayPanel.h"
#include "vwe/VWEFrame.h"
#include "vwx/app/VWXApplication.h"

#include <wx/button.h>
#include <wx/propgrid/propgrid.h>
#include <wx/sizer.h>

namespace TARNIX::VWE
{

using VCM::CString;

// The id 5100 must stay the same here, on the OK button, in SetAffirmativeId and in EndModal.
// Cancel (5101) needs no entry, because the toolkit's dialog closes itself on the escape id.
wxBEGIN_EVENT_TABLE(CPropertiesDlg, VWX::CDialog) EVT_BUTTON(5100, CPropertiesDlg::OnOk)
    wxEND_EVENT_TABLE()

        CPropertiesDlg::CPropertiesDlg(CFrame* frame, CCtrlBase* element)
    : VWX::CDialog(frame, wxID_ANY, L"Properties", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox"),
      m_pFrame(frame), m_pElement(element)
{
    m_pSettings = std::make_unique<VWX::CDlgConfig>(L"XRCCtrlProps", 0, 0);
    m_pSettings->Initialise(static_cast<wxTopLevelWindow*>(this), VWX::CDlgConfig::SIZE_MEDIUM);
    element->GetProperties(m_oBag);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_pGrid = static_cast<wxPropertyGrid*>(m_oBag.GetPropertyGrid(this));
    sizer->Add(m_pGrid, 1, wxEXPAND | wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, 5100, L"&OK"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, 5101, L"&Cancel"), 0, 0, 0);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
    SetSizer(sizer);
    SetEscapeId(5101);
    SetAffirmativeId(5100);
    if (GetSize().GetWidth() < 200)
        Fit();
    SetMinSize(wxSize(300, 300));
}

CPropertiesDlg::~CPropertiesDlg() = default;

// Searches depth first and stops at the first clash. Case is ignored, so "Status" clashes with
// "status". The excluded element is passed over, but its children are still searched.
bool CPropertiesDlg::IsFieldBeingUsed(CCtrlBase* element, const CString& field, int excludedId)
{
    if (!element)
        return false;
    if (element->GetId() != excludedId && !element->GetField().IsEmpty() &&
        element->GetField().CmpNoCase(field) == 0 && !element->CanHaveDuplicateField())
        return true;
    for (int i = 0; i < element->GetChildCount(); ++i)
        if (IsFieldBeingUsed(element->GetChild(i), field, excludedId))
            return true;
    return false;
}

void CPropertiesDlg::OnOk(wxCommandEvent&)
{
    const CProperties before = m_oBag.UpdateFromGrid(m_pGrid);
    CPropertyNode* field = nullptr;
    if (m_oBag.GetPropertyByName(L"Field", field, false) && !field->m_strValue.IsEmpty() &&
        !m_pElement->CanHaveDuplicateField() &&
        IsFieldBeingUsed(m_pFrame->GetDisplayPanel()->GetTopLevelPanel(), field->m_strValue,
                         m_pElement->GetId()))
    {
        CString message;
        message.Format(L"The field '%s' is being used by another control", field->m_strValue);
        wxGetApp().DisplayMessage(message, wxOK | wxICON_EXCLAMATION, nullptr, CString(),
                                  CString());
        // The grid keeps what the user typed, while the bag returns to the state before this
        // attempt. The next OK therefore records the original values as its "before".
        m_oBag = before;
        return;
    }
    m_oBag.ResetProcessing();
    m_pElement->UpdateFromProperties(m_oBag);
    // Copied after the update because an element may correct the bag while reading it, as
    // CTextCtrl does with "Multiline". Redo then gets the values really applied.
    CProperties after(m_oBag);
    after.ResetProcessing();
    m_pFrame->GetDisplayPanel()->AddHistoryNode(CHistoryNode(m_pElement->GetId(), before, after));
    m_pSettings->Finalise(static_cast<wxTopLevelWindow*>(this));
    EndModal(5100);
}

} // namespace TARNIX::VWE
