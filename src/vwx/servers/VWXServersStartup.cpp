#include "vwxservers/VWXServersStartup.h"

#include "vwx/VWXFrame.h"
#include "vwxservers/VWXAdminPsp.h"

namespace TARNIX::VWX
{

void InstallServersWindows()
{
    CFrame::SetPerspectiveCreator(PSP_ADMIN,
                                  [](wxWindow* parent, CReposNodePtr) -> CPerspective*
                                  { return new CAdminPsp(parent); });
}

} // namespace TARNIX::VWX
