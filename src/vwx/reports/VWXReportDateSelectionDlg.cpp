/*
 * Asks for the dates and interval of a report in a modal dialog whose layout comes from an XRC
 * resource. The constructor just stores the values; ShowModal loads the layout on its first call,
 * finds the controls and fills them from those values. OnOk compares the dates before it closes
 * the dialog. The getters then read the controls directly, so they are meant to be called after
 * ShowModal and while the dialog still exists. Controls the layout lacks stay null, and the
 * getters fall back to a default.
 */
#include "vwxreports/VWXReportDateSelectionDlg.h"

#include "vcm/VCMResources.h"
#include "vwx/app/VWXApplication.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{
const wchar_t* const PSZ_DATE_RES = L"ReportDateSelectionDlg";

VCM::CTimestamp TodayIfUnset(const VCM::CTimestamp& time)
{
    if (time.IsZero())
        return VCM::CTimestamp(wxDateTime::Today());
    return time;
}

// Goes through UTC seconds, which wxDateTime takes as a time_t and shows in local time.
wxDateTime ToDateTime(const VCM::CTimestamp& time)
{
    return wxDateTime(static_cast<time_t>(time.GetUTC()));
}

// Falls back to the value given to the constructor (or today) when the layout has no such picker
// or the picker holds no valid date.
VCM::CTimestamp PickerValue(const wxDatePickerCtrl* picker, const VCM::CTimestamp& fallback)
{
    if (!picker || !picker->GetValue().IsValid())
        return fallback;
    return VCM::CTimestamp(picker->GetValue());
}
} // namespace

CReportDateSelectionDlg::CReportDateSelectionDlg(wxWindow* parent, const VCM::CTimestamp& start,
                                                 bool askStart, const VCM::CTimestamp& end,
                                                 bool askEnd, VDB::TReportInterval interval,
                                                 bool askInterval)
    : m_pParent(parent), m_bAskStart(askStart), m_bAskEnd(askEnd), m_bAskInterval(askInterval),
      m_oStart(TodayIfUnset(start)), m_oEnd(TodayIfUnset(end)), m_eInterval(interval)
{
}

// Unloads the resource only if this object loaded it, which m_bLoaded records.
CReportDateSelectionDlg::~CReportDateSelectionDlg()
{
    if (m_bLoaded)
        wxXmlResource::Get()->Unload(VCM::CResourcePath(PSZ_DATE_RES));
}

int CReportDateSelectionDlg::ShowModal()
{
    wxXmlResource* resources = wxXmlResource::Get();
    if (!m_bLoaded)
    {
        if (!resources->Load(VCM::CResourcePath(PSZ_DATE_RES)))
        {
            wxGetApp().DisplayMessage(L"The report date selection dialog could not be loaded",
                                      wxOK | wxICON_WARNING, m_pParent, L"", L"");
            return wxID_CANCEL;
        }
        // Set before the dialog is built, so the destructor also unloads the file when LoadDialog
        // fails.
        m_bLoaded = true;
        if (!resources->LoadDialog(this, m_pParent, PSZ_DATE_RES))
        {
            wxGetApp().DisplayMessage(L"The report date selection dialog could not be loaded",
                                      wxOK | wxICON_WARNING, m_pParent, L"", L"");
            return wxID_CANCEL;
        }
        // FindWindow gives a plain window or null; the cast also turns a control of another class
        // into null, which the code below and the getters allow for.
        m_pStart = dynamic_cast<wxDatePickerCtrl*>(FindWindow(XRCID("dateStart")));
        m_pEnd = dynamic_cast<wxDatePickerCtrl*>(FindWindow(XRCID("dateEnd")));
        m_pInterval = dynamic_cast<wxChoice*>(FindWindow(XRCID("cmbInterval")));
        if (wxWindow* ok = FindWindow(XRCID("btnOK")))
        {
            if (auto* button = dynamic_cast<wxButton*>(ok))
                button->SetDefault();
            Bind(wxEVT_BUTTON, &CReportDateSelectionDlg::OnOk, this, ok->GetId());
        }
        if (wxWindow* cancel = FindWindow(XRCID("btnCancel")))
        {
            Bind(wxEVT_BUTTON, &CReportDateSelectionDlg::OnCancel, this, cancel->GetId());
            // Makes the Escape key act like this button, whose id comes from the layout and need
            // not be wxID_CANCEL.
            SetEscapeId(cancel->GetId());
        }
    }
    if (m_pStart)
    {
        // Runs on every call, so showing the dialog again brings back the constructor's dates, not
        // the ones picked last time. A picker that isn't asked for still shows its date but is
        // disabled.
        m_pStart->SetValue(ToDateTime(m_oStart));
        m_pStart->Enable(m_bAskStart);
    }
    if (m_pEnd)
    {
        m_pEnd->SetValue(ToDateTime(m_oEnd));
        m_pEnd->Enable(m_bAskEnd);
    }
    if (m_pInterval)
    {
        // Without this a second ShowModal would append the five rows again.
        m_pInterval->Clear();
        // The row index is used as the TReportInterval value, here and in GetInterval, so the
        // order of the rows must follow the enum.
        for (const wchar_t* row : {L"Day", L"Week", L"Fortnight", L"Month", L"Year"})
            m_pInterval->Append(row);
        const unsigned int row = m_eInterval <= VDB::REPORT_INTERVAL_YEAR
                                     ? static_cast<unsigned int>(m_eInterval)
                                     : static_cast<unsigned int>(VDB::REPORT_INTERVAL_MONTH);
        m_pInterval->SetSelection(static_cast<int>(row));
        // The selection is made before hiding, so GetInterval still returns the preset interval
        // when it isn't asked for.
        if (!m_bAskInterval)
        {
            m_pInterval->Hide();
            if (wxWindow* label = FindWindow(XRCID("stcInterval")))
                label->Hide();
        }
    }
    // Comes after the interval may have been hidden, so the dialog shrinks to what is visible.
    Layout();
    Fit();
    return CDialog::ShowModal();
}

VCM::CTimestamp CReportDateSelectionDlg::GetStartDate() const
{
    return PickerValue(m_pStart, m_oStart);
}

VCM::CTimestamp CReportDateSelectionDlg::GetEndDate() const
{
    return PickerValue(m_pEnd, m_oEnd);
}

VDB::TReportInterval CReportDateSelectionDlg::GetInterval() const
{
    // wxNOT_FOUND is negative, so a missing choice and an empty selection both end in the month
    // default.
    const int row = m_pInterval ? m_pInterval->GetSelection() : wxNOT_FOUND;
    if (row < 0 || row > VDB::REPORT_INTERVAL_YEAR)
        return VDB::REPORT_INTERVAL_MONTH;
    return static_cast<VDB::TReportInterval>(row);
}

void CReportDateSelectionDlg::OnOk(wxCommandEvent&)
{
    // The dates are compared only if both can be edited. Equal dates are refused too, since
    // neither is earlier than the other. The dialog stays open after the message, so the user can
    // correct them.
    if (m_pStart && m_pEnd && m_pStart->IsEnabled() && m_pEnd->IsEnabled() &&
        !m_pStart->GetValue().IsEarlierThan(m_pEnd->GetValue()))
    {
        wxGetApp().DisplayMessage(L"The end date must be after the start date",
                                  wxOK | wxICON_WARNING, this, L"", L"");
        return;
    }
    EndModal(wxID_OK);
}

void CReportDateSelectionDlg::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

} // namespace TARNIX::VWX
