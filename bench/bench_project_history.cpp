// The History of a feature's stream with 20,000 submitted tasks from the stateful test server:
// the list fetches the stream's submitted work with the changesets that came with it, the list
// view shows every row and scrolls to the end. Next to it in the same run, a plain report list
// control filled with the same names and changesets after the same query. The resident memory
// per listed row is reported as a counter. Needs an X display (xvfb-run ./bench_project_history).

#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/views/VWXListView.h"
#include "vwxprojects/VWXProjectsNodeRows.h"
#include "vwxprojects/VWXProjectsStartup.h"
#include "vwxprojects/VWXStreamTypeChangesetNodes.h"
#include "vwxprojects/VWXStreamTypeNode.h"
#include "vwxstreams/VWXStreamsStartup.h"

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

// Compares our History list with a plain list control over one shared test server. Server() fills
// the model and starts it once; both benches then use its stream ID, ours through the node from
// HistoryNode and the list view, the plain one by walking the query's records itself. Both make
// and destroy their window inside the timed pass and check the row count against kRows, so a short
// list fails the line instead of looking fast.
constexpr int kRows = 20000;

using BENCH::CBenchFactory;
using BENCH::CBenchFrame;

// Parent of the windows both benches make. It starts null and main hands it to RunGuiBenchmarks,
// so it is of use only to code run from there.
CBenchFrame* s_pFrame = nullptr;

// Adds the two IDs the benches look things up by. They stay 0 until Server() has filled the model.
struct TServer : BENCH::CBenchServer
{
    uint32_t feature = 0;
    uint32_t stream = 0;
};

// The library may call a bench function several times to settle its iteration count, so the server
// is a static and a call that finds it present returns at once. The model is filled before
// Start().
TServer& Server()
{
    static TServer s;
    if (s.server)
        return s;
    s.model.AddUser("alice", "secret");
    const uint32_t reposID = s.model.AddRepos("Main");
    const uint32_t main = s.model.AddStream(reposID, "main");
    s.stream = s.model.AddStream(reposID, "login", main);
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
    TEST::TModelProjectItem feature;
    feature.m_nType = 2;
    feature.m_strName = "Login";
    feature.m_nParent = versionID;
    feature.m_nProject = projectID;
    feature.m_nVersion = versionID;
    feature.m_nStream = s.stream;
    s.feature = s.model.Projects().Add(feature);
    std::vector<TEST::TModelSubmitted> work;
    for (int i = 0; i < kRows; ++i)
    {
        TEST::TModelProjectItem task;
        task.m_nType = 3;
        task.m_strName = "task-" + std::to_string(100000 + i);
        task.m_nParent = s.feature;
        task.m_nProject = projectID;
        task.m_nVersion = versionID;
        task.m_nTaskNumber = static_cast<uint32_t>(i + 1);
        // Runs from 1000 to 20999, one changeset per task, so no two rows share one and each row
        // needs its own changeset found.
        task.m_nChangeset = static_cast<uint32_t>(1000 + i);
        TEST::TModelSubmitted entry;
        // Add() returns the item's ID, which ties the submitted entry to its task; the change
        // reference below ties it to the changeset.
        entry.m_nItem = s.model.Projects().Add(task);
        entry.m_nChangeRef = task.m_nChangeset;
        entry.m_strChangeID = std::to_string(task.m_nChangeset);
        entry.m_strClient = "alice-pc";
        work.push_back(entry);
    }
    s.model.ProjectStats().SetSubmitted(s.stream, std::move(work));
    VRO::COptionsConfig().SetFetchAllChangesets(true);
    s.Start();
    return s;
}

// The first two fields of statm are the total and the resident size, both in pages; the first is
// read only to reach the second. With 4096-byte pages, 1,000 resident pages give 4,096,000. If the
// file cannot be read the result is 0.
long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Returns a null pointer when the login, the feature's node, the stream's node or the stream's
// factory is missing, so the caller has one check to make.
VWX::CStreamTypeChangesetsNodePtr HistoryNode(TServer& s)
{
    if (!s.ok)
        return VWX::CStreamTypeChangesetsNodePtr();
    VWX::CStreamTypeNodePtr feature = s.reposFactory->GetStreamDataNode(s.feature, false);
    // The stream's node is asked for before its factory is looked up; keep this order. The node
    // itself is not used further.
    if (!feature.IsOk() || !s.reposFactory->GetStreamNode(s.stream).IsOk())
        return VWX::CStreamTypeChangesetsNodePtr();
    VWX::CStreamNodeFactory* streams = s.reposFactory->FindStreamFactory(s.stream);
    return streams ? GetStreamTypeChangesetsNode(*streams, feature->GetData())
                   : VWX::CStreamTypeChangesetsNodePtr();
}

// The History fetched and shown, scrolled to its end, every visible row's texts asked for.
void BM_HistoryPopulateScroll(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    VWX::CStreamTypeChangesetsNodePtr list = HistoryNode(s);
    if (!list.IsOk())
    {
        state.SkipWithError("no History node");
        return;
    }
    // Taken after the node is found but before its rows are fetched, so the growth counts the
    // fetch and not the server's set-up.
    const long before = ResidentBytes();
    long rows = 0;
    for (auto _ : state)
    {
        VWX::CListView view(s_pFrame, VWX::CPerspectivePtr(), 22, -1, 0x202020, 0);
        view.SetSize(600, 400);
        // Fetches inside the timed pass and before the view gets the node, so the pass includes
        // the query.
        VWX::CNodePtr(list)->Refresh(0, true, false);
        view.SetNode(VWX::CNodePtr(list));
        view.Populate();
        rows = view.GetItemCount();
        if (rows != kRows)
            state.SkipWithError("not every row shown");
        // Row indexes start at 0, so the last of 20,000 is 19999. Update() then paints what is
        // pending at once; without it the drawing would wait for the event loop, outside the pass.
        view.EnsureVisible(rows - 1);
        view.Update();
    }
    // The view of the last pass is gone by now, so this is what stays resident without it, divided
    // by the rows last shown. Growth of 10,000,000 bytes over 20,000 rows gives 500. With no rows
    // it reports 0 rather than dividing by zero.
    state.counters["resident_bytes_per_item"] =
        rows ? static_cast<double>(ResidentBytes() - before) / rows : 0;
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The same query, the IDs, names and changesets put into a plain report list and scrolled.
void BM_BareListCtrl(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    for (auto _ : state)
    {
        wxListCtrl ctrl(s_pFrame, wxID_ANY, wxDefaultPosition, wxSize(600, 400),
                        wxLC_REPORT | wxLC_SINGLE_SEL);
        ctrl.AppendColumn(L"ID");
        ctrl.AppendColumn(L"Description");
        ctrl.AppendColumn(L"Client");
        VCM::TObjectInvokeRef<VRO::CReposView> view = s.repos->GetReposViewOnline();
        VRO::CStreamDataEnumPtr list = view.IsOk()
                                           ? view->GetStreamDataEnumForSubmittedTasks(s.stream, 0)
                                           : VRO::CStreamDataEnumPtr();
        if (!list.IsOk())
        {
            state.SkipWithError("no list");
            return;
        }
        VRO::TStreamData record;
        unsigned int pos = 0;
        long row = 0;
        // GetFirst sets up the walk and GetNext carries it on through pos; an empty list ends the
        // loop before its first pass.
        for (bool more = list->GetFirst(record, pos); more; more = list->GetNext(record, pos))
        {
            // Declared inside the loop so that each row starts with a fresh record and cannot show
            // the client of the row before.
            VRO::TChange change;
            list->GetChangesetFromRef(record.ChangesetID, change);
            // The row number is passed before it is incremented, so rows are appended from 0; the
            // index returned is the one the other columns are set by.
            const long item = ctrl.InsertItem(row++, record.GetIDRef(L"Web"));
            ctrl.SetItem(item, 1, record.Name);
            ctrl.SetItem(item, 2, change.m_strClientName);
        }
        if (ctrl.GetItemCount() != kRows)
            state.SkipWithError("not every row shown");
        ctrl.EnsureVisible(ctrl.GetItemCount() - 1);
        ctrl.Update();
    }
    // Counted as in the History bench, so the two items-per-second figures compare directly.
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Benches run in the order registered, so the History bench takes its memory reading before the
// plain list has used the heap.
BENCHMARK(BM_HistoryPopulateScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListCtrl)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The installers are passed as function pointers, not called here. Both are given because the
    // History node is reached through the stream factory as well as the project nodes.
    return TARNIX::BENCH::RunGuiBenchmarks(
        argc, argv, s_pFrame, {&VWX::InstallStreamsWindows, &VWX::InstallProjectsWindows});
}
