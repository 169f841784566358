// The consistency check of a recorded workspace against git on the same committed tree, in
// one run.
//
// The tree (bench_recorded_tree.h): TARNIX_BENCH_CC_FILES files (default 100000) of 1-4 KiB,
// 100 to a folder (1000 folders), its git repository beside it. Passes:
//   AnalyseNormal        CConsistencyCheck::Analyse, flags 0x0f, times compared (scan thread)
//   AnalyseFreshlyOpened the same on a workspace opened for it (its open timed, its close not),
//                        as a command of the program finds it; git status opens its index too
//   AnalyseForce         the same in the force mode: every file hashed
//   GitStatus            "git status --porcelain"
//   GitStatusTouched     "git status --porcelain" after every file's time changed (untimed),
//                        so that it reads every file's content again
// Every pass must find nothing changed. A table at the end gives the times side by side with
// their ratios to git status. The tree goes at exit.
#include "vrw/VRWConsistencyCheck.h"
#include "vrw/VRWWorkspacePtr.h"

#include "bench_recorded_tree.h"
#include "bench_run_times.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace TARNIX;

namespace
{

BENCH::CRecordedTree& Tree()
{
    // 1-4 KiB files, 100 to a folder, the repository beside the tree.
    static BENCH::CRecordedTree tree(
        {"TARNIX_BENCH_CC_FILES", "/tmp/tarnix-bench-cc-XXXXXX", 3 * 1024, false, true});
    return tree;
}

void Analyse(benchmark::State& state, bool force, bool reopen = false)
{
    BENCH::CRecordedTree& tree = Tree();
    VCM::CArray<VCM::CFilePath> folders;
    folders.Add(VCM::CFilePath());
    const VCM::CArray<VCM::CFilePath> none;
    size_t found = 0;
    for (auto _ : state)
    {
        if (reopen)
        {
            state.PauseTiming();
            tree.Close();
            state.ResumeTiming();
            tree.Open();
        }
        VRW::CConsistencyCheck check{VRW::CWorkspacePtr(&tree.Workspace())};
        if (!check.Analyse(folders, 0x0f, force, none, none))
        {
            state.SkipWithError("the analysis failed");
            return;
        }
        found = check.GetNewFiles().GetCount() + check.GetNewFolders().GetCount() +
                check.GetEditedFiles().GetCount() + check.GetMissingFiles().GetCount() +
                check.GetMissingFolders().GetCount() + check.GetUnreadableItems().GetCount();
    }
    if (found != 0)
        state.SkipWithError("the check saw changes");
    BENCH::SetFilesPerSecond(state, tree.Files().size());
}

void BM_AnalyseNormal(benchmark::State& state)
{
    Analyse(state, false);
}
void BM_AnalyseForce(benchmark::State& state)
{
    Analyse(state, true);
}
void BM_AnalyseFreshlyOpened(benchmark::State& state)
{
    Analyse(state, false, true);
}

// Gives every file a new time, one second on from the last, outside the timing.
void TouchAll(benchmark::State& state, long& stamp)
{
    state.PauseTiming();
    BENCH::CRecordedTree& tree = Tree();
    tree.SetTimes(++stamp);
    state.ResumeTiming();
}

void GitPass(benchmark::State& state, bool touch)
{
    BENCH::CRecordedTree& tree = Tree();
    const std::string command = tree.Git() + "status --porcelain";
    std::string output;
    long stamp = BENCH::kFileTime + 1000;
    for (auto _ : state)
    {
        if (touch)
            TouchAll(state, stamp);
        output = BENCH::Shell(command);
    }
    if (touch)
    {
        // Back to the recorded times, for the passes that follow (the timing has ended).
        tree.SetTimes(BENCH::kFileTime);
        BENCH::Shell(command);
    }
    if (!output.empty())
        state.SkipWithError("git saw changes");
    BENCH::SetFilesPerSecond(state, tree.Files().size());
}

void BM_GitStatus(benchmark::State& state)
{
    GitPass(state, false);
}
void BM_GitStatusTouched(benchmark::State& state)
{
    GitPass(state, true);
}

BENCHMARK(BM_GitStatus)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_AnalyseNormal)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_AnalyseFreshlyOpened)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_GitStatusTouched)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AnalyseForce)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The listings read the client options, which need the toolkit's application traits.
    wxInitializer initializer;
    benchmark::Initialize(&argc, argv);
    BENCH::CRunTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double git = reporter.Time("BM_GitStatus");
    const auto line = [git](const char* name, double ms)
    { std::printf("%-44s %10.1f %10.2f\n", name, ms, git > 0 ? ms / git : 0); };
    std::printf("\n%-44s %10s %10s\n", "pass (same run, same tree)", "ms", "vs git");
    line("consistency check, normal mode", reporter.Time("BM_AnalyseNormal"));
    line("consistency check, freshly opened workspace", reporter.Time("BM_AnalyseFreshlyOpened"));
    line("consistency check, force mode", reporter.Time("BM_AnalyseForce"));
    line("git status --porcelain", git);
    line("git status --porcelain, every file touched", reporter.Time("BM_GitStatusTouched"));
    benchmark::Shutdown();
    return 0;
}
