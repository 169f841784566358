#include "vwx/app/VWXWindowTaskWorker.h"

#include "vcm/VCMException.h"
#include "vdb/VDBDatabase.h"
#include "vwx/app/VWXApplication.h"

#include <wx/log.h>

#include <exception>

namespace TARNIX::VWX
{

CWindowTaskWorker::CWindowTaskWorker(wxWindow* parent, wxObject* target, TPart work,
                                     TPart completion, void* data)
    : wxThread(wxTHREAD_JOINABLE), m_pParent(parent), m_pTarget(target), m_pWork(work),
      m_pCompletion(completion), m_pData(data)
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
        Wait();
    if (m_bWaitHeld)
        wxGetApp().DecrementWaitCount();
}

wxThread::ExitCode CWindowTaskWorker::Entry()
{
    VDB::CDatabaseFactory::SetInstanceKey(this);
    wxString failure;
    bool failed = false;
    {
        wxLogNull quietThread;
        try
        {
            (m_pTarget->*m_pWork)(m_pData);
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
