// An issue form of 300 fields whose history holds 1,000 entries, 300 of them linked to
// changesets, opened from the stateful test server: the form laid out from the
// type's layout, every field filled, the history listed. The run reports the time and the
// server calls the history made (one for the entries, one per distinct linked changeset).
// Needs an X display (xvfb-run ./bench_issue_form).

#include "peer/PeerServer.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxissues/VWXIssueForm.h"
#include "vwxissues/VWXIssueHistoryCtrl.h"
#include "vwxissues/VWXIssuesStartup.h"

#include "bench_gui_main.h"
#include "bench_test_server_login.h"

#include <benchmark/benchmark.h>

#include "bench_gui_server.h"

#include <wx/listctrl.h>
#include <wx/log.h>

#include <cstdlib>
#include <string>

namespace
{

using namespace TARNIX;

// Fills a peer model with one issue type, its fields, a layout and one issue with a long history,
// then times opening that issue in a form. Server does the filling once, on its first call, and
// completes the model before Start serves it and logs in. A failed set-up stays recorded in the
// server object, and Ready turns it into a failed run. Each pass checks the bound fields and the
// listed entries, so a half-filled form is reported as an error.
constexpr int kFields = 300;
constexpr int kHistory = 1000;
// Must not exceed kHistory: Server divides kHistory by it and then uses the result as a divisor.
constexpr int kLinked = 300;

BENCH::CBenchFrame* s_pFrame = nullptr;

struct TServer : BENCH::CBenchServer
{
    uint32_t type = 0;
    uint32_t issue = 0;
};

std::string Layout()
{
    std::string rows;
    // A row takes 137 to 139 characters, so 300 rows need about 41,600, within the 65,535 a 16-bit
    // length can hold. The names F0 to F299 are the ones Server gives the model's fields.
    for (int i = 0; i < kFields; ++i)
    {
        const std::string name = "F" + std::to_string(i);
        // No labels: a layout text travels with a 16-bit length.
        rows += "<object class=\"sizeritem\"><flag>wxGROW</flag><border>2</border><object "
                "class=\"wxTextCtrl\" name=\"" +
                name + "\"><size>120,-1</size></object></object>";
    }
    return "<?xml version=\"1.0\"?><resource version=\"2.3.0.1\" "
           "xmlns=\"http://www.wxwidgets.org/wxxrc\"><object class=\"wxPanel\" "
           "name=\"ID_DIALOG_DEFECT\"><object class=\"wxBoxSizer\"><orient>wxVERTICAL</orient>"
           "<object class=\"sizeritem\"><flag>wxGROW</flag><border>0</border><object "
           "class=\"unknown\" name=\"ID_FOREIGN_HISTORY\"><size>-1,200</size></object></object>"
           "<object class=\"sizeritem\"><flag>wxGROW</flag><border>0</border><object "
           "class=\"wxFlexGridSizer\"><cols>10</cols>" +
           rows + "</object></object></object></object></resource>";
}

TServer& Server()
{
    static TServer s;
    // Start sets the server even when the login fails, so the set-up is not tried twice.
    if (s.server)
        return s;
    s.model.AddUser("alice", "secret");
    s.model.AddRepos("Main");
    s.type = s.model.AddIssueType("Defect", "DEF-%d");
    const uint32_t open = s.model.AddIssueState(s.type, "Open");
    const uint32_t create = s.model.AddIssueAction(s.type, "Create", 0, open);
    TEST::CPeerWriter values;
    for (int i = 0; i < kFields; ++i)
    {
        TEST::TModelIssueField field;
        field.m_nType = s.type;
        field.m_strName = "F" + std::to_string(i);
        field.m_nValueType = 0;
        const uint32_t id = s.model.AddIssueField(field);
        const std::string text = "value " + std::to_string(i);
        // An entry is the field's number, the text's length with its closing zero counted, then
        // the text: "value 7" goes with length 8.
        values.U16(static_cast<uint16_t>(id)).U16(static_cast<uint16_t>(text.size() + 1));
        values.Bytes(text + std::string(1, '\0'));
    }
    for (TEST::TModelIssueType one : s.model.GetIssueTypes())
    {
        one.m_nCreation = create;
        s.model.ModifyIssueType(one);
    }
    s.model.SetIssueTypeXRC(s.type, Layout());
    const uint32_t alice = s.model.FindUser("alice")->m_nID;
    const std::string body = values.Get();
    TEST::TModelIssue issue;
    std::string why;
    // The entries go behind a 16-bit length of their own; the 300 of them come to 4,090 bytes.
    s.model.IssueAction(0, s.type, create, alice,
                        TEST::CPeerWriter().U16(static_cast<uint16_t>(body.size())).Get() + body,
                        issue, why);
    s.issue = issue.m_nID;
    for (int i = 1; i <= kHistory; ++i)
    {
        s.model.IssueViews().AddHistory(s.issue, alice, create);
        // The step is 1000 / 300 = 3, so entries 3, 6 and so on up to 900 are linked, to
        // changesets 1003 to 1900, all different. The second test leaves 903 to 999 without a
        // link.
        if (i % (kHistory / kLinked) == 0 && i / (kHistory / kLinked) <= kLinked)
            s.model.SetIssueHistoryChange(static_cast<uint32_t>(i),
                                          static_cast<uint32_t>(1000 + i));
    }
    s.ok = s.Start();
    return s;
}

void BM_IssueFormOpened(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    // What the toolkit logs goes to the run's output, never to a dialog that waits.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    int calls = 0;
    for (auto _ : state)
    {
        auto* form =
            new VWX::CUserIssueXRCPanel(s_pFrame, VWX::CPerspectivePtr(), L"Amend", s.reposFactory,
                                        s.type, 0, s.issue, false, 0, nullptr);
        VWX::CUserIssueHistoryCtrl* history = form->GetHistoryCtrl();
        // SkipWithError does not leave the loop body, so history can still be null below and is
        // tested again.
        if (!form->IsFormLoaded() ||
            form->GetBoundFields().size() != static_cast<size_t>(kFields) || !history ||
            history->GetList()->GetItemCount() != kHistory)
            state.SkipWithError("the form was not filled");
        // Holds the last pass's count, not a sum over the passes.
        calls = history ? history->GetLastFillCalls() : 0;
        form->Destroy();
        wxTheApp->ProcessIdle();
    }
    state.counters["history_server_calls"] = calls;
    state.counters["fields"] = kFields;
    state.counters["history_entries"] = kHistory;
}

BENCHMARK(BM_IssueFormOpened)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The home folder is changed before the application is made, and without one the run ends with 1.
int main(int argc, char** argv)
{
    if (!TARNIX::BENCH::UseHomeOfTheRun("issueform"))
        return 1;
    return TARNIX::BENCH::RunGuiBenchmarks(argc, argv, s_pFrame, {&VWX::InstallIssuesWindows});
}
