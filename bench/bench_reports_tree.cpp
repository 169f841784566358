// The reports of a repository and the viewer of a large report, in real windows:
//
// ReportsTree: 5,000 reports in 200 folders on the stateful test server; the Reports root
// lists them, the tree view shows the root, every folder is expanded, the view scrolls to the
// last report and paints. BareReportsTree: the same list fetched again and the same rows (names
// and images) put into a plain tree control of the view's style, folder by folder, expanded,
// scrolled and painted alike. ReportsTreePair: a pass of each in turn in one loop, each on its
// own clock (ours_ms, peer_ms, ours_per_peer), so that a slow stretch of the host falls on both.
//
// ReportViewer: a standard report of 20,000 rows (the page the standard stylesheet makes: one
// table) opened in the report viewer and scrolled to its end; peak_rss_mb is the process's
// peak resident memory during the benchmark (the whole program's, the test server's model of
// 5,000 reports included). BareHtmlWindow: the same file in a plain HTML window, scrolled alike.
//
// Needs an X display (xvfb-run ./bench_reports_tree).

#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReport.h"
#include "vro/VROReportEnum.h"
#include "vro/VROReposView.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXTreeView.h"
#include "vwxreports/VWXReportFrame.h"
#include "vwxreports/VWXReportsNodes.h"
#include "vwxreports/VWXReportsStartup.h"

#include "bench_first_paint.h"
#include "bench_gui_main.h"
#include "bench_test_server_login.h"

#include <benchmark/benchmark.h>

#include "bench_gui_server.h"
#include "bench_pair_clock.h"

#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/treectrl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace
{

using namespace TARNIX;

constexpr int kFolders = 200;
constexpr int kReports = 5000;
constexpr int kRows = 20000;
// The style the tree view gives itself in the light theme: twisting buttons and no lines.
constexpr long kBareTreeStyle =
    wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_TWIST_BUTTONS | wxTR_NO_LINES;

using BENCH::CBenchFactory;
using BENCH::CBenchFrame;

CBenchFrame* s_pFrame = nullptr;

using TServer = BENCH::CBenchServer;

TServer& Server()
{
    static TServer s;
    if (s.server)
        return s;
    s.model.AddUser("alice", "secret");
    s.model.AddRepos("Main");
    std::vector<uint32_t> folders;
    for (int i = 0; i < kFolders; ++i)
    {
        TEST::TModelReport folder;
        folder.m_bFolder = true;
        folder.m_strName = "folder-" + std::to_string(1000 + i);
        folders.push_back(s.model.Reports().Add(folder));
    }
    for (int i = 0; i < kReports; ++i)
    {
        TEST::TModelReport report;
        report.m_strName = "report-" + std::to_string(100000 + i);
        report.m_strDescription = "weekly figures";
        report.m_nParent = folders[static_cast<size_t>(i % kFolders)];
        s.model.Reports().Add(report);
    }
    s.Start();
    return s;
}

void ExpandAndScroll(wxTreeCtrl& tree, BENCH::CPaintCount& paints, benchmark::State& state)
{
    const wxTreeItemId root = tree.GetRootItem();
    tree.Expand(root);
    int folders = 0;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(root, cookie); child.IsOk();
         child = tree.GetNextChild(root, cookie))
    {
        tree.Expand(child);
        ++folders;
    }
    wxTheApp->ProcessPendingEvents();
    if (folders != kFolders ||
        static_cast<int>(tree.GetChildrenCount(root, true)) != kFolders + kReports)
        state.SkipWithError("not every report shown");
    tree.ScrollTo(tree.GetLastChild(tree.GetLastChild(root)));
    paints.PaintNow(state);
}

// Ours' line: the tree view on the Reports root, populated, every folder expanded, scrolled
// and painted; the view made and destroyed inside the pass.
void ReportsTreePass(VWX::CReportsNodePtr& root, benchmark::State& state)
{
    VWX::CTreeView tree(s_pFrame, VWX::CPerspectivePtr(), VWX::CNodePtr(root.GetNode()),
                        wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT);
    tree.SetSize(400, 400);
    BENCH::CPaintCount paints(tree);
    // The root's listing is the population's own first step.
    tree.Populate();
    ExpandAndScroll(tree, paints, state);
}

// The Reports root of ours' line, or null with the line failed.
VWX::CReportsNodePtr ReportsRoot(TServer& s, benchmark::State& state)
{
    if (!s.Ready(state))
        return VWX::CReportsNodePtr();
    VWX::CReportsNodePtr root = s.reposFactory->GetReportsNode();
    if (!root.IsOk())
        state.SkipWithError("no reports root");
    return root;
}

// The images of the bare tree's rows, as the tree view shows them.
struct TBareImages
{
    int folder = -1;
    int folderSelected = -1;
    int report = -1;
    int reportSelected = -1;
};

// The peer's set-up outside the timer: the rows' images from the view's own nodes. False, with
// the line failed, when there are none.
bool BareImages(TServer& s, TBareImages& images, benchmark::State& state)
{
    if (!s.Ready(state))
        return false;
    VWX::CReportsNodePtr top = s.reposFactory->GetReportsNode();
    if (!top.IsOk())
    {
        state.SkipWithError("no reports root");
        return false;
    }
    top->Refresh(0, true, false);
    VWX::CNodePtr folder = top->GetChildren().GetSize() ? top->GetChildren()[0] : VWX::CNodePtr();
    if (folder.IsOk())
        folder->Refresh(0, true, false);
    if (!folder.IsOk() || folder->GetChildren().GetSize() == 0)
    {
        state.SkipWithError("no reports");
        return false;
    }
    VWX::CNodePtr report = folder->GetChildren()[0];
    images.folder = top->GetChildTreeImage(folder, false);
    images.folderSelected = top->GetChildTreeImage(folder, true);
    images.report = folder->GetChildTreeImage(report, false);
    images.reportSelected = folder->GetChildTreeImage(report, true);
    return true;
}

// The peer's line: the view's list walked into a plain tree control, folder by folder,
// expanded, scrolled and painted alike. False, with the line failed, when there is no list.
bool BareReportsTreePass(TServer& s, const TBareImages& images, benchmark::State& state)
{
    wxTreeCtrl tree(s_pFrame, wxID_ANY, wxDefaultPosition, wxSize(400, 400), kBareTreeStyle);
    BENCH::CPaintCount paints(tree);
    tree.SetImageList(s_pFrame->GetImageList());
    VCM::TObjectInvokeRef<VRO::CReposView> view = s.repos->GetReposViewOnline();
    // The list the tree view lists from: the view's own, as the server sent it (the tree
    // asks the server again only when the view is refreshed).
    VRO::CReportEnum* reports = view.IsOk() ? view->GetReportEnum() : nullptr;
    if (!reports)
    {
        state.SkipWithError("no list");
        return false;
    }
    const wxTreeItemId root = tree.AddRoot(L"Reports");
    std::map<unsigned int, wxTreeItemId> folders;
    VRO::TReport record;
    unsigned int pos = 0;
    for (bool more = reports->GetFirst(record, pos); more; more = reports->GetNext(record, pos))
        if (record.IsFolder)
            folders[record.ID] =
                tree.AppendItem(root, record.Name, images.folder, images.folderSelected);
    for (bool more = reports->GetFirst(record, pos); more; more = reports->GetNext(record, pos))
        if (!record.IsFolder)
            tree.AppendItem(folders[record.ParentID], record.Name, images.report,
                            images.reportSelected);
    ExpandAndScroll(tree, paints, state);
    return true;
}

void BM_ReportsTree(benchmark::State& state)
{
    TServer& s = Server();
    VWX::CReportsNodePtr root = ReportsRoot(s, state);
    if (!root.IsOk())
        return;
    for (auto _ : state)
        ReportsTreePass(root, state);
    state.SetItemsProcessed(state.iterations() * (kFolders + kReports));
}

void BM_BareReportsTree(benchmark::State& state)
{
    TServer& s = Server();
    TBareImages images;
    if (!BareImages(s, images, state))
        return;
    for (auto _ : state)
        if (!BareReportsTreePass(s, images, state))
            return;
    state.SetItemsProcessed(state.iterations() * (kFolders + kReports));
}

// The two lines pass by pass in one loop, each on its own clock and taking turns at going
// first, so that a slow stretch of the host falls on both alike: ours_ms and peer_ms are each
// line's mean pass, ours_per_peer their ratio. The same set-up and work as the two lines.
void BM_ReportsTreePair(benchmark::State& state)
{
    TServer& s = Server();
    VWX::CReportsNodePtr root = ReportsRoot(s, state);
    TBareImages images;
    if (!root.IsOk() || !BareImages(s, images, state))
        return;
    BENCH::RunPair(
        state,
        [&]
        {
            ReportsTreePass(root, state);
            return true;
        },
        [&] { return BareReportsTreePass(s, images, state); });
    state.SetItemsProcessed(state.iterations() * (kFolders + kReports) * 2);
}

// The page of a standard report of the given rows, as the standard stylesheet lays it out.
const std::string& ReportPage()
{
    static std::string page;
    if (!page.empty())
        return page;
    page = "<html><head><title>Weekly</title></head><body><h1>Weekly</h1>"
           "<table border=\"1\"><tr><th>ID</th><th>Title</th><th>State</th><th>Owner</th>"
           "<th>Changed</th></tr>\n";
    for (int i = 0; i < kRows; ++i)
        page += "<tr><td>" + std::to_string(i + 1) + "</td><td>Issue number " +
                std::to_string(i + 1) +
                " &amp; its &lt;title&gt;</td><td>Open</td><td>alice</td>"
                "<td>2026-12-28 10:00</td></tr>\n";
    page += "</table></body></html>\n";
    return page;
}

std::string WritePage()
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench-report-" + std::to_string(::getpid()) +
                                                   "-" + std::to_string(std::rand()) + ".html"))
            .string();
    std::ofstream(path, std::ios::binary) << ReportPage();
    return path;
}

// The process's peak resident memory since the last reset (VmHWM), in MiB; the reset starts
// each benchmark's measure afresh.
void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void BM_ReportViewer(benchmark::State& state)
{
    ResetPeakResident();
    for (auto _ : state)
    {
        state.PauseTiming();
        // The viewer removes its file when it closes: each run has a copy of its own.
        const std::string path = WritePage();
        state.ResumeTiming();
        auto* page = new VWX::CReportFrame(s_pFrame, VWX::CPerspectivePtr(), VCM::CString(path));
        page->SetSize(800, 600);
        wxTheApp->ProcessPendingEvents();
        page->GetHtmlView()->Scroll(0, page->GetHtmlView()->GetVirtualSize().GetHeight());
        page->GetHtmlView()->Update();
        page->Destroy();
        wxTheApp->ProcessPendingEvents();
        std::filesystem::remove(path);
    }
    state.counters["peak_rss_mb"] = PeakResidentMiB();
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_BareHtmlWindow(benchmark::State& state)
{
    const std::string path = WritePage();
    ResetPeakResident();
    for (auto _ : state)
    {
        auto* html = new wxHtmlWindow(s_pFrame, wxID_ANY, wxDefaultPosition, wxSize(800, 600));
        html->LoadFile(wxFileName(path));
        wxTheApp->ProcessPendingEvents();
        html->Scroll(0, html->GetVirtualSize().GetHeight());
        html->Update();
        html->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    std::filesystem::remove(path);
    state.counters["peak_rss_mb"] = PeakResidentMiB();
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_ReportsTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReportsTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportsTreePair)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportViewer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareHtmlWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return TARNIX::BENCH::RunGuiBenchmarks(argc, argv, s_pFrame, {&VWX::InstallReportsWindows});
}
