#pragma once

// Running a custom action: the actions offered at a node, one picked and sent to the server
// for the node's context; when the user waits, the server's answer (handled, success,
// message) shows with the seconds waited. The dialog is the connection's listener only while
// it waits, and withdraws before it goes however it is closed.

#include "vrm/VRMConnection.h"
#include "vro/VROCustomActionEnum.h"
#include "vwx/dialogs/VWXDialog.h"

#include <wx/timer.h>

class wxButton;
class wxCheckBox;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CSelectCustomActionDlg : public CDialog, public VRM::CListener
{
public:
    static constexpr int ID_TIMER = 20392;

    CSelectCustomActionDlg(wxWindow* parent, VRM::IConnectionProxyBase* connection,
                           VCM::CArray<VRO::TCustomAction> actions, unsigned int context1,
                           unsigned int context2, unsigned int context3);
    ~CSelectCustomActionDlg() override;

    void ProcessCustomActionCmd(unsigned int index);
    void OnComplete(const VCM::CString& message, bool handled, bool success) override;
    // One tick of the wait (the timer's).
    void Tick();
    bool IsWaiting() const { return m_bListening && !m_bCompleted; }
    unsigned int GetTickCount() const { return m_nTicks; }

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnListItemSelected(wxListEvent& event);
    void OnListItemDeselected(wxListEvent& event);
    void OnClose(wxCloseEvent& event);
    void UpdateSelection();
    bool Waits() const;
    // Withdraws the listener when the connection still holds it.
    void Withdraw();

    VRM::IConnectionProxyBase* m_pConnection; // not owned
    VCM::CArray<VRO::TCustomAction> m_aActions;
    unsigned int m_nContext1;
    unsigned int m_nContext2;
    unsigned int m_nContext3;
    wxListCtrl* m_pList = nullptr;
    wxButton* m_pOK = nullptr;
    wxCheckBox* m_pWait = nullptr;
    wxTextCtrl* m_pHandled = nullptr;
    wxTextCtrl* m_pSuccess = nullptr;
    wxTextCtrl* m_pMessage = nullptr;
    wxTextCtrl* m_pProgress = nullptr;
    long m_nItem = -1; // the one selected item
    wxTimer m_oTimer;
    unsigned int m_nTicks = 0;
    bool m_bCompleted = false; // the reply of the current run came
    bool m_bListening = false; // the connection may hold this dialog
};

} // namespace TARNIX::VWX
