/*
 * Checks the SQL text that CSQLGenerator builds, and that the SQLite texts really run. Tables come
 * from plain field and index arrays wrapped in CDefTable, while CSQLiteFile gives a real database
 * on which generated statements are executed, prepared or queried. One test compares texts word
 * for word, one compares range queries with a sorted set of pairs, and others cover hostile names,
 * stored field lists, further dialects and refused input. When running statements, the table has
 * to be created before its indexes, and parameters are bound by position in the order the
 * generated text lists its columns.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "VDBTestMemEngine.h"
#include "common/TestTempDir.h"
#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vdb/VDBException.h"
#include "vdb/VDBFieldDetails.h"
#include "vdb/VDBSQLGenerator.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using VCM::CArray;
using VCM::CString;
using Q = CSQLGenerator;

namespace
{

// A table given by plain arrays, opened on the in-memory engine so that it has names.
class CDefTable : public CTable
{
public:
    // The file definition is copied, so callers can pass a temporary such as {L"folder", true}.
    // The field and index arrays are kept as bare pointers and must outlive the table.
    CDefTable(const TFileDef& file, const TFieldDef* fields, const TIndexDef* indexes)
        : m_oFile(file), m_pFields(fields), m_pIndexes(indexes)
    {
        // Opening belongs in the constructor body: by then the members are set, and virtual calls
        // made on this object reach the overrides below instead of the base class.
        Open(&m_oDB, nullptr, nullptr, false);
    }
    const TFileDef* GetFileDef() const override { return &m_oFile; }
    const TFieldDef* GetFieldDefs() const override { return m_pFields; }
    const TIndexDef* GetIndexDefs() const override { return m_pIndexes; }

private:
    VDB::TEST::CMemDatabase m_oDB; // gives the table its peer and names
    TFileDef m_oFile;
    const TFieldDef* m_pFields;
    const TIndexDef* m_pIndexes;
};

// A field list ends at the entry with a null name; the type in that last entry has no meaning.
// Index entries refer to fields by their position here, so inserting a field in the middle shifts
// what the indexes mean.
const TFieldDef s_aFolderFields[] = {
    {L"ID", UInt32, 0},           {L"ParentID", UInt32, 0},
    {L"Streams", UInt32Array, 0}, {L"HeadRevisions", UInt32Array, 0},
    {L"Props", Properties, 0},    {nullptr, Int8, 0}};
// Entry 0 is the primary key (ID) and entry 1 an ordinary index on (ParentID, ID). Entry 2 is a
// stored query with two parameters: the server dialect calls it by its suffix, and SQLite runs the
// last text, with @prefix resolved and @p1 and @p2 turned into ?1 and ?2. An entry with key count
// 0 and no query closes the list.
const TIndexDef s_aFolderIndexes[] = {
    {false, 1, {0}, nullptr, nullptr, nullptr},
    {false, 2, {1, 0}, nullptr, nullptr, nullptr},
    {true,
     2,
     {0, 1},
     L"_sq",
     L"SELECT * FROM @prefixfilerev WHERE ID = @p1 AND StreamID != @p2",
     L"SELECT * FROM @prefixfilerev WHERE ID = @p1 AND StreamID != @p2 AND "
     L"length(Integrations) > 4;"},
    {false, 0, {0}, nullptr, nullptr, nullptr}};

// The key is a string and the file is opened without the auto-increment flag, so the primary key
// has to appear as a separate constraint after the columns.
const TFieldDef s_aMimeFields[] = {{L"Type", String1, 0},
                                   {L"Flags", UInt8, 0},
                                   {L"Properties", Properties, 0},
                                   {nullptr, Int8, 0}};
const TIndexDef s_aMimeIndexes[] = {{false, 1, {0}, nullptr, nullptr, nullptr},
                                    {false, 0, {0}, nullptr, nullptr, nullptr}};

// Every column type; key (A, B, C); an index with duplicates; a stored query without
// parameters ends the list, so the index after it is never created.
const TFieldDef s_aWideFields[] = {
    {L"A", UInt32, 0},     {L"B", UInt16, 0},     {L"C", UInt8, 0},     {L"D", Int8, 0},
    {L"E", String1, 0},    {L"F", String2, 0},    {L"G", String4, 0},   {L"H", UInt32Array, 0},
    {L"I", Binary, 0},     {L"J", SHA1, 0},       {L"K", Directory, 0}, {L"L", Timestamp, 0},
    {L"M", FilePath, 0},   {L"N", Properties, 0}, {L"O", Identity, 0},  {L"P", Integrations, 0},
    {L"R", Directory2, 0}, {nullptr, Int8, 0}};
// Entry 2 has key count 0 like a terminator, but carries a query text. Creating the table stops
// there, so entry 3 gets no index, yet GenerateQuery still accepts position 2. Since its last text
// is null, SQLite falls back to the first one.
const TIndexDef s_aWideIndexes[] = {{false, 3, {0, 1, 2}, nullptr, nullptr, nullptr},
                                    {true, 1, {4}, nullptr, nullptr, nullptr},
                                    {false, 0, {0}, L"_all", L"SELECT * FROM @prefixwide", nullptr},
                                    {false, 1, {5}, nullptr, nullptr, nullptr},
                                    {false, 0, {0}, nullptr, nullptr, nullptr}};

// Auto-increment key that is not field 0.
const TFieldDef s_aLateKeyFields[] = {{L"Flag", UInt8, 0}, {L"ID", UInt32, 0}, {nullptr, Int8, 0}};
// The key is field 1, so code that takes field 0 for the key would put Flag in the WHERE clause
// and ID in the SET list.
const TIndexDef s_aLateKeyIndexes[] = {{false, 1, {1}, nullptr, nullptr, nullptr},
                                       {false, 0, {0}, nullptr, nullptr, nullptr}};

// Copies the bytes into an owning string before the temporary conversion buffer goes away.
// Comparing std::string values also lets gtest print readable text on a mismatch.
std::string Utf8(const CString& s)
{
    return std::string(s.ToUTF8().data());
}

// A real SQLite database in a temporary folder.
class CSQLiteFile
{
public:
    CSQLiteFile()
    {
        // EXPECT is used because the fatal ASSERT form contains a return statement that does not
        // compile in a constructor.
        EXPECT_EQ(sqlite3_open(m_oDir.Sub("gen.db").c_str(), &m_pDB), SQLITE_OK);
        // Spares the wait for disk flushes on each small write; the data need not survive a power
        // loss.
        sqlite3_exec(m_pDB, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    }
    // The destructor body runs before the members are destroyed, so the connection is closed while
    // the folder object still exists.
    ~CSQLiteFile() { sqlite3_close(m_pDB); }
    void Exec(const CString& sql)
    {
        char* error = nullptr;
        // sqlite3_exec runs each statement in the text, not just the first. The hostile-name test
        // depends on this: a DROP TABLE that escaped from a name would really be executed.
        const int rc = sqlite3_exec(m_pDB, Utf8(sql).c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << Utf8(sql) << ": " << (error ? error : "");
        // SQLite allocates the message, so it must be released with sqlite3_free, which accepts
        // the null pointer left after success.
        sqlite3_free(error);
    }
    // The caller owns the returned statement and must finalize it before the connection closes. On
    // an error the result is null, which sqlite3_finalize accepts.
    sqlite3_stmt* Prepare(const CString& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        // Only the first statement of the text is compiled, and names are resolved against the
        // tables that exist now. Preparing alone therefore proves that the tables and columns a
        // statement mentions are there.
        EXPECT_EQ(sqlite3_prepare_v2(m_pDB, Utf8(sql).c_str(), -1, &stmt, nullptr), SQLITE_OK)
            << Utf8(sql) << ": " << sqlite3_errmsg(m_pDB);
        return stmt;
    }
    // Runs a statement with integer parameters and returns column 0 and 1 of every row.
    std::vector<std::pair<int, int>> Rows(const CString& sql, const std::vector<int>& values)
    {
        std::vector<std::pair<int, int>> rows;
        sqlite3_stmt* stmt = Prepare(sql);
        // SQLite numbers parameters from 1 but result columns from 0, hence the i + 1 here and the
        // columns 0 and 1 below. The query must return at least two columns.
        for (size_t i = 0; i < values.size(); ++i)
            sqlite3_bind_int(stmt, static_cast<int>(i + 1), values[i]);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            rows.emplace_back(sqlite3_column_int(stmt, 0), sqlite3_column_int(stmt, 1));
        sqlite3_finalize(stmt);
        return rows;
    }
    // sqlite_master lists indexes beside tables, so this also answers for names such as IX_wide_1.
    // The comparison is exact, including case.
    bool HasTable(const char* name)
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(m_pDB, "SELECT 1 FROM sqlite_master WHERE name=?", -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, name, -1, SQLITE_TRANSIENT);
        const bool found = sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_finalize(stmt);
        return found;
    }
    // Column names of a table, in order.
    std::vector<std::string> Columns(const std::string& table)
    {
        std::vector<std::string> names;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(m_pDB, "SELECT name FROM pragma_table_info(?)", -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        // The text pointer is valid only until the next step or the finalize; emplace_back copies
        // it into a string in time.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return names;
    }
    // Lends the connection for calls such as sqlite3_changes; it stays owned by this object and
    // must not be closed by the caller.
    sqlite3* Handle() { return m_pDB; }

private:
    TARNIX::TEST::CTempDir m_oDir; // holds the database file
    sqlite3* m_pDB = nullptr;      // the open connection
};

// Runs the CREATE TABLE first and the index statements after it, because SQLite refuses an index
// on a table that does not exist. The generator returns the table statement and fills the list
// with the others.
void CreateAll(CSQLiteFile& file, CSQLGenerator& gen, CTable& table)
{
    CArray<CString> indexes;
    file.Exec(gen.GetTableCreateSQL(nullptr, nullptr, &table, indexes));
    for (int i = 0; i < indexes.GetSize(); ++i)
        file.Exec(indexes[i]);
}

} // namespace

// Pins the exact text for SQLite, including spaces and brackets, so any change to the generator's
// wording shows up here even if the new text would still run.
TEST(VDBSQLGenerator, StatementTextsFromDefinitions)
{
    CDefTable folder({L"folder", true}, s_aFolderFields, s_aFolderIndexes);
    CDefTable mime({L"MIME", false}, s_aMimeFields, s_aMimeIndexes);
    CDefTable wide({L"wide", false}, s_aWideFields, s_aWideIndexes);
    CDefTable late({L"late", true}, s_aLateKeyFields, s_aLateKeyIndexes);
    CSQLGenerator gen(SQLDialectSQLite);

    // Each table gets its own list so that the sizes checked at the end tell which definition
    // entries led to an index statement.
    CArray<CString> folderIx, mimeIx, wideIx, lateIx;
    const CString folderCreate = gen.GetTableCreateSQL(nullptr, nullptr, &folder, folderIx);
    const CString mimeCreate = gen.GetTableCreateSQL(nullptr, nullptr, &mime, mimeIx);
    const CString wideCreate = gen.GetTableCreateSQL(nullptr, nullptr, &wide, wideIx);
    const CString lateCreate = gen.GetTableCreateSQL(nullptr, nullptr, &late, lateIx);
    // In the GenerateQuery calls, the number after the query type is the index position and the
    // next one the row limit, where 0 adds no LIMIT. A key filter uses the given count of key
    // fields: the operator applies to the last and the earlier ones are compared for equality. So
    // KeyFilterLTE with 2 gives ParentID=? AND ID<=?, in descending order so that the nearest row
    // comes first. The final flag asks for a lock and leaves the SQLite text unchanged. Index
    // names carry the position in the definition list: folderIx[0] is IX_folder_1.
    const std::vector<std::pair<CString, const wchar_t*>> cases = {
        {folderCreate, L"CREATE TABLE [folder] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT,[ParentID] "
                       L"INTEGER NOT NULL,[Streams] BLOB,[HeadRevisions] BLOB,[Props] BLOB)"},
        {folderIx[0], L"CREATE UNIQUE INDEX IX_folder_1 ON folder ([ParentID] ,[ID] )"},
        {mimeCreate, L"CREATE TABLE [MIME] ([Type] VARCHAR(256) NOT NULL,[Flags] TINYINT NOT "
                     L"NULL,[Properties] BLOB,CONSTRAINT PK_MIME PRIMARY KEY ([Type] ))"},
        {wideCreate,
         L"CREATE TABLE [wide] ([A] INTEGER NOT NULL,[B] SMALLINT NOT NULL,[C] TINYINT NOT NULL,"
         L"[D] char(1) NOT NULL,[E] VARCHAR(256) NOT NULL,[F] VARCHAR(256) NOT NULL,[G] "
         L"VARCHAR(256) NOT NULL,[H] BLOB,[I] BLOB,[J] BINARY(20),[K] BLOB,[L] VARCHAR(32),[M] "
         L"VARCHAR(256) NOT NULL,[N] BLOB,[O] BINARY(20),[P] BLOB,[R] BLOB,CONSTRAINT PK_wide "
         L"PRIMARY KEY ([A] ,[B] ,[C] ))"},
        {wideIx[0], L"CREATE INDEX IX_wide_1 ON wide ([E] )"},
        {lateCreate,
         L"CREATE TABLE [late] ([Flag] TINYINT NOT NULL,[ID] INTEGER PRIMARY KEY AUTOINCREMENT)"},
        {gen.GetTableCreateSQL(L"main.change", L"alias", &mime, mimeIx).Left(19),
         L"CREATE TABLE main.c"},
        {gen.GenerateQuery(&folder, Q::QUERY_LAST, 1, 0, KeyFilterNone, 0, false),
         L"SELECT * FROM [folder] ORDER BY [ParentID] DESC,[ID] DESC"},
        {gen.GenerateQuery(&folder, Q::QUERY_FIRST, 1, 0, KeyFilterNone, 0, false),
         L"SELECT * FROM [folder] ORDER BY [ParentID],[ID]"},
        {gen.GenerateQuery(&folder, Q::QUERY_EQUAL, 1, 0, KeyFilterNone, 0, false),
         L"SELECT * FROM [folder] WHERE [ParentID]=? AND [ID]=? ORDER BY [ParentID],[ID]"},
        {gen.GenerateQuery(&folder, Q::QUERY_GREATER_EQUAL, 1, 0, KeyFilterNone, 0, false),
         L"SELECT * FROM [folder] WHERE ([ParentID],[ID])>=(?,?) ORDER BY [ParentID],[ID]"},
        {gen.GenerateQuery(&folder, Q::QUERY_GREATER, 1, 0, KeyFilterNone, 0, false),
         L"SELECT * FROM [folder] WHERE ([ParentID],[ID])>(?,?) ORDER BY [ParentID],[ID]"},
        {gen.GenerateQuery(&folder, Q::QUERY_LESS_EQUAL, 1, 0, KeyFilterNone, 0, false),
         L"SELECT * FROM [folder] WHERE ([ParentID],[ID])<=(?,?) ORDER BY [ParentID] DESC,[ID] "
         L"DESC"},
        {gen.GenerateQuery(&folder, Q::QUERY_LESS_EQUAL, 0, 0, KeyFilterNone, 0, false),
         L"SELECT * FROM [folder] WHERE [ID]<=? ORDER BY [ID] DESC"},
        {gen.GenerateQuery(&folder, Q::QUERY_KEY_FILTER, 1, 1, KeyFilterEqual, 1, false),
         L"SELECT * FROM [folder] WHERE [ParentID]=? ORDER BY [ParentID],[ID] LIMIT 1"},
        {gen.GenerateQuery(&folder, Q::QUERY_KEY_FILTER, 1, 0, KeyFilterLTE, 2, false),
         L"SELECT * FROM [folder] WHERE [ParentID]=? AND [ID]<=? ORDER BY [ParentID] DESC,[ID] "
         L"DESC"},
        {gen.GenerateQuery(&folder, Q::QUERY_KEY_FILTER, 1, 5, KeyFilterGTE, 2, true),
         L"SELECT * FROM [folder] WHERE [ParentID]=? AND [ID]>=? ORDER BY [ParentID],[ID] LIMIT 5"},
        {gen.GenerateQuery(&folder, Q::QUERY_FORWARD, 0, 0, KeyFilterNone, 0, false),
         L"SELECT * FROM [folder] ORDER BY [ID]"},
        {gen.GenerateQuery(&folder, Q::QUERY_GREATER, 2, 9, KeyFilterEqual, 1, false),
         L"SELECT * FROM filerev WHERE ID = ?1 AND StreamID != ?2 AND length(Integrations) > 4;"},
        {gen.GenerateQuery(&wide, Q::QUERY_FIRST, 2, 0, KeyFilterNone, 0, false),
         L"SELECT * FROM wide"},
        {gen.GenerateInsertQuery(&folder, false),
         L"INSERT INTO [folder] ([ID],[ParentID],[Streams],[HeadRevisions],[Props]) VALUES "
         L"(?,?,?,?,?)"},
        {gen.GenerateInsertQuery(&late, true),
         L"INSERT INTO [late] ([ID]) VALUES (?); SELECT @@IDENTITY;"},
        {gen.GenerateUpdateQuery(&folder),
         L"UPDATE [folder] SET [ParentID]=?,[Streams]=?,[HeadRevisions]=?,[Props]=? WHERE [ID]=?"},
        {gen.GenerateUpdateQuery(&late), L"UPDATE [late] SET [Flag]=? WHERE [ID]=?"},
        {gen.GenerateDeleteQuery(&wide), L"DELETE FROM [wide] WHERE [A]=? AND [B]=? AND [C]=?"},
        {gen.GetSchemaCheckSQL(L"o'brien", nullptr),
         L"SELECT * FROM tarnix_schema_tables WHERE lower(name)=lower('o''brien');"},
        {gen.GetSchemaCleanupFieldsSQL(L"t", L"att"),
         L"DELETE FROM att.tarnix_schema_fields WHERE lower(tbname)=lower('t')"},
        {gen.GetSchemaIndexCountSQL(L"t", L""),
         L"SELECT COUNT(*) FROM tarnix_schema_indexes WHERE lower(tbname)=lower('t')"},
        {gen.GetSchemaIndexInsertSQL(L"a b"),
         L"INSERT INTO [a b].tarnix_schema_indexes VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"},
        {gen.GetBinaryTableCreateSQL(L"revision", true, nullptr),
         L"CREATE TABLE revision (fileid INTEGER NOT NULL,streamid INTEGER NOT NULL,revision "
         L"INTEGER NOT NULL,fragment INTEGER NOT NULL,sha256 BINARY(32) NOT NULL, len INTEGER NOT "
         L"NULL,CONSTRAINT PK_revision PRIMARY KEY (fileid,streamid,revision,fragment));"},
        {gen.GetBinaryTableCreateSQL(L"revision", false, nullptr),
         L"CREATE TABLE [revision] (fileid INTEGER NOT NULL,streamid INTEGER NOT NULL,revision "
         L"INTEGER NOT NULL,fragment INTEGER NOT NULL,data VARBINARY(1024),CONSTRAINT PK_revision "
         L"PRIMARY KEY (fileid,streamid,revision,fragment))"},
        {gen.GetBinaryFragsTableCreateSQL(L"revision", nullptr),
         L"CREATE TABLE revision_frags (sha256 BINARY(32) NOT NULL, type INTEGER NOT NULL, refs "
         L"INTEGER NOT NULL,CONSTRAINT PK_revision_frags PRIMARY KEY (sha256));"},
        {gen.GetSQLiteBinaryDataTableCreateSQL(L"blobdata"),
         L"CREATE TABLE blobdata (sha256 BINARY(32) NOT NULL, data BLOB,CONSTRAINT PK_blobdata "
         L"PRIMARY KEY (sha256));"},
        {gen.PreprocessIdentifier(L"main.change"), L"main.change"},
        {gen.PreprocessIdentifier(L"x]; DROP TABLE t; --.y"), L"\"x]; DROP TABLE t; --.y\""},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Utf8(cases[i].first), Utf8(CString(cases[i].second))) << "case " << i;
    // Of the three folder entries, entry 0 became the primary key and entry 2 is a stored query,
    // so one index statement remains.
    EXPECT_EQ(folderIx.GetSize(), 1);
    EXPECT_EQ(mimeIx.GetSize(), 0);
    EXPECT_EQ(wideIx.GetSize(), 1); // the list ends at the query without parameters
    // String2 counts as a BLOB type although its column is declared VARCHAR(256), so this answer
    // cannot be derived from the declared column type.
    EXPECT_TRUE(CSQLGenerator::IsFieldTypeBLOB(String2));
    EXPECT_FALSE(CSQLGenerator::IsFieldTypeBLOB(String1));
    // A type value without a declaration yields an empty string, unlike the bad index positions
    // and names elsewhere, which throw.
    EXPECT_TRUE(gen.GetFieldDeclaration(static_cast<TFieldType>(17), L"x", false, 0).IsEmpty());
}

// A compound key has to be compared as a whole. Testing each column separately for >= (5, 9) would
// lose (6, 1), because 1 is less than 9 although parent 6 comes after parent 5. The generated
// row-value comparison is checked against std::pair, which orders the same way.
TEST(VDBSQLGenerator, RangeQueriesCompareTheWholeKeyOnSQLite)
{
    CDefTable folder({L"folder", true}, s_aFolderFields, s_aFolderIndexes);
    CSQLGenerator gen(SQLDialectSQLite);
    CSQLiteFile file;
    CreateAll(file, gen, folder);

    // Rows keyed (ParentID, ID) on index 1; the reference is the same set of pairs.
    std::mt19937 random(19);
    // The set sorts pairs by parent and then by ID, the same order as index 1, so walking it gives
    // the expected row order directly.
    std::set<std::pair<int, int>> model;
    const CString insert = gen.GenerateInsertQuery(&folder, false);
    for (int id = 1; id <= 120; ++id)
    {
        // 120 rows share 12 parents (0 to 11), so many rows have equal parents and the ID often
        // decides the comparison.
        const int parent = static_cast<int>(random() % 12);
        sqlite3_stmt* stmt = file.Prepare(insert);
        // Parameters follow the field order, ID before ParentID, while the model stores the parent
        // first. The three unbound parameters stay NULL, which their BLOB columns allow.
        sqlite3_bind_int(stmt, 1, id);
        sqlite3_bind_int(stmt, 2, parent);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
        model.emplace(parent, id);
    }
    // IDs 121 and 122 lie past the loop's range and cannot collide with its keys. The same two
    // rows must go into the table and the model, or the comparisons fail.
    model.emplace(5, 121); // the pairs of the classic failure: (5, 9) before (6, 1)
    model.emplace(6, 122);
    file.Exec(L"INSERT INTO folder (ID, ParentID) VALUES (121, 5), (122, 6)");

    // Selected (ParentID, ID) pairs of a query, in the order SQLite returns them.
    auto run = [&](Q::TQueryType type, int parent, int id)
    {
        CString sql = gen.GenerateQuery(&folder, type, 1, 0, KeyFilterNone, 0, false);
        // SELECT * would return ID before ParentID; Rows reads the first two columns, so they are
        // named here in the order of the model's pairs.
        sql.Replace(L"SELECT *", L"SELECT ParentID, ID");
        return file.Rows(sql, {parent, id});
    };
    // The rows the reference selects for a bound, in key order or reverse key order.
    auto expect = [&](Q::TQueryType type, std::pair<int, int> key)
    {
        std::vector<std::pair<int, int>> want;
        for (const auto& row : model)
        {
            // The last branch stands for QUERY_LESS_EQUAL, so another query type needs its own
            // condition here before it can be tested.
            const bool pass = type == Q::QUERY_GREATER_EQUAL ? row >= key
                              : type == Q::QUERY_GREATER     ? row > key
                              : type == Q::QUERY_LESS        ? row < key
                                                             : row <= key;
            if (pass)
                want.push_back(row);
        }
        // Only QUERY_LESS_EQUAL is expected in descending order. QUERY_LESS also has an upper
        // bound, but its rows are expected in ascending order.
        if (type == Q::QUERY_LESS_EQUAL)
            std::reverse(want.begin(), want.end());
        return want;
    };

    // The fixed bounds hit the edges: (5, 121) is an existing row and so separates > from >=, (6,
    // 0) lies before the first row of parent 6, (0, 0) lies below the data, and (11, 1000) and
    // (12, 0) lie above it, where the greater queries must return nothing.
    const std::vector<std::pair<int, int>> bounds = {{5, 9}, {5, 121},   {6, 0}, {6, 1},
                                                     {0, 0}, {11, 1000}, {12, 0}};
    for (int round = 0; round < 40; ++round)
    {
        // The first seven rounds take the fixed bounds and the other 33 take random keys. Parents
        // go up to 12 and IDs up to 129, a little beyond the stored 11 and 122, so misses occur as
        // well.
        const auto key =
            round < static_cast<int>(bounds.size())
                ? bounds[round]
                : std::make_pair(static_cast<int>(random() % 13), static_cast<int>(random() % 130));
        for (Q::TQueryType type :
             {Q::QUERY_GREATER_EQUAL, Q::QUERY_GREATER, Q::QUERY_LESS, Q::QUERY_LESS_EQUAL})
            EXPECT_EQ(run(type, key.first, key.second), expect(type, key))
                << "type " << type << " key " << key.first << "," << key.second;
    }
    // At or after (5, 9) includes (6, 122); at or before (6, 0) starts at the last of parent 5.
    const auto ge = run(Q::QUERY_GREATER_EQUAL, 5, 9);
    // A direct check that does not rely on the model: the row has a higher parent than the bound
    // and must be found whatever its ID.
    EXPECT_NE(std::find(ge.begin(), ge.end(), std::make_pair(6, 122)), ge.end());
    const auto le = run(Q::QUERY_LESS_EQUAL, 6, 0);
    // Calling front() on an empty vector is undefined, so the test must stop here if the query
    // returned nothing.
    ASSERT_FALSE(le.empty());
    // No row of parent 6 has an ID of 0 or less, so the descending result begins in parent 5,
    // where (5, 121) guarantees at least one row.
    EXPECT_EQ(le.front().first, 5);
}

// Text that looks right may still fail to parse or bind values in another order than callers
// expect. Here the SQLite statements meet the real engine, and the effect of the bound values is
// read back.
TEST(VDBSQLGenerator, GeneratedStatementsRunOnSQLite)
{
    CDefTable wide({L"wide", false}, s_aWideFields, s_aWideIndexes);
    CDefTable late({L"late", true}, s_aLateKeyFields, s_aLateKeyIndexes);
    CSQLGenerator gen(SQLDialectSQLite);
    CSQLiteFile file;
    file.Exec(gen.GetSchemaCreateSQL());
    CreateAll(file, gen, wide);
    CreateAll(file, gen, late);
    file.Exec(gen.GetBinaryTableCreateSQL(L"revision", true, nullptr));
    file.Exec(gen.GetBinaryTableCreateSQL(L"plainrev", false, nullptr));
    // Takes the base name and adds the _frags suffix itself, so passing revision creates
    // revision_frags.
    file.Exec(gen.GetBinaryFragsTableCreateSQL(L"revision", nullptr));
    file.Exec(gen.GetSQLiteBinaryDataTableCreateSQL(L"blobdata"));
    for (const char* name :
         {"tarnix_schema_tables", "tarnix_schema_fields", "tarnix_schema_indexes", "wide", "late",
          "IX_wide_1", "revision", "plainrev", "revision_frags", "blobdata"})
        EXPECT_TRUE(file.HasTable(name)) << name;
    // The index after the parameterless stored query is not created, which matches the single
    // statement in wideIx in the text test.
    EXPECT_FALSE(file.HasTable("IX_wide_3"));

    // The schema statements prepare against the tables they name.
    for (const CString& sql :
         {gen.GetSchemaCheckSQL(L"wide", nullptr), gen.GetSchemaCleanupSQL(L"wide", nullptr),
          gen.GetSchemaCleanupFieldsSQL(L"wide", nullptr),
          gen.GetSchemaCleanupIndexesSQL(L"wide", nullptr),
          gen.GetSchemaFieldCountSQL(L"wide", nullptr),
          gen.GetSchemaIndexCountSQL(L"wide", nullptr), gen.GetSchemaTableInsertSQL(nullptr),
          gen.GetSchemaFieldInsertSQL(nullptr), gen.GetSchemaIndexInsertSQL(nullptr)})
        sqlite3_finalize(file.Prepare(sql));

    // Insert, update by key, delete by key: bound in the documented order.
    const CString insert = gen.GenerateInsertQuery(&wide, false);
    // Three rows that differ only in A; each other column holds its own position, so B is 2, C is
    // 3 and D is 4. All 17 parameters are bound because many of the columns are NOT NULL.
    for (int a = 1; a <= 3; ++a)
    {
        sqlite3_stmt* stmt = file.Prepare(insert);
        for (int p = 1; p <= 17; ++p)
            sqlite3_bind_int(stmt, p, p == 1 ? a : p);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
    }
    sqlite3_stmt* update = file.Prepare(gen.GenerateUpdateQuery(&wide));
    for (int p = 1; p <= 14; ++p) // D ... R, then the key A, B, C
        sqlite3_bind_int(update, p, 100 + p);
    // The key values come after the 14 columns being set. The key (2, 2, 3) names the row with A =
    // 2.
    sqlite3_bind_int(update, 15, 2);
    sqlite3_bind_int(update, 16, 2);
    sqlite3_bind_int(update, 17, 3);
    ASSERT_EQ(sqlite3_step(update), SQLITE_DONE);
    sqlite3_finalize(update);
    // Must be read before another insert, update or delete on the connection, since it reports the
    // latest one. A value of 1 shows that the WHERE clause used the whole key.
    EXPECT_EQ(sqlite3_changes(file.Handle()), 1);
    // D is the first column after the key, so it received the first bound value, 101, while the
    // neighbours keep 4.
    EXPECT_EQ(file.Rows(L"SELECT A, D FROM wide ORDER BY A", {}),
              (std::vector<std::pair<int, int>>{{1, 4}, {2, 101}, {3, 4}}));
    sqlite3_stmt* del = file.Prepare(gen.GenerateDeleteQuery(&wide));
    // For the delete, the key fields are the only parameters: (3, 2, 3) removes the third row and
    // leaves A = 1 and A = 2.
    sqlite3_bind_int(del, 1, 3);
    sqlite3_bind_int(del, 2, 2);
    sqlite3_bind_int(del, 3, 3);
    ASSERT_EQ(sqlite3_step(del), SQLITE_DONE);
    sqlite3_finalize(del);
    EXPECT_EQ(file.Rows(L"SELECT A, B FROM wide ORDER BY A", {}),
              (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));

    // The auto-increment column assigns keys when bound NULL.
    sqlite3_stmt* ins = file.Prepare(gen.GenerateInsertQuery(&late, false));
    // ID is parameter 2 because this table declares Flag first. In the empty table SQLite picks 1
    // for it, giving the pair (7, 1) below.
    sqlite3_bind_null(ins, 2);
    sqlite3_bind_int(ins, 1, 7);
    ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
    sqlite3_finalize(ins);
    EXPECT_EQ(file.Rows(L"SELECT Flag, ID FROM late", {}),
              (std::vector<std::pair<int, int>>{{7, 1}}));
}

// Names with brackets, quotes and SQL text must stay names through creation, insert, lookup,
// update and delete. The victim table reveals an escape: it is what the embedded text would drop.
TEST(VDBSQLGenerator, NamesCannotChangeTheStatement)
{
    // Every name below would end a bracketed or quoted name early if it were spliced as is.
    const TFieldDef fields[] = {{L"a]b", UInt32, 0},
                                {L"c\"d", UInt32, 0},
                                {L"e'f", UInt32, 0},
                                {L"x]) ; DROP TABLE victim; --", UInt32, 0},
                                {nullptr, Int8, 0}};
    // The hostile names serve as key fields (0 and 1) and as an indexed field (3), so they also
    // pass through the constraint, the index statement and the WHERE and ORDER BY clauses.
    const TIndexDef indexes[] = {{false, 2, {0, 1}, nullptr, nullptr, nullptr},
                                 {true, 1, {3}, nullptr, nullptr, nullptr},
                                 {false, 0, {0}, nullptr, nullptr, nullptr}};
    const wchar_t* const tableName = L"t]; DROP TABLE victim; --";
    CDefTable table({tableName, false}, fields, indexes);
    CSQLGenerator gen(SQLDialectSQLite);
    CSQLiteFile file;
    // Must exist before the generated statements run, as its survival is what the later checks
    // look for.
    file.Exec(L"CREATE TABLE victim (x INTEGER)");
    file.Exec(gen.GetSchemaCreateSQL());
    CreateAll(file, gen, table);
    EXPECT_TRUE(file.HasTable("victim"));
    // The complete string, including the DROP text, has to be the stored table name; a truncated
    // or altered name would not be found.
    EXPECT_TRUE(file.HasTable(Utf8(CString(tableName)).c_str()));
    EXPECT_EQ(file.Columns(Utf8(CString(tableName))),
              (std::vector<std::string>{"a]b", "c\"d", "e'f", "x]) ; DROP TABLE victim; --"}));

    sqlite3_stmt* ins = file.Prepare(gen.GenerateInsertQuery(&table, false));
    for (int p = 1; p <= 4; ++p)
        sqlite3_bind_int(ins, p, p);
    ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
    sqlite3_finalize(ins);
    // With a single row whose key equals the bound, equality and both inclusive ranges must each
    // return that row.
    for (Q::TQueryType type : {Q::QUERY_EQUAL, Q::QUERY_GREATER_EQUAL, Q::QUERY_LESS_EQUAL})
        EXPECT_EQ(file.Rows(gen.GenerateQuery(&table, type, 0, 0, KeyFilterNone, 0, false), {1, 2})
                      .size(),
                  1u);
    EXPECT_EQ(
        file.Rows(gen.GenerateQuery(&table, Q::QUERY_EQUAL, 1, 0, KeyFilterNone, 0, false), {4})
            .size(),
        1u);
    // Compiling is enough here, since SQLite rejects a name that does not resolve to a real column
    // or table.
    sqlite3_finalize(file.Prepare(gen.GenerateUpdateQuery(&table)));
    sqlite3_finalize(file.Prepare(gen.GenerateDeleteQuery(&table)));

    // A schema literal keeps its quote; a prefix that is no plain name is quoted.
    sqlite3_stmt* check = file.Prepare(gen.GetSchemaCheckSQL(L"x') OR 1=1 --", nullptr));
    EXPECT_EQ(sqlite3_step(check), SQLITE_DONE);
    sqlite3_finalize(check);
    // Compared as text only, because no database is attached under this prefix and the statement
    // could not be prepared.
    EXPECT_EQ(Utf8(gen.GetSchemaCleanupSQL(L"t", L"m]; DROP TABLE victim; --")),
              "DELETE FROM \"m]; DROP TABLE victim; --\".tarnix_schema_tables WHERE "
              "lower(name)=lower('t')");
    EXPECT_TRUE(file.HasTable("victim"));
}

// Covers the overloads that work from stored field and index lists instead of compiled
// definitions. Such lists can hold names that differ only in case, which SQLite treats as the same
// column, so the generator renames them in the caller's list.
TEST(VDBSQLGenerator, ImportedTablesFromStoredLists)
{
    auto field = [](const wchar_t* name, TFieldType type)
    {
        TFieldDetails f;
        f.m_strName = name;
        f.m_eType = type;
        return f;
    };
    // The key numbers are positions in the field list that is passed along with the index, counted
    // from 0.
    auto index = [](std::vector<short> keys, bool duplicates)
    {
        TIndexDetails d;
        for (short k : keys)
            d.m_anFields.Add(k);
        d.m_bDuplicates = duplicates;
        return d;
    };
    CSQLGenerator gen(SQLDialectSQLite);

    // Names made distinct ignoring case, each change seen by the later comparisons.
    struct TCase
    {
        std::vector<const wchar_t*> m_in;   // stored names
        std::vector<const wchar_t*> m_want; // names after the call
    };
    // In the first case, a clashes with A and becomes a_. The third name A then clashes with the
    // first, and A_ clashes with the new a_, so it ends as A__. Comparing only with the stored
    // names would have stopped at A_ and left a duplicate.
    for (const TCase& c : std::vector<TCase>{{{L"A", L"a", L"A"}, {L"A", L"a_", L"A__"}},
                                             {{L"ID", L"id"}, {L"ID", L"id_"}},
                                             {{L"x", L"y"}, {L"x", L"y"}}})
    {
        CArray<TFieldDetails> fields;
        for (const wchar_t* n : c.m_in)
            fields.Add(field(n, UInt32));
        CArray<TIndexDetails> idx;
        idx.Add(index({0}, false));
        CArray<CString> statements;
        // The field list is both input and output: the new names are written back to it, and the
        // loop below reads them from there.
        gen.GetTableCreateSQL(L"imp", fields, idx, false, 0, statements, nullptr);
        for (size_t i = 0; i < c.m_want.size(); ++i)
            EXPECT_EQ(Utf8(fields[static_cast<int>(i)].m_strName), Utf8(CString(c.m_want[i])));
    }

    CArray<TFieldDetails> fields;
    fields.Add(field(L"ID", UInt32));
    fields.Add(field(L"id", String1));
    fields.Add(field(L"Props", Properties));
    CArray<TIndexDetails> idx;
    idx.Add(index({0}, false));
    idx.Add(index({1, 0}, true));
    CArray<CString> plain, autoinc;
    // After this call, fields holds id_ instead of id. The later create and insert texts use the
    // same list and so agree on the column name.
    EXPECT_EQ(Utf8(gen.GetTableCreateSQL(L"imp", fields, idx, false, 0, plain, nullptr)),
              "CREATE TABLE imp ([ID] INTEGER NOT NULL,[id_] VARCHAR(256) NOT NULL,[Props] "
              "BLOB,CONSTRAINT PK_imp PRIMARY KEY ([ID] ))");
    ASSERT_EQ(plain.GetSize(), 2);
    // Here the first index also gets its own unique index statement besides the primary key
    // constraint, unlike tables built from definitions, where entry 0 yields none.
    EXPECT_EQ(Utf8(plain[0]), "CREATE UNIQUE INDEX IX_imp_0 ON imp ([ID] )");
    EXPECT_EQ(Utf8(plain[1]), "CREATE INDEX IX_imp_1 ON imp ([id_] ,[ID] )");
    // With the auto-increment flag, the key moves into the ID column's declaration; the separate
    // constraint goes away and one index statement remains where the plain table has two.
    const CString autoCreate =
        gen.GetTableCreateSQL(L"imp2", fields, idx, true, 0, autoinc, nullptr);
    EXPECT_EQ(Utf8(autoCreate), "CREATE TABLE imp2 ([ID] INTEGER PRIMARY KEY AUTOINCREMENT,"
                                "[id_] VARCHAR(256) NOT NULL,[Props] BLOB)");
    ASSERT_EQ(autoinc.GetSize(), 1);
    EXPECT_EQ(Utf8(gen.GenerateInsertQueryForImport(L"imp", fields)),
              "INSERT OR IGNORE INTO imp ([ID],[id_],[Props]) VALUES (?,?,?)");

    // The statements run, and an import insert skips a row whose key exists.
    CSQLiteFile file;
    file.Exec(gen.GetTableCreateSQL(L"imp", fields, idx, false, 0, plain, nullptr));
    for (int i = 0; i < 2; ++i)
        file.Exec(plain[i]);
    // The repeated 1 collides with an existing key. INSERT OR IGNORE still finishes with
    // SQLITE_DONE but adds nothing, so three runs leave two rows. Props stays unbound and is
    // stored as NULL.
    for (int v : {1, 1, 2})
    {
        sqlite3_stmt* stmt = file.Prepare(gen.GenerateInsertQueryForImport(L"imp", fields));
        sqlite3_bind_int(stmt, 1, v);
        sqlite3_bind_text(stmt, 2, "n", -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
    }
    EXPECT_EQ(file.Rows(L"SELECT ID, length(id_) FROM imp ORDER BY ID", {}),
              (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));

    // Stored lists that no statement can be built from are refused, not guessed at.
    struct TBad
    {
        const wchar_t* m_table; // table name
        const wchar_t* m_field; // the first field's name
        std::vector<short> m_key;
    };
    // In turn: an empty table name, an empty field name, a line break in a field name, a control
    // character in a table name, a key without fields, a position past the single field, and a
    // negative position. Each case has just one defect, so each check is tested by itself.
    for (const TBad& bad : std::vector<TBad>{{L"", L"a", {0}},
                                             {L"t", L"", {0}},
                                             {L"t", L"a\nb", {0}},
                                             {L"t\x01", L"a", {0}},
                                             {L"t", L"a", {}},
                                             {L"t", L"a", {1}},
                                             {L"t", L"a", {-1}}})
    {
        CArray<TFieldDetails> f;
        f.Add(field(bad.m_field, UInt32));
        CArray<TIndexDetails> ix;
        ix.Add(index(bad.m_key, false));
        CArray<CString> out;
        EXPECT_THROW(gen.GetTableCreateSQL(bad.m_table, f, ix, false, 0, out, nullptr),
                     EDatabaseError)
            << Utf8(CString(bad.m_table)) << "/" << Utf8(CString(bad.m_field));
    }
    // The import insert has to refuse an empty name by itself, as it can be called without
    // creating the table first.
    CArray<TFieldDetails> badInsert;
    badInsert.Add(field(L"", UInt32));
    EXPECT_THROW(gen.GenerateInsertQueryForImport(L"t", badInsert), EDatabaseError);
}

// The same definitions give different text in the other dialects, and requests that cannot be
// expressed end in EDatabaseError. These dialects are compared as text, with no engine behind
// them.
TEST(VDBSQLGenerator, OtherDialectsAndRefusals)
{
    CDefTable folder({L"folder", true}, s_aFolderFields, s_aFolderIndexes);
    CDefTable wide({L"wide", false}, s_aWideFields, s_aWideIndexes);
    CSQLGenerator server(SQLDialectServer), backtick(SQLDialectBacktick),
        standard(SQLDialectStandard);
    CArray<CString> ix;
    // The server dialect marks the key column with IDENTITY but keeps the primary key as a
    // separate clustered constraint, while SQLite puts both into the column.
    EXPECT_EQ(Utf8(server.GetTableCreateSQL(nullptr, nullptr, &folder, ix)),
              "CREATE TABLE [folder] ([ID] INTEGER IDENTITY(1,1),[ParentID] INTEGER NOT NULL,"
              "[Streams] VARBINARY(max),[HeadRevisions] VARBINARY(max),[Props] VARBINARY(max),"
              "CONSTRAINT PK_folder PRIMARY KEY CLUSTERED ([ID] ))");
    // The limit of 3 becomes TOP 3 at the front instead of LIMIT at the end, and the lock flag,
    // which SQLite's text ignores, turns into table hints.
    EXPECT_EQ(Utf8(server.GenerateQuery(&folder, Q::QUERY_EQUAL, 0, 3, KeyFilterNone, 0, true)),
              "SELECT TOP 3 * FROM [folder] WITH (UPDLOCK,HOLDLOCK) WHERE [ID]=? ORDER BY [ID]");
    // The server runs the stored query as a procedure named from the table and the suffix, with
    // one placeholder for each of the entry's two key fields. The query type has no influence on
    // the text.
    EXPECT_EQ(Utf8(server.GenerateQuery(&folder, Q::QUERY_FIRST, 2, 0, KeyFilterNone, 0, false)),
              "{CALL S_folder_sq(?,?)}");
    // The server dialect escapes a closing bracket by doubling it. SQLite has no escape inside
    // brackets, which is why the SQLite cases switch to double quotes for such names.
    EXPECT_EQ(Utf8(server.PreprocessIdentifier(L"a]b")), "[a]]b]");
    // The dot does not split the name here: it is quoted as one identifier and the inner backtick
    // is doubled, whereas SQLite's main.change stays unquoted.
    EXPECT_EQ(Utf8(backtick.PreprocessIdentifier(L"main.c`x")), "`main.c``x`");
    EXPECT_EQ(Utf8(backtick.GetFieldDeclaration(UInt8, L"f", false, 0)),
              "`f` TINYINT UNSIGNED NOT NULL");
    EXPECT_EQ(Utf8(standard.GetFieldDeclaration(UInt32, L"f", true, 0)),
              "[f] INTEGER AUTO_INCREMENT PRIMARY KEY");
    EXPECT_EQ(Utf8(standard.GetFieldDeclaration(String4, L"f", false, 0)), "[f] TEXT NOT NULL");
    EXPECT_EQ(Utf8(server.GetFieldDeclaration(Timestamp, L"f", false, 0)), "[f] DATETIME");
    // A dialect without this table form returns an empty string and does not throw, so the caller
    // has to test for it before running the result.
    EXPECT_TRUE(standard.GetBinaryTableCreateSQL(L"r", true, nullptr).IsEmpty());

    // A stored query with four parameters: the server dialect refuses it, though it accepts the
    // two of folder's query, while SQLite just uses the query text. The array must be declared
    // before the table that points to it.
    const TIndexDef fourParams[] = {{false, 1, {0}, nullptr, nullptr, nullptr},
                                    {false, 4, {0, 1, 2, 3}, L"_q", L"SELECT 1", nullptr},
                                    {false, 0, {0}, nullptr, nullptr, nullptr}};
    CDefTable sp({L"sp", false}, s_aWideFields, fourParams);
    EXPECT_THROW(server.GenerateQuery(&sp, Q::QUERY_FIRST, 1, 0, KeyFilterNone, 0, false),
                 EDatabaseError);
    CSQLGenerator gen(SQLDialectSQLite);
    EXPECT_EQ(Utf8(gen.GenerateQuery(&sp, Q::QUERY_FIRST, 1, 0, KeyFilterNone, 0, false)),
              "SELECT 1");
    // The positions before the list, on the closing entry and past it are refused. Position 2 of
    // this same table also has key count 0 but is valid because it has a query text.
    for (int bad : {-1, 4, 5})
        EXPECT_THROW(gen.GenerateQuery(&wide, Q::QUERY_FIRST, bad, 0, KeyFilterNone, 0, false),
                     EDatabaseError)
            << bad;
    // Index 0 has three key fields, so a filter on four of them has no column to compare.
    EXPECT_THROW(gen.GenerateQuery(&wide, Q::QUERY_KEY_FILTER, 0, 0, KeyFilterEqual, 4, false),
                 EDatabaseError);
    // The key refers to field 9, but the field list used with it has only positions 0 and 1.
    // Opening the table does not detect this; the refusal comes when a statement needs the key.
    const TIndexDef badField[] = {{false, 1, {9}, nullptr, nullptr, nullptr},
                                  {false, 0, {0}, nullptr, nullptr, nullptr}};
    CDefTable broken({L"broken", false}, s_aLateKeyFields, badField);
    EXPECT_THROW(gen.GenerateDeleteQuery(&broken), EDatabaseError);
    EXPECT_THROW(gen.GetTableCreateSQL(nullptr, nullptr, &broken, ix), EDatabaseError);
}
