// A stream switch of a workspace against "git switch" between two branches of the same trees,
// in one run.
//
// Two trees of TARNIX_BENCH_RB_FILES files (default 20000) of 1-4 KiB, 100 to a folder; the
// second differs from the first in every twentieth file (5 %). Passes:
//   SwitchThroughServer  CWorkspace::RebaseToStream to the other stream, back and forth, as a
//               user's switch runs: the stateful test server (tests/peer) on loopback holds
//               the first tree in stream main and the second in its child stream b; the
//               switch's update of the new database from the server, the folder comparison,
//               the sync downloading each differing file (into its temporary, its SHA-1
//               checked, renamed into place), the definition and the swap of the database
//               files. The server's own work on its thread is inside the timing.
//   Switch      the same switch with the update and the sync stood in for: the new database
//               filled with the stream's records without the network, the differing files
//               written straight from memory (the local part of the switch alone)
//   GitSwitch   "git switch" between two branches holding the same trees, back and forth,
//               with the durability of our switch: our switch syncs its new database at the
//               comparison's commit, each file its sync downloads (the first 64 with their
//               own fdatasync, the rest with one syncfs of their file system) and the folder
//               of the database files at the swap; git here fsyncs its index before its
//               rename (core.fsync=index, fsync) and then the work tree's file system is
//               synced (sync -f), which also covers HEAD and the folders.
//   GitSwitchUnsynced  the same with git's default (nothing of a switch synced)
//   GitPartialSwitch  the same durable switch to b in a partial clone (--filter=blob:none) of
//               a bare copy over file://, fetching the differing blobs (its packs synced, as
//               git's default does); the way back untimed
// Every line must end with the other tree on disk. A table at the end gives the ratios.
#include "tdb/TDBFileOps.h"
#include "vcm/VCMDigest.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vrw/VRWDatabaseFiles.h"
#include "vrw/VRWStreamSwitchServer.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include "bench_file_types.h"
#include "bench_test_server_login.h"

#include "peer/PeerModel.h"
#include "peer/PeerServer.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBReposConfig.h"
#include "vro/VROReposView.h"
#include "vro/ops/VROSubmitWorkspace.h"
#include "vroops/VROIntegStateBase.h"
#include "vroops/VROStreamSwitchServer.h"

#include "bench_recorded_tree.h"
#include "bench_run_times.h"
#include "bench_workspace_root.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

using namespace TARNIX;

namespace
{

// With TARNIX_BENCH_RB_PHASES set, every switch prints the wall and processor time from one
// of its named points to the next on the standard error.
struct TPhaseClock
{
    std::chrono::steady_clock::time_point m_tWall;
    double m_nCpuMs = 0;
};
TPhaseClock g_oPhase;

double ThreadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void StartPhases()
{
    g_oPhase.m_tWall = std::chrono::steady_clock::now();
    g_oPhase.m_nCpuMs = ThreadCpuMs();
}

void PhaseReached(const char* point)
{
    const auto now = std::chrono::steady_clock::now();
    const double cpu = ThreadCpuMs();
    std::fprintf(stderr, "  up to %-20s %8.1f ms, processor %8.1f ms\n", point,
                 std::chrono::duration<double, std::milli>(now - g_oPhase.m_tWall).count(),
                 cpu - g_oPhase.m_nCpuMs);
    g_oPhase.m_tWall = now;
    g_oPhase.m_nCpuMs = cpu;
}

constexpr unsigned int kStreamA = 1;
constexpr unsigned int kStreamB = 2;

struct TFile
{
    std::string m_strFolder;   // below the root
    std::string m_strName;     // in the folder
    std::string m_aContent[2]; // on stream A, on stream B
    std::string m_aHash[2];    // their SHA-1 values
};

std::string Sha1(const std::string& content)
{
    VCM::CSHA1Digest sha;
    sha.Init();
    sha.Update(content.data(), static_cast<unsigned long>(content.size()));
    return std::string(reinterpret_cast<const char*>(sha.GetDigest().GetData()), 20);
}

void WriteFile(const std::string& path, const std::string& content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 ||
        ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        std::abort();
    ::close(fd);
}

// The server's side of the switch for two known streams: the update records every file of the
// stream in one transaction, as the update leaves them (download pending); the sync writes
// each file the comparison did not keep and records its time.
class CBenchSwitchServer final : public VRW::IStreamSwitchServer
{
public:
    CBenchSwitchServer(const std::vector<TFile>& files, const std::string& root)
        : m_aFiles(files), m_strRoot(root)
    {
        for (const TFile& f : m_aFiles)
            m_oByPath[f.m_strFolder + "/" + f.m_strName] = &f;
    }
    virtual ~CBenchSwitchServer() = default;

    bool UpdateAndIntegrate(VRW::CWorkspace& workspace, unsigned int streamID) override
    {
        Record(*workspace.GetDB(), streamID == kStreamA ? 0 : 1, false);
        return true;
    }
    bool SyncToLatest(VRW::CWorkspace& workspace) override
    {
        Sync(*workspace.GetDB(), workspace.GetStreamID() == kStreamA ? 0 : 1);
        return true;
    }
    TStepResult Unshelve(VRW::CWorkspace&, unsigned int) override { return STEP_FAILED; }
    TStepResult IntegrateUnshelved(VRW::CWorkspace&, unsigned int) override { return STEP_FAILED; }
    bool IsUnshelvePending(VRW::CWorkspace&, unsigned int) override { return false; }
    bool DeleteShelveset(VRW::CWorkspace&, unsigned int) override { return false; }

    // The records of one stream's tree; synced: as a finished sync leaves them.
    void Record(VRW::CWSDatabase& db, int side, bool synced)
    {
        VDB::CTransaction txn(db.GetDB(), 60000);
        BENCH::RecordFiles(
            db, txn, m_aFiles.size(),
            [&](size_t i)
            {
                const TFile& f = m_aFiles[i];
                long time = 0;
                if (synced)
                {
                    struct stat st;
                    const std::string path = m_strRoot + "/" + f.m_strFolder + "/" + f.m_strName;
                    time = ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_mtime) : 0;
                }
                return BENCH::TRecordedFile{f.m_strFolder, f.m_strName, f.m_aHash[side],
                                            synced ? 1u : 0x80000001u, time};
            });
        // The update's stand-in in two phases of its own: the records written, then committed.
        const bool phases = std::getenv("TARNIX_BENCH_RB_PHASES") != nullptr;
        if (phases)
            PhaseReached("filled");
        txn.Commit();
        if (phases)
            PhaseReached("committed");
        db.FlushStreamCache();
    }

private:
    void Sync(VRW::CWSDatabase& db, int side)
    {
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TUserFolderRecord> users(&db.GetUserFolderTable(), 0, &txn);
        const unsigned int root = db.GetStreamRecord(VRW::WS_STREAM_LOCAL)->RootFolderID;
        VDB::TUserFolderRecord rootUser;
        rootUser.FolderID = root;
        if (!users.GetEqual(&rootUser))
            std::abort();
        __POSITION* position = rootUser.SubFolders.GetStartPosition();
        while (position)
        {
            VCM::CString folderName;
            unsigned int folderID = 0;
            rootUser.SubFolders.GetNextItem(position, folderName, folderID);
            VDB::TUserFolderRecord user;
            user.FolderID = folderID;
            if (!users.GetEqual(&user, true))
                std::abort();
            const std::string folder(folderName.utf8_str().data());
            ::mkdir((m_strRoot + "/" + folder).c_str(), 0755);
            std::vector<std::pair<unsigned int, long>> synced;
            __POSITION* at = user.Files.GetStartPosition();
            while (at)
            {
                VCM::CString name;
                unsigned int id = 0, revision = 0, level = 0;
                long time = 0;
                user.Files.GetNextItem(at, name, id, revision, level, time);
                if ((revision & 0x80000000u) == 0)
                    continue;
                const std::string path = folder + "/" + std::string(name.utf8_str().data());
                const std::string local = m_strRoot + "/" + path;
                struct stat st;
                if (::stat(local.c_str(), &st) != 0)
                {
                    WriteFile(local, m_oByPath.at(path)->m_aContent[side]);
                    ::stat(local.c_str(), &st);
                }
                synced.push_back({id, static_cast<long>(st.st_mtime)});
            }
            for (const auto& [id, time] : synced)
            {
                __POSITION* item = user.Files.FindItemPosition(id);
                user.Files.SetItemRevision(item, 1);
                user.Files.SetItemModTime(item, time);
            }
            users.Update(&user);
        }
        users.Close();
        txn.Commit();
    }

    const std::vector<TFile>& m_aFiles;
    std::string m_strRoot;
    std::map<std::string, const TFile*> m_oByPath; // the files by path below the root
};

// The trees, the workspace on stream A with its connection database, and the git repository
// with branches a and b in a folder of its own.
class CSwitchBench
{
public:
    CSwitchBench()
    {
        const char* env = std::getenv("TARNIX_BENCH_RB_FILES");
        const int count = env ? std::atoi(env) : 20000;
        char folder[] = "/tmp/tarnix-bench-rb-XXXXXX";
        if (!::mkdtemp(folder))
            std::abort();
        m_strBase = folder;
        m_strRoot = m_strBase + "/ws";
        m_strGit = m_strBase + "/git";
        ::mkdir(m_strRoot.c_str(), 0755);
        ::mkdir(m_strGit.c_str(), 0755);
        std::mt19937 rng(35);
        for (int i = 0; i < count; ++i)
        {
            TFile f;
            f.m_strFolder = "d" + std::to_string(i / 100);
            f.m_strName = "f" + std::to_string(i) + ".c";
            const size_t size = 1024 + rng() % (3 * 1024);
            std::string content(size, 'a');
            for (size_t j = 0; j < size; ++j)
                content[j] = static_cast<char>(j % 64 == 63 ? '\n' : 'a' + (rng() % 26));
            f.m_aContent[0] = content;
            f.m_aContent[1] = i % 20 == 7 ? content + "changed on b\n" : content;
            f.m_aHash[0] = Sha1(f.m_aContent[0]);
            f.m_aHash[1] = Sha1(f.m_aContent[1]);
            m_aFiles.push_back(f);
        }
        WriteTree(m_strRoot, 0);
        WriteTree(m_strGit, 0);
        const std::string git = Git();
        BENCH::Shell(git + "init -q -b a && " + git + "add -A && " + git +
                     "-c user.name=bench -c user.email=bench@localhost commit -qm a");
        WriteTree(m_strGit, 1);
        BENCH::Shell(git + "switch -q -c b && " + git + "add -A && " + git +
                     "-c user.name=bench -c user.email=bench@localhost commit -qm b && " + git +
                     "switch -q a");

        m_pConnectDB = std::make_unique<VRM::CConnectDB>(PathOf(m_strBase + "/connections"));
        if (!m_pConnectDB->Initialise())
            std::abort();
        m_pConnectDB->Detach();
        VDB::TMappingRecord definition = BENCH::OneRootDefinition(m_strRoot);
        definition.StreamID = kStreamA;
        {
            VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
            VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
            VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, &txn);
            it.Add(&definition);
            it.Close();
            txn.Commit();
        }
        m_pServer = std::make_unique<CBenchSwitchServer>(m_aFiles, m_strRoot);
        VRW::IStreamSwitchServer::Install(m_pServer.get());
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(nullptr, definition, VDB::LINE_ENDING_LF, true));
        VRW::CWorkspacePtr attached(m_oWorkspace.GetObject());
        m_pServer->Record(*Workspace().GetDB(), 0, true);
    }
    ~CSwitchBench()
    {
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        VRW::IStreamSwitchServer::Install(nullptr);
        m_pServer.reset();
        m_pConnectDB.reset();
        BENCH::Shell("rm -rf '" + m_strBase + "'");
    }
    CSwitchBench(const CSwitchBench&) = delete;
    CSwitchBench& operator=(const CSwitchBench&) = delete;

    VRW::CWorkspace& Workspace() { return *m_oWorkspace.GetObject(); }
    void InstallStandIn() { VRW::IStreamSwitchServer::Install(m_pServer.get()); }
    std::string Git() const
    {
        return "git -c gc.auto=0 -c maintenance.auto=false -C '" + m_strGit + "' ";
    }
    const std::string& Base() const { return m_strBase; }
    const std::string& Root() const { return m_strRoot; }
    const std::string& GitRoot() const { return m_strGit; }
    const std::vector<TFile>& Files() const { return m_aFiles; }
    VRM::CConnectDB& ConnectDB() { return *m_pConnectDB; }
    size_t Count() const { return m_aFiles.size(); }
    // The tree of the side (0 A, 1 B) is on disk below root: checked on every twentieth file.
    bool Holds(const std::string& root, int side) const
    {
        for (size_t i = 7; i < m_aFiles.size(); i += 20)
        {
            const TFile& f = m_aFiles[i];
            FILE* file = std::fopen((root + "/" + f.m_strFolder + "/" + f.m_strName).c_str(), "rb");
            if (!file)
                return false;
            std::string content(f.m_aContent[side].size() + 1, '\0');
            const size_t n = std::fread(&content[0], 1, content.size(), file);
            std::fclose(file);
            content.resize(n);
            if (content != f.m_aContent[side])
                return false;
        }
        return true;
    }

private:
    static VCM::CFilePath PathOf(const std::string& text)
    {
        VCM::CFilePath path;
        path.Parse(VCM::CString(text.c_str(), wxConvUTF8));
        return path;
    }
    void WriteTree(const std::string& root, int side)
    {
        for (const TFile& f : m_aFiles)
        {
            const std::string dir = root + "/" + f.m_strFolder;
            ::mkdir(dir.c_str(), 0755);
            WriteFile(dir + "/" + f.m_strName, f.m_aContent[side]);
        }
    }

    std::string m_strBase;                         // everything of the run
    std::string m_strRoot;                         // the workspace root
    std::string m_strGit;                          // the git work tree
    std::vector<TFile> m_aFiles;                   // both trees
    std::unique_ptr<VRM::CConnectDB> m_pConnectDB; // the process-wide instance
    std::unique_ptr<CBenchSwitchServer> m_pServer; // installed while the bench lives
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace; // on stream A at first
};

CSwitchBench& Bench()
{
    static CSwitchBench bench;
    return bench;
}

// The stateful test server holding the first tree in stream main (5) and the second in main's
// child stream b, alice logged in, and a workspace of main below the bench's folder, updated
// and synced from the server (its files on disk) before the first switch. Its contents stay on
// the server until a sync asks for them, as for a workspace that keeps no history of its own.
class CServedSwitchBench
{
public:
    static constexpr unsigned int kMain = 5;

    explicit CServedSwitchBench(CSwitchBench& bench) : m_oBench(bench)
    {
        m_strRoot = bench.Base() + "/served";
        ::mkdir(m_strRoot.c_str(), 0755);
        m_oModel.AddUser("alice", "secret");
        m_oModel.AddUser("bob", "hunter2");
        if (m_oModel.AddStream(m_oModel.AddRepos("Main"), "main") != kMain)
        {
            m_strFailed = "the model numbers its streams differently";
            return;
        }
        if (!SubmitTrees())
            return;
        m_oServer.SetContentOnDemand(true);
        m_oServer.Start();
        // The user may merge automatically, as the integration after the switch's update asks.
        if (!BENCH::LogInAsAlice(m_oServer.GetPort(), m_pProxy, m_pRepos, 0x100))
        {
            m_strFailed = "the login failed";
            return;
        }
        VDB::TMappingRecord definition = TEST::SubmitWorkspaceDefinition(m_strRoot);
        definition.ID = 0;
        {
            VRM::CConnectDBAutoAttach attach(&bench.ConnectDB());
            VDB::CTransaction txn(bench.ConnectDB().GetDatabase(), 60000);
            VDB::CIterator<VDB::TMappingRecord> it(&bench.ConnectDB().m_oMappingTable, 0, &txn);
            it.Add(&definition);
            it.Close();
            txn.Commit();
        }
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(m_pRepos.GetObject(), definition, VDB::LINE_ENDING_LF, false));
        VRW::CWorkspacePtr attached(m_oWorkspace.GetObject());
        Prepare(*m_oWorkspace.GetObject()->GetDB());
        m_pRepos->GoOnline();
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        bool conflicts = false;
        if (!view.IsOk() ||
            !view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeNormal, conflicts, true) ||
            conflicts || !bench.Holds(m_strRoot, 0))
            m_strFailed = "the first update failed";
    }
    ~CServedSwitchBench()
    {
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        if (m_pRepos.IsOk())
            m_pRepos->Closedown();
        m_pRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
        if (m_pProxy.IsOk())
            m_pProxy->DropConnection();
        m_oServer.Stop();
    }
    CServedSwitchBench(const CServedSwitchBench&) = delete;
    CServedSwitchBench& operator=(const CServedSwitchBench&) = delete;

    VRW::CWorkspace& Workspace() { return *m_oWorkspace.GetObject(); }
    const std::string& Root() const { return m_strRoot; }
    unsigned int StreamB() const { return m_nStreamB; }
    const std::string& Failed() const { return m_strFailed; }
    int Downloads() const { return m_oServer.GetSyncDownloads(); }

private:
    // The first tree as bob's changeset in main; stream b made from main, then the second
    // tree's edits as one changeset of b.
    bool SubmitTrees()
    {
        std::vector<TEST::TModelSubmitItem> items;
        std::string folder;
        for (const TFile& f : m_oBench.Files())
        {
            if (f.m_strFolder != folder)
            {
                folder = f.m_strFolder;
                TEST::TModelSubmitItem item;
                item.m_eKind = TEST::TModelItemKind::ADD_FOLDER;
                item.m_strPath = "/" + folder;
                items.push_back(item);
            }
            TEST::TModelSubmitItem item;
            item.m_eKind = TEST::TModelItemKind::ADD_FILE;
            item.m_strPath = "/" + f.m_strFolder + "/" + f.m_strName;
            item.m_strType = "text/plain";
            item.m_strContent = f.m_aContent[0];
            items.push_back(item);
        }
        TEST::TModelSubmitResult result;
        std::string why;
        if (!m_oModel.Submit(kMain, "bob", "tree a", items, result, why))
        {
            m_strFailed = "the model refused the first tree: " + why;
            return false;
        }
        m_nStreamB = m_oModel.AddStream(1, "b", kMain);
        items.clear();
        for (const TFile& f : m_oBench.Files())
        {
            if (f.m_aContent[1] == f.m_aContent[0])
                continue;
            TEST::TModelSubmitItem item;
            item.m_eKind = TEST::TModelItemKind::EDIT_FILE;
            item.m_strPath = "/" + f.m_strFolder + "/" + f.m_strName;
            item.m_nBase =
                m_oModel.FindFileAt(kMain, item.m_strPath)->m_aRevisions.back().m_nRevision;
            item.m_strType = "text/plain";
            item.m_strContent = f.m_aContent[1];
            items.push_back(item);
        }
        if (!m_oModel.Submit(m_nStreamB, "bob", "tree b", items, result, why))
        {
            m_strFailed = "the model refused the second tree: " + why;
            return false;
        }
        return true;
    }
    // The new workspace's database as its first connection leaves it: the root folder as the
    // initial update finds it, the server's file types.
    void Prepare(VRW::CWSDatabase& db)
    {
        VDB::CTransaction txn(db.GetDB(), 60000);
        TEST::AddUpdatedRoot(db, txn, m_oModel.FindStream(kMain)->m_nRootFolder);
        VDB::CIterator<VDB::TReposConfigRecord> config(&db.GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord record;
        if (config.GetFirst(&record, true))
        {
            record.Props.SetProperty(0, true);
            record.NextChangeRef = 10;
            VRW::SetConfigProperty16(record, VRW::WSCONFIG_MIME_VERSION,
                                     m_oModel.GetFileTypeVersion());
            config.Update(&record);
        }
        config.Close();
        BENCH::AddFileType(db, txn, L"text/plain", L"u", L"*.c");
        txn.Commit();
        db.FlushStreamCache();
        db.ClearMIMEEntries();
    }

    CSwitchBench& m_oBench;
    std::string m_strRoot; // the workspace root
    TEST::CPeerModel m_oModel;
    TEST::CPeerServer m_oServer{m_oModel};
    VCM::TObjectInvokeRef<TEST::CPeerClientProxy> m_pProxy;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_pRepos;
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace; // on main at first
    unsigned int m_nStreamB = 0;
    std::string m_strFailed; // what went wrong; empty when ready
};

CServedSwitchBench& ServedBench()
{
    static CServedSwitchBench bench(Bench());
    return bench;
}

void BM_SwitchThroughServer(benchmark::State& state)
{
    CServedSwitchBench& bench = ServedBench();
    if (!bench.Failed().empty())
    {
        state.SkipWithError(bench.Failed().c_str());
        return;
    }
    VRW::IStreamSwitchServer::Install(VRO::GetStreamSwitchServer());
    if (std::getenv("TARNIX_BENCH_RB_PHASES"))
        VRW::SetSwitchPointHook(PhaseReached);
    int side = bench.Workspace().GetStreamID() == CServedSwitchBench::kMain ? 0 : 1;
    const int downloads = bench.Downloads();
    for (auto _ : state)
    {
        side = 1 - side;
        StartPhases();
        if (bench.Workspace().RebaseToStream(
                side == 0 ? CServedSwitchBench::kMain : bench.StreamB(), true, false) != 0)
        {
            state.SkipWithError("the switch failed");
            return;
        }
        if (std::getenv("TARNIX_BENCH_RB_PHASES"))
            PhaseReached("the end");
    }
    VRW::SetSwitchPointHook(nullptr);
    // The files the switches removed are freed by the process's workers after each switch:
    // that disk work is theirs, and ends before the next line's timer starts.
    TDB::FileOps::CReleasedFiles::Shared().Finish();
    if (!Bench().Holds(bench.Root(), side))
        state.SkipWithError("the switch left the wrong tree");
    state.counters["downloads"] = benchmark::Counter(
        static_cast<double>(bench.Downloads() - downloads), benchmark::Counter::kAvgIterations);
    BENCH::SetFilesPerSecond(state, Bench().Count());
}

void BM_Switch(benchmark::State& state)
{
    CSwitchBench& bench = Bench();
    bench.InstallStandIn();
    if (std::getenv("TARNIX_BENCH_RB_PHASES"))
        VRW::SetSwitchPointHook(PhaseReached);
    int side = bench.Workspace().GetStreamID() == kStreamA ? 0 : 1;
    for (auto _ : state)
    {
        side = 1 - side;
        StartPhases();
        if (bench.Workspace().RebaseToStream(side == 0 ? kStreamA : kStreamB, true, false) != 0)
        {
            state.SkipWithError("the switch failed");
            return;
        }
        if (std::getenv("TARNIX_BENCH_RB_PHASES"))
            PhaseReached("the end");
    }
    VRW::SetSwitchPointHook(nullptr);
    TDB::FileOps::CReleasedFiles::Shared().Finish(); // as BM_SwitchThroughServer
    if (!bench.Holds(bench.Root(), side))
        state.SkipWithError("the switch left the wrong tree");
    BENCH::SetFilesPerSecond(state, bench.Count());
}

// What our switch makes durable, git is asked for too: its index fsynced (on top of its
// default, which syncs the packs a fetch writes), then the files the checkout wrote synced with
// their file system (git has no setting for the work tree nor for HEAD; our sync makes its
// downloaded files durable each alone when they are few, with one sync of their file system
// when they are many).
std::string DurableSwitch(const std::string& git, const std::string& root,
                          const std::string& branch)
{
    return git + "-c core.fsync=index -c core.fsyncMethod=fsync switch -q " + branch +
           " && sync -f '" + root + "'";
}

void GitSwitchLine(benchmark::State& state, bool durable)
{
    CSwitchBench& bench = Bench();
    int side = BENCH::Shell(bench.Git() + "branch --show-current") == "a\n" ? 0 : 1;
    for (auto _ : state)
    {
        side = 1 - side;
        const char* branch = side == 0 ? "a" : "b";
        BENCH::Shell(durable ? DurableSwitch(bench.Git(), bench.GitRoot(), branch)
                             : bench.Git() + "switch -q " + branch);
    }
    if (!bench.Holds(bench.GitRoot(), side))
        state.SkipWithError("git switch left the wrong tree");
    BENCH::SetFilesPerSecond(state, bench.Count());
}

void BM_GitSwitch(benchmark::State& state)
{
    GitSwitchLine(state, true);
}

// git's default: nothing of the switch synced.
void BM_GitSwitchUnsynced(benchmark::State& state)
{
    GitSwitchLine(state, false);
}

// A partial clone (blobs left on the server until a checkout needs them) of a bare copy of
// the git repository, reached over file:// so that the blobs come through git's own
// transport, on branch a. Each timed switch goes to b and fetches the differing blobs; the
// way back and the removal of the fetched packs (so that the next switch fetches them again)
// are outside the timing.
class CPartialClone
{
public:
    explicit CPartialClone(CSwitchBench& bench)
    {
        m_strBare = bench.Base() + "/bare.git";
        m_strClone = bench.Base() + "/partial";
        BENCH::Shell("git clone -q --bare '" + bench.GitRoot() + "' '" + m_strBare + "' && " +
                     "git -C '" + m_strBare + "' config uploadpack.allowFilter true && " +
                     "git -c gc.auto=0 clone -q --filter=blob:none -b a 'file://" + m_strBare +
                     "' '" + m_strClone + "'");
        m_strPacks = Packs();
        m_bReady = !m_strPacks.empty() && bench.Holds(m_strClone, 0);
    }
    std::string Git() const
    {
        return "git -c gc.auto=0 -c maintenance.auto=false -c fetch.writeCommitGraph=false -C '" +
               m_strClone + "' ";
    }
    const std::string& Root() const { return m_strClone; }
    bool Ready() const { return m_bReady; }
    // The packs of the clone, one name a line.
    std::string Packs() const
    {
        return BENCH::Shell("ls '" + m_strClone + "/.git/objects/pack' 2>/dev/null");
    }
    // Back on a without the blobs the last switch fetched.
    void Reset()
    {
        BENCH::Shell(Git() + "switch -q a");
        const std::string now = Packs();
        size_t at = 0;
        while (at < now.size())
        {
            const size_t end = now.find('\n', at);
            const std::string name = now.substr(at, end - at);
            if (!name.empty() && m_strPacks.find(name + "\n") == std::string::npos)
                std::remove((m_strClone + "/.git/objects/pack/" + name).c_str());
            at = end == std::string::npos ? now.size() : end + 1;
        }
    }

private:
    std::string m_strBare;  // the bare copy the clone fetches from
    std::string m_strClone; // the partial clone's work tree
    std::string m_strPacks; // its packs after the clone
    bool m_bReady = false;  // the clone holds tree a
};

void BM_GitPartialSwitch(benchmark::State& state)
{
    CSwitchBench& bench = Bench();
    static CPartialClone clone(bench);
    if (!clone.Ready())
    {
        state.SkipWithError("the partial clone could not be made");
        return;
    }
    bool held = true;
    for (auto _ : state)
    {
        BENCH::Shell(DurableSwitch(clone.Git(), clone.Root(), "b"));
        state.PauseTiming();
        held = held && bench.Holds(clone.Root(), 1);
        clone.Reset();
        state.ResumeTiming();
    }
    if (!held || !bench.Holds(clone.Root(), 0))
        state.SkipWithError("the partial clone's switch left the wrong tree");
    BENCH::SetFilesPerSecond(state, bench.Count());
}

// Both for some seconds of the wall clock (git runs in a child, so this process's processor
// time says nothing): the figures of a few switches move too much with the machine's load.
BENCHMARK(BM_SwitchThroughServer)->Unit(benchmark::kMillisecond)->MinTime(4.0)->UseRealTime();
BENCHMARK(BM_Switch)->Unit(benchmark::kMillisecond)->MinTime(4.0)->UseRealTime();
BENCHMARK(BM_GitSwitch)->Unit(benchmark::kMillisecond)->MinTime(4.0)->UseRealTime();
BENCHMARK(BM_GitSwitchUnsynced)->Unit(benchmark::kMillisecond)->MinTime(4.0)->UseRealTime();
BENCHMARK(BM_GitPartialSwitch)->Unit(benchmark::kMillisecond)->MinTime(4.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    wxInitializer initializer;
    benchmark::Initialize(&argc, argv);
    BENCH::CRunTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double served = reporter.Time("BM_SwitchThroughServer");
    const double ours = reporter.Time("BM_Switch");
    const double git = reporter.Time("BM_GitSwitch");
    const double partial = reporter.Time("BM_GitPartialSwitch");
    const double unsynced = reporter.Time("BM_GitSwitchUnsynced");
    std::printf("\n%-36s %10s %10s\n", "pass (same run, same trees)", "ms", "vs git");
    std::printf("%-36s %10.1f %10.2f\n", "stream switch through the server", served,
                git > 0 ? served / git : 0);
    std::printf("%-36s %10.1f %10.2f\n", "stream switch, stand-ins", ours,
                git > 0 ? ours / git : 0);
    std::printf("%-36s %10.1f %10.2f\n", "git switch, one way", git, git > 0 ? 1.0 : 0);
    std::printf("%-36s %10.1f %10.2f\n", "git switch, nothing synced", unsynced,
                git > 0 ? unsynced / git : 0);
    std::printf("%-36s %10.2f\n", "through the server / git unsynced",
                unsynced > 0 ? served / unsynced : 0);
    std::printf("%-36s %10.1f %10.2f\n", "git switch fetching, partial clone", partial,
                git > 0 ? partial / git : 0);
    std::printf("%-36s %10.2f\n", "through the server / partial clone",
                partial > 0 ? served / partial : 0);
    benchmark::Shutdown();
    return 0;
}
