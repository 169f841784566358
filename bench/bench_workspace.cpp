// Change detection of a recorded workspace against git on the same committed tree, and SHA-1
// against openssl, all in one run.
//
// The tree (bench_recorded_tree.h): TARNIX_BENCH_WS_FILES files (default 100000) of 1-32 KiB
// in about one folder per hundred files, its git repository inside it. Passes:
//   WorkspaceTreePass     every file by modification time, the whole tree at once on the
//                         default threads (/1: on the caller's thread alone)
//   WorkspaceTimePass     the same folder at a time, one thread
//   WorkspaceDigestPass   every file by content digest
//   GitStatusNoUntracked  "git status --porcelain -uno"
//   GitStatus             "git status --porcelain" (with the untracked scan)
//   Sha1Files             SHA-1 over every file's bytes
//   Sha1Memory16K         SHA-1 over 16 KiB blocks in memory
//   OpensslSpeed          "openssl speed -bytes 16384 -seconds 1 sha1", parsed
// A table at the end gives the rates side by side with their ratios. The tree goes at exit.
#include "vcm/VCMDigest.h"
#include "vro/VROFileEnum.h"
#include "vrw/VRWWorkspace.h"

#include "bench_recorded_tree.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace TARNIX;

namespace
{

BENCH::CRecordedTree& Tree()
{
    // 1-32 KiB files spread over count / 100 folders, the repository inside the tree.
    static BENCH::CRecordedTree tree(
        {"TARNIX_BENCH_WS_FILES", "/tmp/tarnix-bench-ws-XXXXXX", 31 * 1024, true, false});
    return tree;
}

std::map<std::string, double> g_aRates; // last rate of each pass, for the table

void Pass(benchmark::State& state, VRW::TCheckType type)
{
    BENCH::CRecordedTree& tree = Tree();
    const auto& paths = tree.Paths();
    size_t unchanged = 0;
    for (auto _ : state)
    {
        unchanged = 0;
        for (const VCM::CFilePath& path : paths)
            unchanged +=
                tree.Workspace().IsFileChanged(path, type, nullptr) == VRW::tnxFileUnchanged;
    }
    if (unchanged != paths.size())
        state.SkipWithError("a file was taken as changed");
    BENCH::SetFilesPerSecond(state, paths.size());
}

// The folders below the root, from the root's listing.
std::vector<VCM::CString> Folders(VRW::CWorkspace& workspace)
{
    std::vector<VCM::CString> folders;
    if (VRO::CFileEnum* root =
            workspace.GetFileEnum(VCM::CFilePath(), true, VRW::CWorkspace::FILE_ENUM_FOLDERS))
    {
        VRO::TFolder folder;
        for (bool more = root->GetFirstFolder(folder); more; more = root->GetNextFolder(folder))
            folders.push_back(folder.m_strName);
        root->Release();
    }
    return folders;
}

// The end of a folder-at-a-time pass: every file of the tree listed once and taken as
// unchanged, and the rate of files listed.
void ReportListedFiles(benchmark::State& state, const BENCH::CRecordedTree& tree, size_t listed,
                       size_t unchanged)
{
    if (listed != tree.Paths().size() || unchanged != listed)
        state.SkipWithError("a file was not listed or taken as changed");
    BENCH::SetFilesPerSecond(state, listed);
}

// Counts the entries of one folder's answers and those taken as unchanged.
void CountChanges(const std::vector<VRW::CWorkspace::TListedChange>& changes, size_t& listed,
                  size_t& unchanged)
{
    for (const VRW::CWorkspace::TListedChange& change : changes)
    {
        ++listed;
        unchanged += change.m_eResult == VRW::tnxFileUnchanged;
    }
}

// The folder-at-a-time time pass: each folder's listing walked once, every entry's disk time
// judged as the file-by-file check judges it.
void BM_WorkspaceTimePass(benchmark::State& state)
{
    BENCH::CRecordedTree& tree = Tree();
    VRW::CWorkspace& workspace = tree.Workspace();
    size_t listed = 0;
    size_t unchanged = 0;
    std::vector<VRW::CWorkspace::TListedChange> changes;
    for (auto _ : state)
    {
        listed = 0;
        unchanged = 0;
        for (const VCM::CString& name : Folders(workspace))
        {
            VCM::CFilePath path;
            path.Add(name);
            if (workspace.GetFolderChangesByTime(path, changes) == VRW::tnxFileSuccess)
                CountChanges(changes, listed, unchanged);
        }
    }
    ReportListedFiles(state, tree, listed, unchanged);
}

// The whole tree at once; the argument is the thread count (0: the default).
void BM_WorkspaceTreePass(benchmark::State& state)
{
    BENCH::CRecordedTree& tree = Tree();
    VRW::CWorkspace& workspace = tree.Workspace();
    const auto threads = static_cast<unsigned int>(state.range(0));
    size_t listed = 0;
    size_t unchanged = 0;
    std::vector<VRW::CWorkspace::TFolderChanges> folders;
    for (auto _ : state)
    {
        listed = 0;
        unchanged = 0;
        if (workspace.GetTreeChangesByTime(VCM::CFilePath(), folders, threads) !=
            VRW::tnxFileSuccess)
            break;
        for (const VRW::CWorkspace::TFolderChanges& folder : folders)
            CountChanges(folder.m_aChanges, listed, unchanged);
    }
    ReportListedFiles(state, tree, listed, unchanged);
}

// The listings the workspace view shows: every entry with its file record, head revision
// type, locks and disk state.
void BM_WorkspaceListingPass(benchmark::State& state)
{
    BENCH::CRecordedTree& tree = Tree();
    VRW::CWorkspace& workspace = tree.Workspace();
    size_t listed = 0;
    size_t unchanged = 0;
    for (auto _ : state)
    {
        listed = 0;
        unchanged = 0;
        for (const VCM::CString& name : Folders(workspace))
        {
            VCM::CFilePath path;
            path.Add(name);
            VRO::CFileEnum* listing =
                workspace.GetFileEnum(path, true, VRW::CWorkspace::FILE_ENUM_FILES);
            if (!listing)
                continue;
            VRO::TFile file;
            for (bool more = listing->GetFirstFile(file); more; more = listing->GetNextFile(file))
            {
                ++listed;
                unchanged += (file.m_nState & 0x0100) == 0;
            }
            listing->Release();
        }
    }
    ReportListedFiles(state, tree, listed, unchanged);
}
void BM_WorkspaceTimePerFile(benchmark::State& state)
{
    Pass(state, VRW::tnxCheckModTime);
}
void BM_WorkspaceDigestPass(benchmark::State& state)
{
    Pass(state, VRW::tnxCheckDigest);
}

void GitPass(benchmark::State& state, bool untracked)
{
    BENCH::CRecordedTree& tree = Tree();
    const std::string command = tree.Git() + "status --porcelain" + (untracked ? "" : " -uno");
    std::string output;
    for (auto _ : state)
        output = BENCH::Shell(command);
    if (!output.empty())
        state.SkipWithError("git saw changes");
    BENCH::SetFilesPerSecond(state, tree.Files().size());
}

void BM_GitStatusNoUntracked(benchmark::State& state)
{
    GitPass(state, false);
}
void BM_GitStatus(benchmark::State& state)
{
    GitPass(state, true);
}

void BM_Sha1Files(benchmark::State& state)
{
    BENCH::CRecordedTree& tree = Tree();
    std::vector<char> buffer(65536);
    for (auto _ : state)
        for (const BENCH::TTreeFile& f : tree.Files())
        {
            const std::string path = tree.Root() + "/" + f.m_strFolder + "/" + f.m_strName;
            const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW);
            VCM::CSHA1Digest sha;
            sha.Init();
            ssize_t n = 0;
            while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
                sha.Update(buffer.data(), static_cast<unsigned long>(n));
            ::close(fd);
            benchmark::DoNotOptimize(sha.GetDigest());
        }
    state.SetBytesProcessed(static_cast<int64_t>(tree.Bytes()) * state.iterations());
    BENCH::SetFilesPerSecond(state, tree.Files().size());
}

void BM_Sha1Memory16K(benchmark::State& state)
{
    std::vector<unsigned char> block(16384);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 31);
    for (auto _ : state)
    {
        VCM::CSHA1Digest sha;
        sha.Init();
        sha.Update(block.data(), static_cast<unsigned long>(block.size()));
        benchmark::DoNotOptimize(sha.GetDigest());
    }
    state.SetBytesProcessed(static_cast<int64_t>(block.size()) * state.iterations());
}

// openssl's own figure: the last column of its "sha1" line, in thousands of bytes per second.
void BM_OpensslSpeed(benchmark::State& state)
{
    double rate = 0;
    for (auto _ : state)
    {
        const std::string output =
            BENCH::Shell("openssl speed -bytes 16384 -seconds 1 sha1 2>/dev/null");
        const size_t line = output.rfind("\nsha1");
        if (line == std::string::npos)
        {
            state.SkipWithError("no openssl figure");
            return;
        }
        const std::string text = output.substr(line + 1, output.find('\n', line + 1) - line - 1);
        const size_t last = text.find_last_of(' ');
        rate = std::atof(text.c_str() + last + 1) * 1000.0;
    }
    state.counters["openssl_bytes/s"] = rate;
    g_aRates["openssl"] = rate;
}

BENCHMARK(BM_WorkspaceTreePass)
    ->Arg(0)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_WorkspaceTimePass)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WorkspaceListingPass)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WorkspaceTimePerFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GitStatusNoUntracked)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GitStatus)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WorkspaceDigestPass)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Sha1Files)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Sha1Memory16K)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OpensslSpeed)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Collects each run's rate for the table.
class CTableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const std::string name = run.benchmark_name();
            auto files = run.counters.find("files/s");
            if (files != run.counters.end())
                g_aRates[name] = files->second.value;
            auto bytes = run.counters.find("bytes_per_second");
            if (bytes != run.counters.end())
                g_aRates[name + "/bytes"] = bytes->second.value;
        }
    }
};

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
    // The listings read the client options, which need the toolkit's application traits.
    wxInitializer initializer;
    benchmark::Initialize(&argc, argv);
    CTableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double treeTime = Rate("BM_WorkspaceTreePass/0/");
    const double treeOne = Rate("BM_WorkspaceTreePass/1/");
    const double time = Rate("BM_WorkspaceTimePass");
    const double perFile = Rate("BM_WorkspaceTimePerFile");
    const double listings = Rate("BM_WorkspaceListingPass");
    const double digest = Rate("BM_WorkspaceDigestPass");
    const double gitNo = Rate("BM_GitStatusNoUntracked");
    const double git = Rate("BM_GitStatus/");
    // The memory pass has a byte rate only, recorded under its run name with "/bytes".
    const double memory = Rate("BM_Sha1Memory16K");
    const double openssl = g_aRates["openssl"];
    std::printf("\n%-40s %14s %10s\n", "pass (same run)", "files/s", "vs git -uno");
    std::printf("%-40s %14.0f %10.2f\n", "workspace, by time (whole tree)", treeTime,
                gitNo > 0 ? treeTime / gitNo : 0);
    std::printf("%-40s %14.0f %10.2f\n", "workspace, by time (whole tree, 1 thread)", treeOne,
                gitNo > 0 ? treeOne / gitNo : 0);
    std::printf("%-40s %14.0f %10.2f\n", "workspace, by time (folder at a time)", time,
                gitNo > 0 ? time / gitNo : 0);
    std::printf("%-40s %14.0f %10.2f\n", "workspace, listings with states", listings,
                gitNo > 0 ? listings / gitNo : 0);
    std::printf("%-40s %14.0f %10.2f\n", "workspace, by time (file by file)", perFile,
                gitNo > 0 ? perFile / gitNo : 0);
    std::printf("%-40s %14.0f %10.2f\n", "workspace, by digest", digest,
                gitNo > 0 ? digest / gitNo : 0);
    std::printf("%-40s %14.0f %10.2f\n", "git status --porcelain -uno", gitNo, 1.0);
    std::printf("%-40s %14.0f %10.2f\n", "git status --porcelain", git,
                gitNo > 0 ? git / gitNo : 0);
    std::printf("\n%-40s %14s %10s\n", "SHA-1 over 16 KiB blocks", "MB/s", "vs openssl");
    std::printf("%-40s %14.1f %10.2f\n", "ours", memory / 1e6, openssl > 0 ? memory / openssl : 0);
    std::printf("%-40s %14.1f %10.2f\n", "openssl speed -bytes 16384 sha1", openssl / 1e6, 1.0);
    benchmark::Shutdown();
    return 0;
}
