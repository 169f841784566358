#pragma once

// One revision of a stream's file fetched from the server, for the file nodes of the stream
// browser, under the connection's cancellable progress. Every download runs in a background
// task, so that the program's window keeps answering while the revision arrives, and finishes
// on the GUI thread; the display window of a file is made from a kept copy, or once its
// download has come.
//
// Viewing copies go to the program's own temporary folder (mode 0700, per process), named by
// the repository view after the stream, the revision and the file with every unsafe character
// replaced, so that no name from the server leads out of it. One copy is kept per repository,
// stream, file, revision and use (view or edit) while it is there, and reused. A copy handed
// to the system's default application is made read-only for everyone (0444) first.
//
// A saved copy is written beside its target under a temporary name and renamed over the
// target only when the whole revision arrived: a failed or cancelled download leaves what was
// there before.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"

#include <functional>

namespace TARNIX::VDB
{
class TMIMERecord;
}

namespace TARNIX::VWX
{

class CStreamTreeFactory;

struct TStreamRevision
{
    unsigned int fileID = 0;
    unsigned int revision = 0;
    VCM::CFilePath path; // the file's path in the stream
};

// The kept copy of the revision for the use; false when there is none (nothing is asked).
bool FindStreamRevisionCopy(CStreamTreeFactory& factory, const TStreamRevision& what, bool forView,
                            VCM::CString& local, VDB::TMIMERecord& type);
// The local copy of the revision (forView: for the display window and the annotated history;
// else for an editor), downloaded in a background task: `done` runs once on the GUI thread,
// with the local copy and its type when ok (at once when a kept copy is reused). False when nothing
// was started (offline, or the same download is under way already); `done` is not called then.
using TRevisionFetched =
    std::function<void(bool ok, const VCM::CString& local, const VDB::TMIMERecord& type)>;
bool StartStreamRevisionFetch(CStreamTreeFactory& factory, const TStreamRevision& what,
                              bool forView, TRevisionFetched done);
// The revision written to target with the modification time (seconds; 0 leaves it), in a
// background task; `done` runs once on the GUI thread, false when the download failed (the
// target is then as it was). False when nothing was started (offline).
bool StartStreamRevisionSave(CStreamTreeFactory& factory, const TStreamRevision& what,
                             const VCM::CString& target, long modified,
                             std::function<void(bool ok)> done);
// Removes every write and execute bit of the copy (0444); false when it could not.
bool MakeCopyReadOnly(const VCM::CString& local);
// Forgets the copies kept (they stay on disk until the program's temporary folder goes).
void ForgetStreamRevisionCopies();

} // namespace TARNIX::VWX
