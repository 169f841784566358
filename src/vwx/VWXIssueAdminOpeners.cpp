#include "vwx/VWXIssueAdminOpeners.h"

namespace TARNIX::VWX
{

namespace
{
CIssueAdminOpeners::TFieldWizard& FieldWizard()
{
    static CIssueAdminOpeners::TFieldWizard opener;
    return opener;
}
} // namespace

void CIssueAdminOpeners::SetFieldWizard(TFieldWizard opener)
{
    FieldWizard() = std::move(opener);
}

bool CIssueAdminOpeners::HasFieldWizard()
{
    return static_cast<bool>(FieldWizard());
}

bool CIssueAdminOpeners::RunFieldWizard(wxWindow* parent, VRM::CConnectionProxy* connection,
                                        unsigned int typeID, unsigned int fieldID,
                                        VRO::TIssueField& written)
{
    return FieldWizard() && FieldWizard()(parent, connection, typeID, fieldID, written);
}

} // namespace TARNIX::VWX
