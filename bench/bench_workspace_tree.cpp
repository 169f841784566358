// The workspace tree on a folder of 10,000 recorded files: the first refresh of the folder and
// the fill of a list view with its rows, next to a plain report list control given the same
// rows in the same run; a refresh that drops every child of a folder that stays; and the
// workspace factory deleting a folder with all its file nodes. Needs an X display
// (xvfb-run ./bench_workspace_tree); TARNIX_BENCH_TREE_FILES sets the count.
//
// The stall lines fill a list view with a folder of 10,000 and of 100,000 files (first fill and
// a refresh, as F5 gives it) the way the program's event loop runs it, and time every step the
// GUI thread takes between two looks at its event queue: the longest is the longest the window
// could not answer. Beside them a virtual list control is given the same rows and paints its
// first screen, which is one step.

#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSFileTables.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/views/VWXListView.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspaceStartup.h"

#include "bench_gui_main.h"
#include "bench_workspace_root.h"

#include <benchmark/benchmark.h>

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/thread.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace TARNIX;

class CBenchFrame : public wxFrame, public VWX::CFrameBase
{
public:
    CBenchFrame() : wxFrame(nullptr, wxID_ANY, L"bench", wxDefaultPosition, wxSize(800, 600)) {}
    wxWindow* GetFrameWindow() override { return this; }
};

CBenchFrame* s_pFrame = nullptr;

// A workspace whose folder "big" holds the files, each recorded and on disk.
class CBigFolder
{
public:
    explicit CBigFolder(int count = 0)
    {
        const char* env = std::getenv("TARNIX_BENCH_TREE_FILES");
        m_nCount = count > 0 ? count : (env ? std::atoi(env) : 10000);
        std::string folder = "/tmp/tnx-bench-tree-XXXXXX";
        if (!::mkdtemp(&folder[0]))
            std::abort();
        m_strRoot = folder;
        ::mkdir((m_strRoot + "/big").c_str(), 0755);
        for (int i = 0; i < m_nCount; ++i)
        {
            const std::string path = m_strRoot + "/big/f" + std::to_string(i) + ".c";
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::write(fd, "x\n", 2) != 2)
                std::abort();
            ::close(fd);
        }
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(new VRW::CWorkspace(
            nullptr, BENCH::OneRootDefinition(m_strRoot), VDB::LINE_ENDING_LF, true));
        m_pHandle = std::make_unique<VRW::CWorkspacePtr>(m_oWorkspace.GetObject());
        Record();
    }
    ~CBigFolder()
    {
        m_pHandle.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        const std::string command = "rm -rf '" + m_strRoot + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", m_strRoot.c_str());
    }

    // A new factory on the workspace and the node of "big", not yet refreshed.
    std::unique_ptr<VWX::CWorkspaceNodeFactory> NewFactory(VWX::CMappingFolderNodePtr& big)
    {
        auto factory = std::make_unique<VWX::CWorkspaceNodeFactory>(nullptr, m_oWorkspace);
        VWX::CMappingFolderNodePtr root = factory->GetMappingNode();
        root->Refresh(0, true, false);
        big = VWX::CMappingFolderNodePtr(root->GetChildren()[0]);
        return factory;
    }
    // Empties the folder's listing (drop) or fills it again.
    void SetListed(bool listed)
    {
        VRW::CWSDatabase& db = *m_oWorkspace.GetObject()->GetDB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TUserFolderRecord> users(&db.GetUserFolderTable(), 0, &txn);
        VDB::TUserFolderRecord user;
        user.FolderID = m_nBigID;
        if (!users.GetEqual(&user, true))
            std::abort();
        user.Files = listed ? m_oListing : VCM::CDirectoryData2();
        users.Update(&user);
        users.Close();
        txn.Commit();
    }
    int Count() const { return m_nCount; }

private:
    void Record()
    {
        VRW::CWSDatabase& db = *m_oWorkspace.GetObject()->GetDB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TFolderRecord> folders(&db.GetFolderTable(), 0, &txn);
        VDB::CIterator<VDB::TFileRecord> files(&db.GetFileTable(), 0, &txn);
        VDB::CIterator<VDB::TFileRevRecord> revisions(&db.GetFileRevTable(), 0, &txn);
        VDB::CIterator<VDB::TUserFolderRecord> users(&db.GetUserFolderTable(), 0, &txn);
        VDB::CIterator<VDB::TStreamRecord> streams(&db.GetStreamTable(), 0, &txn);
        VDB::TFolderRecord root;
        folders.Add(&root);
        VDB::TFolderRecord big;
        folders.Add(&big);
        m_nBigID = big.ID;
        for (unsigned int id : {1u, 2u})
        {
            VDB::TStreamRecord stream;
            stream.ID = id;
            if (streams.GetEqual(&stream, true))
            {
                stream.RootFolderID = root.ID;
                streams.Update(&stream);
            }
        }
        for (int i = 0; i < m_nCount; ++i)
        {
            VDB::TFileRecord file;
            file.Streams.Add(1);
            file.HeadRevisions.Add(1);
            files.Add(&file);
            VDB::TFileRevRecord rev;
            rev.ID = file.ID;
            rev.StreamID = 1;
            rev.Revision = 1;
            rev.Options = 0x02;
            rev.MIMEType = L"text/plain";
            revisions.Add(&rev);
            m_oListing.AddItem(VCM::CString(("f" + std::to_string(i) + ".c").c_str(), wxConvUTF8),
                               file.ID, 1, 0, 0);
        }
        VDB::TUserFolderRecord rootUser;
        rootUser.FolderID = root.ID;
        rootUser.SubFolders.AddItem(L"big", big.ID);
        users.Add(&rootUser);
        VDB::TUserFolderRecord bigUser;
        bigUser.FolderID = big.ID;
        bigUser.Files = m_oListing;
        users.Add(&bigUser);
        folders.Close();
        files.Close();
        revisions.Close();
        users.Close();
        streams.Close();
        txn.Commit();
        db.FlushStreamCache();
    }

    int m_nCount = 0;
    std::string m_strRoot;
    unsigned int m_nBigID = 0;
    VCM::CDirectoryData2 m_oListing; // the files of "big"
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    std::unique_ptr<VRW::CWorkspacePtr> m_pHandle;
};

CBigFolder* s_pBig = nullptr;
std::map<int, std::unique_ptr<CBigFolder>> s_mFolders; // the stall lines' folders, by count

CBigFolder& FolderOf(int count)
{
    std::unique_ptr<CBigFolder>& folder = s_mFolders[count];
    if (!folder)
        folder = std::make_unique<CBigFolder>(count);
    return *folder;
}

// The GUI thread's steps, each timed: one dispatch of the toolkit's events (a paint, a timer,
// input), the posted events, the idle pass, or a call the bench makes itself.
class CStallClock
{
public:
    template <class F>
    void Step(F&& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        m_dLongest = std::max(m_dLongest, ms);
    }
    // One turn of the event loop, the way the program's loop takes it.
    void Turn()
    {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        bool any = false;
        while (loop && loop->Pending())
        {
            any = true;
            Step([loop] { loop->Dispatch(); });
        }
        Step([] { wxTheApp->ProcessPendingEvents(); });
        Step([] { wxTheApp->ProcessIdle(); });
        if (!any) // nothing to do: wait a little, untimed
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Turns until the condition holds (at most a minute).
    bool TurnUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Turn();
        }
        return true;
    }
    double Longest() const { return m_dLongest; }

private:
    double m_dLongest = 0; // milliseconds
};

// Refreshes the folder and lets the event loop run until its fill has published.
void FillNow(VWX::CMappingFolderNodePtr folder)
{
    folder->Refresh(0, true, false);
    CStallClock clock;
    clock.TurnUntil([&folder] { return !folder->IsFilling(); });
}

// The first refresh of the folder (10k nodes made) and a list view filled with its rows.
void BM_WorkspaceFolderFirstFill(benchmark::State& state)
{
    VWX::CListView view(s_pFrame, VWX::CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 0);
    for (auto _ : state)
    {
        state.PauseTiming();
        VWX::CMappingFolderNodePtr big;
        auto factory = s_pBig->NewFactory(big);
        state.ResumeTiming();
        s_pFrame->RegisterNodeWindow(&view);
        view.SetNode(VWX::CNodePtr(big));
        view.Populate();
        CStallClock clock;
        clock.TurnUntil([&view] { return view.GetItemCount() >= s_pBig->Count(); });
        benchmark::DoNotOptimize(view.GetItemCount());
        state.PauseTiming();
        s_pFrame->UnregisterNodeWindow(&view);
        view.OnNavigateAway(true);
        view.SetNode(VWX::CNodePtr());
        factory.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * s_pBig->Count());
}

// The same rows (name, revision, size, date) put into a plain report list.
void BM_PlainListCtrlSameRows(benchmark::State& state)
{
    VWX::CMappingFolderNodePtr big;
    auto factory = s_pBig->NewFactory(big);
    FillNow(big);
    wxListCtrl control(s_pFrame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    for (int column = 0; column < 4; ++column)
        control.InsertColumn(column, big->GetListColHeader(column), wxLIST_FORMAT_LEFT, 100);
    for (auto _ : state)
    {
        control.DeleteAllItems();
        const VCM::CArray<VWX::CNodePtr>& rows = big->GetChildren();
        for (int i = 0; i < rows.GetSize(); ++i)
        {
            const long row = control.InsertItem(i, rows[i]->GetListColTxt(0));
            for (int column = 1; column < 4; ++column)
                control.SetItem(row, column, rows[i]->GetListColTxt(column));
        }
        benchmark::DoNotOptimize(control.GetItemCount());
    }
    state.SetItemsProcessed(state.iterations() * s_pBig->Count());
}

// A refresh after every file left the folder's listing: the folder stays, its children go.
void BM_RefreshDropsEveryChild(benchmark::State& state)
{
    VWX::CMappingFolderNodePtr big;
    auto factory = s_pBig->NewFactory(big);
    for (auto _ : state)
    {
        state.PauseTiming();
        s_pBig->SetListed(true);
        FillNow(big);
        s_pBig->SetListed(false);
        state.ResumeTiming();
        big->Refresh(0, true, false);
        benchmark::DoNotOptimize(big->GetChildren().GetSize());
    }
    s_pBig->SetListed(true);
    state.SetItemsProcessed(state.iterations() * s_pBig->Count());
}

// The factory deleting a refreshed folder with all its file nodes.
void BM_FactoryDeletesTheFolder(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        VWX::CMappingFolderNodePtr big;
        auto factory = s_pBig->NewFactory(big);
        FillNow(big);
        state.ResumeTiming();
        factory.reset();
    }
    state.SetItemsProcessed(state.iterations() * s_pBig->Count());
}

// A list view of 600 x 400 on the folder: the first fill (refresh = false) or a refresh of the
// workspace while the folder is shown with a row selected (true), from the call that starts it to
// the first screen of rows painted. stall_ms: the longest step of the GUI thread, mean of the
// iterations; worst_ms: the longest of all; fill_ms: the whole fill.
void WorkspaceListStall(benchmark::State& state, bool refresh)
{
    CBigFolder& folder = FolderOf(static_cast<int>(state.range(0)));
    const long rows = folder.Count();
    double stalls = 0;
    double worst = 0;
    double fills = 0;
    for (auto _ : state)
    {
        VWX::CMappingFolderNodePtr big;
        auto factory = folder.NewFactory(big);
        VWX::CListView view(s_pFrame, VWX::CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 0);
        view.SetSize(600, 400);
        s_pFrame->RegisterNodeWindow(&view);
        view.SetNode(VWX::CNodePtr(big));
        if (refresh)
        {
            view.Populate();
            CStallClock ready;
            ready.TurnUntil([&] { return !big->IsFilling() && view.GetItemCount() >= rows; });
            view.SetItemState(rows / 2, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            view.Update();
        }
        const auto start = std::chrono::steady_clock::now();
        CStallClock clock;
        clock.Step(
            [&]
            {
                if (refresh) // as F5 reaches the workspace
                    factory->Refresh(false);
                else
                    view.Populate();
            });
        const bool done =
            clock.TurnUntil([&] { return !big->IsFilling() && view.GetItemCount() >= rows; });
        clock.Step(
            [&view]
            {
                view.wxWindow::Refresh();
                view.Update();
            });
        clock.Turn();
        fills += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
        if (!done || view.GetItemCount() < rows)
            state.SkipWithError("the fill did not end with every row");
        stalls += clock.Longest();
        worst = std::max(worst, clock.Longest());
        s_pFrame->UnregisterNodeWindow(&view);
        view.OnNavigateAway(true);
    }
    const double n =
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["stall_ms"] = stalls / n;
    state.counters["worst_ms"] = worst;
    state.counters["fill_ms"] = fills / n;
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_WorkspaceListFirstFillStall(benchmark::State& state)
{
    WorkspaceListStall(state, false);
}

void BM_WorkspaceListRefreshStall(benchmark::State& state)
{
    WorkspaceListStall(state, true);
}

// A virtual list control of the same size given the same rows (name, revision, size, date and
// type, read before from the same listing): its fill is one step, the count set and the first
// screen painted.
class CVirtualRows : public wxListCtrl
{
public:
    explicit CVirtualRows(wxWindow* parent)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(600, 400),
                     wxLC_REPORT | wxLC_VIRTUAL)
    {
        for (const wchar_t* title : {L"Name", L"Revision", L"Size", L"Modified", L"File Type"})
            AppendColumn(title);
    }
    std::vector<std::vector<wxString>> m_aRows;

private:
    wxString OnGetItemText(long row, long column) const override
    {
        return m_aRows[static_cast<size_t>(row)][static_cast<size_t>(column)];
    }
};

void BM_VirtualListCtrlSameRowsStall(benchmark::State& state)
{
    CBigFolder& folder = FolderOf(static_cast<int>(state.range(0)));
    std::vector<std::vector<wxString>> rows;
    {
        VWX::CMappingFolderNodePtr big;
        auto factory = folder.NewFactory(big);
        FillNow(big);
        const VCM::CArray<VWX::CNodePtr>& children = big->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
        {
            std::vector<wxString> texts;
            for (int column : {0, 1, 2, 3, 5})
                texts.push_back(children[i]->GetListColTxt(column));
            rows.push_back(std::move(texts));
        }
    }
    double stalls = 0;
    double worst = 0;
    for (auto _ : state)
    {
        CVirtualRows control(s_pFrame);
        control.m_aRows = rows;
        const auto start = std::chrono::steady_clock::now();
        CStallClock clock;
        clock.Step(
            [&control]
            {
                control.SetItemCount(static_cast<long>(control.m_aRows.size()));
                control.Refresh();
                control.Update();
            });
        clock.Turn();
        benchmark::DoNotOptimize(control.GetItemCount());
        stalls += clock.Longest();
        worst = std::max(worst, clock.Longest());
        (void)start;
    }
    const double n =
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["stall_ms"] = stalls / n;
    state.counters["worst_ms"] = worst;
    state.counters["fill_ms"] = stalls / n;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

BENCHMARK(BM_WorkspaceFolderFirstFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkspaceListFirstFillStall)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WorkspaceListRefreshStall)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_VirtualListCtrlSameRowsStall)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlainListCtrlSameRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshDropsEveryChild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FactoryDeletesTheFolder)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    benchmark::Initialize(&argc, argv);
    TARNIX::BENCH::MakeBenchApplication({&VWX::InstallWorkspaceWindows});
    if (!wxEntryStart(argc, argv))
        return 2;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        s_pFrame = new CBenchFrame;
        wxGetApp().SetFrame(s_pFrame);
        s_pFrame->Show();
        {
            CBigFolder big;
            s_pBig = &big;
            benchmark::RunSpecifiedBenchmarks();
            s_mFolders.clear();
            s_pBig = nullptr;
        }
        wxGetApp().SetFrame(nullptr);
        s_pFrame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    wxEntryCleanup();
    return 0;
}
