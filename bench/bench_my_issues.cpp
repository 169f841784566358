// "My Issues" with 20,000 issues of the user from the stateful test server: the user-issue
// table brought in line with the server (one request, the rows written, the entries linked),
// the list refreshed from the table and shown by a list view, and every row's texts and
// update-UI answers as a paint and an idle pass ask them, which never reach the server. Next
// to them in the same run, a bare report list filled with the same texts. Needs an X display
// (xvfb-run ./bench_my_issues).

#include "peer/PeerServer.h"
#include "vce/VCEMyIssuesFilter.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMServerInfo.h"
#include "vrmgui/VRMGUIHooks.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXApplication.h"
#include "vwx/VWXFrameBase.h"
#include "vwx/VWXListView.h"
#include "vwx/VWXServerTree.h"
#include "vwx/VWXServices.h"
#include "vwxissues/VWXIssuesCommon.h"
#include "vwxissues/VWXIssuesStartup.h"
#include "vwxissues/VWXMyIssues.h"

#include "bench_gui_main.h"
#include "bench_test_server_login.h"

#include <benchmark/benchmark.h>

#include "bench_gui_server.h"

#include <wx/listctrl.h>

#include <cstdlib>
#include <string>

namespace
{

using namespace TARNIX;

constexpr int kIssues = 20000;

using BENCH::CBenchFrame;

CBenchFrame* s_pFrame = nullptr;

struct TServer : BENCH::CBenchServer
{
    VWX::CMyIssuesNode* myIssues = nullptr;
    VCM::CString filter;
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
    for (TEST::TModelIssueType one : s.model.GetIssueTypes())
    {
        one.m_nCreation = create;
        s.model.ModifyIssueType(one);
    }
    const uint32_t alice = s.model.FindUser("alice")->m_nID;
    for (int i = 0; i < kIssues; ++i)
    {
        TEST::TModelIssue issue;
        std::string why;
        s.model.IssueAction(0, type, create, alice, "", issue, why);
    }
    s.model.IssueFilters().SetApply(true);
    VCE::TMyIssuesUser user;
    user.m_nUserID = alice;
    s.filter = VCE::BuildMyIssuesFilter(user, false);
    if (s.Start())
    {
        VWX::CMyIssuesNodePtr node = s.reposFactory->GetMyIssuesNode();
        s.myIssues = node.GetNode();
        s.ok = s.myIssues != nullptr;
    }
    return s;
}

bool SyncTable(TServer& s)
{
    bool synced = false;
    VWX::RunIssueCall(s.reposFactory, L"Updating your issues...",
                      [&](VRO::CReposView& view, VRM::CConnection&)
                      { synced = VWX::UpdateMyIssuesTable(s.reposFactory, view, s.filter); });
    return synced;
}

// The server's list of the filter, the table brought in line with it and every entry linked.
void BM_MyIssuesTableSynced(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.ok)
    {
        state.SkipWithError("no login");
        return;
    }
    for (auto _ : state)
        if (!SyncTable(s))
            state.SkipWithError("the table was not synchronised");
    state.SetItemsProcessed(state.iterations() * kIssues);
}

// The list read from the table (the refresh's own server part included) and shown.
void BM_MyIssuesListed(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.ok || !SyncTable(s))
    {
        state.SkipWithError("no table");
        return;
    }
    VWX::CListView list(s_pFrame, VWX::CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 0);
    list.Initialise();
    for (auto _ : state)
    {
        s.myIssues->Refresh(0, true, false);
        list.SetNode(VWX::CNodePtr(s.myIssues));
        list.Populate();
        if (list.GetItemCount() != kIssues)
            state.SkipWithError("not every issue listed");
    }
    list.OnNavigateAway(true);
    state.SetItemsProcessed(state.iterations() * kIssues);
}

// Every row's five texts and an update-UI answer for two commands, as a paint and an idle
// pass ask them; the server must not be asked.
void BM_MyIssuesRowsPaintedAndUpdated(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.ok || !SyncTable(s))
    {
        state.SkipWithError("no table");
        return;
    }
    s.myIssues->Refresh(0, true, false);
    const size_t asked = s.model.IssueFilters().GetFilters().size();
    for (auto _ : state)
    {
        size_t length = 0;
        const VCM::CArray<VWX::CNodePtr>& children = s.myIssues->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
        {
            for (int c = 0; c < 5; ++c)
                length += s.myIssues->GetChildListColTxt(children[i], c).GetLength();
            benchmark::DoNotOptimize(children[i]->OnTreeUpdateUI(20164));
            benchmark::DoNotOptimize(children[i]->OnTreeUpdateUI(VWX::MY_ISSUES_CMD_MAKE_INACTIVE));
        }
        benchmark::DoNotOptimize(length);
    }
    if (s.model.IssueFilters().GetFilters().size() != asked)
        state.SkipWithError("a paint or an update-UI query asked the server");
    state.SetItemsProcessed(state.iterations() * kIssues);
}

// The same texts put into a bare report list.
void BM_BareListOfMyIssues(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.ok || !SyncTable(s))
    {
        state.SkipWithError("no table");
        return;
    }
    s.myIssues->Refresh(0, true, false);
    wxListCtrl list(s_pFrame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    for (int c = 0; c < 5; ++c)
        list.InsertColumn(c, s.myIssues->GetListColHeader(c).c_str());
    for (auto _ : state)
    {
        list.DeleteAllItems();
        const VCM::CArray<VWX::CNodePtr>& children = s.myIssues->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
        {
            const long row = list.InsertItem(i, children[i]->GetListColTxt(0).c_str());
            for (int c = 1; c < 5; ++c)
                list.SetItem(row, c, children[i]->GetListColTxt(c).c_str());
        }
    }
    state.SetItemsProcessed(state.iterations() * kIssues);
}

BENCHMARK(BM_MyIssuesTableSynced)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MyIssuesListed)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MyIssuesRowsPaintedAndUpdated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListOfMyIssues)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    // The options and the connection database go to a home of the run's own.
    if (!TARNIX::BENCH::UseHomeOfTheRun("myissues"))
        return 1;
    VRM::InstallGUIHooks();
    VWX::InstallIssuesWindows(VWX::Services());
    return TARNIX::BENCH::RunGuiBenchmarks(argc, argv, s_pFrame);
}
