// The add of a folder's new files through the workspace tree: the factory's FileAdd of 10,000
// unversioned file nodes, recorded and committed on its background thread while the window
// waits (with the progress of its change records), next to "git add" of the same tree in the
// same run. The target: within twice git's time. Beside them, the floor the add's records set:
// the same four rows a file written straight through SQLite into a database of the same schema
// and pragmas, in one transaction committed as durably. Needs an X display
// (xvfb-run ./bench_file_commands); TARNIX_BENCH_ADD_FILES sets the count.

#include "common/TestConnectionProxy.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSFileTables.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspaceStartup.h"

#include "bench_workspace_root.h"

#include "bench_gui_main.h"

#include <benchmark/benchmark.h>

#include <wx/evtloop.h>
#include <wx/frame.h>

#include <sqlite3.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace TARNIX;

class CBenchFrame : public wxFrame, public VWX::CFrameBase
{
public:
    CBenchFrame() : wxFrame(nullptr, wxID_ANY, L"bench", wxDefaultPosition, wxSize(800, 600)) {}
    wxWindow* GetFrameWindow() override { return this; }
    void DisplayWarningMsg(const wxString& text) override
    {
        std::fprintf(stderr, "warning: %s\n", text.utf8_str().data());
    }
    void DisplayErrorMsg(const wxString& text, bool) override
    {
        std::fprintf(stderr, "error: %s\n", text.utf8_str().data());
    }
};

CBenchFrame* s_pFrame = nullptr;

int FileCount()
{
    const char* env = std::getenv("TARNIX_BENCH_ADD_FILES");
    return env ? std::atoi(env) : 10000;
}

// A temporary folder holding the files f<i>.c, each its own line "f<i>\n": new files differ,
// and a tree of one content repeated would let git store a single object for all of them.
std::string MakeTree(int count)
{
    std::string folder = "/tmp/tnx-bench-add-XXXXXX";
    if (!::mkdtemp(&folder[0]))
        std::abort();
    for (int i = 0; i < count; ++i)
    {
        const std::string name = "f" + std::to_string(i);
        const std::string path = folder + "/" + name + ".c";
        const std::string text = name + "\n";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::abort();
        ::close(fd);
    }
    return folder;
}

void RemoveTree(const std::string& folder)
{
    const std::string command = "rm -rf '" + folder + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", folder.c_str());
}

// A workspace on a tree of new files, its repository letting changes wait for the server, and
// the root node of its factory with one unversioned node per file.
class CNewFiles
{
public:
    explicit CNewFiles(int count) : m_strRoot(MakeTree(count))
    {
        m_pProxy =
            VCM::TObjectInvokeRef<TEST::CTestConnectionProxy>(new TEST::CTestConnectionProxy);
        VDB::TUserReposRecord repos;
        repos.ConnectionID = 1;
        repos.ReposID = 1;
        repos.Name = L"repo";
        repos.Access = 0x482;
        m_pView = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(m_pProxy.GetObject(), repos));
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(new VRW::CWorkspace(
            m_pView.GetObject(), BENCH::OneRootDefinition(m_strRoot), VDB::LINE_ENDING_LF, true));
        m_pHandle = std::make_unique<VRW::CWorkspacePtr>(m_oWorkspace.GetObject());
        Record();
        m_pFactory = std::make_unique<VWX::CWorkspaceNodeFactory>(nullptr, m_oWorkspace);
        m_oRoot = m_pFactory->GetMappingNode();
        m_oRoot->Refresh(0, true, false);
        const VCM::CArray<VWX::CNodePtr>& children = m_oRoot->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            if (children[i].GetType() == VWX::NODE_MAPPING_CLIENT_FILE)
                m_aNodes.Add(children[i]);
    }
    ~CNewFiles()
    {
        m_aNodes.RemoveAll();
        m_oRoot = VWX::CMappingFolderNodePtr();
        m_pFactory.reset();
        m_pHandle.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        m_pView->Closedown();
        m_pView = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
        RemoveTree(m_strRoot);
    }
    bool Add() { return m_pFactory->FileAdd(m_aNodes, false); }
    int Count() const { return m_aNodes.GetCount(); }
    // The workspace database's main SQLite file.
    std::string DatabaseFile() const
    {
        return std::string(m_oWorkspace.GetObject()->GetDatabasePath().utf8_str().data()) + ".db";
    }
    // What the connection was told, on stderr.
    void Tell() const
    {
        for (const auto& message : m_pProxy->m_aMessages)
            std::fprintf(stderr, "%s\n", wxString(message.m_strText).utf8_str().data());
    }

private:
    void Record()
    {
        VRW::CWSDatabase& db = *m_oWorkspace.GetObject()->GetDB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> config(&db.GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord settings;
        if (!config.GetFirst(&settings, true))
            std::abort();
        settings.Props.SetProperty(0, true); // the first update was done
        settings.NextChangeRef = 100;
        config.Update(&settings);
        config.Close();
        // The file types: the new files' own, beside the generic and plain text types that
        // every server's table holds and a first update brings.
        VDB::CIterator<VDB::TMIMERecord> types(&db.GetMIMETable(), 0, &txn);
        for (const auto& [name, flags, filter] :
             {std::array<const wchar_t*, 3>{L"application/generic", L"b", L"*.bin"},
              {L"text/plain", L"u", L"*.txt"},
              {L"text/x-csrc", L"u", L"*.c"}})
        {
            VDB::TMIMERecord type;
            type.Type = name;
            type.Flags = flags;
            type.Filters = filter;
            types.Add(&type);
        }
        types.Close();
        VDB::CIterator<VDB::TFolderRecord> folders(&db.GetFolderTable(), 0, &txn);
        VDB::CIterator<VDB::TUserFolderRecord> users(&db.GetUserFolderTable(), 0, &txn);
        VDB::CIterator<VDB::TStreamRecord> streams(&db.GetStreamTable(), 0, &txn);
        // The root, a folder of the stream at its first revision.
        VDB::TFolderRecord root;
        folders.Add(&root);
        root.ParentID = root.ID + 1000;
        root.Streams.Add(1);
        root.HeadRevisions.Add(1);
        folders.Update(&root);
        VDB::CIterator<VDB::TFolderRevRecord> revisions(&db.GetFolderRevTable(), 0, &txn);
        VDB::TFolderRevRecord rev;
        rev.ID = root.ID;
        rev.Stream = 1;
        rev.Revision = 1;
        rev.ChangeRef = 1;
        revisions.Add(&rev);
        revisions.Close();
        for (unsigned int id : {1u, 2u})
        {
            VDB::TStreamRecord stream;
            stream.ID = id;
            if (streams.GetEqual(&stream, true))
            {
                stream.RootFolderID = root.ID;
                streams.Update(&stream);
            }
        }
        VDB::TUserFolderRecord rootUser;
        rootUser.FolderID = root.ID;
        users.Add(&rootUser);
        folders.Close();
        users.Close();
        streams.Close();
        txn.Commit();
        db.FlushStreamCache();
        db.ClearMIMEEntries();
    }

    std::string m_strRoot;
    VCM::TObjectInvokeRef<TEST::CTestConnectionProxy> m_pProxy;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_pView;
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    std::unique_ptr<VRW::CWorkspacePtr> m_pHandle;
    std::unique_ptr<VWX::CWorkspaceNodeFactory> m_pFactory;
    VWX::CMappingFolderNodePtr m_oRoot;
    VCM::CArray<VWX::CNodePtr> m_aNodes; // the unversioned files
};

// FileAdd of every new file: one change proxy, one commit, the window waiting meanwhile.
void BM_FileAddNewFiles(benchmark::State& state)
{
    const int count = FileCount();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto files = std::make_unique<CNewFiles>(count);
        if (files->Count() != count)
        {
            state.SkipWithError("the tree does not list every new file");
            break;
        }
        state.ResumeTiming();
        if (!files->Add())
        {
            files->Tell();
            state.SkipWithError("the add failed");
            break;
        }
        state.PauseTiming();
        files.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// "git add" of the same tree, the repository made beforehand, as durable as the add's commit:
// what it writes (the objects and the index) on the disk before it returns, its objects synced
// together as one batch.
void BM_GitAddSameTree(benchmark::State& state)
{
    const int count = FileCount();
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::string tree = MakeTree(count);
        if (std::system(("git init -q '" + tree + "'").c_str()) != 0)
        {
            state.SkipWithError("git init failed");
            break;
        }
        state.ResumeTiming();
        if (std::system(
                ("git -C '" + tree + "' -c core.fsync=added -c core.fsyncMethod=batch add -A")
                    .c_str()) != 0)
        {
            state.SkipWithError("git add failed");
            break;
        }
        state.PauseTiming();
        RemoveTree(tree);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The rows an add of new files writes, a file at a time: its file record, its change item (of a
// local changeset), its lock row and its first revision, in the order the add inserts them.
constexpr std::array<const char*, 4> kAddedRowTables = {"file", "lcitems", "clientlocks",
                                                        "filerev"};

// A connection of our own to a workspace database, set as a transaction's connection of the
// layer is: its page cache of 16 MiB, no checkpoint of its own, a commit that waits for the log
// on the disk (the file is in write-ahead-log mode already).
sqlite3* OpenLikeTransaction(const std::string& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA cache_size=-16384; PRAGMA synchronous=FULL", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
    {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_wal_autocheckpoint(db, 0);
    return db;
}

using TRow = std::vector<sqlite3_value*>;
void FreeRows(std::array<std::vector<TRow>, 4>& rows)
{
    for (auto& table : rows)
        for (TRow& row : table)
            for (sqlite3_value* value : row)
                sqlite3_value_free(value);
}

// Every row of the four tables, in insert order; empty when they do not hold one row a file.
std::array<std::vector<TRow>, 4> ReadAddedRows(const std::string& file, int count)
{
    std::array<std::vector<TRow>, 4> rows;
    sqlite3* db = OpenLikeTransaction(file);
    for (size_t t = 0; db && t < kAddedRowTables.size(); ++t)
    {
        const std::string sql =
            std::string("SELECT * FROM [") + kAddedRowTables[t] + "] ORDER BY rowid";
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) != SQLITE_OK)
            break;
        while (sqlite3_step(select) == SQLITE_ROW)
        {
            TRow row;
            for (int c = 0; c < sqlite3_column_count(select); ++c)
                row.push_back(sqlite3_value_dup(sqlite3_column_value(select, c)));
            rows[t].push_back(std::move(row));
        }
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    for (size_t t = 0; t < rows.size(); ++t)
        if (rows[t].size() != static_cast<size_t>(count))
        {
            std::fprintf(stderr, "table %s holds %zu rows for %d files\n", kAddedRowTables[t],
                         rows[t].size(), count);
            FreeRows(rows);
            return {};
        }
    return rows;
}

// The timed part of the floor: one transaction of every file's four rows, and its commit. Not
// inlined, so that a profile can count it alone.
__attribute__((noinline)) bool InsertAddedRows(sqlite3* db,
                                               const std::array<sqlite3_stmt*, 4>& inserts,
                                               const std::array<std::vector<TRow>, 4>& rows,
                                               int count)
{
    bool ok =
        sqlite3_exec(db, "BEGIN IMMEDIATE TRANSACTION", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < count; ++i)
        for (size_t t = 0; ok && t < inserts.size(); ++t)
        {
            const TRow& row = rows[t][static_cast<size_t>(i)];
            for (size_t c = 0; c < row.size(); ++c)
                sqlite3_bind_value(inserts[t], static_cast<int>(c + 1), row[c]);
            ok = sqlite3_step(inserts[t]) == SQLITE_DONE;
            sqlite3_reset(inserts[t]);
        }
    return ok && sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The floor of the add's records: the rows an add of the new files wrote (read once from a
// workspace where they were added), inserted through SQLite alone into a fresh workspace's
// database, each statement prepared once, one transaction, one commit as durable as the add's.
void BM_AddRowsThroughSQLite(benchmark::State& state)
{
    const int count = FileCount();
    std::array<std::vector<TRow>, 4> rows;
    {
        auto files = std::make_unique<CNewFiles>(count);
        if (files->Count() != count || !files->Add())
        {
            state.SkipWithError("the add failed");
            return;
        }
        rows = ReadAddedRows(files->DatabaseFile(), count);
    }
    if (rows[0].empty())
    {
        state.SkipWithError("the add did not write one row a file in each table");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        auto files = std::make_unique<CNewFiles>(count);
        sqlite3* db = OpenLikeTransaction(files->DatabaseFile());
        std::array<sqlite3_stmt*, 4> inserts{};
        bool ok = db != nullptr;
        for (size_t t = 0; ok && t < inserts.size(); ++t)
        {
            std::string sql = std::string("INSERT INTO [") + kAddedRowTables[t] + "] VALUES (";
            for (size_t c = 0; c < rows[t][0].size(); ++c)
                sql += c ? ",?" : "?";
            sql += ")";
            ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &inserts[t], nullptr) == SQLITE_OK;
        }
        state.ResumeTiming();
        ok = ok && InsertAddedRows(db, inserts, rows, count);
        state.PauseTiming();
        for (sqlite3_stmt* insert : inserts)
            sqlite3_finalize(insert);
        sqlite3_close(db);
        files.reset();
        state.ResumeTiming();
        if (!ok)
        {
            state.SkipWithError("an insert or the commit failed");
            break;
        }
    }
    FreeRows(rows);
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_FileAddNewFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GitAddSameTree)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddRowsThroughSQLite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return TARNIX::BENCH::RunGuiBenchmarks(argc, argv, s_pFrame, {&VWX::InstallWorkspaceWindows});
}
