#pragma once

// The dates and interval a report leaves to be asked when it is generated: start and end date
// pickers and an interval choice, of which only the asked ones can be changed.

#include "vcm/VCMTimestamp.h"
#include "vdb/VDBReportProperties.h"
#include "vwx/dialogs/VWXDialog.h"

class wxDatePickerCtrl;
class wxChoice;

namespace TARNIX::VWX
{

class CReportDateSelectionDlg : public CDialog
{
public:
    // Dates that are unset or zero start on today.
    CReportDateSelectionDlg(wxWindow* parent, const VCM::CTimestamp& start, bool askStart,
                            const VCM::CTimestamp& end, bool askEnd, VDB::TReportInterval interval,
                            bool askInterval);
    ~CReportDateSelectionDlg() override;

    // 5100 for OK, 5101 for Cancel; 5101 with a message when the layout cannot be loaded.
    int ShowModal() override;
    VCM::CTimestamp GetStartDate() const;
    VCM::CTimestamp GetEndDate() const;
    // The chosen row of the interval choice; an interval that is no row (automatic) shows
    // and gives "Month".
    VDB::TReportInterval GetInterval() const;

private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxWindow* m_pParent;
    bool m_bAskStart;
    bool m_bAskEnd;
    bool m_bAskInterval;
    VCM::CTimestamp m_oStart;
    VCM::CTimestamp m_oEnd;
    VDB::TReportInterval m_eInterval;
    wxDatePickerCtrl* m_pStart = nullptr;
    wxDatePickerCtrl* m_pEnd = nullptr;
    wxChoice* m_pInterval = nullptr;
    bool m_bLoaded = false;
};

} // namespace TARNIX::VWX
