#include "vwx/services/VWXServices.h"

#include "vwx/app/VWXApplication.h"

#include <wx/app.h>

#include <atomic>

namespace TARNIX::VWX
{

namespace
{

unsigned long long NextServicesSerial()
{
    static std::atomic<unsigned long long> s_nLast{0};
    return ++s_nLast;
}

// Changes at every ServicesChanged(); a thread's remembered set holds while it stands.
std::atomic<unsigned long long> s_nChanges{1};

} // namespace

CServices::CServices() : m_nSerial(NextServicesSerial()) {}

CServices::~CServices()
{
    // No thread may keep answering a set that is gone.
    ServicesChanged();
}

void ServicesChanged()
{
    s_nChanges.fetch_add(1, std::memory_order_acq_rel);
}

CServices& Services()
{
    // The set found last by this thread, for the application object it was found in and the
    // changes told so far: another application object (or none) finds its own again.
    struct TLast
    {
        unsigned long long changes = 0;
        const wxAppConsole* app = nullptr;
        CServices* services = nullptr;
    };
    thread_local TLast last;
    wxAppConsole* const app = wxApp::GetInstance();
    const unsigned long long changes = s_nChanges.load(std::memory_order_acquire);
    if (last.services && last.changes == changes && last.app == app)
        return *last.services;
    CServices* services = nullptr;
    if (auto* ours = dynamic_cast<CApplication*>(app))
        services = &ours->GetServices();
    else
    {
        static CServices detached;
        services = &detached;
    }
    last = TLast{changes, app, services};
    return *services;
}

} // namespace TARNIX::VWX
