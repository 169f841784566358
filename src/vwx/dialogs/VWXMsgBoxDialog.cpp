#include "vwx/dialogs/VWXMsgBoxDialog.h"

#include "vcm/VCMResources.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXMsgBoxBase.h"
#include "vwx/dialogs/VWXWindowPlace.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <memory>

namespace TARNIX::VWX
{

const wchar_t* const PSZRESOURCEDLGNAME = L"MessageBox";

CMessageBoxDialog::CMessageBoxDialog(wxWindow* parent, CMessageBoxBase* owner,
                                     const VCM::CString& caption, const VCM::CString& message,
                                     unsigned int style, const VCM::CString& confirmationText,
                                     const VCM::CString& extraText)
    : m_pOwner(owner), m_nStyle(style), m_strConfirmation(confirmationText)
{
    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->Load(VCM::CResourcePath(PSZRESOURCEDLGNAME)) ||
        !resources->LoadDialog(this, parent, PSZRESOURCEDLGNAME))
        return;
    m_bLoaded = true;
    if (!caption.empty())
        SetTitle(caption);

    if (auto* image = XRCCTRL(*this, "bmpImage", wxStaticBitmap))
    {
        wxBitmap bitmap;
        if (CFrameBase* frame = wxGetApp().GetFrame())
            bitmap = frame->GetMessageBoxBitmap(style);
        if (bitmap.IsOk())
        {
            image->SetBitmap(bitmap);
            image->Show();
        }
        else
            image->Hide();
    }
    const struct
    {
        const char* name;
        unsigned int bit;
    } buttons[] = {{"btnOK", wxOK}, {"btnCancel", wxCANCEL}, {"btnYes", wxYES}, {"btnNo", wxNO}};
    for (const auto& button : buttons)
        if (wxWindow* control = FindWindow(XRCID(button.name)))
            control->Show((style & button.bit) != 0);

    if (auto* text = XRCCTRL(*this, "stcMessage", wxStaticText))
    {
        text->SetLabel(message);
        text->Wrap(500);
    }
    if (!extraText.empty())
        if (auto* extra = XRCCTRL(*this, "stcExtra", wxStaticText))
        {
            extra->SetLabel(extraText);
            extra->Wrap(550);
            extra->Show();
        }
    if (!confirmationText.empty())
        HighlightMsg();
    Fit();

    // Escape closes every box as Cancel (never remembered as an answer), as the close box
    // and the toolkit's own message dialog do.
    Bind(wxEVT_CHAR_HOOK,
         [this](wxKeyEvent& event)
         {
             if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers())
                 EndModal(wxID_CANCEL);
             else
                 event.Skip();
         });

    Bind(wxEVT_BUTTON, &CMessageBoxDialog::OnYes, this, XRCID("btnYes"));
    Bind(wxEVT_BUTTON, &CMessageBoxDialog::OnNo, this, XRCID("btnNo"));
    Bind(wxEVT_BUTTON, &CMessageBoxDialog::OnOK, this, XRCID("btnOK"));
    Bind(wxEVT_BUTTON, &CMessageBoxDialog::OnCancel, this, XRCID("btnCancel"));
    Bind(wxEVT_UPDATE_UI, &CMessageBoxDialog::OnUpdateUI, this, XRCID("btnYes"));
    Bind(wxEVT_UPDATE_UI, &CMessageBoxDialog::OnUpdateUI, this, XRCID("btnOK"));
    Bind(wxEVT_CHECKBOX, &CMessageBoxDialog::OnCheckbox, this);
}

int CMessageBoxDialog::ShowModal()
{
    if (!m_strConfirmation.empty())
        AddCheckbox(kConfirmationCheckbox, m_strConfirmation, false);
    // The least size follows the boxes added since the window was made: a window manager
    // keeps a window that cannot be resized at the least size it was given, and would squeeze
    // a box added late to nothing.
    SetMinSize(wxDefaultSize);
    if (wxSizer* sizer = GetSizer())
        sizer->SetSizeHints(this);
    else
        Fit();
    const struct
    {
        const char* name;
        unsigned int bit;
    } order[] = {{"btnNo", wxNO}, {"btnCancel", wxCANCEL}, {"btnYes", wxYES}, {"btnOK", wxOK}};
    for (const auto& button : order)
        if (m_nStyle & button.bit)
        {
            if (wxWindow* control = FindWindow(XRCID(button.name)))
                control->SetFocus();
            break;
        }
    SetSize(620, GetSize().y);
    // A window manager frames the box only once it is shown, and may take its frame out of
    // the box's own room: the last row (the check boxes) would get no height at all. The room
    // the contents were fitted to is given back, a few times at most.
    const int fitted = GetClientSize().y;
    auto regrown = std::make_shared<int>(0);
    Bind(wxEVT_SIZE,
         [this, fitted, regrown](wxSizeEvent& event)
         {
             event.Skip();
             if (GetClientSize().y >= fitted || *regrown >= 3)
                 return;
             ++*regrown;
             CallAfter(
                 [this, fitted]
                 {
                     // The frame's own height is known by now; the width stays 620.
                     if (GetClientSize().y < fitted)
                         SetSize(620, fitted + GetSize().y - GetClientSize().y);
                 });
         });
    // Made from its resource at no place of its own: the box stands over the window it belongs
    // to, as the toolkit's own message dialog does, not at the screen's corner.
    CentreOnOwner(this);
    return CDialog::ShowModal();
}

wxSizer* CMessageBoxDialog::GetCheckboxSizer()
{
    if (!m_pCheckboxSizer)
        if (wxWindow* extra = FindWindow(XRCID("stcExtra")))
            m_pCheckboxSizer = extra->GetContainingSizer();
    return m_pCheckboxSizer;
}

void CMessageBoxDialog::AddCheckbox(int id, const VCM::CString& label, bool value)
{
    wxSizer* sizer = GetCheckboxSizer();
    if (!sizer)
        return;
    auto* box = new wxCheckBox(this, id, label);
    box->SetValue(value);
    sizer->Add(box, 0, wxTOP | wxBOTTOM, 5);
    m_mCheckboxes[id] = box;
}

wxCheckBox* CMessageBoxDialog::GetCheckbox(int id) const
{
    const auto it = m_mCheckboxes.find(id);
    return it == m_mCheckboxes.end() ? nullptr : it->second;
}

bool CMessageBoxDialog::GetCheckboxValue(int id) const
{
    wxCheckBox* box = GetCheckbox(id);
    return box && box->GetValue();
}

void CMessageBoxDialog::SetCheckboxValue(int id, bool value)
{
    if (wxCheckBox* box = GetCheckbox(id))
        box->SetValue(value);
}

void CMessageBoxDialog::EnableCheckbox(int id, bool enable)
{
    if (wxCheckBox* box = GetCheckbox(id))
        box->Enable(enable);
}

void CMessageBoxDialog::HighlightMsg()
{
    if (wxWindow* text = FindWindow(XRCID("stcMessage")))
        text->SetForegroundColour(*wxRED);
}

void CMessageBoxDialog::OnYes(wxCommandEvent&)
{
    if (m_pOwner->ValidateOK())
        EndModal(wxID_YES);
}

void CMessageBoxDialog::OnOK(wxCommandEvent&)
{
    if (m_pOwner->ValidateOK())
        EndModal(wxID_OK);
}

void CMessageBoxDialog::OnNo(wxCommandEvent&)
{
    EndModal(wxID_NO);
}

void CMessageBoxDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void CMessageBoxDialog::OnUpdateUI(wxUpdateUIEvent& event)
{
    wxCheckBox* confirmation = GetCheckbox(kConfirmationCheckbox);
    event.Enable(!confirmation || confirmation->GetValue());
}

void CMessageBoxDialog::OnCheckbox(wxCommandEvent& event)
{
    if (GetCheckbox(event.GetId()))
        m_pOwner->CheckboxClicked(event.GetId(), event.IsChecked());
}

} // namespace TARNIX::VWX
