#include "vwx/app/VWXWindowTaskWorker.h"

#include "vcm/VCMException.h"
#include "vdb/VDBDatabase.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMException.h"
#include "vwx/app/VWXApplication.h"

#include <wx/log.h>

#include <exception>

namespace TARNIX::VWX
{

CWindowTaskWorker::CWindowTaskWorker(wxWindow* parent, wxObject* target, TPart work,
                                     TPart completion, void* data, ETarget ownership)
    : wxThread(wxTHREAD_JOINABLE), m_pParent(parent), m_pTarget(target), m_pWork(work),
      m_pCompletion(completion), m_pData(data), m_eTarget(ownership)
{
    CApplication& app = wxGetApp();
    app.BeginBusyCursor();
    app.IncrementWaitCount();
    m_bWaitHeld = true;
    app.AddCommandWorker(this);
    if (Create() != wxTHREAD_NO_ERROR || Run() != wxTHREAD_NO_ERROR)
    {
        wxLogError(L"Failed to start a background task");
        m_bStartFailed = true;
        m_bDone = true;
    }
}

CWindowTaskWorker::~CWindowTaskWorker()
{
    wxGetApp().RemoveCommandWorker(this);
    if (!m_bStartFailed && !m_bJoined)
    {
        // Ended before its completion part: a server call it has out gives up at once.
        m_bStop = true;
        Wait();
    }
    if (m_bWaitHeld)
    {
        wxGetApp().DecrementWaitCount();
        // The completion part never ran: the task's own object goes here.
        if (m_eTarget == TARGET_OWNED)
            delete m_pTarget;
    }
}

void CWindowTaskWorker::EndAll()
{
    EndWhere(nullptr);
}

void CWindowTaskWorker::EndTasksOf(const wxObject* target)
{
    if (target)
        EndWhere(target);
}

void CWindowTaskWorker::EndWhere(const wxObject* target)
{
    if (!wxTheApp)
        return;
    CApplication& app = wxGetApp();
    // Every task is told first, so that their threads wind down side by side; then each is
    // joined and deleted (a deletion unlinks it, so the walk starts again from the head).
    for (ICommandWorker* worker = app.GetFirstCommandWorker(); worker;
         worker = worker->m_pNextWorker)
        if (auto* task = dynamic_cast<CWindowTaskWorker*>(worker))
            if (!target || task->m_pTarget == target)
                task->m_bStop = true;
    for (bool found = true; found;)
    {
        found = false;
        for (ICommandWorker* worker = app.GetFirstCommandWorker(); worker;
             worker = worker->m_pNextWorker)
        {
            auto* task = dynamic_cast<CWindowTaskWorker*>(worker);
            if (task && (!target || task->m_pTarget == target))
            {
                delete task;
                found = true;
                break;
            }
        }
    }
}

wxThread::ExitCode CWindowTaskWorker::Entry()
{
    VDB::CDatabaseFactory::SetInstanceKey(this);
    VRM::CCancellableWait::SetThreadStop(&m_bStop);
    wxString failure;
    bool failed = false;
    {
        wxLogNull quietThread;
        try
        {
            (m_pTarget->*m_pWork)(m_pData);
        }
        catch (VRM::EProgressCancel& e)
        {
            // A task told to stop ends so, which is no failure of its own.
            failed = !m_bStop.load();
            failure = e.GetErrorMessage();
        }
        catch (EBaseException& e)
        {
            failed = true;
            failure = e.GetErrorMessage();
        }
        catch (std::exception& e)
        {
            failed = true;
            failure = wxString(e.what());
        }
        catch (...)
        {
            failed = true;
            failure = L"unknown error";
        }
    }
    if (failed)
        wxLogError(L"Task ended by exception: %s", failure.wc_str());
    VRM::CCancellableWait::SetThreadStop(nullptr);
    VDB::CDatabaseFactory::TerminateInstanceKey(this);
    m_bDone = true;
    wxWakeUpIdle();
    return nullptr;
}

bool CWindowTaskWorker::OnAppIdle()
{
    if (!m_bDone)
        return false;
    if (!m_bStartFailed && !m_bJoined)
        Wait();
    m_bJoined = true;
    m_bWaitHeld = false;
    wxGetApp().DecrementWaitCount();
    if (m_pCompletion)
        (m_pTarget->*m_pCompletion)(m_pData);
    delete this;
    return false;
}

} // namespace TARNIX::VWX
