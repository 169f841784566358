// A workspace's first sync and an update against the stateful test server (tests/peer) on
// loopback, each beside its public peer in one run:
//   FirstSync            a new workspace of stream main takes a tree the server holds
//                        (TARNIX_BENCH_SYNC_FILES files, default 10000, of 1 KiB to 1 MiB,
//                        about 50 KiB a file on average, 100 to a folder): the update to the
//                        latest state and the sync of every file's content; logged in outside
//                        the timing
//   SyncFromServerProcess  the same first sync with the test server in a process of its own
//                        (the tarnix-test-server program given the tree's folder, contents
//                        served on demand), so that the client's memory is its own: peak_MB
//                        is the peak resident size of this process during the update and sync
//                        above its size when the update starts (the peak reset first through
//                        /proc/self/clear_refs), start_MB that size; run it alone
//                        (--benchmark_filter=SyncFromServerProcess): after FirstSync the heap
//                        its in-process server freed is reused and start_MB holds it
//   TarThroughSocket     the same tree by "tar -cf -" into a loopback TCP socket and out of it
//                        into "tar -xf -" in an empty folder
//   TarThroughSocketSynced  the same, then the target's file system synced (syncfs) inside the
//                        timing, as the sync has its files on the disk when it ends; the table
//                        gives it beside tar's own line, for where the disk's time goes
//   UpdateEditedFiles    a workspace holding a tree of TARNIX_BENCH_UPDATE_FILES text files
//                        (default 10000, 1-4 KiB) updates to the server's next changeset, which
//                        edits every tenth file; the workspace's first update is set-up
//   GitPull              the same change by "git pull --ff-only" in a clone of a local
//                        repository over file://, the clone made outside the timing
// The server lines include the server's own work on its thread. The table at the end gives
// each pair side by side with its ratio.

#include "bench_socket_pair.h"
#include "bench_test_server_login.h"

#include "peer/PeerClientProxy.h"
#include "peer/PeerServer.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/ops/VROSubmitWorkspace.h"
#include "vroops/VROIntegStateBase.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

constexpr uint32_t kStream = 5; // main of Main, the first stream the model numbers

size_t FromEnvironment(const char* name, size_t fallback)
{
    const char* env = std::getenv(name);
    return env ? std::strtoul(env, nullptr, 10) : fallback;
}

// With TARNIX_BENCH_PERF_CTL naming the control fifo of `perf record --control=fifo:...
// -D -1`, the profile covers only the timed updates: "enable" before each, "disable" after.
void PerfControl(const char* command)
{
    static const char* fifo = std::getenv("TARNIX_BENCH_PERF_CTL");
    if (!fifo)
        return;
    if (std::FILE* control = std::fopen(fifo, "w"))
    {
        std::fprintf(control, "%s\n", command);
        std::fclose(control);
    }
}

void Run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
    {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::abort();
    }
}

// The folders of both sides of every pair go below TARNIX_BENCH_FOLDER (default /tmp), so
// that a run can put them on another file system, such as a memory one to leave the disk out.
std::string TempFolder(const char* prefix)
{
    const char* parent = std::getenv("TARNIX_BENCH_FOLDER");
    std::string name = std::string(parent && *parent ? parent : "/tmp") + "/" + prefix + "_XXXXXX";
    if (!::mkdtemp(name.data()))
        std::abort();
    return name;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A tree of files d<k>/f<i>.<ext>, 100 to a folder, each file's bytes made from its number.
struct TTree
{
    std::vector<std::string> m_aFolders;
    std::vector<std::string> m_aFiles; // below the root, "d3/f301.bin"
    bool m_bText = false;
    uint64_t m_nBytes = 0;

    // Sizes of the binary tree: every 50th file 1 MiB, the others 1-62 KiB, about 50 KiB a
    // file on average. Text files are 1-4 KiB of 64-byte lines.
    static size_t Size(bool text, size_t i)
    {
        const uint32_t x = static_cast<uint32_t>(i) * 2654435761u;
        if (text)
            return 1024 + (x >> 8) % 3072;
        return i % 50 == 49 ? size_t{1} << 20 : 1024 + (x >> 8) % (61 * 1024);
    }
    static std::string Content(bool text, size_t i, uint32_t edit = 0)
    {
        std::string bytes(Size(text, i), '\0');
        uint32_t x = static_cast<uint32_t>(i) * 7919u + 13u;
        for (size_t j = 0; j < bytes.size(); ++j)
        {
            x = x * 1664525u + 1013904223u;
            bytes[j] = !text          ? static_cast<char>(x >> 24)
                       : j % 64 == 63 ? '\n'
                                      : static_cast<char>('a' + (x >> 24) % 26);
        }
        if (edit != 0)
        {
            // One line in the middle rewritten and one line added at the end.
            const size_t line = bytes.size() / 2 / 64 * 64;
            const std::string mark = "edited " + std::to_string(edit) + " ";
            bytes.replace(line, mark.size(), mark);
            bytes += "a line added by the edit " + std::to_string(edit) + "\n";
        }
        return bytes;
    }

    TTree(bool text, size_t count) : m_bText(text)
    {
        for (size_t i = 0; i < count; ++i)
        {
            if (i % 100 == 0)
                m_aFolders.push_back("d" + std::to_string(i / 100));
            m_aFiles.push_back(m_aFolders.back() + "/f" + std::to_string(i) +
                               (text ? ".txt" : ".bin"));
            m_nBytes += Size(text, i);
        }
    }
    const char* Type() const { return m_bText ? "text/plain" : "application/generic"; }
    void Write(const std::string& root) const
    {
        for (const std::string& folder : m_aFolders)
            ::mkdir((root + "/" + folder).c_str(), 0755);
        for (size_t i = 0; i < m_aFiles.size(); ++i)
            std::ofstream(root + "/" + m_aFiles[i], std::ios::binary) << Content(m_bText, i);
    }
    // The whole tree as one changeset of bob's straight into the model.
    bool SubmitTo(CPeerModel& model) const
    {
        std::vector<TModelSubmitItem> items;
        for (const std::string& folder : m_aFolders)
        {
            TModelSubmitItem item;
            item.m_eKind = TModelItemKind::ADD_FOLDER;
            item.m_strPath = "/" + folder;
            items.push_back(item);
        }
        for (size_t i = 0; i < m_aFiles.size(); ++i)
        {
            TModelSubmitItem item;
            item.m_eKind = TModelItemKind::ADD_FILE;
            item.m_strPath = "/" + m_aFiles[i];
            item.m_strType = Type();
            item.m_strContent = Content(m_bText, i);
            items.push_back(item);
        }
        TModelSubmitResult result;
        std::string why;
        const bool ok = model.Submit(kStream, "bob", "the tree", items, result, why);
        if (!ok)
            std::fprintf(stderr, "the model refused the tree: %s\n", why.c_str());
        return ok;
    }
    // Every file's bytes under root as the tree (with the edits of the files edited) has them.
    bool Holds(const std::string& root, size_t editEvery = 0, uint32_t edit = 0) const
    {
        for (size_t i = 0; i < m_aFiles.size(); ++i)
        {
            const bool edited = editEvery != 0 && i % editEvery == 0;
            if (ReadFile(root + "/" + m_aFiles[i]) != Content(m_bText, i, edited ? edit : 0))
            {
                std::fprintf(stderr, "%s/%s differs\n", root.c_str(), m_aFiles[i].c_str());
                return false;
            }
        }
        return true;
    }
};

// Mean wall-clock milliseconds of an iteration, per line, for the table.
std::map<std::string, double> g_aTimes;
// The client's peak resident size above its start in SyncFromServerProcess, MB; 0 when not run.
double g_nPeakMB = 0;

void Record(benchmark::State& state, const char* line, std::chrono::steady_clock::duration timed,
            double files, double bytes)
{
    if (state.iterations() == 0)
        return;
    const double n = static_cast<double>(state.iterations());
    g_aTimes[line] = std::chrono::duration<double, std::milli>(timed).count() / n;
    state.counters["files/s"] = benchmark::Counter(files * n, benchmark::Counter::kIsRate);
    if (bytes > 0)
        state.SetBytesProcessed(static_cast<int64_t>(bytes * n));
}

// The workspace's database as its first connection to a server of the tree leaves it: the
// root folder (the server's rootFolder) as the initial update finds it, the file types.
void PrepareFirstSync(VRW::CWSDatabase& db, unsigned int rootFolder, uint16_t typeVersion)
{
    VDB::CTransaction txn(db.GetDB(), 60000);
    AddUpdatedRoot(db, txn, rootFolder);
    VDB::CIterator<VDB::TReposConfigRecord> config(&db.GetConfigTable(), 0, &txn);
    VDB::TReposConfigRecord record;
    if (config.GetFirst(&record, true))
    {
        record.Props.SetProperty(0, true);
        record.NextChangeRef = 10;
        VRW::SetConfigProperty16(record, VRW::WSCONFIG_MIME_VERSION, typeVersion);
        config.Update(&record);
    }
    config.Close();
    VDB::CIterator<VDB::TMIMERecord> types(&db.GetMIMETable(), 0, &txn);
    for (const auto& [name, flags, pattern] :
         {std::tuple<const wchar_t*, const wchar_t*, const wchar_t*>{L"application/generic", L"b",
                                                                     L"*.bin"},
          {L"text/plain", L"u", L"*.txt"}})
    {
        VDB::TMIMERecord type;
        type.Type = name;
        type.Flags = flags;
        type.Filters = pattern;
        types.Add(&type);
    }
    types.Close();
    txn.Commit();
    db.FlushStreamCache();
    db.ClearMIMEEntries();
}

// The stateful server holding the tree in stream main, alice logged in, and a workspace of
// main on root that keeps no history of its own: its sync downloads every content.
struct TServedWorkspace
{
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    VCM::TObjectInvokeRef<CPeerClientProxy> m_pProxy;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_pRepos;
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    std::unique_ptr<VRW::CWorkspacePtr> m_pHold;
    std::string m_strFailed; // what went wrong; empty when ready

    TServedWorkspace(const TTree& tree, const std::string& root)
    {
        m_oModel.AddUser("alice", "secret");
        m_oModel.AddUser("bob", "hunter2");
        if (m_oModel.AddStream(m_oModel.AddRepos("Main"), "main") != kStream)
        {
            m_strFailed = "the model numbers its streams differently";
            return;
        }
        if (!tree.SubmitTo(m_oModel))
        {
            m_strFailed = "the model refused the tree";
            return;
        }
        // As a server does for a workspace that asks for head revisions only: the update's
        // change data leaves the contents out, and the sync fetches each once.
        m_oServer.SetContentOnDemand(true);
        m_oServer.Start();
        if (!BENCH::LogInAsAlice(m_oServer.GetPort(), m_pProxy, m_pRepos))
        {
            m_strFailed = "the login failed";
            return;
        }
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(new VRW::CWorkspace(
            m_pRepos.GetObject(), SubmitWorkspaceDefinition(root), VDB::LINE_ENDING_LF, false));
        m_pHold = std::make_unique<VRW::CWorkspacePtr>(m_oWorkspace.GetObject());
        PrepareFirstSync(*m_oWorkspace.GetObject()->GetDB(),
                         m_oModel.FindStream(kStream)->m_nRootFolder,
                         m_oModel.GetFileTypeVersion());
        m_pRepos->GoOnline();
    }
    ~TServedWorkspace()
    {
        m_pHold.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        if (m_pRepos.IsOk())
            m_pRepos->Closedown();
        m_pRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
        if (m_pProxy.IsOk())
            m_pProxy->DropConnection();
        m_oServer.Stop();
    }
    bool Update()
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        bool conflicts = false;
        return view.IsOk() &&
               view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeNormal, conflicts, true) &&
               !conflicts;
    }
    // Bob's edit of every editEvery-th file, one changeset.
    bool Edit(const TTree& tree, size_t editEvery, uint32_t edit)
    {
        std::vector<TModelSubmitItem> items;
        for (size_t i = 0; i < tree.m_aFiles.size(); i += editEvery)
        {
            TModelSubmitItem item;
            item.m_eKind = TModelItemKind::EDIT_FILE;
            item.m_strPath = "/" + tree.m_aFiles[i];
            item.m_nBase =
                m_oModel.FindFileAt(kStream, item.m_strPath)->m_aRevisions.back().m_nRevision;
            item.m_strContent = TTree::Content(tree.m_bText, i, edit);
            item.m_strType = tree.Type();
            items.push_back(item);
        }
        TModelSubmitResult result;
        std::string why;
        return m_oModel.Submit(kStream, "bob", "edits", items, result, why);
    }
};

const TTree& SyncTree()
{
    static const TTree tree(false, FromEnvironment("TARNIX_BENCH_SYNC_FILES", 10000));
    return tree;
}

// The workspace's update inside the timing (and the profile, when one is controlled); the time
// it took is added to timed.
bool TimedUpdate(benchmark::State& state, TServedWorkspace& served,
                 std::chrono::steady_clock::duration& timed)
{
    state.ResumeTiming();
    PerfControl("enable");
    const auto start = std::chrono::steady_clock::now();
    const bool updated = served.Update();
    timed += std::chrono::steady_clock::now() - start;
    PerfControl("disable");
    state.PauseTiming();
    return updated;
}

void FirstSync(benchmark::State& state)
{
    const TTree& tree = SyncTree();
    std::chrono::steady_clock::duration timed{};
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::string root = TempFolder("bench_sync_ws");
        auto served = std::make_unique<TServedWorkspace>(tree, root);
        if (!served->m_strFailed.empty())
        {
            state.SkipWithError(served->m_strFailed.c_str());
            break;
        }
        // As before tar's run: the set-up's and the last run's writes are on disk first.
        Run("sync");
        const bool updated = TimedUpdate(state, *served, timed);
        const int downloads = served->m_oServer.GetSyncDownloads();
        served.reset();
        const bool whole = updated && tree.Holds(root);
        Run("rm -rf '" + root + "'");
        if (!whole)
        {
            state.SkipWithError("the workspace does not hold the tree");
            break;
        }
        state.counters["downloads"] = downloads;
        state.ResumeTiming();
    }
    Record(state, "sync", timed, static_cast<double>(tree.m_aFiles.size()),
           static_cast<double>(tree.m_nBytes));
}

// A number of kB from /proc/self/status ("VmRSS", "VmHWM"); 0 when it is not there.
long StatusKB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return 0;
}

// The peak resident size (VmHWM) set back to the size now; false where the kernel cannot.
bool ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

// The tarnix-test-server program serving tree from a folder of its own, in a process of its
// own; pid 0 when it did not start.
struct TServerProcess
{
    pid_t m_nPid = 0;
    unsigned short m_nPort = 0;

    explicit TServerProcess(const std::string& tree)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = TARNIX_TEST_SERVER_PROGRAM;
        std::string treeOption = "--tree", folder = tree, onDemand = "--content-on-demand";
        char* argv[] = {program.data(), treeOption.data(), folder.data(), onDemand.data(), nullptr};
        if (posix_spawn(&m_nPid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            m_nPid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        const long port = std::strtol(line.c_str(), nullptr, 10);
        if (port > 0 && port < 65536)
            m_nPort = static_cast<unsigned short>(port);
    }
    ~TServerProcess()
    {
        if (m_nPid == 0)
            return;
        ::kill(m_nPid, SIGTERM);
        int status = 0;
        ::waitpid(m_nPid, &status, 0);
    }
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;
};

// The first sync of the tree from the test server in its own process, the client's peak
// resident size above its start measured.
void SyncFromServerProcess(benchmark::State& state)
{
    const TTree& tree = SyncTree();
    const std::string source = TempFolder("bench_sync_served");
    tree.Write(source);
    TServerProcess server(source);
    if (server.m_nPort == 0)
    {
        state.SkipWithError("the test server did not start");
        Run("rm -rf '" + source + "'");
        return;
    }
    // The program's model numbers its first stream's root folder and its file types as a
    // model made the same way does.
    CPeerModel mirror;
    mirror.AddUser("alice", "secret");
    mirror.AddStream(mirror.AddRepos("Main"), "main");
    for (const TModelFileType& type : {TModelFileType{"application/generic", "", "*.bin", "b"},
                                       TModelFileType{"text/plain", "", "*.txt", "u"},
                                       TModelFileType{"application/symlink", "", "", "sb"}})
        mirror.AddFileType(type);
    std::chrono::steady_clock::duration timed{};
    double peakMB = 0, startMB = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::string root = TempFolder("bench_sync_ws");
        bool updated = false;
        {
            VCM::TObjectInvokeRef<CPeerClientProxy> proxy;
            VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos;
            if (!BENCH::LogInAsAlice(server.m_nPort, proxy, repos))
            {
                state.SkipWithError("the login failed");
                break;
            }
            VCM::TObjectRef<VRW::CWorkspace> workspace(new VRW::CWorkspace(
                repos.GetObject(), SubmitWorkspaceDefinition(root), VDB::LINE_ENDING_LF, false));
            {
                VRW::CWorkspacePtr hold(workspace.GetObject());
                PrepareFirstSync(*workspace.GetObject()->GetDB(),
                                 mirror.FindStream(kStream)->m_nRootFolder,
                                 mirror.GetFileTypeVersion());
                repos->GoOnline();
                Run("sync");
                const long start = StatusKB("VmRSS");
                if (!ResetPeakResident())
                {
                    state.SkipWithError("the peak resident size cannot be reset");
                    break;
                }
                state.ResumeTiming();
                const auto begin = std::chrono::steady_clock::now();
                VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                bool conflicts = false;
                updated = view.IsOk() &&
                          view->UpdateToLatest(workspace, VRO::IntegTypeNormal, conflicts, true) &&
                          !conflicts;
                timed += std::chrono::steady_clock::now() - begin;
                state.PauseTiming();
                const double peak = static_cast<double>(StatusKB("VmHWM") - start) / 1024.0;
                peakMB = std::max(peakMB, peak);
                startMB = static_cast<double>(start) / 1024.0;
            }
            workspace = VCM::TObjectRef<VRW::CWorkspace>();
            repos->Closedown();
            proxy->DropConnection();
        }
        const bool whole = updated && tree.Holds(root);
        Run("rm -rf '" + root + "'");
        if (!whole)
        {
            state.SkipWithError("the workspace does not hold the tree");
            break;
        }
        state.ResumeTiming();
    }
    Run("rm -rf '" + source + "'");
    state.counters["peak_MB"] = peakMB;
    state.counters["start_MB"] = startMB;
    g_nPeakMB = peakMB;
    Record(state, "sync, server apart", timed, static_cast<double>(tree.m_aFiles.size()),
           static_cast<double>(tree.m_nBytes));
}

// "tar -cf -" of source into one end of a loopback socket, the other end into "tar -xf -" in
// target, both ends relayed by a thread each; false when either tar fails.
bool TarThroughSocket(const std::string& source, const std::string& target)
{
    int sender = -1, receiver = -1;
    BENCH::SocketPair(sender, receiver);
    FILE* out = ::popen(("tar -cf - -C '" + source + "' .").c_str(), "r");
    FILE* in = ::popen(("tar -xf - -C '" + target + "'").c_str(), "w");
    if (!out || !in)
        return false;
    std::thread pack(
        [out, sender]
        {
            std::vector<char> buffer(1 << 16);
            size_t n;
            while ((n = std::fread(buffer.data(), 1, buffer.size(), out)) > 0)
                for (size_t at = 0; at < n;)
                {
                    const ssize_t sent = ::send(sender, buffer.data() + at, n - at, MSG_NOSIGNAL);
                    if (sent <= 0)
                        return;
                    at += static_cast<size_t>(sent);
                }
            ::shutdown(sender, SHUT_WR);
        });
    std::vector<char> buffer(1 << 16);
    ssize_t n;
    bool written = true;
    while ((n = ::recv(receiver, buffer.data(), buffer.size(), 0)) > 0)
        written = written && std::fwrite(buffer.data(), 1, static_cast<size_t>(n), in) ==
                                 static_cast<size_t>(n);
    pack.join();
    const bool ok = ::pclose(out) == 0 && ::pclose(in) == 0 && written;
    ::close(sender);
    ::close(receiver);
    return ok;
}

// synced: the target's file system is synced (syncfs) inside the timing once tar is done, so
// that the copy is on the disk when the time is taken, as the sync's files are.
void TarThroughSocketRun(benchmark::State& state, bool synced, const char* line)
{
    const TTree& tree = SyncTree();
    const std::string source = TempFolder("bench_sync_tar");
    tree.Write(source);
    std::chrono::steady_clock::duration timed{};
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::string target = TempFolder("bench_sync_untar");
        Run("sync");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        bool ok = TarThroughSocket(source, target);
        if (ok && synced)
        {
            const int folder = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ok = folder >= 0 && ::syncfs(folder) == 0;
            if (folder >= 0)
                ::close(folder);
        }
        timed += std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        const bool whole = ok && tree.Holds(target);
        Run("rm -rf '" + target + "'");
        if (!whole)
        {
            state.SkipWithError("tar did not copy the tree");
            break;
        }
        state.ResumeTiming();
    }
    Run("rm -rf '" + source + "'");
    Record(state, line, timed, static_cast<double>(tree.m_aFiles.size()),
           static_cast<double>(tree.m_nBytes));
}

void TarThroughSocket(benchmark::State& state)
{
    TarThroughSocketRun(state, false, "tar");
}

void TarThroughSocketSynced(benchmark::State& state)
{
    TarThroughSocketRun(state, true, "tar synced");
}

constexpr size_t kEditEvery = 10;

const TTree& UpdateTree()
{
    static const TTree tree(true, FromEnvironment("TARNIX_BENCH_UPDATE_FILES", 10000));
    return tree;
}

double EditedFiles(const TTree& tree)
{
    return static_cast<double>((tree.m_aFiles.size() + kEditEvery - 1) / kEditEvery);
}

void UpdateEditedFiles(benchmark::State& state)
{
    const TTree& tree = UpdateTree();
    std::chrono::steady_clock::duration timed{};
    uint32_t edit = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::string root = TempFolder("bench_update_ws");
        auto served = std::make_unique<TServedWorkspace>(tree, root);
        if (served->m_strFailed.empty() && !served->Update())
            served->m_strFailed = "the first update failed";
        if (served->m_strFailed.empty() && !served->Edit(tree, kEditEvery, ++edit))
            served->m_strFailed = "the model refused the edits";
        if (!served->m_strFailed.empty())
        {
            state.SkipWithError(served->m_strFailed.c_str());
            break;
        }
        Run("sync");
        const bool updated = TimedUpdate(state, *served, timed);
        served.reset();
        const bool whole = updated && tree.Holds(root, kEditEvery, edit);
        Run("rm -rf '" + root + "'");
        if (!whole)
        {
            state.SkipWithError("the workspace does not hold the edits");
            break;
        }
        state.ResumeTiming();
    }
    Record(state, "update", timed, EditedFiles(tree), 0);
}

void GitPull(benchmark::State& state)
{
    const TTree& tree = UpdateTree();
    const std::string base = TempFolder("bench_update_git");
    const std::string origin = base + "/origin";
    const std::string clone = base + "/clone";
    const std::string git = "git -c gc.auto=0 -c maintenance.auto=false "
                            "-c user.name=bench -c user.email=bench@localhost ";
    ::mkdir(origin.c_str(), 0755);
    tree.Write(origin);
    Run(git + "-C '" + origin + "' init -q -b main && " + git + "-C '" + origin + "' add -A && " +
        git + "-C '" + origin + "' commit -qm tree && " + git + "-C '" + origin +
        "' checkout -q -b edited");
    for (size_t i = 0; i < tree.m_aFiles.size(); i += kEditEvery)
        std::ofstream(origin + "/" + tree.m_aFiles[i], std::ios::binary | std::ios::trunc)
            << TTree::Content(true, i, 1);
    Run(git + "-C '" + origin + "' commit -qam edits && " + git + "-C '" + origin +
        "' checkout -q main");
    std::chrono::steady_clock::duration timed{};
    for (auto _ : state)
    {
        state.PauseTiming();
        Run("rm -rf '" + clone + "' && " + git + "clone -q -b main 'file://" + origin + "' '" +
            clone + "' && sync");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const int status =
            std::system((git + "-C '" + clone + "' pull -q --ff-only origin edited").c_str());
        timed += std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        if (status != 0 || !tree.Holds(clone, kEditEvery, 1))
        {
            state.SkipWithError("git pull failed");
            break;
        }
        state.ResumeTiming();
    }
    Run("rm -rf '" + base + "'");
    Record(state, "git", timed, EditedFiles(tree), 0);
}

void Pair(const char* title, const char* ours, const char* ourLine, const char* peer,
          const char* peerLine)
{
    if (!g_aTimes.count(ours) || !g_aTimes.count(peer))
        return;
    const double theirs = g_aTimes[peer];
    std::printf("\n%-48s %10s %10s\n", title, "ms", "vs peer");
    std::printf("%-48s %10.1f %10.2f\n", ourLine, g_aTimes[ours],
                theirs > 0 ? g_aTimes[ours] / theirs : 0);
    std::printf("%-48s %10.1f %10.2f\n", peerLine, theirs, 1.0);
}

} // namespace

BENCHMARK(FirstSync)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(SyncFromServerProcess)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(TarThroughSocket)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(TarThroughSocketSynced)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(UpdateEditedFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(GitPull)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    wxInitializer initializer;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Pair("first sync of the tree (same run, same tree)", "sync", "sync from the test server", "tar",
         "tar -c | loopback socket | tar -x");
    if (g_aTimes.count("sync") && g_aTimes.count("tar") && g_aTimes.count("tar synced"))
        std::printf("%-48s %10.1f %10.2f\n", "the same tar, then its file system synced",
                    g_aTimes["tar synced"], g_aTimes["tar synced"] / g_aTimes["tar"]);
    if (g_aTimes.count("sync, server apart"))
        std::printf("%-48s %10.1f %7.1f MB peak above the start\n",
                    "the same sync, the server in its own process", g_aTimes["sync, server apart"],
                    g_nPeakMB);
    Pair("update bringing the edited files (same run)", "update", "update from the test server",
         "git", "git pull --ff-only (file://)");
    benchmark::Shutdown();
    return 0;
}
