#pragma once

// The one progress dialog of the program: a title, an overall gauge over all steps (range =
// steps x 100), the current step's message and gauge, elapsed and remaining time, and Cancel.
// Its windows are touched on the GUI thread only; worker threads ask IsPendingCancel and
// GetDoCancel, which only try the lock and answer false while it is held.
//
// A cancel pressed by the user is delivered as VRM::EProgressCancel from the next NextProgress
// or Update. With do-cancel set the dialog hides at once; else Cancel only disables itself.
// Closing the dialog with its close box ends its registration with the application first, so
// no wait unit and no window disabler outlive it.

#include "vcm/VCMMutex.h"
#include "vwx/app/VWXStopWatch.h"
#include "vwx/dialogs/VWXDialog.h"

#include <wx/timer.h>

class wxButton;
class wxGauge;
class wxStaticText;

namespace TARNIX::VWX
{

class CMultiProgressDlg : public CDialog
{
public:
    explicit CMultiProgressDlg(wxWindow* parent);
    ~CMultiProgressDlg() override;

    void SetMaxProgress(int steps);
    void SetMessage(const wchar_t* text);
    // Throws VRM::EProgressCancel when a cancel is pending.
    void NextProgress(const wchar_t* text, int range, bool allowCancel);
    // Throws VRM::EProgressCancel when a cancel is pending; always true otherwise.
    using CDialog::Update; // the window's own repaint stays callable
    bool Update(int value, const wchar_t* text);
    void NotifyProgress(int value, int range);
    static void SetTimeLabel(unsigned long seconds, wxStaticText* label);
    static void SetTimeLabel(unsigned long step, unsigned long overall, wxStaticText* label);
    void SetAllowCancel(bool allow);
    void SetDoCancel(bool doCancel);
    void DoCancel();
    bool GetDoCancel();
    bool IsPendingCancel();
    bool IsNearlyComplete();
    void EndProgress();
    void InitDialog() override;
    void ShowIfApplicable();
    void HideIfApplicable();

    // For the tests.
    wxGauge* GetOverallGauge() const { return m_pOverall; }
    wxGauge* GetStepGauge() const { return m_pStep; }
    wxStaticText* GetStepMessage() const { return m_pStepMessage; }
    wxStaticText* GetTitleText() const { return m_pTitle; }
    wxStaticText* GetElapsedLabel() const { return m_pElapsed; }
    wxStaticText* GetRemainingLabel() const { return m_pRemaining; }
    wxButton* GetCancelButton() const { return m_pCancel; }
    int GetCurrentStep() const { return m_nCurrentStep; }
    bool IsRegistered() const { return m_bRegistered; }

private:
    void OnCancel(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    // Update's drawing of the gauges, the step's message and the times.
    void Draw(int value);
    // Keeps a paced-out update for a draw a moment later.
    void Hold(int value);
    void OnHeldTimer(wxTimerEvent& event);
    // The elapsed time, once a second while the dialog shows: a wait that reports no progress
    // (a listing the server holds back) still shows its time going on.
    void OnShow(wxShowEvent& event);
    void OnClockTimer(wxTimerEvent& event);
    // Widens the dialog to show its texts whole, wrapping the step's message past most of
    // the screen's width.
    void FitText();

    VCM::CMutex m_oLock;                    // recursive; guards the state below
    wxGauge* m_pOverall = nullptr;          // range steps x 100
    wxStaticText* m_pTitle = nullptr;       // the operation's title, bold
    wxStaticText* m_pStepMessage = nullptr; // message of the current step
    wxGauge* m_pStep = nullptr;             // progress within the step
    wxStaticText* m_pElapsed = nullptr;     // time since the operation began
    wxStaticText* m_pRemaining = nullptr;   // estimate of the time left
    wxButton* m_pCancel = nullptr;          // id 5101
    int m_nSteps = 1;                       // steps of the operation
    int m_nCurrentStep = 0;                 // 1-based step in progress; 0 before the first
    CStopWatch m_oRepaintWatch{false};      // paces the repaints of Update
    unsigned long m_nStepStart;             // clock seconds at the step's start
    unsigned long m_nStart;                 // clock seconds at the operation's start
    bool m_bPendingCancel = false;          // the next NextProgress or Update throws
    bool m_bDoCancel = true;                // a cancel hides the dialog at once
    bool m_bRegistered = false;             // BeginProgressDlg was called and not undone
    bool m_bWatchRunning = false;           // m_oRepaintWatch runs
    wxTimer m_oHeldTimer;                   // draws the update the pacing held back
    wxTimer m_oClockTimer;                  // ticks the elapsed time while shown
    int m_nHeldValue = 0;                   // that update's value
    wxString m_strHeldText;                 // the newest step message not drawn yet
    bool m_bHeld = false;                   // an update waits for the timer
};

} // namespace TARNIX::VWX
