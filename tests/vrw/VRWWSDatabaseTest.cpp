#include "vrw/VRWWorkspaceFixture.h"

#include "vcm/VCMFileUtils.h"
#include "vdb/VDBExport.h"
#include "vdb/VDBSQLiteDatabase.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;
using TARNIX::VCM::CString;
using TARNIX::VRW::CWorkspace;
using TARNIX::VRW::CWorkspacePtr;
using TARNIX::VRW::CWSDatabase;

namespace
{

bool Exists(const std::string& path)
{
    return CTempDir::Exists(path);
}

template <typename TRow>
int Rows(VDB::CTable& table)
{
    TRow row;
    int rows = 0;
    VDB::CIterator<TRow> it(&table, 0, nullptr);
    for (bool found = it.GetFirst(&row); found; found = it.GetNext(&row))
        ++rows;
    return rows;
}

// Every table of the database as its engine describes it for an export, by name.
struct TListedTable
{
    CString m_strName;
    int m_nType = 0;
    std::vector<VDB::TFieldDetails> m_aFields;
    std::vector<VDB::TIndexDetails> m_aIndexes;

    bool operator==(const TListedTable& o) const
    {
        return m_strName == o.m_strName && m_nType == o.m_nType && m_aFields == o.m_aFields &&
               m_aIndexes == o.m_aIndexes;
    }
};

std::vector<TListedTable> ListTables(VDB::CDatabase* db)
{
    std::vector<TListedTable> tables;
    __POSITION* pos = nullptr;
    CString name;
    VDB::TTableType type;
    VDB::CTableExportPeer* peer = nullptr;
    VCM::CArray<VDB::TFieldDetails> fields;
    VCM::CArray<VDB::TIndexDetails> indexes;
    while (db->GetNextExportTable(pos, name, type, peer, fields, indexes, true))
    {
        delete peer;
        peer = nullptr;
        TListedTable table;
        table.m_strName = name;
        table.m_nType = static_cast<int>(type);
        for (int i = 0; i < fields.GetSize(); ++i)
            table.m_aFields.push_back(fields[i]);
        for (int i = 0; i < indexes.GetSize(); ++i)
            table.m_aIndexes.push_back(indexes[i]);
        tables.push_back(table);
    }
    std::sort(tables.begin(), tables.end(),
              [](const TListedTable& a, const TListedTable& b)
              { return a.m_strName.compare(b.m_strName) < 0; });
    return tables;
}

// What a SQLite file holds of its schema, as text: the schema's entries, the rows of the
// schema record tables with their row numbers, the file's version.
std::string SchemaDump(const std::string& file)
{
    sqlite3* db = nullptr;
    std::string dump;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        for (const char* sql :
             {"SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name",
              "SELECT rowid, * FROM tarnix_schema_tables ORDER BY rowid",
              "SELECT rowid, * FROM tarnix_schema_fields ORDER BY rowid",
              "SELECT rowid, * FROM tarnix_schema_indexes ORDER BY rowid", "PRAGMA user_version"})
        {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            {
                dump += std::string("failed: ") + sql + "\n";
                continue;
            }
            while (sqlite3_step(statement) == SQLITE_ROW)
            {
                for (int c = 0; c < sqlite3_column_count(statement); ++c)
                {
                    const unsigned char* text = sqlite3_column_text(statement, c);
                    dump += text ? reinterpret_cast<const char*>(text) : "NULL";
                    dump += '|';
                }
                dump += '\n';
            }
            sqlite3_finalize(statement);
        }
    sqlite3_close(db);
    return dump;
}

// What a SQLite file holds beside its schema that a new database's making decides: the schema's
// root pages, the sequences, the file's settings, every table's rows (the configuration's
// identity, new for each database, left out).
std::string FileDump(const std::string& file)
{
    sqlite3* db = nullptr;
    std::string dump;
    std::vector<std::string> queries = {
        "SELECT type, name, rootpage FROM sqlite_master ORDER BY rootpage, name",
        "SELECT * FROM sqlite_sequence ORDER BY name",
        "PRAGMA page_size",
        "PRAGMA journal_mode",
        "PRAGMA auto_vacuum",
        "PRAGMA encoding",
        "PRAGMA page_count",
        "PRAGMA freelist_count",
        "PRAGMA application_id",
        "PRAGMA schema_version"};
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* names = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name",
                               -1, &names, nullptr) == SQLITE_OK)
            while (sqlite3_step(names) == SQLITE_ROW)
            {
                const std::string name =
                    reinterpret_cast<const char*>(sqlite3_column_text(names, 0));
                queries.push_back("SELECT '" + name + "', * FROM \"" + name + "\" ORDER BY rowid");
            }
        sqlite3_finalize(names);
        for (const std::string& sql : queries)
        {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            {
                dump += "failed: " + sql + "\n";
                continue;
            }
            const bool config = sql.find("FROM \"config\"") != std::string::npos;
            while (sqlite3_step(statement) == SQLITE_ROW)
            {
                for (int c = 0; c < sqlite3_column_count(statement); ++c)
                {
                    if (config &&
                        sqlite3_stricmp(sqlite3_column_name(statement, c), "identity") == 0)
                        continue;
                    const unsigned char* text = sqlite3_column_text(statement, c);
                    dump +=
                        text ? std::string(reinterpret_cast<const char*>(text),
                                           static_cast<size_t>(sqlite3_column_bytes(statement, c)))
                             : "NULL";
                    dump += '|';
                }
                dump += '\n';
            }
            sqlite3_finalize(statement);
        }
    }
    sqlite3_close(db);
    return dump;
}

} // namespace

// A new database written from the process's image of an empty one is the database made table
// by table: its schema, schema records, sequences, settings and first rows; opened again it
// stays so. On the native engine every new database is made table by table.
TEST_P(CWorkspaceEngineTest, ANewDatabaseFromTheImageIsTheOneMadeTableByTable)
{
    const bool native = GetParam() == ENGINE_NATIVE;
    const std::string made = m_tRoots.Sub("made");
    const std::string copied = m_tRoots.Sub("copied");
    const std::string again = m_tRoots.Sub("again");
    std::string dumped[3];
    for (int pass = 0; pass < 2; ++pass)
    {
        CWSDatabase a(nullptr, VCM::CString(made.c_str(), wxConvUTF8).wc_str());
        CWSDatabase b(nullptr, VCM::CString(copied.c_str(), wxConvUTF8).wc_str());
        CWSDatabase c(nullptr, VCM::CString(again.c_str(), wxConvUTF8).wc_str());
        for (CWSDatabase* db : {&a, &b, &c})
        {
            db->SetEngineForNew(native);
            db->SetNewFromImage(db != &a);
        }
        // The second from the image as one deferred, as a stream switch makes it.
        c.SetNewDeferredDurability();
        ASSERT_TRUE(a.Init());
        ASSERT_TRUE(b.Init());
        ASSERT_TRUE(c.Init());
        EXPECT_FALSE(a.HoldsImageTables());
        EXPECT_EQ(!native && pass == 0, b.HoldsImageTables());
        EXPECT_TRUE(ListTables(a.GetDB()) == ListTables(b.GetDB()));
        EXPECT_TRUE(ListTables(a.GetDB()) == ListTables(c.GetDB()));
        if (native)
            continue;
        if (pass == 0)
        {
            EXPECT_FALSE(dynamic_cast<VDB::CDatabaseSQLite&>(*a.GetDB()).IsMadeFromImage());
            EXPECT_TRUE(dynamic_cast<VDB::CDatabaseSQLite&>(*b.GetDB()).IsMadeFromImage());
            EXPECT_TRUE(dynamic_cast<VDB::CDatabaseSQLite&>(*c.GetDB()).IsMadeFromImage());
            // Tables were opened outside a transaction (the listing): something else than an
            // opening in a transaction may have changed them.
            EXPECT_FALSE(b.HoldsImageTables());
            c.GetDB()->SetDeferredDurability(false);
        }
        else
        {
            // Opened again as one whose tables are the image's, it is the same database.
            CWSDatabase d(nullptr, VCM::CString(again.c_str(), wxConvUTF8).wc_str());
            c.Close();
            d.SetTablesOfImage();
            ASSERT_TRUE(d.Init());
            EXPECT_TRUE(d.HoldsImageTables());
            EXPECT_TRUE(ListTables(a.GetDB()) == ListTables(d.GetDB()));
            d.Close();
        }
        a.Close();
        b.Close();
        c.Close();
        dumped[0] = SchemaDump(made + ".db") + FileDump(made + ".db");
        dumped[1] = SchemaDump(copied + ".db") + FileDump(copied + ".db");
        dumped[2] = SchemaDump(again + ".db") + FileDump(again + ".db");
        EXPECT_NE(dumped[0].find("|Parent|"), std::string::npos) << dumped[0];
        EXPECT_EQ(dumped[0], dumped[1]);
        EXPECT_EQ(dumped[0], dumped[2]);
    }
    // Nothing of the image's making stays beside the databases.
    VCM::CArray<VCM::CFilePath> found;
    VCM::CArray<VCM::CFilePath> subfolders;
    ASSERT_TRUE(
        VCM::GetFilesForDir(VCM::CString(m_tRoots.Path().c_str(), wxConvUTF8), found, subfolders));
    for (int i = 0; i < found.GetCount(); ++i)
        EXPECT_EQ(std::string::npos,
                  std::string(found[i].GeneratePath().utf8_str().data()).find("~image"));
}

// A log left beside a main file that is gone belongs to no database: a new one written from the
// image beside it never reads it in (here the log of another database from the same image,
// whose commits would fit its pages).
TEST_P(CWorkspaceEngineTest, ANewDatabaseFromTheImageReadsNoLogLeftBesideIt)
{
    if (GetParam() == ENGINE_NATIVE)
        GTEST_SKIP() << "the native engine has no image";
    const std::string other = m_tRoots.Sub("other");
    const std::string fresh = m_tRoots.Sub("fresh");
    CWSDatabase a(nullptr, VCM::CString(other.c_str(), wxConvUTF8).wc_str());
    a.SetNewDeferredDurability();
    ASSERT_TRUE(a.Init());
    ASSERT_TRUE(dynamic_cast<VDB::CDatabaseSQLite&>(*a.GetDB()).IsMadeFromImage());
    const std::string log = CTempDir::ReadFile(other + ".db-wal");
    ASSERT_FALSE(log.empty());
    m_tRoots.WriteFile("fresh.db-wal", log);
    CWSDatabase b(nullptr, VCM::CString(fresh.c_str(), wxConvUTF8).wc_str());
    ASSERT_TRUE(b.Init());
    EXPECT_TRUE(dynamic_cast<VDB::CDatabaseSQLite&>(*b.GetDB()).IsMadeFromImage());
    EXPECT_FALSE(a.GetWorkspaceIdentity() == b.GetWorkspaceIdentity());
    EXPECT_EQ(1, Rows<VDB::TReposConfigRecord>(b.GetConfigTable()));
    EXPECT_EQ(2, Rows<VDB::TStreamRecord>(b.GetStreamTable()));
    b.Close();
    a.GetDB()->SetDeferredDurability(false);
    a.Close();
    EXPECT_EQ(FileDump(other + ".db"), FileDump(fresh + ".db"));
}

// A database made in a new file, whose tables are made without asking the file what it holds,
// has the schema and schema records of one made table by table in a file that was there
// (empty) before; both open again as they are, their schema records untouched.
TEST_P(CWorkspaceEngineTest, ANewDatabaseHasTheSchemaOfOneMadeInAFileThatWasThere)
{
    const bool native = GetParam() == ENGINE_NATIVE;
    const std::string fresh = m_tRoots.Sub("fresh");
    const std::string there = m_tRoots.Sub("there");
    if (!native)
        m_tRoots.WriteFile("there.db", "");
    std::vector<TListedTable> listed[2];
    std::string dumped[2];
    for (int pass = 0; pass < 2; ++pass)
    {
        CWSDatabase a(nullptr, VCM::CString(fresh.c_str(), wxConvUTF8).wc_str());
        CWSDatabase b(nullptr, VCM::CString(there.c_str(), wxConvUTF8).wc_str());
        a.SetEngineForNew(native);
        b.SetEngineForNew(native);
        ASSERT_TRUE(a.Init());
        ASSERT_TRUE(b.Init());
        EXPECT_EQ(a.IsNative(), native);
        EXPECT_EQ(b.IsNative(), native);
        listed[pass] = ListTables(a.GetDB());
        EXPECT_EQ(listed[pass].size(), 22u);
        EXPECT_TRUE(listed[pass] == ListTables(b.GetDB()));
        if (native)
            continue;
        a.Close();
        b.Close();
        dumped[pass] = SchemaDump(fresh + ".db");
        EXPECT_NE(dumped[pass].find("tarnix_schema_indexes"), std::string::npos);
        EXPECT_EQ(dumped[pass], SchemaDump(there + ".db"));
    }
    EXPECT_TRUE(listed[0] == listed[1]);
    EXPECT_EQ(dumped[0], dumped[1]);
}

// A new database has its config record (repository, stream, line ending, a new identity) and
// exactly the streams "Parent" (1) and "Local" (2), on either engine.
TEST_P(CWorkspaceEngineTest, NewDatabaseHasItsRecords)
{
    CWorkspace& ws = MakeWorkspace(GetParam());
    CWorkspacePtr handle(&ws);
    CWSDatabase& db = DB();
    const std::string base = Narrow(ws.GetDatabasePath());
    EXPECT_EQ(base, RootText() + "/.tarnix/workspace");
    EXPECT_EQ(Exists(base + ".db"), GetParam() == ENGINE_SQLITE);
    EXPECT_EQ(Exists(base + ".tdf"), GetParam() == ENGINE_NATIVE);

    VDB::TReposConfigRecord config;
    VDB::CIterator<VDB::TReposConfigRecord> configs(&db.GetConfigTable(), 0, nullptr);
    ASSERT_TRUE(configs.GetFirst(&config));
    EXPECT_FALSE(configs.GetNext(&config));
    configs.Close();
    unsigned int repos = 99;
    unsigned int stream = 0;
    unsigned short lineEnding = 99;
    EXPECT_TRUE(VRW::GetConfigProperty32(config, VRW::WSCONFIG_REPOS_ID, repos));
    EXPECT_EQ(repos, 7u);
    EXPECT_TRUE(VRW::GetConfigProperty32(config, VRW::WSCONFIG_STREAM_ID, stream));
    EXPECT_EQ(stream, 5u);
    EXPECT_TRUE(VRW::GetConfigProperty16(config, VRW::WSCONFIG_LINE_ENDING, lineEnding));
    EXPECT_EQ(lineEnding, VDB::LINE_ENDING_LF);
    EXPECT_EQ(config.NextChangeNo, 1u);
    EXPECT_EQ(config.NextChangeRef, 1u);
    EXPECT_FALSE(config.Identity.IsEmpty());
    EXPECT_EQ(config.Identity, db.GetWorkspaceIdentity());

    VDB::CTable* const tables[] = {&db.GetChangeTable(),
                                   &db.GetChangeItemTable(),
                                   &db.GetLocalChangeTable(),
                                   &db.GetLocalChangeItemTable(),
                                   &db.GetChangeItemActionTable(),
                                   &db.GetFolderTable(),
                                   &db.GetFolderRevTable(),
                                   &db.GetFileTable(),
                                   &db.GetFileRevTable(),
                                   &db.GetConfigTable(),
                                   &db.GetStreamTable(),
                                   &db.GetUserFolderTable(),
                                   &db.GetMIMETable(),
                                   &db.GetScriptTable(),
                                   &db.GetMissingTable(),
                                   &db.GetWSClientTable(),
                                   &db.GetClientLocksTable(),
                                   &db.GetRevisionTable(),
                                   &db.GetRevDeltaTable(),
                                   &db.GetMergeTable()};
    std::set<std::wstring> names;
    for (VDB::CTable* table : tables)
    {
        EXPECT_TRUE(table->IsOpen());
        names.insert(table->GetName());
    }
    EXPECT_EQ(names.size(), 20u);
    EXPECT_TRUE(names.count(L"lchanges") && names.count(L"lcitems") && names.count(L"merge"));
    EXPECT_EQ(Rows<VDB::TStreamRecord>(db.GetStreamTable()), 2);
    EXPECT_EQ(db.GetParentStreamRecord()->Name, L"Parent");
    EXPECT_EQ(db.GetParentStreamRecord()->ChildStreams.GetCount(), 1);
    EXPECT_EQ(db.GetLocalStreamRecord()->Name, L"Local");
    EXPECT_EQ(db.GetLocalStreamRecord()->BaseStreams[0], 1u);
    EXPECT_EQ(db.GetLocalStreamRecord()->RootFolderID, 0u);
    if (GetParam() == ENGINE_SQLITE)
    {
        handle.Detach();
        // Read by a program of its own, not through our engine.
        EXPECT_EQ(Run("sqlite3 '" + base + ".db' 'SELECT ID, Name FROM stream ORDER BY ID'"),
                  "1|Parent\n2|Local");
        EXPECT_EQ(Run("sqlite3 '" + base + ".db' 'SELECT count(*) FROM config'"), "1");
        for (const char* table :
             {"change", "citems", "lchanges", "lcitems", "citem_action", "folder", "folder_rev",
              "file", "filerev", "ufolder", "MIME", "script", "missing", "wsclient", "clientlocks"})
            EXPECT_EQ(Run("sqlite3 '" + base + ".db' \"SELECT count(*) FROM sqlite_master WHERE " +
                          "type = 'table' AND name = '" + table + "'\""),
                      "1")
                << table;
    }
}

// An existing database keeps its engine by the files present, whatever the workspace's
// multi-user setting says now; a second opening of an open database is refused, a detached one
// re-attaches.
TEST_P(CWorkspaceEngineTest, ExistingDatabaseKeepsItsEngine)
{
    CWorkspace& ws = MakeWorkspace(GetParam());
    const std::string base = RootText() + "/.tarnix/workspace";
    {
        CWorkspacePtr handle(&ws);
        EXPECT_FALSE(ws.GetDB()->Init());
        handle.Detach();
        EXPECT_TRUE(ws.GetDB()->Init());
        ws.GetDB()->DetachFromDatabase();
    }
    m_oWorkspace = VCM::TObjectRef<CWorkspace>();
    VDB::TMappingRecord flipped = m_oDefinition;
    flipped.SetIsMultiUser(GetParam() != ENGINE_NATIVE);
    VCM::TObjectRef<CWorkspace> again(
        new CWorkspace(m_pReposView.GetObject(), flipped, VDB::LINE_ENDING_CRLF, true));
    CWorkspacePtr handle(again);
    EXPECT_EQ(Exists(base + ".db"), GetParam() == ENGINE_SQLITE);
    EXPECT_EQ(Exists(base + ".tdf"), GetParam() == ENGINE_NATIVE);
    // The line ending comes from the stored database.
    EXPECT_EQ(again.GetObject()->GetLineEnding(), VDB::LINE_ENDING_LF);
    EXPECT_EQ(again.GetObject()->GetDB()->GetDB()->GetPath().Find(L".db") >= 0,
              GetParam() == ENGINE_SQLITE);
}

// Reading a stream record of a workspace nobody attached opens the database for the read and
// leaves it detached.
TEST_P(CWorkspaceEngineTest, StreamRecordLeavesADetachedWorkspaceDetached)
{
    CWorkspace& ws = MakeWorkspace(GetParam());
    EXPECT_TRUE(ws.GetDB()->IsOk());
    const VDB::TStreamRecord* local = ws.GetDB()->GetStreamRecord(2);
    EXPECT_EQ(local->Name, L"Local");
    EXPECT_EQ(local->ID, 2u);
    EXPECT_FALSE(ws.GetDB()->IsInitialised());
    EXPECT_EQ(ws.GetAttachCount(), 0);
    EXPECT_EQ(ws.GetRootFolderID(), 0u);
    EXPECT_FALSE(ws.GetDB()->IsInitialised());
}

// The client's record is made on first use; without a stored default change ID the default
// is "default:" and the client identity in hexadecimal; a stored one replaces it.
TEST_P(CWorkspaceEngineTest, ClientDetails)
{
    CWorkspace& ws = MakeWorkspace(GetParam());
    CWorkspacePtr handle(&ws);
    CWSDatabase& db = DB();
    const CString id = db.GetClientDefaultChangeID(nullptr);
    EXPECT_TRUE(id.StartsWith(L"default:"));
    EXPECT_EQ(id.length(), 8u + 40u);
    EXPECT_EQ(id.Mid(8).find_first_not_of(L"0123456789abcdef"), CString::npos);
    EXPECT_EQ(Rows<VDB::TWSClientRecord>(db.GetWSClientTable()), 1);
    db.SetClientDefaultChangeID(L"1234#5", nullptr);
    EXPECT_EQ(db.GetClientDefaultChangeID(nullptr), L"1234#5");
    VDB::TWSClientRecord stored;
    VDB::CIterator<VDB::TWSClientRecord> it(&db.GetWSClientTable(), 0, nullptr);
    ASSERT_TRUE(it.GetFirst(&stored));
    EXPECT_EQ(stored.GetDefaultChangeId(), L"1234#5");

    const struct
    {
        const wchar_t* id;
        const wchar_t* shown;
    } names[] = {{L"default:00ff", L"Default"},
                 {L"1234#5", L"1234"},
                 {L"abc", L"abc"},
                 {L"a#b#c", L"a#b"},
                 {L"", L""}};
    for (const auto& c : names)
        EXPECT_EQ(CWSDatabase::GetChangeIDDisplayName(c.id), c.shown) << c.id;
}

INSTANTIATE_TEST_SUITE_P(Engines, CWorkspaceEngineTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

namespace
{

class NativeCrashTest : public CWorkspaceFixture
{
};

// Child: opens the database, commits one "missing" row per transaction from 1 on and writes
// each number to the pipe once it is committed. Never returns.
[[noreturn]] void CommitRowsUntilKilled(const CString& path, int fd)
{
    CWSDatabase db(nullptr, path.wc_str());
    if (!db.Init())
        ::_exit(3);
    for (unsigned int i = 1; i < 100000; ++i)
    {
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TMissingRecord> it(&db.GetMissingTable(), 0, &txn);
        VDB::TMissingRecord row;
        row.FileOrFolderID = i;
        it.Add(&row);
        it.Close();
        txn.Commit();
        if (::write(fd, &i, sizeof(i)) != static_cast<ssize_t>(sizeof(i)))
            ::_exit(4);
    }
    ::_exit(0);
}

} // namespace

// A native database whose writer was killed in the middle of its commits reopens through the
// workspace's connection string with every row the writer saw committed.
TEST_F(NativeCrashTest, KilledWriterLosesNoCommittedRow)
{
    CWorkspace& ws = MakeWorkspace(ENGINE_NATIVE);
    {
        CWorkspacePtr handle(&ws);
    }
    const CString path = ws.GetDatabasePath();
    m_oWorkspace = VCM::TObjectRef<CWorkspace>();
    std::mt19937 random(20261217);
    unsigned int committed = 0;
    for (int round = 0; round < 4; ++round)
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            ::close(fds[0]);
            CommitRowsUntilKilled(path, fds[1]);
        }
        ::close(fds[1]);
        const unsigned int wait = 3 + random() % 20;
        unsigned int seen = 0;
        unsigned int number = 0;
        while (seen < wait && ::read(fds[0], &number, sizeof(number)) == sizeof(number))
            ++seen;
        ::usleep(static_cast<useconds_t>(random() % 3000));
        ::kill(pid, SIGKILL);
        while (::read(fds[0], &number, sizeof(number)) == sizeof(number))
            ++seen;
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended with " << WEXITSTATUS(status);
        // Each round starts its numbering at 1 again; rows of earlier rounds share the keys.
        committed = std::max(committed, seen);

        CWSDatabase db(nullptr, path.wc_str());
        ASSERT_TRUE(db.Init()) << "round " << round;
        std::set<unsigned int> present;
        VDB::CIterator<VDB::TMissingRecord> it(&db.GetMissingTable(), 0, nullptr);
        VDB::TMissingRecord row;
        for (bool found = it.GetFirst(&row); found; found = it.GetNext(&row))
            present.insert(row.FileOrFolderID);
        it.Close();
        for (unsigned int i = 1; i <= committed; ++i)
            ASSERT_TRUE(present.count(i))
                << "row " << i << " of " << committed << ", round " << round;
        // Start the next round from an empty table.
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TMissingRecord> eraser(&db.GetMissingTable(), 0, &txn);
        while (eraser.GetFirst(&row, true))
            eraser.Delete(&row);
        eraser.Close();
        txn.Commit();
        committed = 0;
    }
}

namespace
{

class DatabaseFailureTest : public CWorkspaceFixture
{
};

} // namespace

// A database folder that can't be made, and a path a connection string can't carry, are
// reported and leave the database object failed; an existing database without a config
// record opens as it is.
TEST_F(DatabaseFailureTest, OpeningFailuresAndOldDatabases)
{
    CWorkspace& blocked = MakeWorkspace(ENGINE_SQLITE);
    m_tRoots.WriteFile("ws/.tarnix", "a file where the folder belongs");
    EXPECT_TRUE(blocked.GetDB()->IsOk());
    EXPECT_THROW(CWorkspacePtr handle(&blocked), VRW::EWorkspaceNotInitialised);
    EXPECT_TRUE(WasShown(L"E0265"));
    EXPECT_FALSE(blocked.GetDB()->IsOk());

    ForgetShown();
    CWorkspace& odd = MakeWorkspace(ENGINE_SQLITE, {{L"", m_tRoots.Sub("a;type=native")}});
    EXPECT_THROW(CWorkspacePtr handle(&odd), VRW::EWorkspaceNotInitialised);
    EXPECT_TRUE(WasShown(L"E0267"));
    EXPECT_FALSE(CTempDir::Exists(m_tRoots.Sub("a;type=native/.tarnix/workspace.db")));
    EXPECT_FALSE(CTempDir::Exists(m_tRoots.Sub("a;type=native/.tarnix/workspace.tdf")));

    // A database whose config record is gone keeps the workspace's line ending.
    CWorkspace& plain = MakeWorkspace(ENGINE_SQLITE, {{L"", m_tRoots.Sub("plain")}});
    {
        CWorkspacePtr handle(&plain);
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(it.GetFirst(&config, true));
        it.Delete(&config);
        it.Close();
        txn.Commit();
    }
    VCM::TObjectRef<CWorkspace> again(
        new CWorkspace(m_pReposView.GetObject(), m_oDefinition, VDB::LINE_ENDING_CRLF, true));
    CWorkspacePtr handle(again);
    EXPECT_EQ(again.GetObject()->GetLineEnding(), VDB::LINE_ENDING_CRLF);
}
