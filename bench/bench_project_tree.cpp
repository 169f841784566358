// A level of 5,000 project items (features of one version) from the stateful test server: the
// version's node lists them (one query, the nodes made or given their records) and the project
// tree expands the level, scrolls to its end and paints; next to it in the same run, a bare tree
// control given the same rows (names, images and expand buttons) after the same query, scrolled
// and painted alike; the version's child-release listing alone, the part of the level's waits
// the bare tree does not make; and the level and the bare tree a pass of each in turn in one
// loop, each on its own clock (ours_ms, peer_ms, ours_per_peer). Needs an X display (xvfb-run
// ./bench_project_tree).

#include "peer/PeerServer.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposView.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXTreeView.h"
#include "vwxprojects/VWXProjectsNodeRows.h"
#include "vwxprojects/VWXProjectsStartup.h"
#include "vwxprojects/VWXStreamTypeNode.h"
#include "vwxprojects/VWXStreamTypeReleaseNodes.h"

#include "bench_first_paint.h"
#include "bench_gui_main.h"
#include "bench_test_server_login.h"

#include <benchmark/benchmark.h>

#include "bench_gui_server.h"
#include "bench_pair_clock.h"

#include <wx/frame.h>
#include <wx/treectrl.h>

#include <chrono>
#include <memory>
#include <string>

namespace
{

using namespace TARNIX;

constexpr int kItems = 5000;
// The style the tree view gives itself in the light theme: twisting buttons and no lines.
constexpr long kBareTreeStyle =
    wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_TWIST_BUTTONS | wxTR_NO_LINES;

using BENCH::CBenchFactory;
using BENCH::CBenchFrame;

CBenchFrame* s_pFrame = nullptr;

struct TServer : BENCH::CBenchServer
{
    uint32_t version = 0;
};

TServer& Server()
{
    static TServer s;
    if (s.server)
        return s;
    s.model.AddUser("alice", "secret");
    const uint32_t reposID = s.model.AddRepos("Main");
    const uint32_t stream = s.model.AddStream(reposID, "main");
    TEST::TModelProjectItem project;
    project.m_strName = "Web";
    const uint32_t projectID = s.model.Projects().Add(project);
    TEST::TModelProjectItem version;
    version.m_nType = 1;
    version.m_strName = "1.0";
    version.m_nParent = projectID;
    version.m_nProject = projectID;
    version.m_nStream = stream;
    s.version = s.model.Projects().Add(version);
    for (int i = 0; i < kItems; ++i)
    {
        TEST::TModelProjectItem feature;
        feature.m_nType = 2;
        feature.m_strName = "feature-" + std::to_string(100000 + i);
        feature.m_nParent = s.version;
        feature.m_nProject = projectID;
        feature.m_nVersion = s.version;
        s.model.Projects().Add(feature);
    }
    s.Start();
    return s;
}

// The version's node of ours' line, or null with the line failed.
VWX::CStreamTypeNodePtr VersionNode(TServer& s, benchmark::State& state)
{
    if (!s.Ready(state))
        return VWX::CStreamTypeNodePtr();
    VWX::CStreamTypeNodePtr version = s.reposFactory->GetStreamDataNode(s.version, false);
    if (!version.IsOk())
        state.SkipWithError("no version");
    return version;
}

// Ours' pass: the version's listing and the project tree's level, expanded and scrolled to its
// end; the view made and destroyed inside the pass.
void ProjectTreeLevelPass(VWX::CStreamTypeNodePtr& version, benchmark::State& state)
{
    VWX::CTreeView tree(s_pFrame, VWX::CPerspectivePtr(), VWX::CNodePtr(version.GetNode()),
                        wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT);
    tree.SetSize(400, 400);
    BENCH::CPaintCount paints(tree);
    // The root's listing is the population's own first step.
    tree.Populate();
    const wxTreeItemId root = tree.GetRootItem();
    tree.Expand(root);
    wxTheApp->ProcessPendingEvents();
    if (static_cast<int>(tree.GetChildrenCount(root, false)) != kItems)
        state.SkipWithError("not every item shown");
    tree.ScrollTo(tree.GetLastChild(root));
    paints.PaintNow(state);
}

void BM_ProjectTreeLevel(benchmark::State& state)
{
    TServer& s = Server();
    VWX::CStreamTypeNodePtr version = VersionNode(s, state);
    if (!version.IsOk())
        return;
    for (auto _ : state)
        ProjectTreeLevelPass(version, state);
    state.SetItemsProcessed(state.iterations() * kItems);
}

// The version's listing alone: the query and the nodes given their records.
void BM_ProjectItemListing(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    VWX::CStreamTypeNodePtr version =
        s.ok ? s.reposFactory->GetStreamDataNode(s.version, false) : VWX::CStreamTypeNodePtr();
    if (!version.IsOk())
    {
        state.SkipWithError("no version");
        return;
    }
    for (auto _ : state)
    {
        version->Refresh(0, true, false);
        benchmark::DoNotOptimize(version->GetChildren().GetSize());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

// The version's child-release listing alone (empty here), as the version's listing makes it
// before its own and decides by it whether the releases node is shown: the part of the level's
// waits that the bare tree does not make (the list asked for, its query, the server's answer).
void BM_ChildReleaseListing(benchmark::State& state)
{
    TServer& s = Server();
    if (!s.Ready(state))
        return;
    VWX::CStreamTypeChildReleasesNodePtr releases =
        VWX::GetStreamTypeChildReleasesNode(*s.reposFactory, s.version);
    if (!releases.IsOk())
    {
        state.SkipWithError("no releases node");
        return;
    }
    for (auto _ : state)
    {
        VWX::CNodePtr node(releases);
        node->Refresh(0, true, false);
        benchmark::DoNotOptimize(node->GetChildren().GetSize());
    }
}

// The bare tree's rows as the project tree shows them: its image list, the item's images and
// its expand button.
struct TBareRows
{
    int image = -1;
    int selected = -1;
    bool button = false;
};

// The peer's set-up outside the timer: the rows' looks from the version's own nodes. False,
// with the line failed, when there are none.
bool BareRows(TServer& s, TBareRows& rows, benchmark::State& state)
{
    if (!s.Ready(state))
        return false;
    VWX::CStreamTypeNodePtr version = s.reposFactory->GetStreamDataNode(s.version, false);
    if (!version.IsOk())
    {
        state.SkipWithError("no version");
        return false;
    }
    version->Refresh(0, true, false);
    if (version->GetChildren().GetSize() == 0)
    {
        state.SkipWithError("no items");
        return false;
    }
    VWX::CNodePtr first = version->GetChildren()[0];
    rows.image = version->GetChildTreeImage(first, false);
    rows.selected = version->GetChildTreeImage(first, true);
    rows.button = !first->IsTreeLeaf() && !(first->IsInitialised() && first->GetChildCount() == 0);
    return true;
}

// The peer's pass: the same query, and the names put into a plain tree control, expanded,
// scrolled and painted alike. False, with the line failed, when there is no list.
bool BareTreeLevelPass(TServer& s, const TBareRows& rows, benchmark::State& state)
{
    wxTreeCtrl tree(s_pFrame, wxID_ANY, wxDefaultPosition, wxSize(400, 400), kBareTreeStyle);
    BENCH::CPaintCount paints(tree);
    tree.SetImageList(s_pFrame->GetImageList());
    VCM::TObjectInvokeRef<VRO::CReposView> view = s.repos->GetReposViewOnline();
    VRO::CStreamDataEnumPtr list = view.IsOk()
                                       ? view->GetStreamDataEnumChildren(s.version, 0x83FE, 0)
                                       : VRO::CStreamDataEnumPtr();
    if (!list.IsOk())
    {
        state.SkipWithError("no list");
        return false;
    }
    const wxTreeItemId root = tree.AddRoot(L"1.0");
    VRO::TStreamData record;
    unsigned int pos = 0;
    for (bool more = list->GetFirst(record, pos); more; more = list->GetNext(record, pos))
    {
        const wxTreeItemId item = tree.AppendItem(root, record.Name, rows.image, rows.selected);
        if (rows.button)
            tree.SetItemHasChildren(item);
    }
    tree.Expand(root);
    if (static_cast<int>(tree.GetChildrenCount(root, false)) != kItems)
        state.SkipWithError("not every item shown");
    tree.ScrollTo(tree.GetLastChild(root));
    paints.PaintNow(state);
    return true;
}

void BM_BareTreeLevel(benchmark::State& state)
{
    TServer& s = Server();
    TBareRows rows;
    if (!BareRows(s, rows, state))
        return;
    for (auto _ : state)
        if (!BareTreeLevelPass(s, rows, state))
            return;
    state.SetItemsProcessed(state.iterations() * kItems);
}

// The level and the bare tree pass by pass in one loop, each on its own clock and taking turns
// at going first, so that a slow stretch of the host falls on both alike: ours_ms and peer_ms
// are each line's mean pass, ours_per_peer their ratio. The same set-up and work as the two
// lines.
void BM_ProjectTreePair(benchmark::State& state)
{
    TServer& s = Server();
    VWX::CStreamTypeNodePtr version = VersionNode(s, state);
    TBareRows rows;
    if (!version.IsOk() || !BareRows(s, rows, state))
        return;
    BENCH::RunPair(
        state,
        [&]
        {
            ProjectTreeLevelPass(version, state);
            return true;
        },
        [&] { return BareTreeLevelPass(s, rows, state); });
    state.SetItemsProcessed(state.iterations() * kItems * 2);
}

BENCHMARK(BM_ProjectTreeLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectItemListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChildReleaseListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTreeLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectTreePair)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return TARNIX::BENCH::RunGuiBenchmarks(argc, argv, s_pFrame, {&VWX::InstallProjectsWindows});
}
