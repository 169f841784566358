#include "vwxservers/VWXServersStartup.h"
#include "vwx/services/VWXServices.h"

#include "vrm/VRMServerInfo.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxservers/VWXAdminPsp.h"
#include "vwxservers/VWXRegServerWizard.h"
#include "vwxservers/VWXReposSelectionDlg.h"

namespace TARNIX::VWX
{

void InstallServersWindows(CServices& services)
{
    services.Get<CFrameSteps>().SetPerspectiveCreator(
        PSP_ADMIN,
        [](wxWindow* parent, CReposNodePtr) -> CPerspective* { return new CAdminPsp(parent); });
    services.Get<CFrameSteps>().m_fRegisterServer = [](wxWindow* parent, unsigned int& registeredID)
    {
        VRM::CServerInfo registered;
        if (!RegisterNewServer(parent, &registered))
            return false;
        registeredID = registered.GetID();
        return true;
    };
    services.Get<CFrameSteps>().m_fSelectRepos = &RunReposSelection;
    services.Get<CConnectionNodeOpeners>().m_fRegistrationEditor = &EditRegistration;
}

} // namespace TARNIX::VWX
