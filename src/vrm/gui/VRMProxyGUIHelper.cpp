#include "vrmgui/VRMProxyGUIHelper.h"

#include "vcm/VCMException.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMException.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXEvents.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/thread.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace TARNIX::VRM
{

namespace
{

// The program's one progress dialog has a cancel pending: what the connection's waits of any
// thread ask (VRMCancellableWait.h), so that a background task's wait on a silent server ends
// at the user's Cancel too.
bool ProgressCancelPending()
{
    VWX::CMultiProgressDlg* dialog = wxTheApp ? wxGetApp().GetProgressWindowRaw() : nullptr;
    return dialog && dialog->IsPendingCancel();
}

const bool s_bProbeInstalled =
    (CCancellableWait::SetProgressCancelProbe(&ProgressCancelPending), true);

} // namespace

bool CanDoProgressUpdatesInThisThread()
{
    return wxIsMainThread();
}

namespace
{
const wchar_t* OrNull(const VCM::CString& text)
{
    return text.empty() ? nullptr : text.wc_str();
}
} // namespace

// ---- messages --------------------------------------------------------------------------

void CProxyGUIHelper::SetMessageCallback(TCallback callback, void* context)
{
    m_pCallback = callback;
    m_pCallbackContext = context;
}

void CProxyGUIHelper::Display(int kind, const VCM::CString& text)
{
    if (kind == 0 && !m_bInfoMessages)
        return;
    if (VWX::CFrameBase* frame = wxGetApp().GetFrame())
    {
        switch (kind)
        {
        case 0:
            frame->DisplayInfoMsg(text);
            break;
        case 1:
            frame->DisplayWarningMsg(text);
            break;
        case 2:
            frame->DisplayErrorMsg(text, false);
            break;
        default:
            frame->DisplayNtfMsg(text);
            break;
        }
        return;
    }
    if (m_pCallback)
    {
        const TMsgType type = kind == 1   ? MSG_TYPE_WARNING
                              : kind == 2 ? MSG_TYPE_ERROR
                                          : MSG_TYPE_INFO;
        m_pCallback(type, text, m_pCallbackContext);
    }
}

void CProxyGUIHelper::OnNotification(unsigned int first, unsigned int bits, unsigned int second)
{
    // The listeners' table belongs to the GUI thread: hand the notification over, with the
    // proxy held until it has been delivered.
    VCM::TObjectInvokeRef<IConnectionProxyBase> proxy(m_pProxy);
    wxTheApp->CallAfter(
        [proxy, first, bits, second]()
        {
            if (VWX::CFrameBase* frame = wxGetApp().GetFrame())
                frame->OnNotification(proxy.GetObject(), first, bits, second);
        });
}

// ---- progress --------------------------------------------------------------------------

void CProxyGUIHelper::Post(VWX::CMultiProgressEvent* event)
{
    event->m_oProxy = VCM::TObjectInvokeRef<IConnectionProxyBase>(m_pProxy);
    // To the application, which is there also when no main window is.
    wxTheApp->QueueEvent(event);
}

void CProxyGUIHelper::ShowDialog()
{
    VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw();
    if (!dialog)
        return;
    m_bDialogShown = true;
    dialog->ShowIfApplicable();
    dialog->CentreOnParent(wxBOTH);
    m_oShowDelay.Pause();
}

CProxyGUIHelper::~CProxyGUIHelper()
{
    // A timer that fires before its deletion on the GUI thread finds the helper gone.
    m_pAlive->store(false);
    if (m_pTrailTimer)
    {
        if (wxIsMainThread())
            m_pTrailTimer.reset();
        else if (wxTheApp)
            wxTheApp->CallAfter([timer = std::shared_ptr<wxTimer>(std::move(m_pTrailTimer))]
                                { timer->Stop(); });
    }
    int held = m_nHeldWaits.exchange(0);
    if (!wxTheApp)
        return;
    for (; held > 0; --held)
        wxGetApp().DecrementWaitCount();
}

void CProxyGUIHelper::OnMultiProgressBegin(const wchar_t* text, int steps)
{
    if (!CanDoProgressUpdatesInThisThread())
    {
        auto* event = new VWX::CMultiProgressEvent(VWX::MULTIPROGRESS_BEGIN);
        event->m_strText = text ? text : L"";
        event->m_nMaximum = steps;
        Post(event);
        return;
    }
    BeginProgress(text, steps, 1);
}

namespace
{

// The shown top-level window the user works in, other than the progress dialog.
wxTopLevelWindow* ActiveTopLevelWindow(wxWindow* dialog)
{
    for (wxWindow* window : wxTopLevelWindows)
    {
        auto* top = dynamic_cast<wxTopLevelWindow*>(window);
        if (top && top != dialog && top->IsShown() && top->IsActive())
            return top;
    }
    return nullptr;
}

} // namespace

void CProxyGUIHelper::BeginProgress(const wchar_t* text, int steps, int state)
{
    // The state and the unit come first: what the dialog's calls let run may already end this
    // progress, and that end must find it whole.
    m_nMultiState = state;
    VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindow();
    if (!dialog)
        return;
    // The control that has the keyboard: while a pop-up menu's command runs, the one the menu
    // was opened on (a dialog the command showed has closed by now, and the toolkit's focus
    // went with it).
    if (!m_bProgressUnit)
    {
        m_oFocusBefore = wxGetApp().GetKeyboardControl();
        m_oWindowBefore = ActiveTopLevelWindow(dialog);
    }
    // One unit for the progress however it began: a step's progress that an explicit begin
    // takes over (or a second begin) ends with one end.
    if (!m_bProgressUnit)
    {
        m_bProgressUnit = true;
        ++m_nHeldWaits;
        wxGetApp().IncrementWaitCount();
    }
    m_oShowDelay.Start();
    m_oUpdateThrottle.Start();
    m_bDialogShown = false;
    dialog->SetMaxProgress(steps);
    dialog->SetMessage(text);
}

void CProxyGUIHelper::OnMultiProgressEnd()
{
    if (!CanDoProgressUpdatesInThisThread())
    {
        DropTrailingUpdate();
        Post(new VWX::CMultiProgressEvent(VWX::MULTIPROGRESS_END));
        return;
    }
    // Only the progress's own unit goes back: a method call's stays with its call.
    if (m_bProgressUnit)
    {
        m_bProgressUnit = false;
        int held = m_nHeldWaits.load();
        while (held > 0 && !m_nHeldWaits.compare_exchange_weak(held, held - 1))
        {
        }
        if (held > 0)
            wxGetApp().DecrementWaitCount();
    }
    if (m_nMultiState == 0)
        return;
    // Ended before the windows repaint. The repaint runs no input and nothing posted (the
    // caller's handler is still running): what workers posted meanwhile runs afterwards, a
    // progress it begins a new one that only its own end closes.
    m_nMultiState = 0;
    if (VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw())
    {
        dialog->EndProgress();
        wxWindow* focus = dialog->GetParent();
        if (VWX::CFrameBase* frame = wxGetApp().GetFrame())
            if (frame->HaveModalDialogs() > 0)
                focus = frame->GetTopModalDlg();
        if (focus)
        {
            focus->Enable(true);
            // The keyboard goes back where it was (the tree whose node was refreshed), not to
            // the window's first control; also when that was another window than the dialog's
            // parent (a window of its own that a command opened, whose lookups run once it is
            // up): focusing the parent instead would bring it forward over that window.
            // That window may still be held disabled by the work (the busy cursor's end gives
            // it back): it takes the keyboard then.
            wxWindow* before = m_oFocusBefore.get();
            wxWindow* beforeTop = before ? wxGetTopLevelParent(before) : nullptr;
            // No control had it (a window just brought up had it itself): the window in front
            // keeps it.
            const auto inFront = [&](wxWindow* window)
            {
                wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
                return top && top != dialog && top != focus && top->IsShown();
            };
            const bool otherInFront =
                !before && focus == dialog->GetParent() &&
                (inFront(wxGetActiveWindow()) || inFront(wxWindow::FindFocus()));
            // The toolkit may know of no control with the keyboard in a window of its own that
            // is in front (the changeset window, its lower pane just changed), or still name
            // one of the parent's: the window that was in front as the progress began stays
            // there.
            wxTopLevelWindow* windowBefore = m_oWindowBefore.get();
            const bool keepInFront =
                focus == dialog->GetParent() && inFront(windowBefore) && beforeTop != windowBefore;
            const bool elsewhere =
                otherInFront || (beforeTop && beforeTop != before && beforeTop != focus &&
                                 focus == dialog->GetParent() && beforeTop->IsShown());
            const bool takes = before && before->IsShownOnScreen() && before->IsEnabled();
            if (keepInFront)
            {
                if (!windowBefore->IsActive() && windowBefore->IsEnabled())
                    windowBefore->Raise();
            }
            else if (elsewhere)
            {
                if (takes)
                    before->SetFocus();
            }
            else if (takes && before != focus && beforeTop == focus)
                before->SetFocus();
            else
                focus->SetFocus();
        }
        m_oFocusBefore = nullptr;
        m_oWindowBefore = nullptr;
        VWX::CProgressServerWait::Repaint();
        if (m_nMultiState == 0 && wxGetApp().GetProgressWindowRaw() == dialog)
            dialog->HideIfApplicable();
    }
}

void CProxyGUIHelper::OnProgressBegin(const wchar_t* text, int range, bool allowCancel,
                                      bool showNow)
{
    if (!CanDoProgressUpdatesInThisThread())
    {
        DropTrailingUpdate();
        auto* event = new VWX::CMultiProgressEvent(VWX::MULTIPROGRESS_STEP_BEGIN);
        event->m_strText = text ? text : L"";
        event->m_nMaximum = range;
        event->m_bFlag1 = allowCancel;
        event->m_bFlag2 = showNow;
        Post(event);
        return;
    }
    if (m_nMultiState == 0)
        BeginProgress(text, 1, 2);
    VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw();
    if (showNow && dialog && !dialog->IsShown())
        ShowDialog();
    if (dialog)
        dialog->NextProgress(text, range, allowCancel);
}

void CProxyGUIHelper::OnProgressUpdate(int value, const wchar_t* text)
{
    if (!CanDoProgressUpdatesInThisThread())
    {
        if (m_oUpdateThrottle.Time() < 500)
        {
            KeepTrailingUpdate(value, text);
            return;
        }
        DropTrailingUpdate();
        m_oUpdateThrottle.Start();
        if (VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw())
            if (dialog->IsPendingCancel())
                throw EProgressCancel();
        auto* event = new VWX::CMultiProgressEvent(VWX::MULTIPROGRESS_STEP_UPDATE);
        event->m_nValue = value;
        event->m_strText = text ? text : L"";
        Post(event);
        return;
    }
    VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw();
    // No progress of this connection is up: the update has nothing to show, and showing the
    // dialog now would leave it (with an earlier run's text) for an end that never comes.
    if (!dialog || m_nMultiState == 0)
        return;
    dialog->Update(value, text);
    if (dialog->IsShown() || m_bDialogShown)
        return;
    const long elapsed = m_oShowDelay.Time();
    if (elapsed <= 5000 && (elapsed <= 1000 || dialog->IsNearlyComplete()))
        return;
    ShowDialog();
}

void CProxyGUIHelper::KeepTrailingUpdate(int value, const wchar_t* text)
{
    std::lock_guard<std::mutex> guard(m_oTrailLock);
    m_nTrailValue = value;
    m_strTrailText = text ? text : L"";
    m_bTrailValid = true;
    if (m_bTrailArmed || !wxTheApp)
        return;
    m_bTrailArmed = true;
    VCM::TObjectInvokeRef<IConnectionProxyBase> proxy(m_pProxy);
    wxTheApp->CallAfter([this, proxy] { ArmTrailingUpdate(); });
}

void CProxyGUIHelper::PostTrailingUpdate()
{
    auto* event = new VWX::CMultiProgressEvent(VWX::MULTIPROGRESS_STEP_UPDATE);
    {
        std::lock_guard<std::mutex> guard(m_oTrailLock);
        if (!m_bTrailValid)
        {
            delete event;
            return;
        }
        m_bTrailValid = false;
        event->m_nValue = m_nTrailValue;
        event->m_strText = m_strTrailText;
    }
    Post(event);
}

void CProxyGUIHelper::DropTrailingUpdate()
{
    std::lock_guard<std::mutex> guard(m_oTrailLock);
    m_bTrailValid = false;
}

void CProxyGUIHelper::ArmTrailingUpdate()
{
    if (!m_pTrailTimer)
    {
        m_pTrailTimer = std::make_unique<wxTimer>();
        m_pTrailTimer->Bind(wxEVT_TIMER,
                            [this, alive = m_pAlive](wxTimerEvent&)
                            {
                                if (alive->load())
                                    OnTrailingUpdate();
                            });
    }
    const long waited = m_oUpdateThrottle.Time();
    m_pTrailTimer->StartOnce(static_cast<int>(std::max(10L, 510 - waited)));
}

void CProxyGUIHelper::OnTrailingUpdate()
{
    int value = 0;
    VCM::CString text;
    {
        std::lock_guard<std::mutex> guard(m_oTrailLock);
        m_bTrailArmed = false;
        if (!m_bTrailValid)
            return;
        m_bTrailValid = false;
        value = m_nTrailValue;
        text = m_strTrailText;
    }
    if (m_nMultiState == 0)
        return;
    try
    {
        OnProgressUpdate(value, text.IsEmpty() ? nullptr : text.wc_str());
    }
    catch (const EBaseException&)
    {
        // A cancel reaches the worker at its own next update.
    }
}

void CProxyGUIHelper::OnProgressEnd()
{
    if (!CanDoProgressUpdatesInThisThread())
    {
        // The step's last values stay on screen while what follows it waits.
        PostTrailingUpdate();
        Post(new VWX::CMultiProgressEvent(VWX::MULTIPROGRESS_STEP_END));
        return;
    }
    if (m_nMultiState == 2)
        OnMultiProgressEnd();
}

void CProxyGUIHelper::OnProgressSetAllowCancel(bool allow)
{
    if (!CanDoProgressUpdatesInThisThread())
    {
        auto* event = new VWX::CMultiProgressEvent(VWX::MULTIPROGRESS_SET_ALLOW_CANCEL);
        event->m_bFlag1 = allow;
        Post(event);
        return;
    }
    if (VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw())
        dialog->SetAllowCancel(allow);
}

void CProxyGUIHelper::OnProgressSetDoCancel(bool doCancel)
{
    if (doCancel == m_bDoCancel)
        return;
    const long since = m_oDoCancelWatch.Time();
    if (doCancel && since > 0 && since < 10000)
        return;
    if (!CanDoProgressUpdatesInThisThread())
    {
        auto* event = new VWX::CMultiProgressEvent(VWX::MULTIPROGRESS_SET_DO_CANCEL);
        event->m_bFlag1 = doCancel;
        Post(event);
    }
    else if (VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw())
        dialog->SetDoCancel(doCancel);
    m_bDoCancel = doCancel;
    m_oDoCancelWatch.Start();
}

bool CProxyGUIHelper::OnProgressGetDoCancel() const
{
    VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw();
    return dialog && dialog->GetDoCancel();
}

void CProxyGUIHelper::OnMultiProgress(VWX::CMultiProgressEvent& event)
{
    const wchar_t* text = OrNull(event.m_strText);
    switch (event.m_eKind)
    {
    case VWX::MULTIPROGRESS_BEGIN:
        m_pProxy->OnMultiProgressBegin(text, event.m_nMaximum);
        break;
    case VWX::MULTIPROGRESS_END:
        m_pProxy->OnMultiProgressEnd();
        break;
    case VWX::MULTIPROGRESS_STEP_BEGIN:
        m_pProxy->OnProgressBegin(text, event.m_nMaximum, event.m_bFlag1, event.m_bFlag2);
        break;
    case VWX::MULTIPROGRESS_STEP_UPDATE:
        m_pProxy->OnProgressUpdate(event.m_nValue, text);
        break;
    case VWX::MULTIPROGRESS_STEP_END:
        m_pProxy->OnProgressEnd();
        break;
    case VWX::MULTIPROGRESS_SET_ALLOW_CANCEL:
        m_pProxy->OnProgressSetAllowCancel(event.m_bFlag1);
        break;
    case VWX::MULTIPROGRESS_SET_DO_CANCEL:
        // The worker already decided and stored the state: apply it to the dialog.
        if (VWX::CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw())
            dialog->SetDoCancel(event.m_bFlag1);
        break;
    }
}

// ---- method calls ----------------------------------------------------------------------

void CProxyGUIHelper::BeginMethodCall()
{
    if (CanDoProgressUpdatesInThisThread())
    {
        wxGetApp().IncrementWaitCount();
        ++m_nHeldWaits;
    }
}

void CProxyGUIHelper::EndMethodCall()
{
    if (!CanDoProgressUpdatesInThisThread())
        return;
    int held = m_nHeldWaits.load();
    while (held > 0 && !m_nHeldWaits.compare_exchange_weak(held, held - 1))
    {
    }
    if (held > 0)
        wxGetApp().DecrementWaitCount();
}

} // namespace TARNIX::VRM
