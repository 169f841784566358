#include "vwxservers/VWXServersStartup.h"

#include "vrm/VRMServerInfo.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxservers/VWXAdminPsp.h"
#include "vwxservers/VWXRegServerWizard.h"
#include "vwxservers/VWXReposSelectionDlg.h"

namespace TARNIX::VWX
{

void InstallServersWindows()
{
    CFrame::SetPerspectiveCreator(PSP_ADMIN,
                                  [](wxWindow* parent, CReposNodePtr) -> CPerspective*
                                  { return new CAdminPsp(parent); });
    CFrame::SetRegisterServerStep(&RegisterNewServer);
    CFrame::SetSelectReposStep(&RunReposSelection);
    CConnectionNodeBase::SetRegistrationEditor(&EditRegistration);
}

} // namespace TARNIX::VWX
