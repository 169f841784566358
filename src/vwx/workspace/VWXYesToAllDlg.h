#pragma once

// One question of a series with answers for the rest of the series: Yes (0), Yes to all (1),
// No (2) and No to all (3). Closing the dialog, Escape or a missing layout answer No.
// Remembering an answer "to all" is the caller's task.

#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXDialog.h"

namespace TARNIX::VWX
{

class CYesToAllDlg : public CDialog
{
public:
    enum TAnswer : int
    {
        ANSWER_YES = 0,
        ANSWER_YES_TO_ALL = 1,
        ANSWER_NO = 2,
        ANSWER_NO_TO_ALL = 3,
    };

    CYesToAllDlg(wxWindow* parent, const VCM::CString& title, const VCM::CString& message);
    ~CYesToAllDlg() override;

    // One of the answers, whatever ended the dialog.
    int ShowModal() override;
    void OnPreModal() override;

private:
    void OnButton(wxCommandEvent& event);
    void OnEscape(wxKeyEvent& event);

    bool m_bLoaded = false; // the layout was found and the dialog made from it
};

} // namespace TARNIX::VWX
