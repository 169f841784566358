#pragma once

// The modeless "Find" window of the text views. It searches nothing itself: it collects a
// text, a direction and a case flag, keeps the last 20 texts (the client option
// "FindHistory") and sends each search as a find event up to its parent, which searches and
// reports a miss. Closing only hides it; its owner destroys it.

#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXDlgConfig.h"

class wxCheckBox;
class wxComboBox;
class wxRadioBox;

namespace TARNIX::VWX
{

class CFindDlg : public CDialog
{
public:
    enum
    {
        HISTORY_SIZE = 20
    };

    explicit CFindDlg(wxWindow* parent);

    bool ShowFindDlg(const wxString& text);
    wxString GetSrchTxt() const;
    bool IsNext() const;
    bool IsCaseSensitive() const;
    // One wxEVT_FIND to the parent: flags 1 forward, plus 4 case-sensitive.
    void FireFindEvent(const VCM::CString& text, bool forward, bool matchCase);
    void DoOK();
    void DoClose();

    int GetHistoryCount() const { return m_nHistory; }
    const wxString& GetHistory(int index) const { return m_aHistory[index]; }
    wxComboBox* GetSearchCtrl() const { return m_pSearch; }
    wxRadioBox* GetDirectionCtrl() const { return m_pDirection; }
    wxCheckBox* GetCaseCtrl() const { return m_pCase; }

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    wxString m_aHistory[HISTORY_SIZE]; // newest first; unused entries empty
    int m_nHistory = 0;
    wxComboBox* m_pSearch = nullptr;
    wxRadioBox* m_pDirection = nullptr;
    wxCheckBox* m_pCase = nullptr;
    CDlgConfig m_oConfig;
    bool m_bHideOnFind = false; // from the options at each showing
};

} // namespace TARNIX::VWX
