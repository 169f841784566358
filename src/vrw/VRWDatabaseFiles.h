#pragma once

// The files of a workspace database on disk, as a stream switch replaces them (VRWWSDatabase.h
// names them). Paths are database paths without extension; every helper takes the path text
// as the workspace worked it out and converts it to the file-system encoding itself.
//
// Swapping a committed switch's database in (SwapDatabaseFiles), D the database path and R
// the rebase path (D followed by "_rb"), both databases closed:
//   1. every file of D that the new set does not replace goes: the logs of both engines
//      ("-wal", "-shm", "-journal", ".tlf", ".tpf", also of the blob companion), "%s.db-old",
//      and the files of the other engine;
//   2. the companion is renamed over D's ("_blob.db" for SQLite, ".tbf" for the native
//      engine), then the main file last (".db", ".tdf"), each rename replacing atomically;
//      a file renamed over is held across its rename (TDB::FileOps::CReleasedFiles), so
//      that the file system frees its blocks beside the switch;
//   3. whatever is left of R is removed, and the folder is synced.
// Each step finds its work done when run again, and R's main file goes only with the last
// rename: while it exists the swap has not finished and may be run again from step 1 (a
// crash in between leaves D's companion already the new one, which step 1 never touches).

#include "vcm/VCMString.h"

namespace TARNIX::VRW
{

// The rebase path of a database path.
VCM::CString RebasePath(const VCM::CString& databasePath);
// The database at the path has a main file: 1 SQLite, 2 native, 0 none.
int DatabaseEngineAt(const VCM::CString& databasePath);
// Removes every file either engine keeps for the path; false when one stays.
bool RemoveDatabaseFiles(const VCM::CString& databasePath);
// The SQLite logs of the closed database at the path hold nothing (absent or empty); a
// native database checkpoints its log when it closes.
bool DatabaseLogsEmpty(const VCM::CString& databasePath);
// The swap above; false (reason filled) when a step failed, which leaves it to be run again.
bool SwapDatabaseFiles(const VCM::CString& databasePath, bool native, VCM::CString& reason);

// Named points of a stream switch, for crash tests: the hook a test installs runs at each, on
// the switching thread; none is installed otherwise.
using TSwitchPointHook = void (*)(const char* point);
void SetSwitchPointHook(TSwitchPointHook hook);
void SwitchPoint(const char* point);

} // namespace TARNIX::VRW
