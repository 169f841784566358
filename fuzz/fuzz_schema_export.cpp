// A database's stored schema and records as a changed or damaged file may hold them, copied
// table by table into a fresh database of either engine. Table and field names, field types
// and options, index definitions and the records themselves all come from the input; a SQLite
// source is also reopened as an older store, so that the rewrite of its unsigned columns runs
// over the names it holds. The copy must end in a result or a database error, never in a crash
// or a read past a record, and must create nothing outside the folder of its databases.
//
// Input: byte 0 bit 0 picks the source engine (native, else SQLite), bit 1 the destination
// (native, else SQLite), bit 2 marks a SQLite source as an older store. Then up to 3 tables,
// each: a name (length byte modulo 32, bytes), a flags byte (bit 0 auto-increment, bit 1 binary
// store), a field count (modulo 8) and per field a name, a type byte and an options byte, an
// index record (length byte modulo 32, bytes; native: the stored record; SQLite: the first
// index's row, its duplicates flag, its field count and its field numbers, one byte each, none
// when empty) and a record count (modulo 4) with
// per record a length byte and that many bytes (native: the stored record, for a binary store
// its 12-byte key of file, stream and revision first and then the record of its first page
// and length; SQLite: one value per field, taken as text).
#include "FuzzStart.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMDataBuffer.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBExport.h"
#include "vdb/VDBNativeDatabase.h"
#include "vdb/VDBSQLiteDatabase.h"

#include "FuzzReader.h"
#include "FuzzToolkit.h"

#include <wx/log.h>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace TARNIX;
namespace fs = std::filesystem;

namespace
{

const std::string& Folder()
{
    static const std::string folder = FUZZ::MakeTempFolder("tarnix-fuzz-export") + "/dbs";
    return folder;
}

using TReader = TARNIX::FUZZ::TReader;

struct TField
{
    std::string m_strName;
    uint8_t m_nType = 0, m_nOptions = 0;
};

struct TTableSpec
{
    std::string m_strName;
    uint8_t m_nFlags = 0;
    std::vector<TField> m_aFields;
    std::string m_strIndex;
    std::vector<std::string> m_aRecords;
};

VCM::CString Text(const std::string& utf8)
{
    VCM::CString text(wxString::FromUTF8(utf8.data(), utf8.size()));
    if (text.empty() && !utf8.empty())
        text = VCM::CString(wxString(utf8.data(), wxConvISO8859_1, utf8.size()));
    return text;
}

std::unique_ptr<VDB::CDatabase> Open(bool native, const char* name)
{
    const std::string connection = std::string("type=") + (native ? "native" : "sqlite") +
                                   ";path=" + Folder() + "/" + name + ";create=1";
    return std::unique_ptr<VDB::CDatabase>(
        VDB::CDatabaseFactory::Create(Text(connection).wc_str()));
}

std::string Quoted(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name)
    {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void FillNative(VDB::CDatabaseNative& db, const std::vector<TTableSpec>& tables)
{
    TDB::CDatabase* engine = db.GetDB();
    TDB::CTransaction* txn = engine->BeginTransaction(60000);
    try
    {
        for (const TTableSpec& spec : tables)
        {
            // A binary store keeps revisions' contents: no log of its adds, its own keys.
            const bool binary = (spec.m_nFlags & 2) != 0;
            TDB::CTable table;
            table.Open(engine, Text(spec.m_strName).wc_str(), txn,
                       binary                ? TDB::TABLE_NO_ADD_LOG | TDB::TABLE_KEEP_KEY
                       : (spec.m_nFlags & 1) ? TDB::TABLE_AUTO_INCREMENT
                                             : 0);
            const unsigned int root = table.GetRootPage();
            TDB::CTable schema, indexes;
            schema.Open(engine, L"$schema", txn, 0);
            indexes.Open(engine, L"$indexes", txn, 0);
            std::unique_ptr<TDB::CCursor> fields(schema.GetCursor(txn));
            for (size_t i = 0; i < spec.m_aFields.size(); ++i)
            {
                VCM::CDataBuffer key, record;
                key.Add(root);
                key.Add(static_cast<unsigned int>(i));
                record.AddString1(Text(spec.m_aFields[i].m_strName));
                record.Add(static_cast<unsigned int>(spec.m_aFields[i].m_nType));
                record.Add(static_cast<unsigned short>(spec.m_aFields[i].m_nOptions));
                fields->Add(key, record, false);
            }
            if (!spec.m_strIndex.empty())
            {
                std::unique_ptr<TDB::CCursor> index(indexes.GetCursor(txn));
                VCM::CDataBuffer key, record;
                key.Add(root);
                key.Add(0u);
                record.AppendData(spec.m_strIndex.data(), spec.m_strIndex.size());
                index->Add(key, record, false);
            }
            std::unique_ptr<TDB::CCursor> records(table.GetCursor(txn));
            unsigned int number = 1;
            for (const std::string& bytes : spec.m_aRecords)
            {
                VCM::CDataBuffer key, record;
                if (binary)
                {
                    // The revision's file, stream and revision, then the record naming its
                    // first page and length, as the file holds them.
                    std::string padded = bytes;
                    padded.resize(std::max<size_t>(padded.size(), 12), '\0');
                    key.AppendData(padded.data(), 12);
                    record.AppendData(padded.data() + 12, padded.size() - 12);
                }
                else
                {
                    key.Add((spec.m_nFlags & 1) ? 0u : number++);
                    record.AppendData(bytes.data(), bytes.size());
                }
                records->Add(key, record, false);
            }
        }
        txn->Commit(false, nullptr);
    }
    catch (...)
    {
        txn->Abort();
        throw;
    }
}

void Exec(sqlite3* db, const std::string& sql)
{
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); // a refused statement is skipped
}

void FillSQLite(VDB::CDatabaseSQLite& db, const std::vector<TTableSpec>& tables, bool older)
{
    sqlite3* handle = db.GetDB();
    for (const TTableSpec& spec : tables)
    {
        std::string columns;
        for (const TField& field : spec.m_aFields)
            columns += (columns.empty() ? "" : ",") + Quoted(field.m_strName);
        if (columns.empty())
            columns = "\"ID\"";
        Exec(handle, "CREATE TABLE " + Quoted(spec.m_strName) + " (" + columns + ")");
        sqlite3_stmt* row = nullptr;
        if (sqlite3_prepare_v2(handle,
                               "INSERT INTO tarnix_schema_tables (name, isbinary, isautoinc) "
                               "VALUES (?1, ?2, ?3)",
                               -1, &row, nullptr) == SQLITE_OK)
        {
            sqlite3_bind_text(row, 1, spec.m_strName.data(),
                              static_cast<int>(spec.m_strName.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(row, 2, (spec.m_nFlags >> 1) & 1);
            sqlite3_bind_int(row, 3, spec.m_nFlags & 1);
            sqlite3_step(row);
        }
        sqlite3_finalize(row);
        for (size_t i = 0; i < spec.m_aFields.size(); ++i)
        {
            if (sqlite3_prepare_v2(handle,
                                   "INSERT INTO tarnix_schema_fields (tbname, fieldno, name, type, "
                                   "options) VALUES (?1, ?2, ?3, ?4, ?5)",
                                   -1, &row, nullptr) != SQLITE_OK)
                continue;
            const TField& field = spec.m_aFields[i];
            sqlite3_bind_text(row, 1, spec.m_strName.data(),
                              static_cast<int>(spec.m_strName.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(row, 2, static_cast<int>(i));
            sqlite3_bind_text(row, 3, field.m_strName.data(),
                              static_cast<int>(field.m_strName.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(row, 4, field.m_nType);
            sqlite3_bind_int(row, 5, field.m_nOptions);
            sqlite3_step(row);
            sqlite3_finalize(row);
        }
        // The first index's row, as the schema tables hold it: a table without one stops the
        // copy at its missing key.
        if (!spec.m_strIndex.empty() &&
            sqlite3_prepare_v2(handle,
                               "INSERT INTO tarnix_schema_indexes (tbname, indexno, duplicates, "
                               "fldcount, fld0, fld1, fld2, fld3, fld4, fld5, fld6, fld7, fld8, "
                               "fld9) VALUES (?1, 0, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                               "?12, ?13)",
                               -1, &row, nullptr) == SQLITE_OK)
        {
            const std::string& index = spec.m_strIndex;
            const auto byte = [&index](size_t i)
            { return i < index.size() ? static_cast<uint8_t>(index[i]) : 0; };
            sqlite3_bind_text(row, 1, spec.m_strName.data(),
                              static_cast<int>(spec.m_strName.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(row, 2, byte(0) & 1);
            sqlite3_bind_int(row, 3, byte(1) % 12);
            for (int k = 0; k < 10; ++k)
                sqlite3_bind_int(row, 4 + k, byte(2 + static_cast<size_t>(k)));
            sqlite3_step(row);
            sqlite3_finalize(row);
        }
        for (const std::string& record : spec.m_aRecords)
        {
            std::string values;
            for (size_t i = 0; i < std::max<size_t>(1, spec.m_aFields.size()); ++i)
                values += std::string(values.empty() ? "" : ",") + "?";
            if (sqlite3_prepare_v2(
                    handle,
                    ("INSERT INTO " + Quoted(spec.m_strName) + " VALUES (" + values + ")").c_str(),
                    -1, &row, nullptr) != SQLITE_OK)
                continue;
            // The record's bytes, split among the fields: the first byte of each part says how
            // it is stored (an integer, text or bytes).
            const size_t parts = std::max<size_t>(1, spec.m_aFields.size());
            const size_t each = record.size() / parts;
            for (size_t i = 0; i < parts; ++i)
            {
                const std::string part = record.substr(i * each, each);
                const int column = static_cast<int>(i + 1);
                switch (part.empty() ? 3 : static_cast<uint8_t>(part[0]) % 4)
                {
                case 0:
                {
                    // The bytes' last eight, big-endian, as the two's complement they spell.
                    uint64_t value = 0;
                    for (char c : part)
                        value = (value << 8) | static_cast<uint8_t>(c);
                    sqlite3_bind_int64(row, column, static_cast<sqlite3_int64>(value));
                    break;
                }
                case 1:
                    sqlite3_bind_text(row, column, part.data() + 1,
                                      static_cast<int>(part.size() - 1), SQLITE_TRANSIENT);
                    break;
                case 2:
                    sqlite3_bind_blob(row, column, part.data() + 1,
                                      static_cast<int>(part.size() - 1), SQLITE_TRANSIENT);
                    break;
                default:
                    sqlite3_bind_null(row, column);
                    break;
                }
            }
            sqlite3_step(row);
            sqlite3_finalize(row);
        }
    }
    if (older)
        Exec(handle, "PRAGMA user_version=0");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::UseUTF8Locale();
    // The native engine's log worker needs the toolkit for the whole process.
    FUZZ::StartToolkitForLife();
    wxLogNull quiet;
    if (size == 0)
        return 0;
    const bool nativeSource = (data[0] & 1) != 0, nativeDestination = (data[0] & 2) != 0;
    TReader in{data + 1, size - 1};
    std::vector<TTableSpec> tables;
    while (in.More() && tables.size() < 3)
    {
        TTableSpec spec;
        spec.m_strName = in.Bytes(32);
        spec.m_nFlags = in.Byte();
        for (size_t n = in.Byte() % 8u; n > 0; --n)
        {
            TField field;
            field.m_strName = in.Bytes(32);
            field.m_nType = in.Byte();
            field.m_nOptions = in.Byte();
            spec.m_aFields.push_back(field);
        }
        spec.m_strIndex = in.Bytes(32);
        for (size_t n = in.Byte() % 4u; n > 0; --n)
            spec.m_aRecords.push_back(in.Bytes(256));
        tables.push_back(spec);
    }
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    fs::create_directories(Folder());
    try
    {
        std::unique_ptr<VDB::CDatabase> source = Open(nativeSource, "source");
        if (!source)
            return 0;
        if (nativeSource)
            FillNative(static_cast<VDB::CDatabaseNative&>(*source), tables);
        else
        {
            FillSQLite(static_cast<VDB::CDatabaseSQLite&>(*source), tables, (data[0] & 4) != 0);
            // Opened again as a program start would: an older store's columns are rewritten.
            source.reset();
            source = Open(false, "source");
            if (!source)
                return 0;
        }
        std::unique_ptr<VDB::CDatabase> destination = Open(nativeDestination, "copy");
        if (destination)
            VDB::CopyDatabase(*source, *destination);
    }
    catch (const EBaseException&)
    {
        // Names, types and records the copy cannot use are refused by database errors.
    }
    // Both databases keep to their folder.
    const fs::path parent = fs::path(Folder()).parent_path();
    for (const auto& entry : fs::directory_iterator(parent, ec))
        if (entry.path().filename() != "dbs")
        {
            std::fprintf(stderr, "made outside the databases' folder: %s\n", entry.path().c_str());
            std::abort();
        }
    return 0;
}
