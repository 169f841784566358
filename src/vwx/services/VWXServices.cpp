#include "vwx/services/VWXServices.h"

#include "vwx/app/VWXApplication.h"

#include <wx/app.h>

namespace TARNIX::VWX
{

CServices::CServices() = default;

CServices::~CServices() = default;

CServices& Services()
{
    if (auto* app = dynamic_cast<CApplication*>(wxApp::GetInstance()))
        return app->GetServices();
    static CServices detached;
    return detached;
}

} // namespace TARNIX::VWX
