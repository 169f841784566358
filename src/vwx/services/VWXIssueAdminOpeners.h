#pragma once
// The windows of issue administration as other parts open them, a group of the program's
// services (VWXServices.h). The issue administration family fills them at start-up; without
// one the caller's command does nothing.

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
    static bool HasFieldWizard();
    static bool RunFieldWizard(wxWindow* parent, VRM::CConnectionProxy* connection,
                               unsigned int typeID, unsigned int fieldID,
                               VRO::TIssueField& written);

    // The issue action wizard for a new action (actionID 0) or an existing one of the type: true,
    // with the action as written, when the action was stored.
    using TActionWizard =
        std::function<bool(wxWindow* parent, VRM::CConnectionProxy* connection, unsigned int typeID,
                           unsigned int actionID, VRO::TIssueAction& written)>;
    static bool HasActionWizard();
    static bool RunActionWizard(wxWindow* parent, VRM::CConnectionProxy* connection,
                                unsigned int typeID, unsigned int actionID,
                                VRO::TIssueAction& written);

    // The property sheet of an existing issue type: true, with the type as written, when the
    // sheet ended with OK and the type was stored.
    using TTypeSheet = std::function<bool(wxWindow* parent, VRM::CConnectionProxy* connection,
                                          unsigned int typeID, VRO::TIssueType& written)>;
    static bool HasTypeSheet();
    static bool RunTypeSheet(wxWindow* parent, VRM::CConnectionProxy* connection,
                             unsigned int typeID, VRO::TIssueType& written);

    // The new issue type wizard: true when a type was created on the server.
    using TNewTypeWizard = std::function<bool(wxWindow* parent, VRM::CConnectionProxy* connection)>;
    static bool HasNewTypeWizard();
    static bool RunNewTypeWizard(wxWindow* parent, VRM::CConnectionProxy* connection);

    // Filled by the issue administration family in the program's services; the Has and Run
    // functions above read the application's.
    TFieldWizard m_fFieldWizard;
    TActionWizard m_fActionWizard;
    TTypeSheet m_fTypeSheet;
    TNewTypeWizard m_fNewTypeWizard;
};

} // namespace TARNIX::VWX
