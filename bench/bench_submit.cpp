// The submit of one large added file to the scripted server peer on loopback, beside a plain
// socket copying the same bytes, in one run:
//   SubmitLargeFile/<MiB>    a workspace with the file added; the timed part asks the view
//                            for the submit object and runs the whole submit: call 0, the file
//                            in 1024-byte data messages under flow control, the verdict, the
//                            two-phase commit and message 11
//   PlainLoopbackCopy/<MiB>  the same bytes written to a bare TCP socket and read by a thread
//                            until the last byte, which answers one byte
//   Sha1OfContent/<MiB>      OpenSSL's SHA-1 of the same bytes in one piece: the digest the
//                            submit's end message must carry, so neither line can beat the
//                            longer of the two
//   SubmitNewTree/<files>    a tree of new files (TARNIX_BENCH_SUBMIT_FILES, default 10000, of
//                            1-4 KiB text, 100 to a folder) added to a workspace's default
//                            changeset and submitted to the stateful test server (tests/peer)
//                            on loopback, logged in outside the timing; the server checks each
//                            file's SHA-1 and keeps the changeset in its model
//   GitAddCommit/<files>     the same tree: "git add -A" and "git commit" in a new repository
// The large file's peer only counts the data messages and compares their bytes with the file
// (its end message must carry the file's SHA-1); the tree's server decodes and records every
// frame on its thread. The CPU column is the submitting thread alone. Tables at the end give
// each pair side by side with the ratio (with repetitions, of the medians). The table at the end
// gives the tree's two lines side by side with their ratio.

#include "bench_file_types.h"
#include "bench_run_times.h"
#include "bench_socket_pair.h"
#include "bench_test_server_login.h"

#include "peer/PeerClientProxy.h"
#include "peer/PeerScript.h"
#include "peer/PeerServer.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/ops/VROSubmitWorkspace.h"
#include "vroops/VROSubmitState.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <wx/init.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

constexpr uint16_t kView = 50;
constexpr uint16_t kSubmit = 70;

std::string Content(size_t n)
{
    std::string bytes(n, '\0');
    uint32_t x = 99;
    for (char& c : bytes)
    {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::string U16(uint16_t value)
{
    return CPeerWriter().U16(value).Get();
}

// A workspace in a folder of its own with one file added, and a peer ready to take its submit.
struct TSubmitSetup
{
    std::string m_strFolder;
    CPeerScript m_oPeer;
    VCM::TObjectInvokeRef<CPeerClientProxy> m_pProxy;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_pRepos;
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    std::unique_ptr<VRW::CWorkspacePtr> m_pHold;

    explicit TSubmitSetup(const std::string& content)
    {
        char name[] = "/tmp/bench_submit_XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        m_strFolder = name;
        const VDB::TMappingRecord definition = SubmitWorkspaceDefinition(m_strFolder);

        m_oPeer.ExpectHello("127.0.0.1")
            .ExpectCall(0, 4)
            .CreateObject(kView, VRM::OBJECT_REPOS_VIEW)
            .Reply(0, U16(kView))
            .ExpectCall(kView, 21)
            .CreateObject(kSubmit, VRM::OBJECT_SUBMIT_STATE)
            .Reply(0, U16(kSubmit))
            // The submit's change proxy asks for the change-item synchronisation object (servers
            // from 2006.1); this server has none to give.
            .ExpectCall(kView, 55)
            .Reply(1)
            .ExpectCall(kSubmit, 0)
            .Reply(0)
            .ExpectOneWay(kSubmit, 1)
            // Counted and compared, not described: the line is the client's cost.
            .ExpectContentUntil(
                kSubmit, 2, 3, content,
                [digest = CPeerScript::Sha1(content)](const std::string& body, std::string& why)
                {
                    why = "the end does not carry the content's SHA-1";
                    return body == digest;
                })
            .ExpectOneWay(kSubmit, 10)
            .Send(kSubmit, 2, CPeerWriter().U8(1).U8(1).Text("done").Get())
            .ExpectCall(kSubmit, 11)
            .Reply(0);
        m_pProxy = VCM::TObjectInvokeRef<CPeerClientProxy>(new CPeerClientProxy(m_oPeer.GetPort()));
        VDB::TUserReposRecord row;
        row.ConnectionID = 1;
        row.ReposID = 1;
        row.Name = L"Main";
        m_pRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(m_pProxy.GetObject(), row));
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(m_pRepos.GetObject(), definition, VDB::LINE_ENDING_LF, true));
        m_pHold = std::make_unique<VRW::CWorkspacePtr>(m_oWorkspace.GetObject());
        Fill();
        std::ofstream(m_strFolder + "/big.bin", std::ios::binary) << content;
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
            m_oWorkspace.GetObject()->GetChangeProxy(nullptr, false);
        proxy->SetSendChanges(false);
        VCM::CFilePath path;
        path.Parse(L"/big.bin");
        proxy->AddFile(path, false, nullptr, false, VCM::CString(L"application/generic"),
                       VCM::CString());
        proxy->Commit();
    }
    ~TSubmitSetup()
    {
        m_pHold.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        if (m_pRepos.IsOk())
            m_pRepos->Closedown();
        m_pRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
        m_pProxy->DropConnection();
        m_oPeer.Finish();
        const std::string command = "rm -rf '" + m_strFolder + "'";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }
    void Fill()
    {
        VRW::CWSDatabase& db = *m_oWorkspace.GetObject()->GetDB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        AddUpdatedRoot(db, txn, 0);
        VDB::CIterator<VDB::TReposConfigRecord> config(&db.GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord record;
        if (config.GetFirst(&record, true))
        {
            record.Props.SetProperty(0, true);
            config.Update(&record);
        }
        VDB::CIterator<VDB::TMIMERecord> types(&db.GetMIMETable(), 0, &txn);
        VDB::TMIMERecord type;
        type.Type = L"application/generic";
        type.Flags = L"b";
        types.Add(&type);
        config.Close();
        types.Close();
        txn.Commit();
        db.FlushStreamCache();
        db.ClearMIMEEntries();
    }
};

void SubmitLargeFile(benchmark::State& state)
{
    const std::string content = Content(static_cast<size_t>(state.range(0)) << 20);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto setup = std::make_unique<TSubmitSetup>(content);
        setup->m_oPeer.Start();
        setup->m_pProxy->Connect();
        setup->m_pProxy->Impl()->SetServerVersion(VRM::TPlatform(), 2016, 1, 0, 0);
        state.ResumeTiming();

        setup->m_pRepos->GoOnline();
        VCM::TObjectInvokeRef<VRO::CReposView> view = setup->m_pRepos->GetReposViewOnline();
        VCM::TObjectInvokeRef<VRO::CSubmitState> submit =
            view.IsOk()
                ? VRO::CSubmitState::Begin(*view.GetObject(), *setup->m_pHold, VCM::CString())
                : VCM::TObjectInvokeRef<VRO::CSubmitState>();
        if (!submit.IsOk() || submit->SubmitToServer(L"bench", nullptr, nullptr, nullptr, nullptr,
                                                     VCM::CString(), VCM::CString()) != 0)
        {
            // The loop ends here: a skipped benchmark may not pause its timing again.
            state.SkipWithError("the submit failed");
            break;
        }

        state.PauseTiming();
        submit = VCM::TObjectInvokeRef<VRO::CSubmitState>();
        view = VCM::TObjectInvokeRef<VRO::CReposView>();
        // Every step held: the peer had the file's bytes, in order, and their SHA-1.
        const bool held = setup->m_oPeer.Finish();
        setup.reset();
        state.ResumeTiming();
        if (!held)
        {
            state.SkipWithError("the peer's script broke");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}

void PlainLoopbackCopy(benchmark::State& state)
{
    const std::string content = Content(static_cast<size_t>(state.range(0)) << 20);
    for (auto _ : state)
    {
        int client = -1, server = -1;
        BENCH::SocketPair(client, server);
        std::thread sink(
            [server, total = content.size()]
            {
                std::vector<char> buffer(65536);
                size_t got = 0;
                while (got < total)
                {
                    const ssize_t n = ::recv(server, buffer.data(), buffer.size(), 0);
                    if (n <= 0)
                        break;
                    got += static_cast<size_t>(n);
                }
                ::send(server, "!", 1, MSG_NOSIGNAL);
            });
        for (size_t at = 0; at < content.size();)
        {
            const ssize_t n =
                ::send(client, content.data() + at, content.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        char marker = 0;
        if (::recv(client, &marker, 1, 0) != 1)
            state.SkipWithError("the copy failed");
        sink.join();
        ::close(client);
        ::close(server);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}

// The SHA-1 of the large file's bytes, as OpenSSL computes it over one buffer.
void Sha1OfContent(benchmark::State& state)
{
    const std::string content = Content(static_cast<size_t>(state.range(0)) << 20);
    unsigned char digest[EVP_MAX_MD_SIZE];
    for (auto _ : state)
    {
        unsigned int length = 0;
        if (EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha1(), nullptr) != 1 ||
            length != 20)
            state.SkipWithError("the digest failed");
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}

// The tree of the SubmitNewTree and GitAddCommit lines, written once: d<k>/f<i>.txt.
struct TNewTree
{
    std::vector<std::string> m_aFolders;
    std::vector<std::string> m_aFiles; // below the root, "d3/f301.txt"
    std::string m_strRoot;

    static TNewTree& Get()
    {
        static TNewTree tree;
        return tree;
    }
    static size_t Count()
    {
        const char* env = std::getenv("TARNIX_BENCH_SUBMIT_FILES");
        return env ? std::strtoul(env, nullptr, 10) : 10000;
    }
    TNewTree()
    {
        char name[] = "/tmp/bench_submit_tree_XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        m_strRoot = name;
        uint32_t x = 27;
        std::string content;
        for (size_t i = 0; i < Count(); ++i)
        {
            if (i % 100 == 0)
            {
                m_aFolders.push_back("d" + std::to_string(i / 100));
                ::mkdir((m_strRoot + "/" + m_aFolders.back()).c_str(), 0755);
            }
            m_aFiles.push_back(m_aFolders.back() + "/f" + std::to_string(i) + ".txt");
            x = x * 1664525u + 1013904223u;
            content.resize(1024 + (x >> 8) % 3072);
            for (size_t j = 0; j < content.size(); ++j)
            {
                x = x * 1664525u + 1013904223u;
                content[j] = j % 64 == 63 ? '\n' : static_cast<char>('a' + (x >> 24) % 26);
            }
            std::ofstream(m_strRoot + "/" + m_aFiles.back(), std::ios::binary) << content;
        }
    }
    ~TNewTree()
    {
        if (std::system(("rm -rf '" + m_strRoot + "' '" + m_strRoot + ".git'").c_str()) != 0)
            std::abort();
    }
};

// Mean wall-clock milliseconds of an iteration, per line, for the table.
std::map<std::string, double> g_aTreeTimes;

double Milliseconds(std::chrono::steady_clock::duration elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// The stateful server with alice and the stream main (5) of Main (1), and a workspace on the
// tree with every file and folder recorded as an add, logged in.
struct TTreeSubmitSetup
{
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    VCM::TObjectInvokeRef<CPeerClientProxy> m_pProxy;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_pRepos;
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    std::unique_ptr<VRW::CWorkspacePtr> m_pHold;
    bool m_bReady = false;
    std::string m_strFailed; // what went wrong when not ready

    explicit TTreeSubmitSetup(const TNewTree& tree)
    {
        m_oModel.AddUser("alice", "secret");
        m_oModel.AddStream(m_oModel.AddRepos("Main"), "main");
        m_oServer.Start();
        if (!BENCH::LogInAsAlice(m_oServer.GetPort(), m_pProxy, m_pRepos))
        {
            m_strFailed = "the login failed";
            return;
        }
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(m_pRepos.GetObject(), SubmitWorkspaceDefinition(tree.m_strRoot),
                                VDB::LINE_ENDING_LF, true));
        m_pHold = std::make_unique<VRW::CWorkspacePtr>(m_oWorkspace.GetObject());
        VRW::CWSDatabase& db = *m_oWorkspace.GetObject()->GetDB();
        {
            VDB::CTransaction txn(db.GetDB(), 60000);
            AddUpdatedRoot(db, txn, m_oModel.FindStream(5)->m_nRootFolder);
            VDB::CIterator<VDB::TReposConfigRecord> config(&db.GetConfigTable(), 0, &txn);
            VDB::TReposConfigRecord record;
            if (config.GetFirst(&record, true))
            {
                record.Props.SetProperty(0, true);
                config.Update(&record);
            }
            config.Close();
            BENCH::AddFileType(db, txn, L"text/plain", L"u", L"*.txt");
            txn.Commit();
            db.FlushStreamCache();
            db.ClearMIMEEntries();
        }
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
            m_oWorkspace.GetObject()->GetChangeProxy(nullptr, false);
        proxy->SetSendChanges(false);
        for (const std::string& folder : tree.m_aFolders)
        {
            VCM::CFilePath path;
            path.Parse(VCM::CString(("/" + folder).c_str(), wxConvUTF8));
            if (proxy->AddFolder(path, VCM::CString(), false) != 0)
            {
                m_strFailed = "the folder " + folder + " could not be added";
                return;
            }
        }
        for (const std::string& file : tree.m_aFiles)
        {
            VCM::CFilePath path;
            path.Parse(VCM::CString(("/" + file).c_str(), wxConvUTF8));
            if (proxy->AddFile(path, false, nullptr, false, VCM::CString(L"text/plain"),
                               VCM::CString()) != 0)
            {
                m_strFailed = "the file " + file + " could not be added";
                return;
            }
        }
        m_bReady = proxy->Commit() == 0;
        if (!m_bReady)
            m_strFailed = "the adds could not be committed";
    }
    ~TTreeSubmitSetup()
    {
        m_pHold.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        if (m_pRepos.IsOk())
            m_pRepos->Closedown();
        m_pRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
        m_pProxy->DropConnection();
        m_oServer.Stop();
    }
};

void SubmitNewTree(benchmark::State& state)
{
    const TNewTree& tree = TNewTree::Get();
    std::chrono::steady_clock::duration timed{};
    for (auto _ : state)
    {
        state.PauseTiming();
        if (std::system(("rm -rf '" + tree.m_strRoot + "/.tarnix'").c_str()) != 0)
            std::abort();
        auto setup = std::make_unique<TTreeSubmitSetup>(tree);
        if (!setup->m_bReady)
        {
            state.SkipWithError(setup->m_strFailed.c_str());
            break;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();

        setup->m_pRepos->GoOnline();
        VCM::TObjectInvokeRef<VRO::CReposView> view = setup->m_pRepos->GetReposViewOnline();
        VCM::TObjectInvokeRef<VRO::CSubmitState> submit =
            view.IsOk()
                ? VRO::CSubmitState::Begin(*view.GetObject(), *setup->m_pHold, VCM::CString())
                : VCM::TObjectInvokeRef<VRO::CSubmitState>();
        if (!submit.IsOk() || submit->SubmitToServer(L"bench", nullptr, nullptr, nullptr, nullptr,
                                                     VCM::CString(), VCM::CString()) != 0)
        {
            state.SkipWithError("the submit failed");
            break;
        }

        timed += std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        const size_t stored = setup->m_oModel.GetStreamContent(5).size();
        submit = VCM::TObjectInvokeRef<VRO::CSubmitState>();
        view = VCM::TObjectInvokeRef<VRO::CReposView>();
        setup.reset();
        if (stored != tree.m_aFiles.size() + tree.m_aFolders.size())
        {
            state.SkipWithError("the server does not hold the whole tree");
            break;
        }
        state.ResumeTiming();
    }
    if (state.iterations() > 0)
        g_aTreeTimes["submit"] = Milliseconds(timed) / static_cast<double>(state.iterations());
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(tree.m_aFiles.size() * state.iterations()),
                           benchmark::Counter::kIsRate);
}

void GitAddCommit(benchmark::State& state)
{
    const TNewTree& tree = TNewTree::Get();
    // As durable as the submit's commit: the objects, the index and the branch on the disk
    // before it returns, the objects synced together as one batch.
    const std::string git = "git -c gc.auto=0 -c maintenance.auto=false -c core.fsync=added "
                            "-c core.fsyncMethod=batch --git-dir='" +
                            tree.m_strRoot + ".git' --work-tree='" + tree.m_strRoot + "' ";
    std::chrono::steady_clock::duration timed{};
    for (auto _ : state)
    {
        state.PauseTiming();
        if (std::system(("rm -rf '" + tree.m_strRoot + ".git' && " + git + "init -q && echo " +
                         ".tarnix >> '" + tree.m_strRoot + ".git/info/exclude'")
                            .c_str()) != 0)
        {
            state.SkipWithError("git init failed");
            break;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(
            (git + "add -A && " + git +
             "-c user.name=bench -c user.email=bench@localhost commit -qm tree > /dev/null")
                .c_str());
        timed += std::chrono::steady_clock::now() - start;
        if (status != 0)
        {
            state.SkipWithError("git add or commit failed");
            break;
        }
    }
    if (state.iterations() > 0)
        g_aTreeTimes["git"] = Milliseconds(timed) / static_cast<double>(state.iterations());
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(tree.m_aFiles.size() * state.iterations()),
                           benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(SubmitNewTree)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(GitAddCommit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(SubmitLargeFile)->Arg(0)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainLoopbackCopy)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Sha1OfContent)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    wxInitializer initializer;
    benchmark::Initialize(&argc, argv);
    BENCH::CRunTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The large file beside the plain copy; "beyond the fixed" takes the submit of an empty
    // file (the calls, the verdict and the commit) off the submit's time. The floor is that
    // submit with the content's SHA-1 added: the end message carries the digest, the calls
    // before the content come first, and the verdict, the commit's flush and message 11 after.
    const double fixed = reporter.Time("SubmitLargeFile/0");
    bool header = false;
    for (const char* size : {"4", "16"})
    {
        const double ours = reporter.Time(std::string("SubmitLargeFile/") + size);
        const double plain = reporter.Time(std::string("PlainLoopbackCopy/") + size);
        const double sha1 = reporter.Time(std::string("Sha1OfContent/") + size);
        if (ours <= 0 || plain <= 0)
            continue;
        // The peer is the longer of the plain copy and the digest of the same bytes.
        const double peer = std::max(plain, sha1);
        const double least = fixed > 0 ? fixed + sha1 : 0;
        if (!header)
            std::printf("\n%-26s %10s %10s %8s %8s %18s %10s %10s %10s\n",
                        "one large file (same run)", "submit ms", "plain ms", "ratio", "sha1 ms",
                        "beyond the fixed", "vs longer", "floor ms", "floor vs");
        header = true;
        std::printf("%-26s %10.1f %10.1f %8.2f %8.1f %18.2f %10.2f %10.1f %10.2f\n",
                    (std::string(size) + " MiB").c_str(), ours, plain, ours / plain, sha1,
                    fixed > 0 ? (ours - fixed) / plain : 0, ours / peer, least, least / peer);
    }
    if (g_aTreeTimes.count("submit") && g_aTreeTimes.count("git"))
    {
        const double git = g_aTreeTimes["git"];
        std::printf("\n%-44s %10s %10s\n", "a tree of new files (same run, same tree)", "ms",
                    "vs git");
        std::printf("%-44s %10.1f %10.2f\n", "submit to the test server", g_aTreeTimes["submit"],
                    git > 0 ? g_aTreeTimes["submit"] / git : 0);
        std::printf("%-44s %10.1f %10.2f\n", "git add -A && git commit", git, 1.0);
    }
    benchmark::Shutdown();
    return 0;
}
