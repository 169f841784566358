// The list view filling itself from a node's children, next to a plain report list control
// filled with the same rows in the same run: 1k, 10k and 100k children, shown fresh and merged
// again after a refresh that changed one child; the tree-list view showing them as one level,
// fresh and merged; and the children freed again. Needs an X display
// (xvfb-run ./bench_listview).

#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/views/VWXListView.h"
#include "vwx/views/VWXTreeListView.h"

#include "bench_gui_main.h"

#include <benchmark/benchmark.h>

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/listctrl.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace TARNIX;

class CBenchFrame : public wxFrame, public VWX::CFrameBase
{
public:
    CBenchFrame() : wxFrame(nullptr, wxID_ANY, L"bench", wxDefaultPosition, wxSize(640, 480)) {}
    wxWindow* GetFrameWindow() override { return this; }
};

class CRowNode : public VWX::CNode
{
public:
    explicit CRowNode(int i)
        : CNode(VWX::NODE_STREAM_FILE, nullptr, VWX::IMAGE_NONE, VWX::IMAGE_NONE,
                VCM::CString(wxString::Format(L"file-%06d.cpp", i)), 0),
          m_strSize(wxString::Format(L"%d", i * 37 % 100000))
    {
    }
    VCM::CString GetListColTxt(int col) override { return col == 0 ? GetTreeTxt() : m_strSize; }
    void SetSize(const VCM::CString& size) { m_strSize = size; }

private:
    VCM::CString m_strSize;
};

class CListNode : public VWX::CNode
{
public:
    CListNode()
        : CNode(VWX::NODE_STREAM_FOLDER, nullptr, VWX::IMAGE_NONE, VWX::IMAGE_NONE, L"list", 0)
    {
    }
    std::vector<std::unique_ptr<CRowNode>> m_aRows;
    void DoRefresh(VCM::CArray<VWX::CNodePtr>& children) override
    {
        for (auto& row : m_aRows)
            children.Add(VWX::CNodePtr(row.get()));
    }
    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int col) const override { return col == 0 ? L"Name" : L"Size"; }
    int GetListColWidth(int) const override { return 120; }
};

CBenchFrame* s_pFrame = nullptr;

std::unique_ptr<CListNode> MakeList(int count)
{
    auto list = std::make_unique<CListNode>();
    for (int i = 0; i < count; ++i)
        list->m_aRows.push_back(std::make_unique<CRowNode>(i));
    list->GetChildCount();
    return list;
}

void BM_ListViewFresh(benchmark::State& state)
{
    auto list = MakeList(static_cast<int>(state.range(0)));
    VWX::CListView view(s_pFrame, VWX::CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 0);
    for (auto _ : state)
    {
        view.SetNode(VWX::CNodePtr(list.get()));
        view.Populate();
        benchmark::DoNotOptimize(view.GetItemCount());
        view.OnNavigateAway(true);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ListViewMerged(benchmark::State& state)
{
    auto list = MakeList(static_cast<int>(state.range(0)));
    VWX::CListView view(s_pFrame, VWX::CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 0);
    view.SetNode(VWX::CNodePtr(list.get()));
    view.Populate();
    size_t changed = 0;
    for (auto _ : state)
    {
        // One child changed, as a refresh after one edit finds it.
        list->m_aRows[changed++ % list->m_aRows.size()]->SetSize(L"changed");
        list->Refresh(0, true, false);
        view.InsertItems();
        benchmark::DoNotOptimize(view.GetItemCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The tree-list view showing the same children as the one level under its top row.
void BM_TreeListViewFresh(benchmark::State& state)
{
    auto list = MakeList(static_cast<int>(state.range(0)));
    VWX::CTreeListView view(s_pFrame, VWX::CPerspectivePtr());
    for (auto _ : state)
    {
        view.SetNode(VWX::CNodePtr(list.get()));
        view.Populate();
        benchmark::DoNotOptimize(view.GetTopItem());
        view.OnNavigateAway(true);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TreeListViewMerged(benchmark::State& state)
{
    auto list = MakeList(static_cast<int>(state.range(0)));
    VWX::CTreeListView view(s_pFrame, VWX::CPerspectivePtr());
    view.SetNode(VWX::CNodePtr(list.get()));
    view.Populate();
    size_t changed = 0;
    for (auto _ : state)
    {
        list->m_aRows[changed++ % list->m_aRows.size()]->SetSize(L"changed");
        list->Refresh(0, true, false);
        view.Refresh(VWX::CNodePtr(list.get()), false);
        benchmark::DoNotOptimize(view.GetTopItem());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same rows put into a plain report list: the toolkit's own cost.
void BM_PlainListCtrl(benchmark::State& state)
{
    auto list = MakeList(static_cast<int>(state.range(0)));
    wxListCtrl control(s_pFrame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    control.InsertColumn(0, L"Name", wxLIST_FORMAT_LEFT, 120);
    control.InsertColumn(1, L"Size", wxLIST_FORMAT_LEFT, 120);
    for (auto _ : state)
    {
        control.DeleteAllItems();
        long row = 0;
        for (auto& node : list->m_aRows)
        {
            row = control.InsertItem(row + (row ? 1 : 0), node->GetListColTxt(0));
            control.SetItem(row, 1, node->GetListColTxt(1));
            control.SetItemData(row, static_cast<long>(node->GetID()));
        }
        benchmark::DoNotOptimize(control.GetItemCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A family freed as a factory frees it, newest first: each child leaves its parent's list
// without a scan of its siblings.
void BM_FreeChildren(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto list = MakeList(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        while (!list->m_aRows.empty())
            list->m_aRows.pop_back();
        benchmark::DoNotOptimize(list->GetChildren().GetSize());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ListViewFresh)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListViewMerged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListCtrl)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeListViewFresh)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeListViewMerged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeChildren)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return TARNIX::BENCH::RunGuiBenchmarks(argc, argv, s_pFrame);
}
