#pragma once

// The issue-submit wizard, which the issue windows bring: before a workspace changeset of a
// repository with issue tracking is submitted, the user picks the issues the changeset works
// on, with an action, an end user, a comment and a completion time. The changeset window runs
// it on the GUI thread and hands what it gave to the submit task. Without one the submit goes
// without issues, as for a repository without issue tracking.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vro/VROIssueRecords.h"

#include <functional>

class wxWindow;

namespace TARNIX::VWX
{

class CMappingNodeFactory;

// What the wizard gives a submit: the issues with their actions and end users in parallel.
struct TIssueSubmitDetails
{
    bool m_bAvailable = true; // false: the wizard could not give its details (nothing goes)
    VCM::CArray<VRO::TIssue> m_aIssues;
    VCM::CArray<unsigned int> m_aActions;
    VCM::CArray<unsigned int> m_aEndUsers;
    VCM::CString m_strComment;
    VCM::CString m_strCompletionTime;
};

// A group of the program's services (VWXServices.h).
struct CIssueSubmitOpener
{
    // Runs the wizard modally over the parent; false when the user cancelled it.
    using TOpener =
        std::function<bool(wxWindow* parent, CMappingNodeFactory* factory,
                           const VCM::CString& description, TIssueSubmitDetails& details)>;
    TOpener m_fOpener;
};

} // namespace TARNIX::VWX
