#include "vwx/app/VWXServerWait.h"

#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/tglbtn.h>
#include <wx/thread.h>
#include <wx/toplevel.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <chrono>

namespace TARNIX::VWX
{

// The input guard of the running waits: one event filter for all of them, installed while
// one runs. Events it drops never reach a handler; the cancels it takes are handed back to
// their windows when the last wait has ended.
class CWaitGuard final : public wxEventFilter
{
public:
    static CWaitGuard& Get()
    {
        static CWaitGuard guard;
        return guard;
    }

    void Enter(CProgressServerWait* wait)
    {
        if (m_aWaits.empty())
            wxEvtHandler::AddFilter(this);
        m_aWaits.push_back(wait);
    }
    void Leave(CProgressServerWait* wait)
    {
        m_aWaits.erase(std::remove(m_aWaits.begin(), m_aWaits.end(), wait), m_aWaits.end());
        if (!m_aWaits.empty())
            return;
        wxEvtHandler::RemoveFilter(this);
        // The user's cancels reach their windows now, after the wait that took them.
        std::vector<TReplay> replays;
        replays.swap(m_aReplays);
        // A window that has ended meanwhile (a wizard whose Finish closed it before its work
        // waited) takes nothing: it would end a second time.
        for (TReplay& replay : replays)
            if (wxWindow* window = replay.m_pTarget.get(); window && IsShownTop(window))
                wxQueueEvent(window->GetEventHandler(), replay.m_pEvent.release());
    }
    bool IsWaiting() const { return !m_aWaits.empty(); }
    // Brackets what a wait lets run: the code of the waiting caller itself is never held off.
    void EnterPump() { ++m_nPumps; }
    void LeavePump() { --m_nPumps; }

    int FilterEvent(wxEvent& event) override
    {
        if (m_aWaits.empty() || m_nPumps == 0 || !wxIsMainThread() ||
            !IsInput(event.GetEventType()))
            return Event_Skip;
        // An event that names no window is the program's own, never a user's gesture.
        wxWindow* top = TopOf(event.GetEventObject());
        if (!top || !IsBlocked(top))
            return Event_Skip;
        if (event.GetEventType() == wxEVT_CLOSE_WINDOW)
        {
            auto& close = static_cast<wxCloseEvent&>(event);
            if (close.CanVeto())
                close.Veto();
        }
        if (event.GetEventType() == wxEVT_MENU && !IsCancel(event))
        {
            // A command (the program's own posted ones too) runs after the wait, never inside.
            TReplay later;
            later.m_pEvent.reset(event.Clone());
            wxWindow* target = wxDynamicCast(event.GetEventObject(), wxWindow);
            later.m_pTarget = target ? target : top;
            m_aReplays.push_back(std::move(later));
            return Event_Processed;
        }
        if (IsCancel(event))
        {
            Replay(top, event);
            // Every wait running is the user's to end; the innermost first.
            std::vector<CProgressServerWait*> waits = m_aWaits;
            for (auto it = waits.rbegin(); it != waits.rend(); ++it)
                (*it)->OnUserCancel();
        }
        return Event_Processed;
    }

private:
    struct TReplay
    {
        wxWeakRef<wxWindow> m_pTarget;     // the window that gets the event back
        wxWindow* m_pTop = nullptr;        // its top-level window, one replay each
        std::unique_ptr<wxEvent> m_pEvent; // the event to hand back
    };

    static bool IsShownTop(wxWindow* window)
    {
        wxWindow* top = wxGetTopLevelParent(window);
        return top && top->IsShown();
    }
    // A user's gesture: what starts a command or ends a window.
    static bool IsInput(wxEventType type)
    {
        static const wxEventType types[] = {
            wxEVT_LEFT_DOWN,    wxEVT_LEFT_UP,       wxEVT_LEFT_DCLICK,    wxEVT_MIDDLE_DOWN,
            wxEVT_MIDDLE_UP,    wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN,     wxEVT_RIGHT_UP,
            wxEVT_RIGHT_DCLICK, wxEVT_AUX1_DOWN,     wxEVT_AUX2_DOWN,      wxEVT_MOUSEWHEEL,
            wxEVT_KEY_DOWN,     wxEVT_KEY_UP,        wxEVT_CHAR,           wxEVT_CHAR_HOOK,
            wxEVT_BUTTON,       wxEVT_MENU,          wxEVT_CHECKBOX,       wxEVT_CHOICE,
            wxEVT_COMBOBOX,     wxEVT_LISTBOX,       wxEVT_LISTBOX_DCLICK, wxEVT_RADIOBUTTON,
            wxEVT_TOGGLEBUTTON, wxEVT_TEXT_ENTER,    wxEVT_CONTEXT_MENU,   wxEVT_CLOSE_WINDOW,
        };
        return std::find(std::begin(types), std::end(types), type) != std::end(types);
    }
    static bool IsEscape(const wxEvent& event)
    {
        const wxEventType type = event.GetEventType();
        return (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN || type == wxEVT_CHAR) &&
               static_cast<const wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE;
    }
    static bool IsCancel(const wxEvent& event)
    {
        const wxEventType type = event.GetEventType();
        return type == wxEVT_CLOSE_WINDOW || IsEscape(event) ||
               (type == wxEVT_BUTTON && IsCancelButton(event));
    }
    // A click on a window's Cancel: the stock one, the one the window's layout names so, or
    // the button its Escape presses.
    static bool IsCancelButton(const wxEvent& event)
    {
        const int id = event.GetId();
        if (id == wxID_CANCEL || id == XRCID("btnCancel"))
            return true;
        wxWindow* button = wxDynamicCast(event.GetEventObject(), wxWindow);
        auto* dialog = button ? wxDynamicCast(wxGetTopLevelParent(button), wxDialog) : nullptr;
        const int escapeId = dialog ? dialog->GetEscapeId() : wxID_NONE;
        return escapeId != wxID_NONE && escapeId != wxID_ANY && id == escapeId;
    }
    // The top-level window an event is for; null when it names none.
    static wxWindow* TopOf(wxObject* object)
    {
        wxWindow* window = wxDynamicCast(object, wxWindow);
        if (!window)
            if (auto* menu = wxDynamicCast(object, wxMenu))
                window = menu->GetWindow();
        return window ? wxGetTopLevelParent(window) : nullptr;
    }
    bool IsBlocked(wxWindow* top) const
    {
        CMultiProgressDlg* progress = wxTheApp ? wxGetApp().GetProgressWindowRaw() : nullptr;
        if (top == progress)
            return false;
        for (const CProgressServerWait* wait : m_aWaits)
        {
            if (top == wait->m_pOwn)
                return false;
        }
        for (const CProgressServerWait* wait : m_aWaits)
            for (const wxWeakRef<wxWindow>& blocked : wait->m_aBlocked)
                if (blocked.get() == top)
                    return true;
        return false;
    }
    // The first cancel a window gets is handed back once; the others are dropped.
    void Replay(wxWindow* top, const wxEvent& event)
    {
        for (const TReplay& replay : m_aReplays)
            if (replay.m_pTop == top)
                return;
        TReplay replay;
        replay.m_pTop = top;
        auto* dialog = wxDynamicCast(top, wxDialog);
        const int escapeId = dialog ? dialog->GetEscapeId() : wxID_NONE;
        wxWindow* escapeButton =
            dialog && escapeId != wxID_NONE
                ? dialog->FindWindow(escapeId == wxID_ANY ? int(wxID_CANCEL) : escapeId)
                : nullptr;
        if (IsEscape(event) && escapeButton)
        {
            // What the dialog makes of Escape, its Cancel, whether or not it is enabled again
            // by then.
            auto* click = new wxCommandEvent(wxEVT_BUTTON, escapeButton->GetId());
            click->SetEventObject(escapeButton);
            replay.m_pEvent.reset(click);
            replay.m_pTarget = escapeButton;
        }
        else if (IsEscape(event))
        {
            auto* key = new wxKeyEvent(wxEVT_CHAR_HOOK, static_cast<const wxKeyEvent&>(event));
            key->SetEventObject(top);
            replay.m_pEvent.reset(key);
            replay.m_pTarget = top;
        }
        else
        {
            replay.m_pEvent.reset(event.Clone());
            wxWindow* target = wxDynamicCast(event.GetEventObject(), wxWindow);
            replay.m_pTarget = target ? target : top;
            if (event.GetEventType() == wxEVT_CLOSE_WINDOW)
            {
                replay.m_pTarget = top;
                static_cast<wxCloseEvent&>(*replay.m_pEvent).Veto(false);
            }
        }
        m_aReplays.push_back(std::move(replay));
    }

    std::vector<CProgressServerWait*> m_aWaits; // the running waits, innermost last
    std::vector<TReplay> m_aReplays;            // cancels and commands held, in order
    int m_nPumps = 0;                           // nesting of the waits' pumps
};

namespace
{

constexpr int kRepaintMs = 20; // a wait before its progress shows lets the windows paint this often

// What a wait lets run, bracketed for the guard.
struct CPumpScope
{
    CPumpScope() { CWaitGuard::Get().EnterPump(); }
    ~CPumpScope() { CWaitGuard::Get().LeavePump(); }
    CPumpScope(const CPumpScope&) = delete;
    CPumpScope& operator=(const CPumpScope&) = delete;
};

// The windows a wait holds off: every top-level window there at its start, shown or not (a
// wizard that its Finish hid before the work waits takes no input either).
std::vector<wxWeakRef<wxWindow>> WindowsThere()
{
    std::vector<wxWeakRef<wxWindow>> there;
    for (wxWindow* window : wxTopLevelWindows)
        there.emplace_back(window);
    return there;
}

// The running loop when a wait may let events run now: none inside another yield or idle time.
wxEventLoopBase* LoopFreeToYield()
{
    if (wxGetApp().ProcessingEvents())
        return nullptr;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    return loop && !loop->IsYielding() ? loop : nullptr;
}

// Lets the program's events run once under the guard, unless another yield or idle time runs.
void PumpOnce()
{
    if (!LoopFreeToYield())
        return;
    CPumpScope pump;
    wxGetApp().YieldForProcessEvents();
}

// Lets the windows paint what they have to: the paints and size changes only, never input, a
// posted event or idle time. RepaintNowAndThen does it at most once per kRepaintMs.
void RepaintNow()
{
    wxEventLoopBase* loop = LoopFreeToYield();
    if (!loop)
        return;
    CPumpScope pump;
    // While a wait runs, the user's input is taken as it comes too: what reaches the windows
    // held off is dropped or is the user's cancel (the guard), so that an Escape pressed in the
    // wait's first moment cancels it. Held back until the progress shows, a key meant for a
    // window would come when the progress has disabled that window, and be lost. Only the
    // windows' own input runs so: what was posted to the program waits for the pumps.
    loop->YieldFor(CWaitGuard::Get().IsWaiting() ? wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT
                                                 : wxEVT_CATEGORY_UI);
}

void RepaintNowAndThen()
{
    using TClock = std::chrono::steady_clock;
    static TClock::time_point s_tLast;
    const TClock::time_point now = TClock::now();
    if (now - s_tLast < std::chrono::milliseconds(kRepaintMs))
        return;
    s_tLast = now;
    RepaintNow();
}

// One poll of a server wait: true once the user cancelled. The events run once the progress
// dialog is up: before, the windows only paint, and a quick answer never runs the program's
// events inside the caller (a posted look that posts itself again would never let the wait go
// on). seen: the dialog was there before (its going away, by its close box, is a cancel).
// showAt: the clock time from which a hidden dialog is shown; 0 never.
bool Poll(bool& seen, uint64_t showAt, const bool& userCancel)
{
    CApplication& app = wxGetApp();
    CMultiProgressDlg* dialog = app.GetProgressWindowRaw();
    if (userCancel)
        return true;
    if (!dialog || !dialog->IsShown())
        RepaintNowAndThen();
    if (!dialog)
        return seen;
    seen = true;
    if (showAt != 0 && !dialog->IsShown() && !app.ProcessingEvents() &&
        VRM::ClockNowMicroseconds() >= showAt)
    {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop && !loop->IsYielding())
        {
            dialog->ShowIfApplicable();
            dialog->CentreOnParent(wxBOTH);
        }
    }
    if (dialog->IsShown() && app.IsProgressDlgActive())
    {
        PumpOnce();
        if (userCancel)
            return true;
        dialog = app.GetProgressWindowRaw();
        if (!dialog)
            return true;
    }
    return dialog->IsPendingCancel();
}

// The other windows take no input while Run runs; they still paint. Those it disabled are
// enabled again at its end, when they are still there.
class CRunDisabler
{
public:
    explicit CRunDisabler(wxWindow* own)
    {
        CMultiProgressDlg* progress = wxGetApp().GetProgressWindowRaw();
        for (wxWindow* window : wxTopLevelWindows)
            if (window != own && window != progress && window->IsShown() && window->IsEnabled())
            {
                window->Disable();
                m_aDisabled.emplace_back(window);
            }
    }
    ~CRunDisabler()
    {
        for (wxWeakRef<wxWindow>& window : m_aDisabled)
            if (window.get())
                window->Enable();
    }
    CRunDisabler(const CRunDisabler&) = delete;
    CRunDisabler& operator=(const CRunDisabler&) = delete;

private:
    std::vector<wxWeakRef<wxWindow>> m_aDisabled;
};

} // namespace

CProgressServerWait::CProgressServerWait(unsigned int showAfterMs)
    : m_nShowAt(showAfterMs == 0 ? 0 : VRM::ClockNowMicroseconds() + uint64_t(showAfterMs) * 1000)
{
    const bool gui = wxTheApp && wxIsMainThread();
#ifndef NDEBUG
    wxASSERT_MSG(!gui || !CDrawingRowScope::IsDrawing(), "a server wait while a row is drawn");
#endif
    if (gui)
    {
        m_aBlocked = WindowsThere();
        CWaitGuard::Get().Enter(this);
    }
    m_pWait = std::make_unique<VRM::CCancellableWait>(
        [this]()
        { return wxTheApp && wxIsMainThread() && Poll(m_bDialogSeen, m_nShowAt, m_bUserCancel); });
}

CProgressServerWait::~CProgressServerWait()
{
    m_pWait.reset();
    if (wxTheApp && wxIsMainThread())
        CWaitGuard::Get().Leave(this);
}

bool CProgressServerWait::WasCancelled() const
{
    return m_bUserCancel || m_pWait->WasCancelled();
}

void CProgressServerWait::Repaint()
{
    if (wxTheApp && wxIsMainThread())
        RepaintNow();
}

bool CProgressServerWait::IsWaiting()
{
    return CWaitGuard::Get().IsWaiting();
}

void CProgressServerWait::OnUserCancel()
{
    if (m_bUserCancel || m_bFinished)
        return;
    m_bUserCancel = true;
    // The progress takes the cancel too, so that a background task's waits end at it.
    if (CMultiProgressDlg* dialog = wxGetApp().GetProgressWindowRaw())
        if (wxButton* cancel = dialog->GetCancelButton(); cancel && cancel->IsEnabled())
        {
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(cancel);
            cancel->GetEventHandler()->ProcessEvent(click);
        }
    if (m_bEndAtCancel && m_pLoop && m_pLoop->IsRunning())
        m_pLoop->Exit(0);
    if (m_pModal && m_pModal->IsModal())
    {
        // What the window's own Cancel does, so that it ends as it would at its Cancel.
        const int escapeId = m_pModal->GetEscapeId();
        wxWindow* button = m_pModal->FindWindow(
            escapeId == wxID_ANY || escapeId == wxID_NONE ? int(wxID_CANCEL) : escapeId);
        if (button && button->IsEnabled())
        {
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);
        }
        if (m_pModal->IsModal())
            m_pModal->EndModal(wxID_CANCEL);
    }
}

void CProgressServerWait::Cancel()
{
    OnUserCancel();
}

void CProgressServerWait::Finish()
{
    m_bFinished = true;
    if (m_pLoop && m_pLoop->IsRunning())
        m_pLoop->Exit(0);
    if (m_pModal && m_pModal->IsModal())
        m_pModal->EndModal(wxID_OK);
}

CProgressServerWait::TEnd CProgressServerWait::Run(wxWindow* own, bool endAtCancel)
{
    if (m_bFinished)
        return WAIT_FINISHED;
    if (m_bUserCancel && endAtCancel)
        return WAIT_CANCELLED;
    m_pOwn = own;
    m_bEndAtCancel = endAtCancel;
    {
        CRunDisabler disabled(own);
        wxGUIEventLoop loop;
        m_pLoop = &loop;
        CPumpScope pump;
        loop.Run();
        m_pLoop = nullptr;
    }
    m_bEndAtCancel = false;
    return m_bFinished ? WAIT_FINISHED : WAIT_CANCELLED;
}

int CProgressServerWait::RunModal(wxDialog* own)
{
    m_pOwn = own;
    m_pModal = own;
    int result = wxID_CANCEL;
    {
        CPumpScope pump;
        if (!m_bUserCancel)
            result = own->ShowModal();
    }
    m_pModal = nullptr;
    m_pOwn = nullptr;
    return result;
}

int CDrawingRowScope::s_nDepth = 0;

bool RunCancellableLookup(VRM::IConnectionProxyBase* connection, const wchar_t* text,
                          const std::function<void()>& lookup)
{
    if (CDrawingRowScope::IsDrawing() && wxIsMainThread())
    {
#ifndef NDEBUG
        wxFAIL_MSG("a server lookup while a row is drawn");
#endif
        lookup();
        return true;
    }
    if (VRM::CCancellableWait::IsOpen() || !connection || !wxTheApp || !wxIsMainThread())
    {
        lookup();
        return true;
    }
    bool cancelled = false;
    try
    {
        connection->OnProgressBegin(text, 0, true, false);
    }
    catch (VRM::EProgressCancel&)
    {
        // A cancel still pending from before: nothing is asked.
        connection->OnProgressEnd();
        return false;
    }
    try
    {
        CProgressServerWait waits(300);
        try
        {
            lookup();
        }
        catch (VRM::EProgressCancel&)
        {
            cancelled = true;
        }
        // A wait that a callee caught was cancelled all the same.
        cancelled = cancelled || waits.WasCancelled();
    }
    catch (...)
    {
        connection->OnProgressEnd();
        throw;
    }
    connection->OnProgressEnd();
    return !cancelled;
}

} // namespace TARNIX::VWX
