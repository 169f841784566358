/*
 * Tells whether an issue administration window is available and runs it on request. Each window
 * has one accessor that returns a reference to its slot in the program's services, and the Has and
 * Run functions both go through it. Nothing is cached here, so a slot filled after an earlier call
 * is seen by the next one.
 */
#include "vwx/services/VWXIssueAdminOpeners.h"

#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

namespace
{
CIssueAdminOpeners::TFieldWizard& FieldWizard()
{
    return Services().Get<CIssueAdminOpeners>().m_fFieldWizard;
}
CIssueAdminOpeners::TActionWizard& ActionWizard()
{
    return Services().Get<CIssueAdminOpeners>().m_fActionWizard;
}

CIssueAdminOpeners::TTypeSheet& TypeSheet()
{
    return Services().Get<CIssueAdminOpeners>().m_fTypeSheet;
}

CIssueAdminOpeners::TNewTypeWizard& NewTypeWizard()
{
    return Services().Get<CIssueAdminOpeners>().m_fNewTypeWizard;
}
} // namespace

bool CIssueAdminOpeners::HasFieldWizard()
{
    return static_cast<bool>(FieldWizard());
}

bool CIssueAdminOpeners::RunFieldWizard(wxWindow* parent, VRM::CConnectionProxy* connection,
                                        unsigned int typeID, unsigned int fieldID,
                                        VRO::TIssueField& written)
{
    // The test must come first, since calling an empty std::function throws
    // std::bad_function_call. Without a wizard `written` stays untouched.
    return FieldWizard() && FieldWizard()(parent, connection, typeID, fieldID, written);
}

bool CIssueAdminOpeners::HasActionWizard()
{
    return static_cast<bool>(ActionWizard());
}

bool CIssueAdminOpeners::RunActionWizard(wxWindow* parent, VRM::CConnectionProxy* connection,
                                         unsigned int typeID, unsigned int actionID,
                                         VRO::TIssueAction& written)
{
    return ActionWizard() && ActionWizard()(parent, connection, typeID, actionID, written);
}

bool CIssueAdminOpeners::HasTypeSheet()
{
    return static_cast<bool>(TypeSheet());
}

bool CIssueAdminOpeners::RunTypeSheet(wxWindow* parent, VRM::CConnectionProxy* connection,
                                      unsigned int typeID, VRO::TIssueType& written)
{
    // False stands both for a missing sheet and for one that returned false; HasTypeSheet tells
    // the two apart.
    return TypeSheet() && TypeSheet()(parent, connection, typeID, written);
}

bool CIssueAdminOpeners::HasNewTypeWizard()
{
    return static_cast<bool>(NewTypeWizard());
}

bool CIssueAdminOpeners::RunNewTypeWizard(wxWindow* parent, VRM::CConnectionProxy* connection)
{
    // No record comes back, so a caller learns only that a type was created, not which.
    return NewTypeWizard() && NewTypeWizard()(parent, connection);
}

} // namespace TARNIX::VWX
