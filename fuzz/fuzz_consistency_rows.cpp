// The consistency check's reads of a workspace database that anyone with access to the
// workspace can change: damaged rows of the file revisions, the local changesets and their
// items, each column of any storage class and any bytes, under the records the workspace
// wrote. The check of the whole workspace loads them all (the revisions of every file, the
// local changes of every client); it must end in a result, never a crash, reporting damage
// only by the engine's exceptions. The rows go again after the input.
//
// Input: byte 0 the check's flags; then rows split at every "\n\n", each its table (first byte:
// 0 "filerev", 1 "lchanges", 2 "lcitems", modulo 3) and then per column one kind byte (modulo
// 4: null, a 32-bit integer of the next four bytes, a text, a blob; the last two with a length
// byte before their bytes).
#include "FuzzOpsWorkspace.h"
#include "FuzzReader.h"
#include "vrw/VRWConsistencyCheck.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace TARNIX;

namespace
{

const char* const kTables[] = {"filerev", "lchanges", "lcitems"};

int ColumnCount(sqlite3* db, const char* table)
{
    sqlite3_stmt* info = nullptr;
    const std::string sql = std::string("SELECT * FROM ") + table + " LIMIT 0";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &info, nullptr) != SQLITE_OK)
        return 0;
    const int count = sqlite3_column_count(info);
    sqlite3_finalize(info);
    return count;
}

// Adds one row of the table from the reader; its rowid, or 0 when it was refused.
long long AddRow(sqlite3* db, const char* table, FUZZ::TReader& in)
{
    const int columns = ColumnCount(db, table);
    if (columns == 0)
        return 0;
    std::string sql = std::string("INSERT INTO ") + table + " VALUES (";
    for (int i = 0; i < columns; ++i)
        sql += i ? ",?" : "?";
    sql += ")";
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
        return 0;
    for (int i = 1; i <= columns; ++i)
        switch (in.Byte() % 4)
        {
        case 0:
            sqlite3_bind_null(insert, i);
            break;
        case 1:
        {
            uint32_t value = 0;
            for (int b = 0; b < 4; ++b)
                value = value << 8 | in.Byte();
            sqlite3_bind_int64(insert, i, value);
            break;
        }
        case 2:
        {
            const std::string text = in.Bytes(256);
            sqlite3_bind_text(insert, i, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        default:
        {
            const std::string blob = in.Bytes(256);
            sqlite3_bind_blob(insert, i, blob.data(), static_cast<int>(blob.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        }
    const bool added = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_finalize(insert);
    return added ? sqlite3_last_insert_rowid(db) : 0;
}

struct TAdded
{
    const char* m_pTable;
    long long m_nRow;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::TOpsWorkspace& ws = FUZZ::OpsWorkspace();
    FUZZ::TSettledOpsWorkspace settle; // the workspace stays open
    if (size < 1 || size > 16384)
        return 0;
    const unsigned int flags = data[0] & 0x3f;
    VRW::CWSDatabase& db = ws.DB();
    std::vector<TAdded> added;
    {
        VDB::CTransaction txn(db.GetDB(), 60000);
        auto* handle = static_cast<sqlite3*>(txn.GetDbTxn());
        const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
        for (size_t start = 0; start <= input.size();)
        {
            size_t end = input.find("\n\n", start);
            if (end == std::string::npos)
                end = input.size();
            if (end > start)
            {
                FUZZ::TReader row{reinterpret_cast<const uint8_t*>(input.data()) + start,
                                  end - start};
                const char* table = kTables[row.Byte() % 3];
                if (const long long id = AddRow(handle, table, row))
                    added.push_back({table, id});
            }
            start = end + 2;
        }
        txn.Commit();
    }
    db.FlushStreamCache();
    {
        VRW::CConsistencyCheck check(*ws.m_pAttached);
        VCM::CArray<VCM::CFilePath> folders;
        folders.Add(VCM::CFilePath());
        try
        {
            check.Analyse(folders, flags, true, VCM::CArray<VCM::CFilePath>(),
                          VCM::CArray<VCM::CFilePath>());
        }
        catch (const EBaseException&)
        {
            // Damage reported as the engine reports it.
        }
    }
    {
        VDB::CTransaction txn(db.GetDB(), 60000);
        auto* handle = static_cast<sqlite3*>(txn.GetDbTxn());
        for (const TAdded& row : added)
        {
            const std::string sql = std::string("DELETE FROM ") + row.m_pTable +
                                    " WHERE rowid = " + std::to_string(row.m_nRow);
            sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
        }
        txn.Commit();
    }
    db.FlushStreamCache();
    return 0;
}
