#pragma once
// The windows of issue administration as other parts open them. The issue administration
// family registers them at start-up; without one the caller's command does nothing.

#include "vro/VROIssueRecords.h"

#include <functional>

class wxWindow;

namespace TARNIX::VRM
{
class CConnectionProxy;
}

namespace TARNIX::VWX
{

class CIssueAdminOpeners
{
public:
    // The issue field wizard for a new field (fieldID 0) or an existing one of the type: true,
    // with the field as written, when the field was stored.
    using TFieldWizard =
        std::function<bool(wxWindow* parent, VRM::CConnectionProxy* connection, unsigned int typeID,
                           unsigned int fieldID, VRO::TIssueField& written)>;
    static void SetFieldWizard(TFieldWizard opener);
    static bool HasFieldWizard();
    static bool RunFieldWizard(wxWindow* parent, VRM::CConnectionProxy* connection,
                               unsigned int typeID, unsigned int fieldID,
                               VRO::TIssueField& written);
};

} // namespace TARNIX::VWX
