#pragma once

// The file-system steps of the journaled file commands, shared by the commit, the abort and
// recovery. Each reports failure through its result with the system's reason in `text`; none
// throws. Callers check that the paths lie under the database's file root first.
//
// No step destroys the only copy of a file: a replacing rename is one atomic rename(2), never
// a delete followed by a rename.

#include "tdb/TDBLogPage.h"
#include "vcm/VCMString.h"

namespace TARNIX::TDB::FileOps
{

// True when something (file, folder or link) exists at the path.
bool Exists(const VCM::CString& path);
// The two names are one file name as a case-insensitive file system sees it.
bool SameName(const VCM::CString& a, const VCM::CString& b);
// Carries out a file command at commit (paths as logged: first, second).
bool CarryOut(TCommand command, const VCM::CString& first, const VCM::CString& second,
              VCM::CString* text);
// Undoes what a file command prepared before its transaction committed: the added file or the
// edit's copy is deleted, an added empty folder removed. Other commands prepared nothing.
bool Undo(TCommand command, const VCM::CString& first, VCM::CString* text);

} // namespace TARNIX::TDB::FileOps
