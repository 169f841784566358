#pragma once

// The end of an input of a fuzz target that keeps a workspace open across inputs.

#include "vdb/VDBSQLiteDatabase.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::FUZZ
{

// Waits until none of the database's own checkpoints is under way, at the end of an input that
// keeps its workspace open: the flusher's thread then holds nothing of its own, and a leak
// check between inputs counts only what the input lost. (The leak checker skips a live thread
// whose number the system gave an ended thread of the process before, and would count what a
// checkpoint under way on it holds as lost.)
inline void SettleDatabase(VDB::CDatabase* db)
{
    if (auto* sqlite = dynamic_cast<VDB::CDatabaseSQLite*>(db))
        sqlite->WaitForLogFlush();
}

// Settles a workspace's database as the input ends, by whatever return.
struct TSettledWorkspace
{
    VRW::CWorkspace* m_pWorkspace;
    ~TSettledWorkspace() { SettleDatabase(m_pWorkspace->GetDB()->GetDB()); }
};

} // namespace TARNIX::FUZZ
