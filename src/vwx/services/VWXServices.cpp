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

} // namespace

CServices::CServices() : m_nSerial(NextServicesSerial()) {}

CServices::~CServices() = default;

CServices& Services()
{
    if (auto* app = dynamic_cast<CApplication*>(wxApp::GetInstance()))
        return app->GetServices();
    static CServices detached;
    return detached;
}

} // namespace TARNIX::VWX
