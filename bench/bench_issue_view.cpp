// An issue view of 100,000 issues (one filter, the option that fetches all issues) listed by
// its node from the stateful test server and shown by a list view and by the tree-list view the
// perspective shows it in; sorted on the reference
// column; filtered on "All Fields"; exported as CSV; next to them in the same run, a bare report
// list filled with the same texts after the same fetch. The listing reports the resident memory
// per issue node. Needs an X display (xvfb-run ./bench_issue_view).

#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXFilterObject.h"
#include "vwx/views/VWXListView.h"
#include "vwx/views/VWXTreeListView.h"
#include "vwxissues/VWXIssueNodes.h"
#include "vwxissues/VWXIssueViewsNode.h"
#include "vwxissues/VWXIssuesStartup.h"

#include "bench_gui_main.h"
#include "bench_test_server_login.h"

#include <benchmark/benchmark.h>

#include "bench_gui_server.h"

#include <wx/filename.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace
{

using namespace TARNIX;

constexpr int kIssues = 100000;

using BENCH::CBenchFactory;
using BENCH::CBenchFrame;

CBenchFrame* s_pFrame = nullptr;

long ResidentKB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

struct TServer : BENCH::CBenchServer
{
    VWX::CIssueViewNode* view = nullptr;
};

TServer& Server()
{
    static TServer s;
    if (s.server)
        return s;
    s.model.AddUser("alice", "secret");
    s.model.AddRepos("Main");
    const uint32_t type = s.model.AddIssueType("Defect", "DEF-%d");
    const uint32_t open = s.model.AddIssueState(type, "Open");
    const uint32_t create = s.model.AddIssueAction(type, "Create", 0, open);
    TEST::TModelIssueField summary;
    summary.m_nType = type;
    summary.m_strName = "Summary";
    summary.m_nValueType = 1;
    const uint32_t field = s.model.AddIssueField(summary);
    for (TEST::TModelIssueType one : s.model.GetIssueTypes())
    {
        one.m_nCreation = create;
        one.m_nDisplayField = field;
        s.model.ModifyIssueType(one);
    }
    const uint32_t alice = s.model.FindUser("alice")->m_nID;
    for (int i = 0; i < kIssues; ++i)
    {
        const std::string text = "Issue number " + std::to_string(i) + (i % 7 ? "" : " stop");
        TEST::CPeerWriter entry;
        entry.U16(static_cast<uint16_t>(field)).U16(static_cast<uint16_t>(text.size() + 1));
        entry.Bytes(text + std::string(1, '\0'));
        const std::string body = entry.Get();
        TEST::TModelIssue issue;
        std::string why;
        s.model.IssueAction(
            0, type, create, alice,
            TEST::CPeerWriter().U16(static_cast<uint16_t>(body.size())).Get() + body, issue, why);
    }
    TEST::TModelIssueView view;
    view.m_strName = "Everything";
    view.m_aFilters = {{type, ""}};
    s.model.IssueViews().Add(view);
    VRO::COptionsConfig options;
    options.SetFetchAllIssues(true);
    if (s.Start())
    {
        VWX::CIssueViewsNode* views = VWX::IssueViewsOf(s.reposFactory);
        if (views)
        {
            views->Refresh(0, true, false);
            const VCM::CArray<VWX::CNodePtr>& children = views->GetChildren();
            if (children.GetSize() == 1)
                s.view = dynamic_cast<VWX::CIssueViewNode*>(children[0].GetNode());
        }
        s.Made(s.view != nullptr, "no issue view node");
    }
    return s;
}

// The view's refresh (one request, every issue streamed, the nodes made or given the record)
// and the list view showing its rows.
void BM_IssueViewListed(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    const long before = ResidentKB();
    VWX::CListView list(s_pFrame, VWX::CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 0);
    list.Initialise();
    for (auto _ : state)
    {
        s.view->Refresh(0, true, false);
        list.SetNode(VWX::CNodePtr(s.view));
        list.Populate();
        if (list.GetItemCount() != kIssues)
            state.SkipWithError("not every issue listed");
    }
    state.counters["resident_bytes_per_issue"] =
        static_cast<double>(ResidentKB() - before) * 1024.0 / kIssues;
    list.OnNavigateAway(true);
    state.SetItemsProcessed(state.iterations() * kIssues);
}

// The same refresh shown as the perspective shows a view: the view's row with its issues in
// the tree-list view.
void BM_IssueViewInTreeList(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    const long before = ResidentKB();
    auto* view = new VWX::CTreeListView(s_pFrame, VWX::CPerspectivePtr());
    for (auto _ : state)
    {
        s.view->Refresh(0, true, false);
        view->SetNode(VWX::CNodePtr(s.view));
        view->Populate();
        if (view->GetItemCount() != kIssues + 1)
            state.SkipWithError("not every issue listed");
    }
    state.counters["resident_bytes_per_issue"] =
        static_cast<double>(ResidentKB() - before) * 1024.0 / kIssues;
    view->OnNavigateAway(true);
    view->Destroy();
    state.SetItemsProcessed(state.iterations() * kIssues);
}

// The same fetch and the same texts, put into a bare report list.
void BM_BareListOfIssues(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    wxListCtrl control(s_pFrame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    for (int c = 0; c < 4; ++c)
        control.InsertColumn(c, L"col");
    for (auto _ : state)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = s.repos->GetReposViewOnline();
        VCM::TObjectInvokeRef<VRO::CIssueEnum> issues(view->GetIssueEnumEx(VCM::CString(), true));
        control.DeleteAllItems();
        VRO::TIssue issue;
        TARNIX::__POSITION* pos = nullptr;
        long row = 0;
        for (bool more = issues->GetFirst(issue, pos); more; more = issues->GetNext(issue, pos))
        {
            VCM::CString summary;
            issue.GetFieldValue(issue.FieldValues.GetSize() ? 1 : 0, summary, false);
            row = control.InsertItem(row + (row ? 1 : 0), wxString(issue.Reference));
            control.SetItem(row, 1, wxString(summary));
            control.SetItem(row, 2, L"Open");
            control.SetItem(row, 3, L"alice");
        }
        issues->Release();
        benchmark::DoNotOptimize(control.GetItemCount());
    }
    state.SetItemsProcessed(state.iterations() * kIssues);
}

// Sorting the rows on the reference column.
void BM_IssueViewSortedOnReference(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    s.view->Refresh(0, false, false);
    std::vector<VWX::CNodePtr> rows;
    for (int i = 0; i < s.view->GetChildren().GetSize(); ++i)
        rows.push_back(s.view->GetChildren()[i]);
    for (auto _ : state)
    {
        std::vector<VWX::CNodePtr> sorted = rows;
        std::sort(sorted.begin(), sorted.end(),
                  [&](const VWX::CNodePtr& a, const VWX::CNodePtr& b)
                  { return s.view->Sort(b, a, 0) < 0; });
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

// "All Fields" with a text every seventh issue holds.
void BM_IssueViewFilteredOnAllFields(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    s.view->Refresh(0, false, false);
    VWX::CFilterObject* filter = s.view->GetFilterObject(VWX::CPerspectivePtr());
    filter->SetSelection(VWX::CFilterIssueViewObject::FILTER_ALL_FIELDS, L"All Fields");
    filter->SetFilterString(L"stop");
    for (auto _ : state)
    {
        int kept = 0;
        for (int i = 0; i < s.view->GetChildren().GetSize(); ++i)
            kept += filter->IncludeChild(s.view->GetChildren()[i]) ? 1 : 0;
        if (kept != (kIssues + 6) / 7)
            state.SkipWithError("the filter kept the wrong rows");
    }
    filter->SetFilterString(L"");
    state.SetItemsProcessed(state.iterations() * kIssues);
}

// The CSV export of every row.
void BM_IssueViewExported(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    s.view->Refresh(0, false, false);
    const wxString path = wxFileName::CreateTempFileName(L"issues");
    for (auto _ : state)
        if (!s.view->ExportTo(VCM::CString(path)))
            state.SkipWithError("the export failed");
    wxRemoveFile(path);
    state.SetItemsProcessed(state.iterations() * kIssues);
}

BENCHMARK(BM_IssueViewListed)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_IssueViewInTreeList)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BareListOfIssues)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_IssueViewSortedOnReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IssueViewFilteredOnAllFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IssueViewExported)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    // The fetch-all option is written to a home of the run's own, never the user's.
    if (!TARNIX::BENCH::UseHomeOfTheRun("issues"))
        return 1;
    return TARNIX::BENCH::RunGuiBenchmarks(argc, argv, s_pFrame, {&VWX::InstallIssuesWindows});
}
