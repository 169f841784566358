#pragma once

// The automatic consistency check before a submit (option "AutoCheckConsistency"): the whole
// workspace analysed with its consistency filters and check flags, and every finding recorded
// at once in the default local changeset. One check for every submit road: the workspace
// tree's Submit runs it only while My Changesets is empty and then submits without it; a
// changeset's Submit runs it otherwise.

#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

struct TSubmitCheck
{
    int m_nResult = 2;         // CConsistencyCheck's actions result; 1 (failed) on an error
    bool m_bCancelled = false; // the user ended the check; no submit follows
    VCM::CString m_strError;   // the reason of a failure, when one was given

    // Findings were recorded: the changesets' nodes are read again.
    bool Recorded() const { return m_nResult == 0 || m_nResult == 3; }
};

// The work part, on a background task's thread: its server waits end at the progress
// dialog's Cancel.
void RunSubmitCheck(const VCM::TObjectRef<VRW::CWorkspace>& workspace, TSubmitCheck& check);
// On the GUI thread once the work part ended: a failure is said, with its reason in the log;
// false when the user cancelled, so that nothing is submitted.
bool ReportSubmitCheck(const TSubmitCheck& check);

} // namespace TARNIX::VWX
