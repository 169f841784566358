// My Work of 2,000 tasks from the stateful test server: the node brings the task table in line
// with the server and makes its entries, a list shows them and the My Tasks page is built from
// them, as the My Work perspective does on the GUI thread; next to it in the same run, the same
// server list given to a plain virtual list control of the same six columns, both with their
// first screen painted. Needs an X display (xvfb-run ./bench_my_work).

#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposView.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXMyTasksNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXListView.h"
#include "vwxprojects/VWXMyTasksHTMLWindow.h"
#include "vwxprojects/VWXProjectsStartup.h"
#include "vwxworkspace/VWXWorkspaceStartup.h"

#include "bench_first_paint.h"
#include "bench_gui_main.h"
#include "bench_test_server_login.h"

#include <benchmark/benchmark.h>

#include "bench_gui_server.h"

#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/log.h>

#include <string>
#include <vector>

namespace
{

using namespace TARNIX;

constexpr int kTasks = 2000;
constexpr uint32_t kRights = 0x102 | 0x100000 | 0x800000 | 0x1000000 | 0x4000000 | 0x10000000;

using BENCH::CBenchFactory;
using BENCH::CBenchFrame;

CBenchFrame* s_pFrame = nullptr;

struct TServer : BENCH::CBenchServer
{
    uint32_t task = 0;
};

TServer& Server()
{
    static TServer s;
    if (s.server)
        return s;
    // What the nodes log goes to the run's output, never into a window at the end.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    const uint32_t alice = s.model.AddUser("alice", "secret");
    const uint32_t reposID = s.model.AddRepos("Main");
    s.model.SetReposAccess(reposID, kRights);
    const uint32_t main = s.model.AddStream(reposID, "main");
    TEST::TModelProjectItem project;
    project.m_strName = "Web";
    const uint32_t projectID = s.model.Projects().Add(project);
    TEST::TModelProjectItem version;
    version.m_nType = 1;
    version.m_strName = "1.0";
    version.m_nParent = projectID;
    version.m_nProject = projectID;
    version.m_nStream = main;
    const uint32_t versionID = s.model.Projects().Add(version);
    for (int i = 0; i < kTasks; ++i)
    {
        TEST::TModelProjectItem task;
        task.m_nType = 3;
        task.m_strName = "task-" + std::to_string(100000 + i);
        task.m_nParent = versionID;
        task.m_nProject = projectID;
        task.m_nVersion = versionID;
        task.m_nOwner = alice;
        task.m_nPriority = static_cast<uint8_t>(1 + i % 5);
        task.m_nStream = main;
        s.task = s.model.Projects().Add(task);
    }
    s.access = kRights;
    s.Start();
    return s;
}

// My Work brought up to date, its list shown and its page built.
void BM_MyWorkListAndPage(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    if (s.ok)
        s.reposFactory->GetMyWorkNode();
    auto* mine =
        s.ok ? dynamic_cast<VWX::CMyTasksNode*>(s.reposFactory->FindTableNode(VWX::NODE_MY_WORK))
             : nullptr;
    if (!mine)
    {
        state.SkipWithError("no My Work");
        return;
    }
    VWX::CNodePtr work(mine);
    for (auto _ : state)
    {
        work->Refresh(0, true, false);
        VWX::CListView list(s_pFrame, VWX::CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 0);
        list.SetSize(600, 400);
        BENCH::CPaintCount paints(list);
        list.SetNode(work);
        list.Initialise();
        list.Populate();
        paints.PaintNow(state);
        if (list.GetItemCount() < kTasks)
            state.SkipWithError("not every task listed");
        VWX::CMyTasksHTMLWindow page(s_pFrame, VWX::CPerspectivePtr(), mine);
        page.Populate();
        benchmark::DoNotOptimize(page.GetComposedText().length());
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}

// A virtual list of the rows given it, as a plain program would show a long list: My Work's
// six columns, each text made from the task's record when a row is drawn.
class CVirtualRows : public wxListCtrl
{
public:
    explicit CVirtualRows(wxWindow* parent)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(600, 400),
                     wxLC_REPORT | wxLC_VIRTUAL)
    {
        for (const wchar_t* title : {L"ID", L"Name", L"State", L"Priority", L"Workspace", L"Path"})
            AppendColumn(title);
    }
    struct TRow
    {
        unsigned int m_nID;
        wxString m_strName;
        unsigned int m_nPriority;
    };
    std::vector<TRow> m_aRows;

private:
    wxString OnGetItemText(long row, long column) const override
    {
        const TRow& task = m_aRows[static_cast<size_t>(row)];
        switch (column)
        {
        case 0:
            return wxString::Format(L"Task/%u", task.m_nID);
        case 1:
            return task.m_strName;
        case 2:
            return L"Assigned";
        case 3:
            return wxString::Format(L"%u", task.m_nPriority);
        default:
            return wxString();
        }
    }
};

// The user's tasks from the same server, given to a virtual list control and its first
// screen painted.
void BM_BareTaskList(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    for (auto _ : state)
    {
        CVirtualRows list(s_pFrame);
        BENCH::CPaintCount paints(list);
        VCM::TObjectInvokeRef<VRO::CReposView> view = s.repos->GetReposViewOnline();
        VRO::CStreamDataEnumPtr tasks = view.IsOk()
                                            ? view->GetStreamDataEnumForStream(
                                                  s.model.Projects().Find(s.task)->m_nStream, false)
                                            : VRO::CStreamDataEnumPtr();
        if (!tasks.IsOk())
        {
            state.SkipWithError("no list");
            return;
        }
        VRO::TStreamData record;
        unsigned int pos = 0;
        for (bool more = tasks->GetFirst(record, pos); more; more = tasks->GetNext(record, pos))
            list.m_aRows.push_back({record.ID, wxString(record.Name), record.Priority});
        list.SetItemCount(static_cast<long>(list.m_aRows.size()));
        paints.PaintNow(state);
        benchmark::DoNotOptimize(list.GetItemCount());
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}

BENCHMARK(BM_MyWorkListAndPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTaskList)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return TARNIX::BENCH::RunGuiBenchmarks(
        argc, argv, s_pFrame, {&VWX::InstallWorkspaceWindows, &VWX::InstallProjectsWindows}, true);
}
