#pragma once

// Small helpers shared by the engine's tests: byte buffers from texts and back, and the
// records of a table.

#include "tdb/TDBDatabase.h"
#include "tdb/TDBTable.h"
#include "vcm/VCMDataBuffer.h"
#include "vcm/VCMString.h"

#include <map>
#include <memory>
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

// Gives a table of raw byte records the field list the database layer's checker looks for: one
// field of a type it does not decode (17, a type no table declares). Does nothing when the
// table has one already.
inline void DeclareRawRecords(TDB::CDatabase* db, TDB::CTable& table, TDB::CTransaction* txn)
{
    TDB::CTable schema;
    schema.Open(db, L"$schema", txn, 0);
    std::unique_ptr<TDB::CCursor> fields(schema.GetCursor(txn));
    VCM::CDataBuffer key, record, found;
    key.Add(table.GetRootPage());
    key.Add(0u);
    if (fields->GetEqual(key, found, true))
        return;
    record.AddString1(L"bytes");
    record.Add(17u);
    record.Add(static_cast<unsigned short>(0));
    fields->Add(key, record, false);
}

} // namespace TARNIX::TEST
