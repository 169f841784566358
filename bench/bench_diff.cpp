// Line diff of two 100000-line files, against GNU diff in the same run: files with 1 % and
// 10 % of their lines changed (perMille 10 and 100), two wholly different files (1000), and
// two unrelated files that share only their blank lines, braces and a few common statements
// (2000: every shared line is a candidate, and the search must stay bounded).
//
// Tarnix/<case>: read both files through the file streams, hash, diff and print the normal
// format to /dev/null, as a command-line diff does. TarnixEngine/<case>: hash and diff of
// texts already loaded. GnuDiff/<case>: the diff program on the same files (skipped when
// it is not installed), process start included. On a loaded machine wall times say little:
// compare the CPU column of Tarnix with the cpu_ms counter of GnuDiff, the child's user and
// system time per run.
//
// DiffRows/<case> (built with the GUI library): the rows of the side-by-side views from the
// same two loaded texts: hash, diff, align and the intra-line scripts of every edited row.

#include "vcm/VCMDiffFile.h"
#include "vcm/VCMDiffManager.h"
#include "vfh/VFHFileReadStream.h"
#ifdef TARNIX_BENCH_DIFF_ROWS
#include "vwx/diff/VWXDiffData.h"
#endif

#include "bench_peer.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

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

struct TPair
{
    std::string m_strOld; // path of text 1
    std::string m_strNew; // path of text 2
};

std::string Folder()
{
    static const std::string folder = []
    {
        char templ[] = "/tmp/tarnix-bench-diff-XXXXXX";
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

// A line of an unrelated file: a blank line, a brace or a common statement a quarter of the
// time, else a statement of that file's own.
std::string SharedOrOwn(std::mt19937& rng, const char* own, int n)
{
    static const char* const shared[] = {"\n", "    }\n", "    {\n", "        return result;\n",
                                         "        break;\n"};
    if (rng() % 4 == 0)
        return shared[rng() % 5];
    return std::string("    ") + own + "_" + std::to_string(n) + " = f(" +
           std::to_string(rng() % 100000) + ");\n";
}

// Writes the pair of a case once: changed per mille of the lines replaced, inserted or
// deleted; 1000 makes the second file wholly different, 2000 both files unrelated but for
// their shared lines.
const TPair& Pair(int perMille)
{
    static TPair pairs[4];
    const int index = perMille == 10 ? 0 : perMille == 100 ? 1 : perMille == 1000 ? 2 : 3;
    TPair& pair = pairs[index];
    if (!pair.m_strOld.empty())
        return pair;
    std::mt19937 rng(static_cast<unsigned>(perMille));
    pair.m_strOld = Folder() + "/old" + std::to_string(perMille) + ".txt";
    pair.m_strNew = Folder() + "/new" + std::to_string(perMille) + ".txt";
    std::ofstream oldFile(pair.m_strOld);
    std::ofstream newFile(pair.m_strNew);
    for (int i = 0; i < LINES; ++i)
    {
        if (perMille >= 2000)
        {
            oldFile << SharedOrOwn(rng, "alpha", i);
            newFile << SharedOrOwn(rng, "beta", i);
            continue;
        }
        const std::string line = Line(rng, i);
        oldFile << line;
        if (perMille >= 1000)
            newFile << "    other_" << i << " = different(" << rng() % 100000 << ");\n";
        else if (static_cast<int>(rng() % 1000) >= perMille)
            newFile << line;
        else
        {
            switch (rng() % 3)
            {
            case 0:
                newFile << Line(rng, i + LINES); // replaced
                break;
            case 1:
                newFile << line << Line(rng, i + 2 * LINES); // line inserted after it
                break;
            default:
                break; // deleted
            }
        }
    }
    return pair;
}

void Load(VCM::CDiffFile& file, const std::string& path)
{
    VFH::CFileReadStream stream;
    stream.Open(wxString::FromUTF8(path).wc_str(), VFH::STREAM_TEXT | VFH::STREAM_LF);
    stream.SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
    file.ReadFileData(&stream, false);
    stream.Close();
    file.GenerateHash(false, false);
}

void Tarnix(benchmark::State& state)
{
    const TPair& pair = Pair(static_cast<int>(state.range(0)));
    FILE* null = std::fopen("/dev/null", "w");
    for (auto _ : state)
    {
        VCM::CDiffFile a;
        VCM::CDiffFile b;
        Load(a, pair.m_strOld);
        Load(b, pair.m_strNew);
        VCM::CDiffManager diff;
        diff.DoDiff(a, b);
        diff.OutputAsDiff(null, a, b);
        benchmark::DoNotOptimize(diff.GetLCSList().GetCount());
    }
    std::fclose(null);
}

void TarnixEngine(benchmark::State& state)
{
    const TPair& pair = Pair(static_cast<int>(state.range(0)));
    VCM::CDiffFile a;
    VCM::CDiffFile b;
    Load(a, pair.m_strOld);
    Load(b, pair.m_strNew);
    VCM::CDiffManager diff;
    for (auto _ : state)
    {
        a.GenerateHash(false, false);
        b.GenerateHash(false, false);
        diff.DoDiff(a, b);
        benchmark::DoNotOptimize(diff.GetLCSList().GetCount());
    }
    state.counters["runs"] = diff.GetLCSList().GetCount();
}

#ifdef TARNIX_BENCH_DIFF_ROWS
void DiffRows(benchmark::State& state)
{
    const TPair& pair = Pair(static_cast<int>(state.range(0)));
    VCM::CDiffFile a;
    VCM::CDiffFile b;
    Load(a, pair.m_strOld);
    Load(b, pair.m_strNew);
    VWX::CDiffData rows;
    for (auto _ : state)
    {
        a.GenerateHash(false, false);
        b.GenerateHash(false, false);
        rows.GenerateLinePairs(a, b, false, 70, 4);
        benchmark::DoNotOptimize(rows.GetNoOfLinePairs());
    }
    int scripts = 0;
    for (unsigned i = 0; i < rows.GetNoOfLinePairs(); ++i)
        if (*rows.GetIntraLineEdits(i) != L'\0')
            ++scripts;
    state.counters["rows"] = rows.GetNoOfLinePairs();
    state.counters["blocks"] = rows.GetDiffTotal();
    state.counters["scripts"] = scripts;
}
#endif

void GnuDiff(benchmark::State& state)
{
    const TPair& pair = Pair(static_cast<int>(state.range(0)));
    std::string program = "diff";
    const char* argv[] = {program.c_str(), pair.m_strOld.c_str(), pair.m_strNew.c_str(), nullptr};
    BENCH::RunPeerProgram(state, argv, 1, 1, "GNU diff is not installed", "GNU diff failed");
}

} // namespace

BENCHMARK(Tarnix)
    ->ArgName("perMille")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(TarnixEngine)
    ->ArgName("perMille")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
#ifdef TARNIX_BENCH_DIFF_ROWS
BENCHMARK(DiffRows)->ArgName("perMille")->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(GnuDiff)
    ->ArgName("perMille")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    wxInitializer initializer;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::string folder = Folder();
    for (int perMille : {10, 100, 1000, 2000})
    {
        std::remove((folder + "/old" + std::to_string(perMille) + ".txt").c_str());
        std::remove((folder + "/new" + std::to_string(perMille) + ".txt").c_str());
    }
    rmdir(folder.c_str());
    return 0;
}
