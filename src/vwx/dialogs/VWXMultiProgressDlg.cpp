/*
 * Shows the progress of work done in steps, with one gauge for the whole and one for the current
 * step. SetMaxProgress starts a run, NextProgress opens each step and Update moves within it;
 * Update paces its drawing and leaves the newest value to a timer. Cancel only sets a flag, which
 * the next NextProgress or Update turns into an EProgressCancel exception in the working code. The
 * state is shared under m_oLock, and EndProgress closes the run.
 */
#include "vwx/dialogs/VWXMultiProgressDlg.h"

#include "vrm/VRMException.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXEvents.h"
#include "vwx/dialogs/VWXWindowPlace.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{

// The largest value of the type, so that 0 can still mean that no time is left.
constexpr unsigned long kUnknownTime = ~0UL;

// The seconds left of work of which `done` of `total` units took `elapsed` seconds, rounded
// up and at least one while work remains. Unknown until a second has passed with some work
// done: a whole-second clock has nothing to go on before that.
unsigned long EstimateRemaining(unsigned long elapsed, unsigned long done, unsigned long total)
{
    if (done == 0 || elapsed == 0)
        return kUnknownTime;
    if (done >= total)
        return 0;
    // For 300 of 1000 units in 10 seconds the whole is 33.3, rounded up to 34, which leaves 24.
    const unsigned long all = (elapsed * total + done - 1) / done;
    return std::max(all - elapsed, 1UL);
}

wxString TimeText(unsigned long seconds)
{
    if (seconds == kUnknownTime)
        return _("unknown");
    // 3725 seconds read as 1:02:05.
    return wxString::Format(L"%lu:%02lu:%02lu", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

} // namespace

CMultiProgressDlg::CMultiProgressDlg(wxWindow* parent)
    : CDialog(parent, wxID_ANY, _("Tarnix Operation Progress"), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox")
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* band = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    band->SetBackgroundColour(*wxWHITE);
    auto* bandSizer = new wxBoxSizer(wxHORIZONTAL);
    m_pTitle = new wxStaticText(band, wxID_ANY, wxEmptyString);
    wxFont bold = m_pTitle->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    m_pTitle->SetFont(bold);
    bandSizer->Add(m_pTitle, 0, wxALL | wxALIGN_CENTER_VERTICAL, 10);
    band->SetSizer(bandSizer);
    top->Add(band, 0, wxEXPAND);
    top->Add(new wxStaticLine(this), 0, wxEXPAND);

    auto* body = new wxBoxSizer(wxVERTICAL);
    body->Add(new wxStaticText(this, wxID_ANY, _("Overall Progress")));
    m_pOverall = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(400, 20));
    body->Add(m_pOverall, 0, wxEXPAND | wxTOP, 10);
    m_pStepMessage = new wxStaticText(this, wxID_ANY, wxEmptyString);
    body->Add(m_pStepMessage, 0, wxEXPAND | wxTOP, 20);
    m_pStep = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(400, 20));
    body->Add(m_pStep, 0, wxEXPAND | wxTOP, 10);
    auto* grid = new wxFlexGridSizer(2, 5, 20);
    grid->Add(new wxStaticText(this, wxID_ANY, _("Elapsed Time :")));
    m_pElapsed = new wxStaticText(this, wxID_ANY, L"0:00:00");
    grid->Add(m_pElapsed);
    grid->Add(new wxStaticText(this, wxID_ANY, _("Remaining Time :")));
    m_pRemaining = new wxStaticText(this, wxID_ANY, _("Unknown"));
    grid->Add(m_pRemaining);
    body->Add(grid, 1, wxEXPAND | wxTOP, 20);
    top->Add(body, 0, wxEXPAND | wxALL, 10);
    top->Add(new wxStaticLine(this), 0, wxEXPAND);

    m_pCancel = new wxButton(this, wxID_CANCEL, _("&Cancel"));
    top->Add(m_pCancel, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP | wxBOTTOM, 10);
    SetSizerAndFit(top);
    if (parent)
        CentreOnParent();
    // Cancel starts disabled; SetMaxProgress and NextProgress decide when it can be pressed.
    m_pCancel->Enable(false);
    m_nStart = m_nStepStart = ClockSeconds();

    Bind(wxEVT_CLOSE_WINDOW, &CMultiProgressDlg::OnCloseWindow, this);
    Bind(wxEVT_BUTTON, &CMultiProgressDlg::OnCancel, this, wxID_CANCEL);
    // SetOwner gives the timer its identifier, so it must come before the Bind that filters on it.
    // The two identifiers keep the ticks of the two timers apart.
    m_oHeldTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &CMultiProgressDlg::OnHeldTimer, this, m_oHeldTimer.GetId());
    m_oClockTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &CMultiProgressDlg::OnClockTimer, this, m_oClockTimer.GetId());
    Bind(wxEVT_SHOW, &CMultiProgressDlg::OnShow, this);
}

CMultiProgressDlg::~CMultiProgressDlg()
{
    m_oHeldTimer.Stop();
    m_oClockTimer.Stop();
    // Whatever destroys the dialog, the application gets its wait unit and disabler back
    // and forgets the dialog.
    if (m_bRegistered)
    {
        m_bRegistered = false;
        wxGetApp().EndProgressDlg();
        wxGetApp().EndBusyCursor();
    }
    // Another dialog that the application may hold by now is left alone.
    if (wxGetApp().GetProgressWindowRaw() == this)
        wxGetApp().ProgressWindowDestroy();
}

void CMultiProgressDlg::SetMaxProgress(int steps)
{
    VCM::CAutoMutex lock(m_oLock);
    m_nStart = m_nStepStart = ClockSeconds();
    m_nCurrentStep = 0;
    // Each step is worth 100 units, so 4 steps make a range of 400. The gauge gets at least 100
    // even when no steps are announced.
    m_pOverall->SetRange(std::max(steps, 1) * 100);
    m_pOverall->SetValue(0);
    m_nSteps = steps;
    SetAllowCancel(true);
    m_bPendingCancel = false;
}

void CMultiProgressDlg::SetMessage(const wchar_t* text)
{
    VCM::CAutoMutex lock(m_oLock);
    m_pTitle->SetLabel(text ? text : L"");
    FitText();
    // A cancel pressed before this call is forgotten here, as it is in SetMaxProgress.
    m_bPendingCancel = false;
}

void CMultiProgressDlg::NextProgress(const wchar_t* text, int range, bool allowCancel)
{
    VCM::CAutoMutex lock(m_oLock);
    // The flag stays set after the throw, so further calls of NextProgress and Update throw too
    // until SetMaxProgress, SetMessage or EndProgress clears it.
    if (m_bPendingCancel)
        throw VRM::EProgressCancel();
    m_nStepStart = ClockSeconds();
    SetAllowCancel(allowCancel);
    m_bDoCancel = allowCancel;
    m_bPendingCancel = false;
    // A value or text still held belongs to the step before and must not be drawn into this one.
    m_bHeld = false;
    m_strHeldText.clear();
    // Calls beyond the announced number stay on the last step, which keeps the overall position
    // within its range.
    if (m_nCurrentStep < m_nSteps)
        ++m_nCurrentStep;
    m_pStepMessage->SetLabel(text ? text : L"");
    FitText();
    // The position goes back to 0 first, so it never lies beyond a new, smaller range.
    m_pStep->SetValue(0);
    m_pStep->SetRange(std::max(range, 1));
    NotifyProgress(0, range);
    // Only finished steps count here: the third of 4 starts at 200 of 400. With no steps announced
    // the value is -100 and the gauge is left alone.
    const int overallValue = (m_nCurrentStep - 1) * 100;
    if (overallValue >= 0 && overallValue <= m_pOverall->GetRange())
        m_pOverall->SetValue(overallValue);
    const unsigned long now = ClockSeconds();
    const unsigned long elapsed = now - m_nStart;
    SetTimeLabel(elapsed, m_pElapsed);
    // 200 of 400 after 60 seconds gives another 60. The first step has nothing finished to
    // estimate from, and longer estimates are shown as two hours at most.
    const unsigned long remaining =
        overallValue <= 0 ? kUnknownTime
                          : EstimateRemaining(elapsed, static_cast<unsigned long>(overallValue),
                                              static_cast<unsigned long>(m_pOverall->GetRange()));
    if (remaining == kUnknownTime)
        m_pRemaining->SetLabel(_("Unknown"));
    else
        SetTimeLabel(std::min(remaining, 7200UL), m_pRemaining);
    // The base class's Update, hidden by the one below, paints at once; the working code may not
    // return to the event loop for a while.
    wxWindow::Update();
}

bool CMultiProgressDlg::Update(int value, const wchar_t* text)
{
    VCM::CAutoMutex lock(m_oLock);
    if (m_bPendingCancel)
        throw VRM::EProgressCancel();
    const int stepRange = m_pStep->GetRange();
    // The status bars are told of every value, including those the gauges hold back.
    NotifyProgress(value, stepRange);
    // A paced-out update is drawn a moment later unless a newer one is drawn first: the last
    // value before a pause (a worker's, which come twice a second, or one before a long wait)
    // would otherwise stay off the screen.
    if (text)
        m_strHeldText = text;
    // The first call starts the watch and is held, as are calls within the next 100 ms; the first
    // one after that is drawn and stops the watch. Of calls at 0, 40, 120 and 130 ms only the
    // third is drawn directly, and the timer draws the fourth.
    if (!m_bWatchRunning)
    {
        m_oRepaintWatch.Start();
        m_bWatchRunning = true;
        Hold(value);
        return true;
    }
    if (m_oRepaintWatch.Time() < 100)
    {
        Hold(value);
        return true;
    }
    m_oRepaintWatch.Pause();
    m_bWatchRunning = false;
    Draw(value);
    return true;
}

void CMultiProgressDlg::Hold(int value)
{
    m_nHeldValue = value;
    m_bHeld = true;
    // A running timer is not restarted, or a steady stream of values could put off its tick again
    // and again.
    if (!m_oHeldTimer.IsRunning())
        m_oHeldTimer.StartOnce(150);
}

void CMultiProgressDlg::OnHeldTimer(wxTimerEvent&)
{
    VCM::CAutoMutex lock(m_oLock);
    // Nothing is left to draw if a newer value was drawn or a new step began in the meantime.
    if (m_bHeld && !m_bPendingCancel)
        Draw(m_nHeldValue);
}

void CMultiProgressDlg::OnShow(wxShowEvent& event)
{
    event.Skip();
    if (event.IsShown())
        m_oClockTimer.Start(1000);
    else
        m_oClockTimer.Stop();
}

void CMultiProgressDlg::OnClockTimer(wxTimerEvent&)
{
    VCM::CAutoMutex lock(m_oLock);
    // Keeps the elapsed time moving while no updates come; the remaining time stays as last drawn.
    if (IsShown())
        SetTimeLabel(ClockSeconds() - m_nStart, m_pElapsed);
}

void CMultiProgressDlg::Draw(int value)
{
    m_bHeld = false;
    const int stepRange = m_pStep->GetRange();
    const wchar_t* text = nullptr;
    if (!m_strHeldText.empty())
        text = m_strHeldText.wc_str();
    const int overallRange = m_pOverall->GetRange();
    // A value beyond the step's range is dropped, but a held text waits for the next draw.
    if (value > stepRange)
        return;
    m_pStep->SetValue(value);
    const int range = stepRange == 0 ? 1 : stepRange;
    // In the third step, 25 of 50 gives 200 + 50 = 250.
    const int overall = (m_nCurrentStep - 1) * 100 + value * 100 / range;
    // The overall position is checked against the overall range: checked against the step's
    // range it would stop moving once it passes that.
    if (overall > 0 && overall <= overallRange)
        m_pOverall->SetValue(overall);
    if (text)
    {
        m_pStepMessage->SetLabel(text);
        m_strHeldText.clear();
        FitText();
    }
    const unsigned long now = ClockSeconds();
    const unsigned long stepElapsed = now - m_nStepStart;
    const unsigned long elapsed = now - m_nStart;
    SetTimeLabel(elapsed, m_pElapsed);
    const unsigned long stepRemaining =
        EstimateRemaining(stepElapsed, static_cast<unsigned long>(std::max(value, 0)),
                          static_cast<unsigned long>(range));
    const int overallValue = m_pOverall->GetValue();
    // The overall estimate waits until more than a fifth is done: with a range of 400, 80 is still
    // unknown and 81 is not.
    const unsigned long overallRemaining =
        overallValue > overallRange / 5
            ? EstimateRemaining(elapsed, static_cast<unsigned long>(overallValue),
                                static_cast<unsigned long>(overallRange))
            : kUnknownTime;
    if (stepRemaining == kUnknownTime && overallRemaining == kUnknownTime)
        m_pRemaining->SetLabel(_("Unknown"));
    else
        m_pRemaining->SetLabel(TimeText(stepRemaining) + L" / " + TimeText(overallRemaining));
    FitText();
    wxWindow::Update();
}

void CMultiProgressDlg::FitText()
{
    // Texts only widen the dialog, so it does not jump about as the messages change; one
    // wider than most of the screen wraps instead.
    m_pStepMessage->InvalidateBestSize();
    m_pTitle->InvalidateBestSize();
    m_pRemaining->InvalidateBestSize();
    const int display = wxDisplay::GetFromWindow(this);
    // A window on no display is measured against the first one.
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0 : unsigned(display)).GetClientArea();
    const int widest = area.width * 9 / 10;
    wxSize need = GetSizer()->ComputeFittingWindowSize(this);
    if (need.x > widest)
    {
        // The message may take its present width plus what the dialog can still grow: 400 in a
        // dialog of 420 with a limit of 1728 gives 1708.
        const int room = m_pStepMessage->GetSize().x + widest - GetSize().x;
        m_pStepMessage->Wrap(std::max(room, 100));
        need = GetSizer()->ComputeFittingWindowSize(this);
    }
    const wxSize size = GetSize();
    if (need.x <= size.x && need.y <= size.y)
        return;
    const wxSize grown(std::min(std::max(need.x, size.x), widest), std::max(need.y, size.y));
    // It grows about its middle and stays wholly on the display. Its place is the window
    // manager's account once the window is mapped (the toolkit's own may be one from before).
    wxPoint place;
    const bool mapped = FramePlace(this, place);
    if (!mapped)
        place = GetPosition();
    // Growing by 100 moves the left edge 50 to the left. On a display from 0 to 1919 a dialog 600
    // wide starts at 1320 at most; the left limit is applied last and wins.
    const int x =
        std::max(area.x, std::min(place.x - (grown.x - size.x) / 2, area.GetRight() + 1 - grown.x));
    SetSize(grown);
    if (x != place.x)
    {
        if (mapped)
            MoveFrame(this, wxPoint(x, place.y));
        else
            Move(x, place.y);
    }
    Layout();
}

void CMultiProgressDlg::NotifyProgress(int value, int range)
{
    // QueueEvent takes ownership of its event, so each status bar gets a new one.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<wxFrame*>(window))
            if (wxStatusBar* bar = frame->GetStatusBar())
                bar->GetEventHandler()->QueueEvent(new CProgressChangeEvent(value, range));
}

void CMultiProgressDlg::SetTimeLabel(unsigned long seconds, wxStaticText* label)
{
    if (!label)
        return;
    label->SetLabel(
        wxString::Format(L"%lu:%02lu:%02lu", seconds / 3600, seconds / 60 % 60, seconds % 60));
}

void CMultiProgressDlg::SetTimeLabel(unsigned long step, unsigned long overall, wxStaticText* label)
{
    if (!label)
        return;
    // An overall time of 0 is written as unknown: 65 and 0 give "0:01:05 / unknown".
    if (overall != 0)
        label->SetLabel(wxString::Format(L"%lu:%02lu:%02lu / %lu:%02lu:%02lu", step / 3600,
                                         step / 60 % 60, step % 60, overall / 3600,
                                         overall / 60 % 60, overall % 60));
    else
        label->SetLabel(
            wxString::Format(L"%lu:%02lu:%02lu / unknown", step / 3600, step / 60 % 60, step % 60));
}

void CMultiProgressDlg::SetAllowCancel(bool allow)
{
    // SetMaxProgress and NextProgress call this with the lock already held, so the lock must let
    // the same thread in again.
    VCM::CAutoMutex lock(m_oLock);
    m_pCancel->Enable(allow);
}

void CMultiProgressDlg::SetDoCancel(bool doCancel)
{
    VCM::CAutoMutex lock(m_oLock);
    m_bDoCancel = doCancel;
    // A cancel pressed while this was off has been waiting and now hides the dialog.
    if (doCancel && m_bPendingCancel)
        DoCancel();
}

void CMultiProgressDlg::DoCancel()
{
    VCM::CAutoMutex lock(m_oLock);
    // Hiding stops no work; that happens when the work next calls NextProgress or Update and gets
    // the exception.
    Hide();
}

bool CMultiProgressDlg::GetDoCancel()
{
    // The caller is never made to wait: false can also mean that the lock was busy, so a single
    // false is not final. IsPendingCancel answers in the same way.
    if (!m_oLock.TryLock())
        return false;
    const bool result = m_bDoCancel;
    m_oLock.Unlock();
    return result;
}

bool CMultiProgressDlg::IsPendingCancel()
{
    if (!m_oLock.TryLock())
        return false;
    const bool result = m_bPendingCancel;
    m_oLock.Unlock();
    return result;
}

bool CMultiProgressDlg::IsNearlyComplete()
{
    VCM::CAutoMutex lock(m_oLock);
    // With a range of 400 this holds from 301 on.
    return m_pOverall->GetValue() > m_pOverall->GetRange() * 75 / 100;
}

// Gives back the registration made by InitDialog, at most once however often it is called. The
// window is neither hidden nor destroyed here.
void CMultiProgressDlg::EndProgress()
{
    VCM::CAutoMutex lock(m_oLock);
    if (m_bRegistered)
    {
        wxGetApp().EndProgressDlg();
        m_bRegistered = false;
    }
    NotifyProgress(-1, -1);
    m_bPendingCancel = false;
    m_bHeld = false;
    m_strHeldText.clear();
    m_oHeldTimer.Stop();
}

void CMultiProgressDlg::InitDialog()
{
    m_oLock.Lock();
    // A dialog already registered is left as it is, so BeginProgressDlg is not repeated.
    if (m_bRegistered)
    {
        m_oLock.Unlock();
        return;
    }
    wxGetApp().BeginProgressDlg();
    m_oLock.Unlock();
    Raise();
    m_oLock.Lock();
    m_bRegistered = true;
    m_oLock.Unlock();
}

void CMultiProgressDlg::OnCancel(wxCommandEvent&)
{
    VCM::CAutoMutex lock(m_oLock);
    m_bPendingCancel = true;
    // The dialog either goes away at once or stays with its button disabled until the work notices
    // the flag.
    if (m_bDoCancel)
        DoCancel();
    else
        m_pCancel->Enable(false);
}

void CMultiProgressDlg::OnCloseWindow(wxCloseEvent& event)
{
    {
        VCM::CAutoMutex lock(m_oLock);
        // While immediate cancelling is off, a close that can be refused counts as a press of
        // Cancel and the window stays. The inner block releases the lock before the dialog is
        // taken down.
        if (event.CanVeto() && !m_bDoCancel)
        {
            m_bPendingCancel = true;
            m_pCancel->Enable(false);
            event.Veto();
            return;
        }
    }
    EndProgress();
    wxGetApp().ProgressWindowDestroy();
    Destroy();
}

void CMultiProgressDlg::ShowIfApplicable()
{
    if (!IsShown())
    {
        Show();
        InitDialog();
    }
}

void CMultiProgressDlg::HideIfApplicable()
{
    Hide();
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        wxWindow* main = frame->GetFrameWindow();
        // wxWidgets destroys child windows with their parent, so the hidden dialog is moved to the
        // main window to outlive the one it stood over.
        if (main && GetParent() != main)
            Reparent(main);
    }
}

} // namespace TARNIX::VWX
