// The compare window filled from two sides of 10,000 and 100,000 files (bench_compare_sides.h):
// the comparison into both trees with their first layout, and a scroll through both trees a
// page at a time with every page painted. Time and the process's peak resident size are
// reported; the time per row should stay about the same from the small to the large run.
// Needs an X display (xvfb-run ./bench_compare_trees).

#include "vwc/VWCCompareWnd.h"
#include "vwc/VWCInstall.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"

#include "bench_compare_sides.h"
#include "bench_gui_main.h"

#include <benchmark/benchmark.h>

#include <wx/frame.h>
#include <wx/sizer.h>

#include <sys/resource.h>

namespace
{

using namespace TARNIX;

class CBenchFrame : public wxFrame, public VWX::CFrameBase
{
public:
    CBenchFrame() : wxFrame(nullptr, wxID_ANY, L"bench", wxDefaultPosition, wxSize(900, 700)) {}
    wxWindow* GetFrameWindow() override { return this; }
};

CBenchFrame* s_pFrame = nullptr;

double PeakMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Lays out what the trees marked dirty, as idle time would.
void Settle(VWC::CCompareWnd& window)
{
    for (VWC::CCompareTree* tree : {window.GetLeftTree(), window.GetRightTree()})
        if (tree->IsDirty())
        {
            tree->CalculatePositions();
            tree->AdjustMyScrollbars();
        }
}

void BM_TreeBuild(benchmark::State& state)
{
    BENCH::TList left, right;
    BENCH::MakeSides(static_cast<int>(state.range(0)), left, right);
    auto* window = new VWC::CCompareWnd(s_pFrame, nullptr);
    window->SetSize(s_pFrame->GetClientSize());
    window->SetFlatMode(false);
    for (auto _ : state)
    {
        window->ResetTrees();
        VWC::CDataManager().CreateTrees(left, right, window);
        Settle(*window);
        benchmark::DoNotOptimize(window->GetLeftTree()->GetContentHeight());
    }
    state.counters["peak_MiB"] = PeakMiB();
    state.SetItemsProcessed(state.iterations() * (left.GetCount() + right.GetCount()));
    window->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_TreeBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ScrollThrough(benchmark::State& state)
{
    BENCH::TList left, right;
    BENCH::MakeSides(static_cast<int>(state.range(0)), left, right);
    auto* window = new VWC::CCompareWnd(s_pFrame, nullptr);
    window->SetSize(s_pFrame->GetClientSize());
    window->SetFlatMode(true); // every file a row: the longest scroll
    VWC::CDataManager().CreateTrees(left, right, window);
    Settle(*window);
    long pages = 0;
    for (auto _ : state)
    {
        window->ScrollBy(-1, VWC::CCompareWnd::SCROLL_END);
        for (int i = 0; i < 200; ++i)
        {
            window->ScrollBy(1, VWC::CCompareWnd::SCROLL_PAGE);
            window->GetLeftTree()->Update();
            window->GetRightTree()->Update();
            ++pages;
        }
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["peak_MiB"] = PeakMiB();
    window->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_ScrollThrough)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return TARNIX::BENCH::RunGuiBenchmarks(argc, argv, s_pFrame, {&VWC::InstallCompareTool});
}
