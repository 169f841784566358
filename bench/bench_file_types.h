#pragma once

// The file types the benchmarks' workspaces are given, as a server's first connection leaves
// them: one row of the workspace database's file type table.

#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrw/VRWWSDatabase.h"

namespace TARNIX::BENCH
{

inline void AddFileType(VRW::CWSDatabase& db, VDB::CTransaction& txn, const wchar_t* name,
                        const wchar_t* flags, const wchar_t* filters)
{
    VDB::CIterator<VDB::TMIMERecord> types(&db.GetMIMETable(), 0, &txn);
    VDB::TMIMERecord type;
    type.Type = name;
    type.Flags = flags;
    type.Filters = filters;
    types.Add(&type);
    types.Close();
}

} // namespace TARNIX::BENCH
