// The sync of a workspace's files from its database (every file added by one changeset and
// written from its stored full text, through a journaled temporary, then committed) against
// "cp -a" of the same tree, in one run.
//
// The tree: TARNIX_BENCH_SYNC_FILES files (default 5000) of 1-8 KiB in one folder per hundred
// files. Each iteration empties the workspace root and its user-folder records (not timed),
// then syncs to latest and finalises; the peer copies the tree into an empty folder. A table
// at the end gives both rates and their ratio. The folders go at exit.
#include "vcm/VCMDigest.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vfh/VFHWriteStream.h"
#include "vroops/VROSyncState.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include "bench_file_types.h"
#include "bench_workspace_root.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TARNIX;

namespace
{

// Gives the wait status from std::system, which is 0 only when the command ran and succeeded.
// Callers put paths in single quotes, which holds because the folder name made below contains no
// quote.
int Shell(const std::string& command)
{
    return std::system(command.c_str());
}

// Owns everything both passes use: a temporary folder, the source tree on disk, and a workspace
// whose database describes the same files byte for byte.
class CSyncTree
{
public:
    CSyncTree()
    {
        // Text that is not a number becomes 0 through atoi, which gives an empty tree.
        const char* env = std::getenv("TARNIX_BENCH_SYNC_FILES");
        m_nCount = env ? std::atoi(env) : 5000;
        // A writable array, because mkdtemp replaces the six X characters in place.
        char folder[] = "/tmp/tarnix-bench-sync-XXXXXX";
        if (!::mkdtemp(folder))
            std::abort();
        m_strBase = folder;
        m_strSource = m_strBase + "/tree";
        m_strRoot = m_strBase + "/ws";
        ::mkdir(m_strSource.c_str(), 0755);
        ::mkdir(m_strRoot.c_str(), 0755);
        // Needs both folders in place: it writes the source files and opens the workspace on the
        // root.
        Record();
    }
    // The handle was made from the workspace's raw pointer, so it goes first, then the workspace,
    // and only then the folder that holds their files.
    ~CSyncTree()
    {
        m_pHandle.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        Shell("rm -rf '" + m_strBase + "'");
    }

    VRW::CWorkspace& Workspace() { return *m_oWorkspace.GetObject(); }
    const std::string& Base() const { return m_strBase; }
    const std::string& Source() const { return m_strSource; }
    int Count() const { return m_nCount; }
    unsigned long long Bytes() const { return m_nBytes; }

    // An empty root and only the root's user folder, as before the first sync.
    void Reset()
    {
        // The .tarnix entry stays; everything else directly below the root goes. With -maxdepth 1,
        // find does not try to walk into folders that rm has just deleted.
        Shell("find '" + m_strRoot + "' -mindepth 1 -maxdepth 1 ! -name .tarnix -exec rm -rf {} +");
        VRW::CWSDatabase& db = *Workspace().GetDB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TUserFolderRecord> users(&db.GetUserFolderTable(), 0, &txn);
        VDB::TUserFolderRecord record;
        // The records are collected before any is deleted, so that deleting does not disturb the
        // walk from GetFirst to GetNext.
        std::vector<VDB::TUserFolderRecord> all;
        for (bool more = users.GetFirst(&record); more; more = users.GetNext(&record))
            all.push_back(record);
        for (auto& row : all)
            if (users.GetEqual(&row, true))
                users.Delete(&row);
        VDB::TUserFolderRecord root;
        root.FolderID = m_nRootFolder;
        users.Add(&root);
        // The iterator runs inside the transaction and is closed before the commit.
        users.Close();
        txn.Commit();
    }

private:
    // Writes every file twice, to the source tree and to the database, and records them all as one
    // changeset in a single transaction. Reset later clears only the root and the user folders, so
    // this runs once and each iteration syncs from the same records.
    void Record()
    {
        // No repository view is passed, so there is no server to ask and the contents have to come
        // from the workspace's own database.
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(new VRW::CWorkspace(
            nullptr, BENCH::OneRootDefinition(m_strRoot), VDB::LINE_ENDING_LF, true));
        m_pHandle = std::make_unique<VRW::CWorkspacePtr>(m_oWorkspace.GetObject());
        VRW::CWSDatabase& db = *Workspace().GetDB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        BENCH::AddFileType(db, txn, L"text/plain", L"u", L"*.c");
        VDB::CIterator<VDB::TFolderRecord> folders(&db.GetFolderTable(), 0, &txn);
        VDB::CIterator<VDB::TFileRecord> files(&db.GetFileTable(), 0, &txn);
        VDB::CIterator<VDB::TFileRevRecord> revisions(&db.GetFileRevTable(), 0, &txn);
        VDB::CIterator<VDB::TStreamRecord> streams(&db.GetStreamTable(), 0, &txn);
        VDB::CIterator<VDB::TChangeRecord> changes(&db.GetChangeTable(), 0, &txn);
        VDB::CIterator<VDB::TChangeItemRecord> items(&db.GetChangeItemTable(), 0, &txn);
        VDB::TFolderRecord rootFolder;
        // Add comes first because it fills in the ID, which the parent field and later records
        // need; Update then stores the fields set after it.
        folders.Add(&rootFolder);
        rootFolder.ParentID = rootFolder.ID + 1000;
        rootFolder.Streams.Add(1);
        rootFolder.HeadRevisions.Add(1);
        folders.Update(&rootFolder);
        m_nRootFolder = rootFolder.ID;
        VDB::CIterator<VDB::TFolderRevRecord> folderRevs(&db.GetFolderRevTable(), 0, &txn);
        VDB::TFolderRevRecord rootRev;
        rootRev.ID = rootFolder.ID;
        rootRev.Stream = 1;
        rootRev.Revision = 1;
        // The same number as the RefNo of the changeset added below; the two have to agree.
        rootRev.ChangeRef = 1;
        folderRevs.Add(&rootRev);
        folderRevs.Close();
        // Streams already in the database are pointed at the new root folder; one that is not
        // found is passed over, not created.
        for (unsigned int id : {1u, 2u})
        {
            VDB::TStreamRecord stream;
            stream.ID = id;
            if (streams.GetEqual(&stream, true))
            {
                stream.RootFolderID = rootFolder.ID;
                streams.Update(&stream);
            }
        }
        VDB::TChangeRecord change;
        change.ChangeID = L"cs1";
        change.RefNo = 1;
        change.StreamID = 1;
        // Added before its items, since each item row carries change.ID. The item count is not
        // known yet and is stored after the loop.
        changes.Add(&change);
        // Folders and files share one numbering. With 100 files to a folder, d0 is item 1, f0.c to
        // f99.c are 2 to 101, and d1 is 102.
        unsigned int item = 1;
        std::map<int, unsigned int> folderIDs;
        // A fixed seed gives the same sizes and contents in every run, so results of different
        // runs concern the same tree.
        std::mt19937 rng(31);
        std::string content;
        const int perFolder = 100;
        for (int i = 0; i < m_nCount; ++i)
        {
            const int f = i / perFolder;
            const std::string folderName = "d" + std::to_string(f);
            // The first file of a folder creates it, so a folder's row always has a lower item
            // number than the rows of its files.
            if (!folderIDs.count(f))
            {
                VDB::TFolderRecord folder;
                folders.Add(&folder);
                folderIDs[f] = folder.ID;
                VDB::TChangeItemRecord row;
                row.ChangeID = change.ID;
                row.Item = item++;
                // Folder rows carry 2 here and file rows 0. FileID holds the folder's own ID and
                // FolderID that of its parent.
                row.Type = 2;
                row.FileID = folder.ID;
                row.FolderID = rootFolder.ID;
                row.Path.Parse(VCM::CString(("/" + folderName).c_str(), wxConvUTF8));
                items.Add(&row);
                ::mkdir((m_strSource + "/" + folderName).c_str(), 0755);
            }
            const std::string name = "f" + std::to_string(i) + ".c";
            // The remainder runs from 0 to 7167, so a file has 1024 to 8191 bytes.
            const size_t size = 1024 + rng() % (7 * 1024);
            content.resize(size);
            // Every 64th byte, at 63, 127 and so on, is a line feed, which makes text of 63
            // letters a line. The last line may be cut short.
            for (size_t j = 0; j < size; ++j)
                content[j] = static_cast<char>(j % 64 == 63 ? '\n' : 'a' + (rng() % 26));
            const std::string path = m_strSource + "/" + folderName + "/" + name;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // A short write aborts too, as the tree on disk must match what the database gets.
            if (fd < 0 || ::write(fd, content.data(), size) != static_cast<ssize_t>(size))
                std::abort();
            ::close(fd);
            m_nBytes += size;

            VDB::TFileRecord file;
            files.Add(&file);
            file.Streams.Add(1);
            file.HeadRevisions.Add(1);
            // Stores the stream and head revision, which were set only after Add had given the
            // file its ID.
            files.Update(&file);
            VDB::TFileRevRecord rev;
            rev.ID = file.ID;
            rev.StreamID = 1;
            rev.Revision = 1;
            rev.Options = 0x02;
            rev.MIMEType = L"text/plain";
            // The hash is taken over the very bytes stored below; 20 is the length of a SHA-1
            // digest.
            VCM::CSHA1Digest sha;
            sha.Init();
            sha.Update(content.data(), static_cast<unsigned long>(size));
            std::memcpy(rev.RevHash, sha.GetDigest().GetData(), 20);
            revisions.Add(&rev);
            // Opened for the revision just added and in the same transaction, so that content and
            // records are committed together. Close ends the content before the next file's stream
            // is opened.
            std::unique_ptr<VFH::CWriteStream> out(db.GetWriteFileStream(rev, false, false, &txn));
            out->Write(content.data(), size);
            out->Close();

            VDB::TChangeItemRecord row;
            row.ChangeID = change.ID;
            row.Item = item++;
            row.Type = 0;
            row.FileID = file.ID;
            row.FolderID = folderIDs[f];
            row.Path.Parse(VCM::CString(("/" + folderName + "/" + name).c_str(), wxConvUTF8));
            // Matches rev.Revision, the revision whose content was stored above.
            row.SetLocalNewRevision(1);
            items.Add(&row);
        }
        // The first unused number: 5000 files in 50 folders use items 1 to 5050, so this is 5051.
        change.NextItem = item;
        changes.Update(&change);
        VDB::CIterator<VDB::TReposConfigRecord> configs(&db.GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        if (configs.GetFirst(&config, true))
        {
            // Names the changeset by its RefNo, as the last one integrated into this workspace.
            config.LastIntegChangeRef = 1;
            configs.Update(&config);
        }
        configs.Close();
        folders.Close();
        files.Close();
        revisions.Close();
        streams.Close();
        changes.Close();
        items.Close();
        txn.Commit();
        // Streams and file types were changed directly in the tables, so entries cached before the
        // commit are dropped.
        db.FlushStreamCache();
        db.ClearMIMEEntries();
    }

    int m_nCount = 0;                              // files in the tree
    std::string m_strBase;                         // holds both folders
    std::string m_strSource;                       // the tree cp copies
    std::string m_strRoot;                         // the workspace root
    unsigned int m_nRootFolder = 0;                // the root folder record
    unsigned long long m_nBytes = 0;               // total size of the files
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace; // the workspace
    std::unique_ptr<VRW::CWorkspacePtr> m_pHandle; // keeps its database attached
};

// Built by whichever pass calls it first, before that pass's timed loop, and shared so that both
// work on the same files.
CSyncTree& Tree()
{
    static CSyncTree tree;
    return tree;
}

std::map<std::string, double> g_aRates; // files per second of each pass

void BM_SyncFromDatabase(benchmark::State& state)
{
    CSyncTree& tree = Tree();
    for (auto _ : state)
    {
        state.PauseTiming();
        tree.Reset();
        state.ResumeTiming();
        VRO::CSyncState sync(VRW::CWorkspacePtr(&tree.Workspace()), nullptr);
        sync.AddRootFolders();
        if (!sync.SyncToLatest(false) || !sync.Finalise())
        {
            state.SkipWithError("the sync failed");
            return;
        }
        // A sync can report success and still write too few files, which would make the rate look
        // better than it is.
        if (sync.GetFilesAdded() != static_cast<unsigned int>(tree.Count()))
        {
            state.SkipWithError("not every file was written");
            return;
        }
    }
    // The total over all iterations; kIsRate divides it by the elapsed time. Three passes over
    // 5000 files in 1.5 seconds give 10000 files/s.
    const double rate = static_cast<double>(tree.Count()) * static_cast<double>(state.iterations());
    state.counters["files/s"] = benchmark::Counter(rate, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(tree.Bytes()) * state.iterations());
}

void BM_CpA(benchmark::State& state)
{
    CSyncTree& tree = Tree();
    const std::string target = tree.Base() + "/copy";
    for (auto _ : state)
    {
        state.PauseTiming();
        // If the target existed, cp would put the tree in a subfolder of it instead of creating it
        // under that name.
        Shell("rm -rf '" + target + "'");
        state.ResumeTiming();
        if (Shell("cp -a '" + tree.Source() + "' '" + target + "'") != 0)
        {
            state.SkipWithError("cp failed");
            return;
        }
    }
    const double rate = static_cast<double>(tree.Count()) * static_cast<double>(state.iterations());
    state.counters["files/s"] = benchmark::Counter(rate, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(tree.Bytes()) * state.iterations());
}

// Real time is what counts for both passes: cp works in a child process, whose CPU time this
// process's own clock does not show.
BENCHMARK(BM_SyncFromDatabase)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CpA)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Prints the usual console lines and also keeps each run's rate for the closing table.
class CTableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            // A run that was skipped with an error returned before setting this counter and so
            // leaves no entry. The value has already been divided by the time here.
            auto files = run.counters.find("files/s");
            if (files != run.counters.end())
                g_aRates[run.benchmark_name()] = files->second.value;
        }
    }
};

// Matches by prefix because the library appends the run's settings to the name, as in
// BM_CpA/iterations:3/real_time. Gives 0 when the pass has no rate.
double Rate(const std::string& prefix)
{
    for (const auto& entry : g_aRates)
        if (entry.first.rfind(prefix, 0) == 0)
            return entry.second;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The sync reads the client options, which need the toolkit's application traits.
    wxInitializer initializer;
    benchmark::Initialize(&argc, argv);
    CTableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // With 20000 files/s for the sync and 25000 for cp the ratio shown is 0.80; without a cp rate
    // it is 0.
    const double sync = Rate("BM_SyncFromDatabase");
    const double cp = Rate("BM_CpA");
    std::printf("\n%-40s %14s %10s\n", "pass (same run)", "files/s", "vs cp -a");
    std::printf("%-40s %14.0f %10.2f\n", "sync from the workspace database", sync,
                cp > 0 ? sync / cp : 0);
    std::printf("%-40s %14.0f %10.2f\n", "cp -a of the same tree", cp, 1.0);
    benchmark::Shutdown();
    return 0;
}
