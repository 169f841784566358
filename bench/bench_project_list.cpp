// An item list of 20,000 tasks of one version from the stateful test server: the list node
// fetches them with its status filter, the list view shows them, sorts them by priority and
// scrolls to the end; a change of filter fetches and shows them again. Next to it in the same
// run, a plain report list control filled with the same names after the same query. The
// resident memory per listed item is reported as a counter. Needs an X display
// (xvfb-run ./bench_project_list).

#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposView.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXListView.h"
#include "vwxprojects/VWXProjectsStartup.h"
#include "vwxprojects/VWXStreamTypeListNode.h"
#include "vwxprojects/VWXStreamTypeNode.h"

#include "bench_gui_main.h"
#include "bench_test_server_login.h"

#include <benchmark/benchmark.h>

#include "bench_gui_server.h"

#include <wx/frame.h>
#include <wx/listctrl.h>

#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

using namespace TARNIX;

constexpr int kItems = 20000;

using BENCH::CBenchFactory;
using BENCH::CBenchFrame;

CBenchFrame* s_pFrame = nullptr;

struct TServer : BENCH::CBenchServer
{
    uint32_t version = 0;
};

TServer& Server()
{
    static TServer s;
    if (s.server)
        return s;
    s.model.AddUser("alice", "secret");
    const uint32_t reposID = s.model.AddRepos("Main");
    const uint32_t stream = s.model.AddStream(reposID, "main");
    TEST::TModelProjectItem project;
    project.m_strName = "Web";
    const uint32_t projectID = s.model.Projects().Add(project);
    TEST::TModelProjectItem version;
    version.m_nType = 1;
    version.m_strName = "1.0";
    version.m_nParent = projectID;
    version.m_nProject = projectID;
    version.m_nStream = stream;
    s.version = s.model.Projects().Add(version);
    for (int i = 0; i < kItems; ++i)
    {
        TEST::TModelProjectItem task;
        task.m_nType = 3;
        task.m_strName = "task-" + std::to_string(100000 + i);
        task.m_nParent = s.version;
        task.m_nProject = projectID;
        task.m_nVersion = s.version;
        task.m_nPriority = static_cast<uint8_t>(1 + i % 5);
        task.m_nState = static_cast<uint8_t>(i % 7 == 0 ? 1 : 0);
        s.model.Projects().Add(task);
    }
    s.Start();
    return s;
}

long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

VWX::CStreamTypeListNodePtr ListNode(TServer& s)
{
    VWX::CStreamTypeNodePtr version =
        s.ok ? s.reposFactory->GetStreamDataNode(s.version, false) : VWX::CStreamTypeNodePtr();
    return version.IsOk() ? s.reposFactory->GetStreamTypeListNode(version)
                          : VWX::CStreamTypeListNodePtr();
}

// The list fetched with the filter and shown, sorted by priority and scrolled to its end.
void BM_ItemListPopulateSortScroll(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    VWX::CStreamTypeListNodePtr list = ListNode(s);
    if (!list.IsOk())
    {
        state.SkipWithError("no list node");
        return;
    }
    const long before = ResidentBytes();
    long rows = 0;
    for (auto _ : state)
    {
        VWX::CListView view(s_pFrame, VWX::CPerspectivePtr(), 22, -1, 0x202020, 0);
        view.SetSize(600, 400);
        list->SetFilter(16321);
        list->Refresh(0, true, false);
        view.SetNode(VWX::CNodePtr(list.GetNode()));
        view.Populate();
        list->SetSortCol(4, false);
        view.SortRows();
        rows = view.GetItemCount();
        if (rows != kItems)
            state.SkipWithError("not every task shown");
        view.EnsureVisible(rows - 1);
        view.Update();
        benchmark::DoNotOptimize(list->GetStatusText());
    }
    state.counters["resident_bytes_per_item"] =
        rows ? static_cast<double>(ResidentBytes() - before) / rows : 0;
    state.SetItemsProcessed(state.iterations() * kItems);
}

// A change of filter: the open tasks fetched again and shown.
void BM_ItemListChangeFilter(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    VWX::CStreamTypeListNodePtr list = ListNode(s);
    if (!list.IsOk())
    {
        state.SkipWithError("no list node");
        return;
    }
    VWX::CListView view(s_pFrame, VWX::CPerspectivePtr(), 22, -1, 0x202020, 0);
    view.SetSize(600, 400);
    view.SetNode(VWX::CNodePtr(list.GetNode()));
    bool open = false;
    for (auto _ : state)
    {
        open = !open;
        list->SetFilter(open ? 961 : 16321);
        list->Refresh(0, true, false);
        view.Populate();
        view.Update();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

// The same query, the names put into a plain report list, sorted by priority and scrolled.
void BM_BareListCtrl(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    for (auto _ : state)
    {
        wxListCtrl ctrl(s_pFrame, wxID_ANY, wxDefaultPosition, wxSize(600, 400),
                        wxLC_REPORT | wxLC_SINGLE_SEL);
        ctrl.AppendColumn(L"Name");
        ctrl.AppendColumn(L"Priority");
        VCM::TObjectInvokeRef<VRO::CReposView> view = s.repos->GetReposViewOnline();
        VRO::CStreamDataEnumPtr list =
            view.IsOk() ? view->GetStreamDataEnumChildren(s.version, 16321, 0x83F6)
                        : VRO::CStreamDataEnumPtr();
        if (!list.IsOk())
        {
            state.SkipWithError("no list");
            return;
        }
        VRO::TStreamData record;
        unsigned int pos = 0;
        long row = 0;
        for (bool more = list->GetFirst(record, pos); more; more = list->GetNext(record, pos))
        {
            const long item = ctrl.InsertItem(row++, record.Name);
            ctrl.SetItem(item, 1, wxString::Format(L"%u", record.Priority));
            ctrl.SetItemData(item, record.Priority);
        }
        ctrl.SortItems([](wxIntPtr a, wxIntPtr b, wxIntPtr) { return static_cast<int>(a - b); }, 0);
        if (ctrl.GetItemCount() != kItems)
            state.SkipWithError("not every task shown");
        ctrl.EnsureVisible(ctrl.GetItemCount() - 1);
        ctrl.Update();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_ItemListPopulateSortScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemListChangeFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListCtrl)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return TARNIX::BENCH::RunGuiBenchmarks(argc, argv, s_pFrame, {&VWX::InstallProjectsWindows});
}
