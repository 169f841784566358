// Export and import of native databases: the copy compares equal record by record and reads
// through every index as the source does.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VDBNativeTestTable.h"
#include "VDBTestDatabase.h"
#include "vcm/VCMDataBuffer.h"
#include "vdb/VDBBinPeer.h"
#include "vdb/VDBBinaryTable.h"
#include "vdb/VDBDBReadStream.h"
#include "vdb/VDBDBWriteStream.h"
#include "vdb/VDBException.h"
#include "vdb/VDBExport.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBNativeDatabase.h"
#include "vdb/VDBNativeRecord.h"
#include "vdb/VDBSQLiteDatabase.h"
#include "vdb/VDBTransaction.h"
#include "vfh/VFHStreamBase.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using namespace TARNIX::VDB::TEST;
using VCM::CString;

namespace
{

// Fills the item table of db with items 1..n, deletes every fifth one and sets the counter.
void Fill(CDatabase* db, unsigned int n, unsigned int counter)
{
    CItemTable table;
    CTransaction txn(db, 60000);
    table.Open(db, nullptr, &txn, false);
    {
        CIterator<TItem> it(&table, 0, &txn);
        for (unsigned int i = 1; i <= n; ++i)
        {
            TItem r = MakeItem(i);
            it.Add(&r);
        }
        TItem r;
        for (bool ok = it.GetFirst(&r, true); ok; ok = it.GetNext(&r, true))
            if (r.ID % 5 == 0)
                it.Delete(&r);
    }
    if (counter)
        table.SetNextAutoInc(&txn, counter);
    txn.Commit();
}

// Every record of the item table in the order of index `index`, in the record form.
std::vector<std::string> Records(CDatabase* db, int index)
{
    CItemTable table;
    table.Open(db, nullptr, nullptr, false);
    CNativeSchema schema(table);
    std::vector<std::string> out;
    CIterator<TItem> it(&table, index, nullptr);
    TItem r;
    for (bool ok = it.GetFirst(&r); ok; ok = it.GetNext(&r))
    {
        VCM::CDataBuffer data;
        schema.EncodeRecord(r, data);
        out.emplace_back(data.GetBuffer(), data.GetLength());
    }
    return out;
}

std::vector<std::wstring> ExportedNames(CDatabase* db)
{
    std::vector<std::wstring> names;
    __POSITION* pos = nullptr;
    CString name;
    TTableType type;
    CTableExportPeer* peer = nullptr;
    VCM::CArray<TFieldDetails> fields;
    VCM::CArray<TIndexDetails> indexes;
    while (db->GetNextExportTable(pos, name, type, peer, fields, indexes, true))
    {
        delete peer;
        names.push_back(name.ToStdWstring());
    }
    EXPECT_EQ(nullptr, pos);
    return names;
}

} // namespace

TEST(VDBNativeExport, EmptyDatabaseExportsNothing)
{
    CTestDatabase db(NATIVE_TEST_CONNECTION);
    ASSERT_NE(nullptr, db.Get());
    EXPECT_TRUE(ExportedNames(db.Get()).empty()); // no schema tables yet
    CItemTable table;
    {
        CTransaction txn(db.Get(), 60000);
        table.Open(db.Get(), nullptr, &txn, false);
        txn.Commit();
    }
    EXPECT_EQ(std::vector<std::wstring>{L"ntitem"}, ExportedNames(db.Get()));
}

namespace
{

const wchar_t* const SQLITE_TEST_CONNECTION = L"type=sqlite;path=%s;create=1";

struct TCopyCase
{
    const char* m_pszName;
    const wchar_t* m_pszFrom; // connection of the source
    const wchar_t* m_pszTo;   // connection of the destination
};

const TCopyCase s_aoCopies[] = {
    {"NativeToNative", NATIVE_TEST_CONNECTION, NATIVE_TEST_CONNECTION},
    {"NativeToSQLite", NATIVE_TEST_CONNECTION, SQLITE_TEST_CONNECTION},
    {"SQLiteToNative", SQLITE_TEST_CONNECTION, NATIVE_TEST_CONNECTION},
    {"SQLiteToSQLite", SQLITE_TEST_CONNECTION, SQLITE_TEST_CONNECTION},
    // A hashed store into the plain layout of a client database.
    {"SQLiteToClientSQLite", SQLITE_TEST_CONNECTION, L"type=sqlite;path=%s;create=1;client=1"},
};

class VDBCopy : public ::testing::TestWithParam<TCopyCase>
{
};

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST_P(VDBCopy, CopyComparesEqualRecordByRecord)
{
    CTestDatabase source(GetParam().m_pszFrom), destination(GetParam().m_pszTo);
    ASSERT_NE(nullptr, source.Get());
    ASSERT_NE(nullptr, destination.Get());
    Fill(source.Get(), 40, 0);
    // Only the layer's table travels: neither the catalogue nor index tables.
    EXPECT_EQ(std::vector<std::wstring>{L"ntitem"}, ExportedNames(source.Get()));

    for (int pass = 0; pass < 2; ++pass)
    {
        // The second pass imports into a table that already holds the records.
        TCopyStats stats = CopyDatabase(*source.Get(), *destination.Get());
        EXPECT_EQ(1, stats.m_nTables);
        EXPECT_EQ(32, stats.m_nRecords);
        EXPECT_EQ(Records(source.Get(), 0), Records(destination.Get(), 0));
        EXPECT_EQ(Records(source.Get(), 2), Records(destination.Get(), 2));
        EXPECT_EQ(Sorted(Records(source.Get(), 3)), Sorted(Records(destination.Get(), 3)));
    }

    // The destination finds by key as the source does.
    CItemTable table;
    table.Open(destination.Get(), nullptr, nullptr, false);
    CIterator<TItem> it(&table, 2, nullptr);
    TItem r;
    r.Name = L"Item17";
    ASSERT_TRUE(it.GetEqual(&r));
    EXPECT_EQ(17u, r.ID);
    r.Name = L"Item15";
    EXPECT_FALSE(it.GetEqual(&r));

    // And the copy travels on: exported again, it still compares equal.
    CTestDatabase third(GetParam().m_pszFrom);
    CopyDatabase(*destination.Get(), *third.Get());
    EXPECT_EQ(Records(source.Get(), 0), Records(third.Get(), 0));
}

INSTANTIATE_TEST_SUITE_P(Engines, VDBCopy, ::testing::ValuesIn(s_aoCopies),
                         [](const ::testing::TestParamInfo<TCopyCase>& oInfo)
                         { return std::string(oInfo.param.m_pszName); });

TEST(VDBNativeExport, ImportedCounterContinuesTheSource)
{
    CTestDatabase source(NATIVE_TEST_CONNECTION), destination(NATIVE_TEST_CONNECTION);
    Fill(source.Get(), 3, 500);
    CopyDatabase(*source.Get(), *destination.Get());
    CItemTable table;
    CTransaction txn(destination.Get(), 60000);
    table.Open(destination.Get(), nullptr, &txn, false);
    {
        CIterator<TItem> it(&table, 0, &txn);
        TItem r = MakeItem(9);
        it.Add(&r);
        EXPECT_EQ(501u, r.ID);
    }
    txn.Commit();
}

TEST(VDBNativeExport, ImportRefusesNamesThatAreNotPlainIdentifiers)
{
    for (const wchar_t* engine : {NATIVE_TEST_CONNECTION, SQLITE_TEST_CONNECTION})
    {
        SCOPED_TRACE(CString(engine).utf8_str().data());
        CTestDatabase db(engine);
        VCM::CArray<TFieldDetails> fields;
        TFieldDetails f;
        f.m_strName = L"ID";
        f.m_eType = UInt32;
        fields.Add(f);
        VCM::CArray<TIndexDetails> indexes;
        TIndexDetails i;
        i.m_anFields.Add(0);
        indexes.Add(i);
        CTransaction txn(db.Get(), 60000);
        for (const wchar_t* bad : {L"$schema", L"x]; DROP TABLE y", L"", L"9lives", L"a b",
                                   L"tarnix_schema_tables", L"SQLITE_master"})
            EXPECT_THROW(delete db->BeginImportTable(&txn, CString(bad), TableTypeRecords, fields,
                                                     indexes, false, 0),
                         EDatabaseError)
                << CString(bad).utf8_str().data();
        fields.GetAt(0).m_strName = L"ID\"";
        EXPECT_THROW(delete db->BeginImportTable(&txn, CString(L"ok"), TableTypeRecords, fields,
                                                 indexes, false, 0),
                     EDatabaseError);
        txn.Abort();
    }
}

namespace
{

std::string Revision(unsigned int n)
{
    std::string bytes;
    for (unsigned int i = 0; i < n * 250; ++i)
        bytes += static_cast<char>((i * 31 + n) & 0xFF);
    return bytes;
}

// Stores revisions 1..n of file 1 in stream 2 in "ntrevs", revision k holding content(k).
void StoreRevisions(CDatabase* db, unsigned int n, std::string (*content)(unsigned int) = Revision)
{
    CBinaryTable table;
    CTransaction txn(db, 60000);
    table.OpenBinary(db, L"ntrevs", &txn);
    ASSERT_TRUE(table.IsOpen());
    for (unsigned int k = 1; k <= n; ++k)
    {
        VFH::CDBWriteStream out;
        out.Open(table.WriteFile(&txn, 1, 2, k), VFH::STREAM_RAW);
        std::string bytes = content(k);
        out.Write(bytes.data(), bytes.size());
        out.Close();
    }
    table.Close();
    txn.Commit();
}

// The bytes of a stored revision; "<none>" when there is none.
std::string ReadRevision(CDatabase* db, unsigned int k)
{
    CBinaryTable table;
    table.OpenBinary(db, L"ntrevs", nullptr);
    EXPECT_TRUE(table.IsOpen());
    CBinReadPeer* reader = table.ReadFile(nullptr, 1, 2, k);
    if (!reader)
        return "<none>";
    VFH::CDBReadStream in;
    EXPECT_TRUE(in.Open(reader, VFH::STREAM_RAW));
    std::string bytes;
    char buffer[700];
    for (size_t n; (n = in.Read(buffer, sizeof buffer)) != 0;)
        bytes.append(buffer, n);
    return bytes;
}

} // namespace

TEST_P(VDBCopy, RevisionStoresTravelAsStreams)
{
    CTestDatabase source(GetParam().m_pszFrom), destination(GetParam().m_pszTo);
    StoreRevisions(source.Get(), 6); // 250 to 1500 bytes: one page and several
    ASSERT_EQ(Revision(4), ReadRevision(source.Get(), 4));
    StoreRevisions(destination.Get(), 9); // replaced by the import, its storage freed

    // Twice: a second import into the same destination replaces the first.
    for (int pass = 0; pass < 2; ++pass)
    {
        TCopyStats stats = CopyDatabase(*source.Get(), *destination.Get());
        EXPECT_EQ(6, stats.m_nRecords);
        for (unsigned int k = 1; k <= 6; ++k)
            EXPECT_EQ(Revision(k), ReadRevision(destination.Get(), k)) << k;
        EXPECT_EQ("<none>", ReadRevision(destination.Get(), 7));
    }
}

namespace
{

// Revision k: a 64 KiB fragment of zeros that every revision shares (revision 2 holds it
// twice), then bytes of its own.
std::string SharingRevision(unsigned int k)
{
    const std::string zeros(0x10000, '\0');
    return zeros + (k == 2 ? zeros : std::string()) + Revision(k);
}

// Every row of a query, each column as its bytes behind its storage class.
std::vector<std::string> Rows(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr)) << sql;
    std::vector<std::string> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW)
    {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
        {
            row += std::to_string(sqlite3_column_type(stmt, i)) + ":";
            const void* bytes = sqlite3_column_blob(stmt, i);
            row.append(static_cast<const char*>(bytes), sqlite3_column_bytes(stmt, i));
            row += "|";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    return rows;
}

sqlite3* MainFile(const CTestDatabase& db)
{
    return static_cast<CDatabaseSQLite*>(db.Get())->GetDB();
}

sqlite3* BlobFile(const CTestDatabase& db)
{
    return static_cast<CDatabaseSQLite*>(db.Get())->GetBlobDB(nullptr);
}

struct TErrorCount : IIntegReport
{
    int m_nErrors = 0; // OutputError calls
    void OutputLine(const wchar_t*, ...) override {}
    void OutputError(const wchar_t*, ...) override { ++m_nErrors; }
};

} // namespace

TEST(VDBSQLiteExport, HashedStoreTravelsAsFragments)
{
    CTestDatabase source(SQLITE_TEST_CONNECTION), destination(SQLITE_TEST_CONNECTION);
    StoreRevisions(source.Get(), 4, SharingRevision);
    StoreRevisions(destination.Get(), 9); // replaced by the import
    const std::vector<long long> rows =
        QueryColumn0(MainFile(source), L"SELECT COUNT(*) FROM ntrevs");
    ASSERT_EQ(std::vector<long long>{9}, rows); // fragment rows, not revisions

    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        TCopyStats stats = CopyDatabase(*source.Get(), *destination.Get());
        EXPECT_EQ(rows.front(), stats.m_nRecords);
        for (const char* sql : {"SELECT * FROM ntrevs ORDER BY 1,2,3,4",
                                "SELECT * FROM ntrevs_frags ORDER BY sha256"})
            EXPECT_EQ(Rows(MainFile(source), sql), Rows(MainFile(destination), sql)) << sql;
        const char* blob = "SELECT * FROM ntrevs ORDER BY sha256";
        EXPECT_EQ(Rows(BlobFile(source), blob), Rows(BlobFile(destination), blob));
        // The shared fragment: one row, one reference per revision.
        EXPECT_EQ(std::vector<long long>{4},
                  QueryColumn0(MainFile(destination),
                               L"SELECT refs FROM ntrevs_frags WHERE sha256=(SELECT sha256 FROM "
                               L"ntrevs WHERE revision=1 AND fragment=0)"));
        for (unsigned int k = 1; k <= 4; ++k)
            EXPECT_EQ(SharingRevision(k), ReadRevision(destination.Get(), k)) << k;
        EXPECT_EQ("<none>", ReadRevision(destination.Get(), 5));
        CBinaryTable table;
        table.OpenBinary(destination.Get(), L"ntrevs", nullptr);
        TErrorCount report;
        table.CheckDataHashes(&report, nullptr);
        EXPECT_EQ(0, report.m_nErrors);
    }
}

TEST(VDBSQLiteExport, ReferenceCountsComeFromTheImportedRows)
{
    CTestDatabase source(SQLITE_TEST_CONNECTION), destination(SQLITE_TEST_CONNECTION);
    StoreRevisions(source.Get(), 3, SharingRevision);
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(MainFile(source), "UPDATE ntrevs_frags SET refs=refs+40",
                                      nullptr, nullptr, nullptr));
    CopyDatabase(*source.Get(), *destination.Get());
    EXPECT_EQ(std::vector<long long>{0},
              QueryColumn0(MainFile(destination),
                           L"SELECT COUNT(*) FROM ntrevs_frags f WHERE refs <> (SELECT COUNT(*) "
                           L"FROM (SELECT DISTINCT fileid,streamid,revision FROM ntrevs r WHERE "
                           L"r.sha256=f.sha256))"));
}

TEST(VDBSQLiteExport, DamagedFragmentIsRefused)
{
    struct TDamage
    {
        bool m_bBlob;      // the statement runs on the blob file, else on the main file
        const char* m_psz; // damages one fragment of the source
    };
    const TDamage damages[] = {
        {false, "UPDATE ntrevs_frags SET type=7 WHERE rowid=(SELECT MIN(rowid) FROM ntrevs_frags)"},
        // A Snappy block taken for plain bytes decodes to the wrong digest.
        {false, "UPDATE ntrevs_frags SET type=0 WHERE type=1 AND rowid=(SELECT MIN(rowid) FROM "
                "ntrevs_frags WHERE type=1)"},
        {true, "UPDATE ntrevs SET data=X'00' || data WHERE rowid=(SELECT MIN(rowid) FROM ntrevs)"},
    };
    for (const TDamage& damage : damages)
    {
        SCOPED_TRACE(damage.m_psz);
        CTestDatabase source(SQLITE_TEST_CONNECTION), destination(SQLITE_TEST_CONNECTION);
        StoreRevisions(source.Get(), 3, SharingRevision);
        StoreRevisions(destination.Get(), 2);
        sqlite3* db = damage.m_bBlob ? BlobFile(source) : MainFile(source);
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, damage.m_psz, nullptr, nullptr, nullptr));
        ASSERT_EQ(1, sqlite3_changes(db));
        EXPECT_THROW(CopyDatabase(*source.Get(), *destination.Get()), EDatabaseError);
        EXPECT_EQ(Revision(2), ReadRevision(destination.Get(), 2)); // the import rolled back
    }
}

// Stored tables the copy refuses, one after the other: the copy fails with the first, and the
// walk over the source's tables ends with it, holding nothing (the leak checker sees the rest).
TEST(VDBSQLiteExport, RefusedStoredTablesEndTheWalkWithTheCopy)
{
    CTestDatabase source(SQLITE_TEST_CONNECTION), destination(SQLITE_TEST_CONNECTION);
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(MainFile(source),
                           "INSERT INTO tarnix_schema_tables (name, isbinary, isautoinc) VALUES "
                           "('a b', 0, 0), ('c]d', 0, 0), ('e;f', 1, 0);",
                           nullptr, nullptr, nullptr));
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(CopyDatabase(*source.Get(), *destination.Get()), EDatabaseError);
}
