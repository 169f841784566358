// The issue reports' parameter notebook on a server of 50 issue types, each with 100 fields and
// 40 actions, in real windows built from the program's layouts:
//
// NewIssueReportNotebook: the Issue Details control of a new report, a page per type with its
// default columns. StoredIssueReportNotebook: the same control opened on a stored text that
// names every field of every type, read back into the pages and written again. Both read the
// server's lists once per build; pages_built and columns count what the run showed.
//
// Needs an X display (xvfb-run ./bench_report_params).

#include "peer/PeerServer.h"
#include "vro/VROReport.h"
#include "vwxreports/VWXReportIssueTexts.h"
#include "vwxreports/VWXReportParamsCtrl.h"
#include "vwxreports/VWXReportStateParamsCtrl.h"
#include "vwxreports/VWXReportsStartup.h"

#include "bench_gui_main.h"
#include "bench_test_server_login.h"

#include <benchmark/benchmark.h>

#include "bench_gui_server.h"

#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using namespace TARNIX;

constexpr int kTypes = 50;
constexpr int kFields = 100;
constexpr int kActions = 40;
constexpr VDB::TReportParamType kDetails = 8;

BENCH::CBenchFrame* s_pFrame = nullptr;

struct TServer : BENCH::CBenchServer
{
    std::vector<uint32_t> types;
    std::vector<std::vector<uint32_t>> fields; // per type, in order
};

TServer& Server()
{
    static TServer s;
    if (s.server)
        return s;
    s.model.AddUser("alice", "secret");
    s.model.AddRepos("Main");
    for (int t = 0; t < kTypes; ++t)
    {
        const uint32_t type =
            s.model.AddIssueType("Type " + std::to_string(t), "T" + std::to_string(t) + "-%d");
        const uint32_t open = s.model.AddIssueState(type, "Open");
        for (int a = 0; a < kActions; ++a)
            s.model.AddIssueAction(type, "Action " + std::to_string(a), a == 0 ? 0 : open, open);
        std::vector<uint32_t> ids;
        for (int f = 0; f < kFields; ++f)
            ids.push_back(s.model.AddIssueField(type, "Field " + std::to_string(f),
                                                static_cast<uint8_t>(f % 4)));
        // The first field is the type's display field.
        for (TEST::TModelIssueType one : s.model.GetIssueTypes())
            if (one.m_nID == type)
            {
                one.m_nDisplayField = ids.front();
                s.model.ModifyIssueType(one);
            }
        s.types.push_back(type);
        s.fields.push_back(ids);
    }
    s.ok = s.Start();
    return s;
}

// Every field of every type, after the reference and the state.
std::wstring StoredText(const TServer& s)
{
    std::vector<std::wstring> parts;
    for (size_t t = 0; t < s.types.size(); ++t)
    {
        std::vector<int> columns = VWX::DefaultIssueColumns(kDetails, 0xFFFFFFFFu, s.fields[t][0]);
        for (uint32_t field : s.fields[t])
            if (std::find(columns.begin(), columns.end(), static_cast<int>(field)) == columns.end())
                columns.push_back(static_cast<int>(field));
        parts.push_back(
            VWX::WriteIssuePart(L"issuetype", s.types[t], VWX::WriteIssueColumnList(columns)));
    }
    return VWX::JoinIssueParts(parts);
}

// One control built in a host panel of the bench's window, laid out and shown; its pages and
// their rows counted.
void BuildNotebook(benchmark::State& state, const TServer& s, const std::wstring& params,
                   bool isNew)
{
    VRO::TReport report;
    report.Name = L"Issues";
    report.ParamType = kDetails;
    report.ParamFlags = 0xFFFFFFFFu;
    int pages = 0;
    long columns = 0;
    std::wstring written;
    for (auto _ : state)
    {
        auto* host = new wxPanel(s_pFrame);
        VWX::CReportParamsCtrlBase* ctrl =
            VWX::CReportParamsCtrls::Make(kDetails, host, s.reposFactory, false);
        if (!ctrl)
        {
            state.SkipWithError("no control");
            host->Destroy();
            return;
        }
        ctrl->CreateControls(kDetails, report, 0, VCM::CString(params.c_str()), isNew);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(ctrl->GetWindow(), 1, wxEXPAND);
        host->SetSizer(sizer);
        host->SetSize(s_pFrame->GetClientSize());
        host->Layout();
        host->Update();
        written = ctrl->GetParams().wc_str();
        auto* notebook = dynamic_cast<VWX::CReportStateParamsCtrl*>(ctrl);
        pages = notebook ? static_cast<int>(notebook->GetPages().size()) : 0;
        columns = 0;
        if (notebook)
            for (VWX::CReportIssueParamCtrlBase* page : notebook->GetPages())
                columns += page->GetList()->GetItemCount();
        host->Destroy();
        wxTheApp->ProcessIdle();
    }
    if (pages != kTypes)
        state.SkipWithError("not a page per type");
    if (!isNew && written != params)
        state.SkipWithError("the stored text did not come back");
    state.counters["pages_built"] = pages;
    state.counters["columns"] = static_cast<double>(columns);
}

void BM_NewIssueReportNotebook(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    BuildNotebook(state, s, std::wstring(), true);
}

void BM_StoredIssueReportNotebook(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    BuildNotebook(state, s, StoredText(s), false);
}

BENCHMARK(BM_NewIssueReportNotebook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StoredIssueReportNotebook)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (!TARNIX::BENCH::UseHomeOfTheRun("reportparams"))
        return 1;
    return TARNIX::BENCH::RunGuiBenchmarks(argc, argv, s_pFrame, {&VWX::InstallReportsWindows},
                                           true);
}
