// The stream comparison of two sides: N files in N / 20 folders (two levels), the right side
// with one file in ten changed (half of those edited, a quarter renamed, a quarter moved to the
// other end of their folder), for N = 10,000 and 100,000. Time per comparison and the process's
// peak resident size are reported; the time per entry should stay about the same from the small
// to the large run (growth near linear).

#include "bench_compare_sides.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>

namespace
{

using namespace TARNIX;
using BENCH::MakeSides;
using BENCH::TList;

class CCountingOutput : public VWC::CCompareOutputBase
{
public:
    using VWC::CCompareOutputBase::AddFile;
    using VWC::CCompareOutputBase::AddFolder;
    void AddFolder(int, int, const VCM::CString&, TState) override { ++m_nRows; }
    void CloseFolder(TState) override {}
    void AddFile(int, int, const VCM::CString&, TState state) override
    {
        ++m_nRows;
        m_nDiffering += state != CMP_MATCHING;
    }
    void BeginDataAdd() override {}
    void EndDataAdd() override {}
    long m_nRows = 0;
    long m_nDiffering = 0;
};

long PeakKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_Compare(benchmark::State& state)
{
    TList left, right;
    MakeSides(static_cast<int>(state.range(0)), left, right);
    long rows = 0, differing = 0;
    for (auto _ : state)
    {
        CCountingOutput out;
        VWC::CDataManager manager;
        manager.CreateTrees(left, right, &out);
        rows = out.m_nRows;
        differing = out.m_nDiffering;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["differing"] = static_cast<double>(differing);
    state.counters["peak_MiB"] = static_cast<double>(PeakKiB()) / 1024.0;
    state.counters["ns_per_entry"] = benchmark::Counter(
        static_cast<double>(left.GetCount() + right.GetCount()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * (left.GetCount() + right.GetCount()));
}
BENCHMARK(BM_Compare)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
