// The server's event log listed by the "Event Log" node from the stateful test server, 100,000
// events: the list fetched again under the connection's pumping progress, a node made (or kept)
// per event and the rows shown by a list view; then a second refresh, which keeps every node.
// Next to it in the same run, a bare report list filled with the same rows after the same fetch
// (the method of bench_listview). Needs an X display (xvfb-run ./bench_event_log).

#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROUserEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXListView.h"
#include "vwxadmin/VWXAdminNodeRows.h"
#include "vwxadmin/VWXAdminStartup.h"
#include "vwxadmin/VWXEventLog.h"

#include "bench_gui_main.h"
#include "bench_gui_server.h"

#include <benchmark/benchmark.h>

#include "bench_gui_frame.h"

#include <wx/listctrl.h>

#include <memory>
#include <string>

namespace
{

using namespace TARNIX;

constexpr int kEvents = 100000;

using BENCH::CBenchFrame;

CBenchFrame* s_pFrame = nullptr;

BENCH::CBenchServer& Server()
{
    static BENCH::CBenchServer s;
    if (s.server)
        return s;
    s.model.AddUser("alice", "secret");
    s.model.AddRepos("Main");
    for (int i = 0; i < kEvents; ++i)
    {
        TEST::TModelEvent event;
        event.m_nType = static_cast<uint8_t>(i % 5);
        event.m_strMessageID = "MSG" + std::to_string(i % 97);
        event.m_strUser = "user-" + std::to_string(i % 50);
        event.m_aTime[5] = static_cast<uint16_t>(i % 60);
        event.m_strDescription = "Event number " + std::to_string(i) + " of the bench";
        s.model.AddEvent(event);
    }
    s.Start();
    return s;
}

// Refresh of "Event Log": the list fetched under the progress, the nodes made, the view filled.
void BM_EventLogListed(benchmark::State& state)
{
    BENCH::CBenchServer& s = Server();
    if (!s.Ready(state))
        return;
    VWX::CEventLogNodePtr log = VWX::GetEventLogNode(*s.factory);
    if (!log.IsOk())
    {
        state.SkipWithError("no Event Log node");
        return;
    }
    VWX::CListView view(s_pFrame, VWX::CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 0);
    for (auto _ : state)
    {
        log->Refresh(0, true, false);
        view.SetNode(VWX::CNodePtr(log.GetNode()));
        view.Populate();
        if (view.GetItemCount() != kEvents)
            state.SkipWithError("not every event listed");
        view.OnNavigateAway(true);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// A refresh of the listed log: fetched again, every node kept, the view filled again.
void BM_EventLogRefreshed(benchmark::State& state)
{
    BENCH::CBenchServer& s = Server();
    if (!s.Ready(state))
        return;
    VWX::CEventLogNodePtr log = VWX::GetEventLogNode(*s.factory);
    if (!log.IsOk())
    {
        state.SkipWithError("no Event Log node");
        return;
    }
    VWX::CListView view(s_pFrame, VWX::CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 0);
    log->Refresh(0, true, false);
    view.SetNode(VWX::CNodePtr(log.GetNode()));
    view.Populate();
    for (auto _ : state)
    {
        log->Refresh(0, true, false);
        view.Populate();
        if (view.GetItemCount() != kEvents)
            state.SkipWithError("not every event listed");
    }
    view.OnNavigateAway(true);
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// The same fetch and the same four texts per row, put into a bare report list.
void BM_BareListOfEvents(benchmark::State& state)
{
    BENCH::CBenchServer& s = Server();
    if (!s.Ready(state))
        return;
    VCM::TObjectInvokeRef<VRM::CConnection> conn = s.proxy->GetConnectionOnline();
    VCM::TObjectInvokeRef<VRO::CEventEnum> list = VRO::GetEventEnum(*conn.GetObject());
    wxListCtrl control(s_pFrame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    for (const wchar_t* header : {L"Msg ID", L"Date", L"User", L"Description"})
        control.AppendColumn(header);
    for (auto _ : state)
    {
        list->Reset();
        control.DeleteAllItems();
        VRO::TEvent event;
        unsigned int pos = 0;
        long row = 0;
        for (bool more = list->GetFirst(event, pos); more; more = list->GetNext(event, pos))
        {
            row = control.InsertItem(control.GetItemCount(), wxString(event.m_strMessageID));
            control.SetItem(row, 1, event.m_tTime.Format(L"%Y-%m-%d %H:%M:%S", wxDateTime::Local));
            control.SetItem(row, 2, wxString(event.m_strUser));
            control.SetItem(row, 3, wxString(event.GetTitle()));
        }
        if (control.GetItemCount() != kEvents)
            state.SkipWithError("not every event listed");
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

BENCHMARK(BM_EventLogListed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EventLogRefreshed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareListOfEvents)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return TARNIX::BENCH::RunGuiBenchmarks(argc, argv, s_pFrame, {&VWX::InstallAdminWindows});
}
