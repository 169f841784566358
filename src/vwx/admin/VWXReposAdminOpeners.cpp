#include "vwxadmin/VWXReposAdminOpeners.h"

#include "vro/VROConnectionProxy.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwxadmin/VWXGlobalPropSheet.h"
#include "vwxadmin/VWXReposImportWizard.h"
#include "vwxadmin/VWXReposPropSheet.h"
#include "vwxadmin/VWXReposSecurityPages.h"
#include "vwxadmin/VWXReposWizard.h"

namespace TARNIX::VWX
{

void InstallReposAdminWindows(CServices& services)
{
    CReposNode::SetPropertiesOpener(
        [](wxWindow* parent, VRO::CReposViewProxy* repos, VCM::CString& newName)
        {
            CReposPropSheet sheet(parent, repos);
            const int result = sheet.RunPropertySheet();
            VCM::CString name;
            newName = result == wxID_OK && sheet.HaveRenamedRepos(name) ? name : VCM::CString();
            return result;
        });
    CConnectionNode::SetReposWizardOpener(
        [](wxWindow* parent, VRM::CConnectionProxy* proxy, VCM::CString& name)
        {
            CWizardRepos wizard(parent, proxy);
            if (!wizard.Run())
                return false;
            name = wizard.GetReposName();
            return true;
        });
    CConnectionNode::SetGlobalPropOpener(
        [](wxWindow* parent, VRM::CConnectionProxy* proxy)
        {
            CGlobalPropSheet sheet(parent, proxy);
            return sheet.RunPropertySheet();
        });
    CReposNode::SetImportOpener(
        [](wxWindow* parent, CReposNodeFactory& factory)
        {
            CReposImportWizard wizard(parent, &factory);
            wizard.Run();
        });
    InstallStreamIssueRequirementsPage(services);
}

} // namespace TARNIX::VWX
