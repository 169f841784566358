#pragma once

// Small helpers shared by the engine's tests: byte buffers from texts and back, and the
// records of a table.

#include "tdb/TDBDatabase.h"
#include "tdb/TDBTable.h"
#include "vcm/VCMDataBuffer.h"
#include "vcm/VCMString.h"

#include <map>
#include <string>

namespace TARNIX::TEST
{

inline VCM::CDataBuffer Buffer(const std::string& bytes)
{
    VCM::CDataBuffer buffer;
    buffer.AppendData(bytes.data(), bytes.size());
    return buffer;
}

inline std::string Bytes(const VCM::CDataBuffer& buffer)
{
    return std::string(buffer.GetBuffer(), buffer.GetLength());
}

inline VCM::CString Wide(const std::string& text)
{
    return VCM::CString(text.c_str());
}

// Every record of the named table in key order, read outside any transaction; empty when the
// table does not exist.
inline std::map<std::string, std::string> TableRecords(TDB::CDatabase* db, const wchar_t* name)
{
    std::map<std::string, std::string> out;
    TDB::CTable table;
    if (!table.Exists(db, name))
        return out;
    table.Open(db, name, nullptr, 0);
    TDB::CCursor cursor(&table, nullptr);
    VCM::CDataBuffer k, r;
    for (bool ok = cursor.GetFirst(k, r, false); ok; ok = cursor.GetNext(k, r, false))
        out[Bytes(k)] = Bytes(r);
    return out;
}

} // namespace TARNIX::TEST
