#include "tdb/TDBDatabase.h"
#include "tdb/TDBLogFile.h"

namespace TARNIX::TDB
{

// Replaying the log from its recovery start belongs here; until that scan exists a log whose
// header says it was left unused is emptied, and any other is kept untouched for it.
void CLogFile::DoRecovery(CDatabase*)
{
    if (m_header[24] == 0)
        FlushLog(true, false, false);
}

} // namespace TARNIX::TDB
