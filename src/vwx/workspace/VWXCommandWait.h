#pragma once

// The part of a file command that talks to the server, run off the GUI thread.
//
// The work runs on a background task's thread (CWindowTaskWorker): the change proxy is made
// there, so its lock pull, its records and its commit's push all happen on that thread. The
// GUI thread meanwhile waits in an event loop of its own: the program's events keep running
// (windows paint, posted events are handled), the other windows are disabled, and after a
// short delay a small window shows the command's title, its progress and Cancel (Escape too).
//
// What holds:
// 1. Run returns DONE once the work part has returned, CANCELLED as soon as the user cancels,
//    REFUSED without running anything while another long task holds the workspace.
// 2. A cancelled work part is told (IsCancelled) and, when its server call returns, lets its
//    change proxy go uncommitted: a cancelled command records nothing. The workspace stays
//    held until that thread has ended.
// 3. The work never touches windows and shows nothing: it collects what it has to say, and
//    the caller shows it on the GUI thread after Run.
// 4. One long task (such a wait or a background task) holds a workspace at a time.

#include "vcm/VCMString.h"

#include <atomic>
#include <functional>

class wxDialog;

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CCommandWait
{
public:
    enum TOutcome
    {
        WAIT_DONE,      // the work part ran to its end
        WAIT_CANCELLED, // the user cancelled; the work lets its proxy go
        WAIT_REFUSED,   // another long task holds the workspace; nothing ran
    };

    // What the work part sees of the wait; shared with the thread, safe from either.
    class CRun
    {
    public:
        bool IsCancelled() const { return m_bCancelled.load(); }
        // Steps done of all (0 of 0: no measure yet).
        void SetProgress(int done, int total)
        {
            m_nTotal.store(total);
            m_nDone.store(done);
        }

        std::atomic<bool> m_bCancelled{false}; // set once by the GUI thread
        std::atomic<int> m_nDone{0};           // never above m_nTotal once both are set
        std::atomic<int> m_nTotal{0};          // 0: no measure
    };
    using TWork = std::function<void(CRun& run)>;

    // Runs the work as described above; an exception of the work is caught, its text given in
    // failure (when given) and the outcome is WAIT_DONE.
    static TOutcome Run(const VRW::CWorkspace* workspace, const VCM::CString& title, TWork work,
                        VCM::CString* failure = nullptr);

    // The wait window of the running wait, or null (none runs, or not shown yet).
    static wxDialog* GetWindow();
};

// The workspace's mark of a long task. Begin: false when another holds it already.
bool BeginLongTask(const VRW::CWorkspace* workspace);
void EndLongTask(const VRW::CWorkspace* workspace);
bool IsLongTask(const VRW::CWorkspace* workspace);

} // namespace TARNIX::VWX
