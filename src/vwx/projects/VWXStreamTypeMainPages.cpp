/*
 * Edits an item's basic data on two property sheet pages, one for name, priority and owner and one
 * for description and web address. On both, PopulateForData copies the record into the controls
 * and PopulateData copies them back, while change events mark the sheet as dirty. Filling must not
 * count as a change: the main page sets its text and choice by calls that raise no event, and the
 * general page raises a flag while it fills.
 */
#include "vcm/VCMException.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxprojects/VWXProjectSheetSupport.h"
#include "vwxprojects/VWXStreamTypeOwnerCtrl.h"
#include "vwxprojects/VWXStreamTypePropPages.h"

#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

namespace TARNIX::VWX
{

// ---- Main: name, priority and owner ----

CStreamTypePropSheetMainPg::CStreamTypePropSheetMainPg(CStreamTypePropSheet* sheet)
    : CStreamTypePropSheetPgBase(sheet, L"StreamTypePropSheetMainPg", true)
{
    SetBackgroundColour(wxNullColour);
    CReposNodeFactory* factory = sheet->GetReposFactory();
    // The owner control is given a null connection when the sheet has no factory.
    m_pOwner = new CStreamTypeOwnerCtrl(this, factory ? factory->GetConnection() : nullptr);
    CWindow::AttachCtrl(L"frnStreamTypeOwnerCtrl", m_pOwner);
    if (wxWindow* name = FindCtrl<wxTextCtrl>(this, "edtName"))
        name->Bind(wxEVT_TEXT, &CStreamTypePropSheetMainPg::OnSetDirty, this);
    if (wxWindow* priority = FindCtrl<wxChoice>(this, "chPriority"))
        priority->Bind(wxEVT_CHOICE, &CStreamTypePropSheetMainPg::OnSetDirty, this);
    Bind(EVT_STREAM_TYPE_OWNER_CHANGED, &CStreamTypePropSheetMainPg::OnSetDirty, this,
         CStreamTypeOwnerCtrl::ID_OWNER_CHANGED);
}

void CStreamTypePropSheetMainPg::OnSetDirty(wxCommandEvent&)
{
    m_pSheet->SetDirty();
}

// Needs all three controls; if one is missing, the page is left as it is.
void CStreamTypePropSheetMainPg::PopulateForData(const VRO::TStreamData& data)
{
    auto* name = FindCtrl<wxTextCtrl>(this, "edtName");
    auto* priority = FindCtrl<wxChoice>(this, "chPriority");
    if (!name || !priority || !m_pOwner)
        return;
    // ChangeValue, unlike SetValue, sends no text event, so showing an item does not mark it as
    // changed.
    name->ChangeValue(data.Name);
    // Priorities count from 1 and entries from 0: priority 3 selects entry 2. Priority 0 gives -1
    // and, like one beyond the last entry, leaves nothing selected.
    const int entry = static_cast<int>(data.Priority) - 1;
    priority->SetSelection(
        entry >= 0 && entry < static_cast<int>(priority->GetCount()) ? entry : wxNOT_FOUND);
    // An item without a parent gives a record that is not OK; the flag tells the owner control so,
    // next to the owner ID.
    const VRO::TStreamData parent = m_pSheet->GetParentData();
    m_pOwner->SetValues(data.OwnerID, parent.IsOk(), parent.OwnerID,
                        data.UserCanAssign(m_pSheet->GetUser(), false));
    name->Enable(m_pSheet->MayModify());
    priority->Enable(m_pSheet->MayModify());
    TransferDataToWindow();
}

// On false the record may be partly filled, since the name is stored before the owner is read, so
// callers must not use it then.
bool CStreamTypePropSheetMainPg::PopulateData(VRO::TStreamData& data)
{
    auto* name = FindCtrl<wxTextCtrl>(this, "edtName");
    auto* priority = FindCtrl<wxChoice>(this, "chPriority");
    if (!name || !priority || !m_pOwner)
        return false;
    try
    {
        TransferDataFromWindow();
        data.Name = name->GetValue();
        // With nothing selected the record keeps the priority it had, so a value the list cannot
        // show is not lost.
        if (priority->GetSelection() >= 0)
            data.Priority = static_cast<unsigned char>(priority->GetSelection() + 1);
        data.OwnerID = m_pOwner->GetOwnerID();
    }
    catch (const EBaseException&)
    {
        return false;
    }
    return true;
}

// Refuses an empty name with a message and returns false.
bool CStreamTypePropSheetMainPg::OnOk()
{
    auto* name = FindCtrl<wxTextCtrl>(this, "edtName");
    if (!name)
        return false;
    if (name->GetValue().IsEmpty())
    {
        wxGetApp().DisplayMessage(L"You have not entered a name for this stream.",
                                  wxOK | wxCENTRE | wxICON_EXCLAMATION, this, VCM::CString(),
                                  VCM::CString());
        return false;
    }
    return true;
}

// ---- General: description and web address ----

CStreamTypePropSheetGenPg::CStreamTypePropSheetGenPg(CStreamTypePropSheet* sheet)
    : CStreamTypePropSheetPgBase(sheet, L"StreamTypePropSheetGenPg", true)
{
    // Bound to the page itself: text events travel up from the controls, so one handler serves
    // both fields.
    Bind(wxEVT_TEXT, &CStreamTypePropSheetGenPg::OnSetDirty, this);
    Bind(wxEVT_TEXT_URL, &CStreamTypePropSheetGenPg::OnURL, this);
    TransferDataToWindow();
}

void CStreamTypePropSheetGenPg::OnSetDirty(wxCommandEvent&)
{
    // Filling the controls can raise text events too; only those outside PopulateForData are the
    // user's edits.
    if (!m_bFilling)
        m_pSheet->SetDirty();
}

void CStreamTypePropSheetGenPg::OnURL(wxTextUrlEvent& event)
{
    OpenClickedURL(FindCtrl<wxTextCtrl>(this, "edtDescription"), event);
}

// The validators tie each control to a member string by pointer, so those strings must live as
// long as the controls. The strings are set first and reach the screen in one go with
// TransferDataToWindow, while the flag is still up.
void CStreamTypePropSheetGenPg::PopulateForData(const VRO::TStreamData& data)
{
    m_bFilling = true;
    if (auto* description = FindCtrl<wxTextCtrl>(this, "edtDescription"))
    {
        description->SetValidator(wxTextValidator(wxFILTER_NONE, &m_strDescription));
        m_strDescription = data.Description;
        description->Enable(m_pSheet->MayModify());
    }
    if (auto* url = FindCtrl<wxTextCtrl>(this, "edtURL"))
    {
        url->SetValidator(wxTextValidator(wxFILTER_NONE, &m_strURL));
        m_strURL = data.URL;
        url->Enable(m_pSheet->MayModify());
    }
    TransferDataToWindow();
    m_bFilling = false;
}

bool CStreamTypePropSheetGenPg::PopulateData(VRO::TStreamData& data)
{
    // Brings the typed text into the member strings; without it the record would get the values
    // from the last fill.
    TransferDataFromWindow();
    data.Description = m_strDescription;
    data.URL = m_strURL;
    return true;
}

} // namespace TARNIX::VWX
