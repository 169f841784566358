/*
 * Connects the issue administration commands to their windows by storing four callbacks in the
 * shared CIssueAdminOpeners, then installs the tree's nodes. Each callback builds its window as a
 * local, runs it to the end and reports by its bool whether it succeeded.
 */
#include "vwxissueadmin/VWXIssueAdminStartup.h"

#include "vwx/services/VWXIssueAdminOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwxissueadmin/VWXIssueActionWizard.h"
#include "vwxissueadmin/VWXIssueAdminNodes.h"
#include "vwxissueadmin/VWXIssueFieldWizard.h"
#include "vwxissueadmin/VWXIssueTypePropSheet.h"
#include "vwxissueadmin/VWXNewIssueTypeWizard.h"

namespace TARNIX::VWX
{

// The lambdas capture nothing, so they stay valid after this call returns.
void InstallIssueAdminWindows(CServices& services)
{
    services.Get<CIssueAdminOpeners>().m_fFieldWizard =
        [](wxWindow* parent, VRM::CConnectionProxy* connection, unsigned int typeID,
           unsigned int fieldID, VRO::TIssueField& written)
    {
        CIssueFieldWizard wizard(parent, connection, typeID, fieldID);
        if (!wizard.Run())
            return false;
        // Copied out because the wizard is destroyed on return; after a failed run the caller's
        // record stays untouched.
        written = wizard.GetField();
        return true;
    };
    services.Get<CIssueAdminOpeners>().m_fActionWizard =
        [](wxWindow* parent, VRM::CConnectionProxy* connection, unsigned int typeID,
           unsigned int actionID, VRO::TIssueAction& written)
    {
        CIssueActionWizard wizard(parent, connection, typeID, actionID);
        if (!wizard.Run())
            return false;
        written = wizard.GetAction();
        return true;
    };
    services.Get<CIssueAdminOpeners>().m_fTypeSheet =
        [](wxWindow* parent, VRM::CConnectionProxy* connection, unsigned int typeID,
           VRO::TIssueType& written)
    {
        CIssueTypePropSheet sheet(parent, connection, typeID);
        // OK alone is not enough: wxID_OK with a type ID of 0 still returns false and leaves the
        // caller's record as it was.
        if (sheet.RunPropertySheet() != wxID_OK || sheet.GetType().ID == 0)
            return false;
        written = sheet.GetType();
        return true;
    };
    // Unlike the other three, this hands back no record, just success or failure.
    services.Get<CIssueAdminOpeners>().m_fNewTypeWizard =
        [](wxWindow* parent, VRM::CConnectionProxy* connection)
    {
        CNewIssueTypeWizard wizard(parent, connection);
        return wizard.Run();
    };
    InstallIssueAdminNodes(services);
}

} // namespace TARNIX::VWX
