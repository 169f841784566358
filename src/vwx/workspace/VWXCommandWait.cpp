#include "vwxworkspace/VWXCommandWait.h"

#include "vcm/VCMException.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/app/VWXWorkspaceLongTasks.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <set>

namespace TARNIX::VWX
{

namespace
{
constexpr int kShowDelayMs = 300; // a quick command never flashes a window
constexpr int kTickMs = 100;      // the gauge follows the work this often

// What the GUI thread and the task's thread share; the task keeps it alive after a cancel.
struct TShared
{
    CCommandWait::CRun m_oRun;
    CCommandWait::TWork m_fnWork;
    const VRW::CWorkspace* m_pWorkspace = nullptr; // the workspace held
    std::mutex m_oLock;                            // guards m_pWaiter
    wxEvtHandler* m_pWaiter = nullptr;             // told when the work ends; null once gone
    std::atomic<bool> m_bDone{false};              // the work part has returned
    bool m_bTaskEndsHold = false; // the completion gives the workspace back (GUI thread only)
    VCM::CString m_strFailure;    // written by the thread before m_bDone
};

// The background task around the work: its completion gives the workspace back when the GUI
// thread stopped waiting before the work ended.
class CWaitTask : public wxObject
{
public:
    explicit CWaitTask(std::shared_ptr<TShared> shared) : m_pShared(std::move(shared)) {}

    void Work(void*)
    {
        TShared& shared = *m_pShared;
        try
        {
            shared.m_fnWork(shared.m_oRun);
        }
        catch (const EBaseException& error)
        {
            shared.m_strFailure = error.GetErrorMessage();
        }
        catch (const std::exception& error)
        {
            shared.m_strFailure = VCM::CString(error.what(), wxConvUTF8);
        }
        std::lock_guard<std::mutex> lock(shared.m_oLock);
        shared.m_bDone = true;
        if (shared.m_pWaiter)
            wxQueueEvent(shared.m_pWaiter, new wxThreadEvent());
    }
    void Complete(void*)
    {
        std::unique_ptr<CWaitTask> self(this);
        if (m_pShared->m_bTaskEndsHold)
            EndLongTask(m_pShared->m_pWorkspace);
    }

private:
    std::shared_ptr<TShared> m_pShared;
};

wxDialog* s_pWindow = nullptr; // the running wait's window; GUI thread only

class CWaitWindow final : public wxDialog
{
public:
    CWaitWindow(wxWindow* parent, const VCM::CString& title, TShared& shared,
                CProgressServerWait& wait)
        : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION),
          m_rShared(shared), m_rWait(wait)
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(this, wxID_ANY, title + L"..."), 0, wxALL, 10);
        m_pGauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(320, -1));
        sizer->Add(m_pGauge, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
        sizer->Add(new wxButton(this, wxID_CANCEL, L"Cancel"), 0, wxALL | wxALIGN_RIGHT, 10);
        SetSizerAndFit(sizer);
        CentreOnParent();
        SetEscapeId(wxID_CANCEL);
        Bind(wxEVT_BUTTON, &CWaitWindow::OnCancel, this, wxID_CANCEL);
        Bind(wxEVT_THREAD, &CWaitWindow::OnWorkDone, this);
        m_oShow.Bind(wxEVT_TIMER, &CWaitWindow::OnShow, this);
        m_oTick.Bind(wxEVT_TIMER, &CWaitWindow::OnTick, this);
        m_oShow.StartOnce(kShowDelayMs);
        m_oTick.Start(kTickMs);
    }
    ~CWaitWindow() override
    {
        m_oShow.Stop();
        m_oTick.Stop();
    }

    CCommandWait::TOutcome GetOutcome() const { return m_eOutcome; }
    // Nothing more is shown or moved; the window is about to go.
    void Finish()
    {
        m_bEnded = true;
        m_oShow.Stop();
        m_oTick.Stop();
        Hide();
    }

private:
    void End(CCommandWait::TOutcome outcome)
    {
        if (m_bEnded)
            return;
        m_bEnded = true;
        m_eOutcome = outcome;
        m_oShow.Stop();
        m_oTick.Stop();
        Hide();
        if (outcome == CCommandWait::WAIT_DONE)
            m_rWait.Finish();
        else
            m_rWait.Cancel();
    }
    void OnWorkDone(wxThreadEvent&) { End(CCommandWait::WAIT_DONE); }
    void OnCancel(wxCommandEvent&)
    {
        if (m_rShared.m_bDone)
        {
            End(CCommandWait::WAIT_DONE);
            return;
        }
        m_rShared.m_oRun.m_bCancelled = true;
        End(CCommandWait::WAIT_CANCELLED);
    }
    void OnShow(wxTimerEvent&)
    {
        if (m_bEnded)
            return;
        Show();
        Raise();
        if (wxWindow* cancel = FindWindow(wxID_CANCEL))
            cancel->SetFocus();
    }
    void OnTick(wxTimerEvent&)
    {
        const int total = m_rShared.m_oRun.m_nTotal.load();
        if (total <= 0)
        {
            m_pGauge->Pulse();
            return;
        }
        if (m_pGauge->GetRange() != total)
            m_pGauge->SetRange(total);
        m_pGauge->SetValue(std::min(m_rShared.m_oRun.m_nDone.load(), total));
    }

    TShared& m_rShared;
    CProgressServerWait& m_rWait;
    wxGauge* m_pGauge = nullptr;
    wxTimer m_oShow;       // shows the window once the work takes a while
    wxTimer m_oTick;       // moves the gauge
    bool m_bEnded = false; // the loop was told to end
    CCommandWait::TOutcome m_eOutcome = CCommandWait::WAIT_CANCELLED;
};
} // namespace

bool BeginLongTask(const VRW::CWorkspace* workspace)
{
    return BeginWorkspaceLongTask(workspace);
}

void EndLongTask(const VRW::CWorkspace* workspace)
{
    EndWorkspaceLongTask(workspace);
}

bool IsLongTask(const VRW::CWorkspace* workspace)
{
    return IsWorkspaceLongTask(workspace);
}

wxDialog* CCommandWait::GetWindow()
{
    return s_pWindow && s_pWindow->IsShown() ? s_pWindow : nullptr;
}

CCommandWait::TOutcome CCommandWait::Run(const VRW::CWorkspace* workspace,
                                         const VCM::CString& title, TWork work,
                                         VCM::CString* failure)
{
    if (!BeginLongTask(workspace))
        return WAIT_REFUSED;
    auto shared = std::make_shared<TShared>();
    shared->m_fnWork = std::move(work);
    shared->m_pWorkspace = workspace;

    CApplication& app = wxGetApp();
    wxWindow* parent = app.GetVisibleFrame();
    CProgressServerWait wait(0);
    auto* window = new CWaitWindow(parent, title, *shared, wait);
    wxDialog* outer = s_pWindow;
    s_pWindow = window;
    {
        std::lock_guard<std::mutex> lock(shared->m_oLock);
        shared->m_pWaiter = window;
    }
    auto* task = new CWaitTask(shared);
    auto* worker =
        new CWindowTaskWorker(parent, task, static_cast<CWindowTaskWorker::TPart>(&CWaitTask::Work),
                              static_cast<CWindowTaskWorker::TPart>(&CWaitTask::Complete), nullptr,
                              CWindowTaskWorker::TARGET_OWNED);
    TOutcome outcome = WAIT_DONE;
    if (worker->Failed())
        outcome = WAIT_REFUSED;
    else if (!shared->m_bDone)
    {
        // The other windows take no input meanwhile; they still paint. A cancel they get
        // (their Cancel, Escape, a close) is the user's cancel of the command.
        if (wait.Run(window, true) == CProgressServerWait::WAIT_CANCELLED && !shared->m_bDone)
            shared->m_oRun.m_bCancelled = true;
        outcome = shared->m_oRun.m_bCancelled ? WAIT_CANCELLED : WAIT_DONE;
    }
    {
        std::lock_guard<std::mutex> lock(shared->m_oLock);
        shared->m_pWaiter = nullptr;
    }
    s_pWindow = outer;
    window->Finish();
    window->Destroy();
    if (outcome == WAIT_CANCELLED)
        shared->m_bTaskEndsHold = true; // the thread still works on the workspace
    else
        EndLongTask(workspace);
    if (outcome == WAIT_DONE && failure)
        *failure = shared->m_strFailure;
    return outcome;
}

} // namespace TARNIX::VWX
