/*
 * Fills the opener callbacks that the repository and connection nodes look up in the shared
 * services. The lambdas capture nothing, so they stay callable after the installing function
 * returns. A window is built on the stack for each call, so nothing the user entered is carried
 * from one opening to the next by the window object.
 */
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
    services.Get<CReposNodeOpeners>().m_fProperties =
        [](wxWindow* parent, VRO::CReposViewProxy* repos, VCM::CString& newName)
    {
        CReposPropSheet sheet(parent, repos);
        const int result = sheet.RunPropertySheet();
        VCM::CString name;
        // Only OK together with a rename gives a non-empty name; otherwise whatever the caller
        // passed in is cleared, so a stale name is not taken for a rename.
        newName = result == wxID_OK && sheet.HaveRenamedRepos(name) ? name : VCM::CString();
        return result;
    };
    services.Get<CConnectionNodeOpeners>().m_fReposWizard =
        [](wxWindow* parent, VRM::CConnectionProxy* proxy, VCM::CString& name)
    {
        CWizardRepos wizard(parent, proxy);
        if (!wizard.Run())
            return false;
        name = wizard.GetReposName();
        return true;
    };
    services.Get<CConnectionNodeOpeners>().m_fGlobalProp =
        [](wxWindow* parent, VRM::CConnectionProxy* proxy)
    {
        CGlobalPropSheet sheet(parent, proxy);
        return sheet.RunPropertySheet();
    };
    services.Get<CReposNodeOpeners>().m_fImport = [](wxWindow* parent, CReposNodeFactory& factory)
    {
        CReposImportWizard wizard(parent, &factory);
        wizard.Run();
    };
    InstallStreamIssueRequirementsPage(services);
}

} // namespace TARNIX::VWX
