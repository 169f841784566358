// The merge tool's model on two edited versions of a 100000-line file, beside git merge-file
// on the same three files in the same run. Each version changes 1 % (perMille 10) or 10 %
// (100) of the base's lines, the two at different places, with a few changes in common.
//
// MergeChunks/<case>: hash the three loaded texts and merge them into chunks.
// MergeRows/<case>: the aligned rows of file 1 against file 2 from those chunks, with the
// intra-line scripts. MergedText/<case>: the merged pane's first text from the chunks.
// GitMergeFile/<case>: "git merge-file -p" on the files (skipped when git is not installed),
// process start included; compare the CPU column with its cpu_ms counter, the child's user
// and system time per run.

#include "vcm/VCMDiffFile.h"
#include "vfh/VFHFileReadStream.h"
#include "vwm/VWMMergeData.h"
#include "vwx/diff/VWXDiffData.h"

#include "bench_peer.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>
#include <wx/string.h>

#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

using namespace TARNIX;

namespace
{

constexpr int LINES = 100000;

struct TFiles
{
    std::string m_strBase;
    std::string m_strOne;
    std::string m_strTwo;
};

std::string Folder()
{
    static const std::string folder = []
    {
        char templ[] = "/tmp/tarnix-bench-merge-XXXXXX";
        const char* made = mkdtemp(templ);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

std::string Line(std::mt19937& rng, int n)
{
    return "    value_" + std::to_string(n) + " = compute(" + std::to_string(rng() % 100000) +
           ", state);\n";
}

// Writes the three files of a case once.
const TFiles& Files(int perMille)
{
    static TFiles files[2];
    TFiles& set = files[perMille == 10 ? 0 : 1];
    if (!set.m_strBase.empty())
        return set;
    std::mt19937 rng(static_cast<unsigned>(perMille));
    const std::string name = Folder() + "/" + std::to_string(perMille);
    set = TFiles{name + "-base.txt", name + "-one.txt", name + "-two.txt"};
    std::ofstream base(set.m_strBase);
    std::ofstream one(set.m_strOne);
    std::ofstream two(set.m_strTwo);
    for (int i = 0; i < LINES; ++i)
    {
        const std::string line = Line(rng, i);
        base << line;
        // Changes of the two versions stay apart: file 1 edits even stretches of 20 lines,
        // file 2 odd ones; one change in ten is made in both alike.
        const bool changed = static_cast<int>(rng() % 1000) < perMille;
        const bool even = (i / 20) % 2 == 0;
        const bool both = changed && rng() % 10 == 0;
        const std::string edited = Line(rng, i + LINES);
        one << (changed && (even || both) ? edited : line);
        two << (changed && (!even || both) ? edited : line);
    }
    return set;
}

void Open(VFH::CFileReadStream& stream, const std::string& path)
{
    stream.Open(wxString::FromUTF8(path).wc_str(),
                VFH::STREAM_TEXT | VFH::STREAM_DISABLE_LINE_ENDINGS);
    stream.SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
}

// The model loaded from the case's files.
void Load(VWM::CMergeData& data, int perMille)
{
    const TFiles& files = Files(perMille);
    VFH::CFileReadStream base;
    VFH::CFileReadStream one;
    VFH::CFileReadStream two;
    Open(base, files.m_strBase);
    Open(one, files.m_strOne);
    Open(two, files.m_strTwo);
    data.Init(&base, &one, &two);
}

void MergeChunks(benchmark::State& state)
{
    VWM::CMergeData data;
    Load(data, static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        data.GenerateMergeChunks(false, false);
        benchmark::DoNotOptimize(data.GetMergeChunks().GetSize());
    }
    state.counters["chunks"] = data.GetMergeChunks().GetSize();
    state.counters["conflict"] = data.HasConflict() ? 1 : 0;
}

void MergeRows(benchmark::State& state)
{
    VWM::CMergeData data;
    Load(data, static_cast<int>(state.range(0)));
    data.GenerateMergeChunks(false, false);
    VWX::CDiffData rows;
    for (auto _ : state)
    {
        rows.GenerateLinePairs(data.GetMergeChunks(), data.GetFile1Diff(), data.GetFile2Diff(),
                               false, 70, 4);
        benchmark::DoNotOptimize(rows.GetNoOfLinePairs());
    }
    state.counters["rows"] = rows.GetNoOfLinePairs();
    state.counters["blocks"] = rows.GetDiffTotal();
}

void MergedText(benchmark::State& state)
{
    VWM::CMergeData data;
    Load(data, static_cast<int>(state.range(0)));
    data.GenerateMergeChunks(false, false);
    size_t length = 0;
    for (auto _ : state)
    {
        const wxString text = data.GetInitialMergedText(L"\n");
        length = text.length();
        benchmark::DoNotOptimize(length);
    }
    state.counters["characters"] = static_cast<double>(length);
}

void GitMergeFile(benchmark::State& state)
{
    const TFiles& files = Files(static_cast<int>(state.range(0)));
    // merge-file rewrites its first file unless -p is given: -p prints to /dev/null.
    const char* argv[] = {"git",
                          "merge-file",
                          "-p",
                          files.m_strOne.c_str(),
                          files.m_strBase.c_str(),
                          files.m_strTwo.c_str(),
                          nullptr};
    // The exit status is the number of conflicts; one above 127 an error.
    BENCH::RunPeerProgram(state, argv, 1, 127, "git is not installed", "git merge-file failed");
}

} // namespace

BENCHMARK(MergeChunks)->ArgName("perMille")->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(MergeRows)->ArgName("perMille")->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(MergedText)->ArgName("perMille")->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(GitMergeFile)->ArgName("perMille")->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    wxInitializer toolkit;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::string folder = Folder();
    for (int perMille : {10, 100})
        for (const char* part : {"-base.txt", "-one.txt", "-two.txt"})
            std::remove((folder + "/" + std::to_string(perMille) + part).c_str());
    rmdir(folder.c_str());
    return 0;
}
