#pragma once

// Results of the workspace's file operations, and the ways a file is compared with what the
// workspace database records for it.

namespace TARNIX::VRW
{

enum TFileResult : int
{
    tnxFileSuccess = 0,
    tnxFileFailure = 1,           // no database, folder unknown, record missing, error reported
    tnxFileAlreadyControlled = 2, // already under version control
    tnxFileNotControlled = 3,     // not under version control
    tnxFileLocalMissing = 4,      // the local file does not exist
    tnxFileAlreadyCheckedOut = 5, // already checked out
    tnxFileIsLocked = 6,          // locked
    tnxFileNotCheckedOut = 7,     // not checked out
    tnxFileCheckInConflict = 8,   // check-in conflict
    tnxFileChanged = 9,           // changed
    tnxFileUnchanged = 10,        // unchanged
    tnxFileBeingAdded = 11,       // being added, not yet on the server
    tnxFileUnderReview = 12,      // under review
};

enum TCheckType : int
{
    tnxCheckModTime = 1,        // modification time against the recorded one
    tnxCheckDigest = 2,         // content digest against the revision's
    tnxCheckTimeThenDigest = 3, // the time first; a file it finds changed is checked by digest
};

} // namespace TARNIX::VRW
