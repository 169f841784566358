// The state transition grid of an issue type with 100 states and 400 actions (four ending in
// each state, each state with four valid actions) loaded from the stateful test server: the
// states and actions read, the actions grouped by the state they end in in one pass, and the
// 10,000 cells given their choices and values; next to it in the same run, a bare grid filled
// with the same texts and choice editors. Needs an X display (xvfb-run ./bench_issue_stm).

#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwxissueadmin/VWXGvwIssueSTM.h"
#include "vwxissueadmin/VWXIssueAdminStartup.h"

#include "bench_gui_main.h"
#include "bench_test_server_login.h"

#include <benchmark/benchmark.h>

#include "bench_gui_frame.h"

#include <wx/frame.h>
#include <wx/grid.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace TARNIX;

constexpr int kStates = 100;
constexpr int kPerState = 4;

// Room for the grid's rows and columns.
class CBenchFrame : public BENCH::CBenchFrame
{
public:
    CBenchFrame() : BENCH::CBenchFrame(wxSize(800, 600)) {}
};

CBenchFrame* s_pFrame = nullptr;

struct TServer
{
    TEST::CPeerModel model;
    std::unique_ptr<TEST::CPeerServer> server;
    VCM::TObjectInvokeRef<TEST::CPeerClientProxy> proxy;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos;
    uint32_t type = 0;
    std::vector<std::string> states;
    std::vector<std::vector<std::string>> ending; // action names per end state
    bool ok = false;
};

TServer& Server()
{
    static TServer s;
    if (s.server)
        return s;
    s.model.AddUser("alice", "secret");
    s.model.AddRepos("Main");
    s.type = s.model.AddIssueType("Bug", "BUG-%d");
    std::vector<uint32_t> ids;
    for (int i = 0; i < kStates; ++i)
    {
        s.states.push_back("State " + std::to_string(i));
        ids.push_back(s.model.AddIssueState(s.type, s.states.back()));
    }
    s.ending.resize(kStates);
    std::vector<uint32_t> actions;
    for (int a = 0; a < kStates * kPerState; ++a)
    {
        const int to = a % kStates;
        const std::string name = "Action " + std::to_string(a);
        s.ending[static_cast<size_t>(to)].push_back(name);
        actions.push_back(
            s.model.AddIssueAction(s.type, name, ids[0], ids[static_cast<size_t>(to)]));
    }
    for (int i = 0; i < kStates; ++i)
    {
        std::vector<uint32_t> valid;
        for (int k = 0; k < kPerState; ++k)
            valid.push_back(actions[static_cast<size_t>((i * 7 + k * 13) % (kStates * kPerState))]);
        s.model.SetValidActions(ids[static_cast<size_t>(i)], valid);
    }
    s.server = std::make_unique<TEST::CPeerServer>(s.model);
    s.server->Start();
    s.ok = BENCH::LogInAsAlice(s.server->GetPort(), s.proxy, s.repos);
    return s;
}

void BM_TransitionGridLoaded(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.ok)
    {
        state.SkipWithError("no login");
        return;
    }
    auto* grid = new VWX::CGvwIssueSTM(s_pFrame, VWX::CPerspectivePtr(), nullptr);
    grid->SetDetails(s.proxy.GetObject(), s.type);
    for (auto _ : state)
    {
        grid->Load();
        if (grid->GetNumberRows() != kStates)
            state.SkipWithError("not every state shown");
    }
    grid->Destroy();
    state.SetItemsProcessed(state.iterations() * kStates * kStates);
}

// The same texts and editors put into a bare grid.
void BM_BareGridOfTransitions(benchmark::State& state)
{
    TServer& s = Server();
    std::vector<wxString> choices(kStates);
    for (int j = 0; j < kStates; ++j)
        for (const std::string& name : s.ending[static_cast<size_t>(j)])
            choices[static_cast<size_t>(j)] += L"," + wxString(name);
    auto* grid = new wxGrid(s_pFrame, wxID_ANY);
    grid->CreateGrid(0, 0);
    for (auto _ : state)
    {
        if (grid->GetNumberCols() > 0)
            grid->DeleteCols(0, grid->GetNumberCols());
        if (grid->GetNumberRows() > 0)
            grid->DeleteRows(0, grid->GetNumberRows());
        grid->BeginBatch();
        grid->AppendCols(kStates);
        grid->AppendRows(kStates);
        for (int i = 0; i < kStates; ++i)
        {
            grid->SetColLabelValue(i, s.states[static_cast<size_t>(i)]);
            grid->SetRowLabelValue(i, s.states[static_cast<size_t>(i)]);
            for (int j = 0; j < kStates; ++j)
            {
                auto* editor = new wxGridCellChoiceEditor(0, nullptr, false);
                editor->SetParameters(choices[static_cast<size_t>(j)]);
                grid->SetCellEditor(j, i, editor);
                if ((i + j) % kPerState == 0)
                    grid->SetCellValue(j, i, s.ending[static_cast<size_t>(j)][0]);
            }
        }
        grid->EndBatch();
    }
    grid->Destroy();
    state.SetItemsProcessed(state.iterations() * kStates * kStates);
}

BENCHMARK(BM_TransitionGridLoaded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGridOfTransitions)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return TARNIX::BENCH::RunGuiBenchmarks(argc, argv, s_pFrame, {&VWX::InstallIssueAdminWindows});
}
