// "My Issues" with 20,000 issues of the user from the stateful test server: the user-issue
// table brought in line with the server (one request, the rows written, the entries linked),
// the list refreshed from the table and shown by a list view, and every row's texts and
// update-UI answers as a paint and an idle pass ask them, which never reach the server. Next
// to them in the same run, the same server list given to a virtual report list; both lists
// paint their first screen. Needs an X display (xvfb-run ./bench_my_issues).

#include "peer/PeerFrames.h"
#include "peer/PeerServer.h"
#include "vce/VCEMyIssuesFilter.h"
#include "vdb/VDBIssueTypes.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROUserIssueEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXListView.h"
#include "vwxissues/VWXIssuesCommon.h"
#include "vwxissues/VWXIssuesStartup.h"
#include "vwxissues/VWXMyIssues.h"

#include "bench_first_paint.h"
#include "bench_gui_main.h"
#include "bench_pair_clock.h"
#include "bench_test_server_login.h"

#include <benchmark/benchmark.h>

#include "bench_gui_server.h"

#include <wx/listctrl.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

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
    // The type shows its title, as a server's issue types do.
    TEST::TModelIssueField title;
    title.m_nType = type;
    title.m_strName = "Title";
    title.m_strLabel = "Title";
    title.m_nValueType = VDB::kIssueValueText;
    title.m_nMaxChars = 200;
    const uint32_t titleID = s.model.AddIssueField(title);
    for (TEST::TModelIssueType one : s.model.GetIssueTypes())
    {
        one.m_nCreation = create;
        one.m_nDisplayField = titleID;
        s.model.ModifyIssueType(one);
    }
    const uint32_t alice = s.model.FindUser("alice")->m_nID;
    for (int i = 0; i < kIssues; ++i)
    {
        // The field values as the client sends them: their length, then each field's ID,
        // the length of its text with its end and the text.
        const std::string text = "Issue number " + std::to_string(i + 1);
        TEST::CPeerWriter entries;
        entries.U16(static_cast<uint16_t>(titleID)).U16(static_cast<uint16_t>(text.size() + 1));
        entries.Bytes(text + std::string(1, '\0'));
        const std::string body = entries.Get();
        TEST::TModelIssue issue;
        std::string why;
        s.model.IssueAction(
            0, type, create, alice,
            TEST::CPeerWriter().U16(static_cast<uint16_t>(body.size())).Get() + body, issue, why);
    }
    s.model.IssueFilters().SetApply(true);
    VCE::TMyIssuesUser user;
    user.m_nUserID = alice;
    s.filter = VCE::BuildMyIssuesFilter(user, false);
    if (s.Start())
    {
        VWX::CMyIssuesNodePtr node = s.reposFactory->GetMyIssuesNode();
        s.myIssues = node.GetNode();
        s.Made(s.myIssues != nullptr, "no My Issues node");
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

// The server ready and the table brought in line with it, before a line's passes.
bool ReadyAndSynced(benchmark::State& state, TServer& s)
{
    if (!s.Ready(state))
        return false;
    if (SyncTable(s))
        return true;
    state.SkipWithError("the table was not synchronised");
    return false;
}

// The server's list of the filter, the table brought in line with it and every entry linked.
void BM_MyIssuesTableSynced(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    for (auto _ : state)
        if (!SyncTable(s))
            state.SkipWithError("the table was not synchronised");
    state.SetItemsProcessed(state.iterations() * kIssues);
}

// The list brought in line with the server and read from the table (the refresh's own server
// part), shown by a list view of 600 x 400 and its first screen of rows painted.
bool MyIssuesListedPass(benchmark::State& state, TServer& s)
{
    VWX::CListView list(s_pFrame, VWX::CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 0);
    list.SetSize(600, 400);
    BENCH::CPaintCount paints(list);
    list.Initialise();
    s.myIssues->Refresh(0, true, false);
    list.SetNode(VWX::CNodePtr(s.myIssues));
    list.Populate();
    if (list.GetItemCount() != kIssues)
    {
        state.SkipWithError("not every issue listed");
        return false;
    }
    paints.PaintNow(state);
    list.OnNavigateAway(true);
    return true;
}

void BM_MyIssuesListed(benchmark::State& state)
{
    TServer& s = Server();
    if (!ReadyAndSynced(state, s))
        return;
    for (auto _ : state)
        if (!MyIssuesListedPass(state, s))
            break;
    state.SetItemsProcessed(state.iterations() * kIssues);
}

// Every row's five texts and an update-UI answer for two commands, as a paint and an idle
// pass ask them; the server must not be asked.
void BM_MyIssuesRowsPaintedAndUpdated(benchmark::State& state)
{
    TServer& s = Server();
    if (!ReadyAndSynced(state, s))
        return;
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

// A virtual report list of the rows given it, as a plain program would show a long list.
class CVirtualRows : public wxListCtrl
{
public:
    explicit CVirtualRows(wxWindow* parent, TServer& s)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(600, 400),
                     wxLC_REPORT | wxLC_VIRTUAL)
    {
        for (int c = 0; c < 5; ++c)
            AppendColumn(s.myIssues->GetListColHeader(c).c_str());
    }
    std::vector<std::array<wxString, 5>> m_aRows;

private:
    wxString OnGetItemText(long row, long column) const override
    {
        return m_aRows[static_cast<size_t>(row)][static_cast<size_t>(column)];
    }
};

// The same server list of the filter, each issue's five texts made from the connection's
// lists (the reference, the display field, the state's and the owner's names, no workspace),
// given to a virtual list control of 600 x 400 and its first screen painted.
bool VirtualListPass(benchmark::State& state, TServer& s, VRO::CConnectionIssueTexts& lookups)
{
    VRM::IConnectionProxyBase* connection = s.factory->GetConnection();
    CVirtualRows list(s_pFrame, s);
    BENCH::CPaintCount paints(list);
    VCM::TObjectInvokeRef<VRO::CReposView> view = s.repos->GetReposViewOnline();
    VRO::CIssueEnum* issues = view.IsOk() ? view->GetIssueEnum(s.filter, false, false) : nullptr;
    if (!issues)
    {
        state.SkipWithError("no list");
        return false;
    }
    VCM::TObjectInvokeRef<VRO::CIssueEnum> hold(issues);
    VRO::TListHold<VRO::CIssueEnum> release(issues);
    // Only its text lookups: the table itself is never opened.
    VRO::CUserIssueEnum texts(connection, s.repos->GetID(), nullptr, &lookups);
    VRO::TIssue issue;
    VRO::TUserIssue row;
    TARNIX::__POSITION* pos = nullptr;
    // The list's length is known once the server has answered: the rows are made in place.
    list.m_aRows.reserve(issues->GetCount());
    for (bool more = issues->GetFirst(issue, pos); more; more = issues->GetNext(issue, pos))
    {
        texts.CreateUserIssue(row, issue);
        list.m_aRows.push_back({wxString(row.IssueRef), wxString(row.Description),
                                wxString(row.State), wxString(row.Owner), wxString()});
    }
    list.SetItemCount(static_cast<long>(list.m_aRows.size()));
    if (list.GetItemCount() != kIssues)
    {
        state.SkipWithError("not every issue listed");
        return false;
    }
    paints.PaintNow(state);
    return true;
}

void BM_VirtualListOfMyIssues(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    VRO::CConnectionIssueTexts lookups(s.factory->GetConnection());
    for (auto _ : state)
        if (!VirtualListPass(state, s, lookups))
            break;
    state.SetItemsProcessed(state.iterations() * kIssues);
}

// The two lines above, a pass of each in turn within one loop, each pass on its own clock, the
// one to go first swapped at each iteration (BENCH::RunPair): each line apart times two passes
// of a repetition, so a stretch of the host at half its speed falls on one line's repetitions
// and not the other's. Each side keeps its line's own set-up outside the loop (the table
// brought in line with the server before ours' passes, the connection's text lookups made
// before the peer's).
void BM_MyIssuesPair(benchmark::State& state)
{
    TServer& s = Server();
    if (!ReadyAndSynced(state, s))
        return;
    VRO::CConnectionIssueTexts lookups(s.factory->GetConnection());
    BENCH::RunPair(
        state, [&] { return MyIssuesListedPass(state, s); },
        [&] { return VirtualListPass(state, s, lookups); });
    state.SetItemsProcessed(state.iterations() * kIssues * 2);
}

BENCHMARK(BM_MyIssuesTableSynced)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MyIssuesListed)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MyIssuesRowsPaintedAndUpdated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VirtualListOfMyIssues)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MyIssuesPair)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

int main(int argc, char** argv)
{
    // The options and the connection database go to a home of the run's own.
    if (!TARNIX::BENCH::UseHomeOfTheRun("myissues"))
        return 1;
    return TARNIX::BENCH::RunGuiBenchmarks(argc, argv, s_pFrame, {&VWX::InstallIssuesWindows});
}
