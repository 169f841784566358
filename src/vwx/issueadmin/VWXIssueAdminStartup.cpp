#include "vwxissueadmin/VWXIssueAdminStartup.h"

#include "vwx/VWXIssueAdminOpeners.h"
#include "vwxissueadmin/VWXIssueAdminNodes.h"
#include "vwxissueadmin/VWXIssueFieldWizard.h"

namespace TARNIX::VWX
{

void InstallIssueAdminWindows()
{
    CIssueAdminOpeners::SetFieldWizard(
        [](wxWindow* parent, VRM::CConnectionProxy* connection, unsigned int typeID,
           unsigned int fieldID, VRO::TIssueField& written)
        {
            CIssueFieldWizard wizard(parent, connection, typeID, fieldID);
            if (!wizard.Run())
                return false;
            written = wizard.GetField();
            return true;
        });
    InstallIssueAdminNodes();
}

} // namespace TARNIX::VWX
