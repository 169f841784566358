#pragma once

// The file-system steps of file operations journaled with a transaction: the one set used by
// the engine's logged file commands (commit, abort, recovery) and by the database layer's
// file journal on every engine (VDBFileJournal.h). Each step reports failure through its
// result with the system's reason in `text`; none throws.
//
// Paths as the engine logs them (first, second):
//   cmdFileAdd       (path, -)       the caller made the file; nothing at commit
//   cmdFileEdit      (copy, target)  the copy replaces the target
//   cmdFileRename    (from, to)      the file moves to its new name
//   cmdFileDelete    (path, -)       a file is deleted; a folder is deleted as by cmdFolderDelete
//   cmdFileReadonly  (path, -)       write permission taken away
//   cmdFileWriteable (path, -)       write permission given
//   cmdFolderAdd     (path, -)       the folder is made (mode 0775, missing parents too)
//   cmdFolderDelete  (path, -)       the folder's subfolders that hold no file are removed,
//                                    deepest first, then the folder when it has become empty
//
// Rules every step keeps:
//   1. Paths: with a root, a path is acted on only when it lies below the root and writing
//      there cannot leave it (CFilePath::IsWriteSafeUnder, checked right before the step);
//      without a root any non-empty path is taken. A refused path is a failed step.
//   2. A journaled deletion of a folder never removes a file, nor follows a link: a folder
//      that still holds a file stays (a warning, not a failure: that is what the command
//      means); one that stays without holding a file is a failure.
//   3. A step that finds its work already done counts as done, so a journal cut short by a
//      crash can be run again from its start: an edit whose copy is gone while the target is
//      there, a rename whose old name is gone while the new one is there, a deletion of a
//      path that is gone, a folder made that exists.
//   4. No step destroys the only copy of a file: a replacing rename is one atomic rename(2),
//      never a delete followed by a rename.

#include "tdb/TDBLogPage.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"

namespace TARNIX::TDB::FileOps
{

// True when something (file, folder or link) exists at the path.
bool Exists(const VCM::CString& path);
// The two names are one file name as a case-insensitive file system sees it.
bool SameName(const VCM::CString& a, const VCM::CString& b);
// Rule 1: the path may be recorded (forWrite false: it lies below the root as a path) or
// acted on (forWrite true: also no link on the way leads out of the root).
bool IsPathAllowed(const VCM::CFilePath& root, const VCM::CString& path, bool forWrite);
// True when the command is one of the file commands above.
bool IsFileCommand(TCommand command);
// Carries out a file command at commit or again after a crash (paths as logged).
bool CarryOut(const VCM::CFilePath& root, TCommand command, const VCM::CString& first,
              const VCM::CString& second, VCM::CString* text);
// Undoes what a file command prepared before its transaction reached its commit point: the
// added file or the edit's copy is deleted, an added folder removed when empty (a folder that
// holds anything stays and the step fails with the reason). Other commands prepared nothing.
bool Undo(const VCM::CFilePath& root, TCommand command, const VCM::CString& first,
          VCM::CString* text);

} // namespace TARNIX::TDB::FileOps
