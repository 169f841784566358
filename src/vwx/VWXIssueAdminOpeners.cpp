/*
 * Holds one replaceable callback per issue administration window, so a caller can open a window
 * without depending on the code that implements it. Each callback lives in a function-local static
 * that its Set, Has and Run methods share. Set must run before Run has an effect; until then Run
 * returns false, the same answer as an opener that reports false.
 */
#include "vwx/VWXIssueAdminOpeners.h"

namespace TARNIX::VWX
{

namespace
{
CIssueAdminOpeners::TFieldWizard& FieldWizard()
{
    // Built on first use, so registration works even from another file's static initialiser,
    // whatever the initialisation order.
    static CIssueAdminOpeners::TFieldWizard opener;
    return opener;
}
CIssueAdminOpeners::TActionWizard& ActionWizard()
{
    static CIssueAdminOpeners::TActionWizard opener;
    return opener;
}

CIssueAdminOpeners::TTypeSheet& TypeSheet()
{
    static CIssueAdminOpeners::TTypeSheet opener;
    return opener;
}

CIssueAdminOpeners::TNewTypeWizard& NewTypeWizard()
{
    static CIssueAdminOpeners::TNewTypeWizard opener;
    return opener;
}
} // namespace

void CIssueAdminOpeners::SetFieldWizard(TFieldWizard opener)
{
    // Replaces the earlier opener; passing an empty function unregisters it, and HasFieldWizard
    // then returns false.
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
    // The && tests for an opener first, since calling an empty std::function throws. Without one,
    // written is left untouched.
    return FieldWizard() && FieldWizard()(parent, connection, typeID, fieldID, written);
}

void CIssueAdminOpeners::SetActionWizard(TActionWizard opener)
{
    ActionWizard() = std::move(opener);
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

void CIssueAdminOpeners::SetTypeSheet(TTypeSheet opener)
{
    TypeSheet() = std::move(opener);
}

bool CIssueAdminOpeners::HasTypeSheet()
{
    return static_cast<bool>(TypeSheet());
}

bool CIssueAdminOpeners::RunTypeSheet(wxWindow* parent, VRM::CConnectionProxy* connection,
                                      unsigned int typeID, VRO::TIssueType& written)
{
    return TypeSheet() && TypeSheet()(parent, connection, typeID, written);
}

void CIssueAdminOpeners::SetNewTypeWizard(TNewTypeWizard opener)
{
    NewTypeWizard() = std::move(opener);
}

bool CIssueAdminOpeners::HasNewTypeWizard()
{
    return static_cast<bool>(NewTypeWizard());
}

bool CIssueAdminOpeners::RunNewTypeWizard(wxWindow* parent, VRM::CConnectionProxy* connection)
{
    // There is no output record here, so the result is the one thing a caller learns.
    return NewTypeWizard() && NewTypeWizard()(parent, connection);
}

} // namespace TARNIX::VWX
