// Hosted views and the perspective base in a test main window: registration, lazy population,
// the window-type tables, history, launch modes, floating by option, view pools, the
// visibility rule and the handle that opens a floating frame.

#include "vro/VROOptionsConfig.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/app/VWXOfflineView.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXListView.h"

#include <gtest/gtest.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CNodePtr;
using VWX::CPerspective;
using VWX::CPerspectivePtr;
using VWX::IWndDetail;

int FloatingFrames()
{
    int count = 0;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<VWX::CFloatingFrame*>(window))
            if (!frame->IsPendingDelete() && !wxTheApp->IsScheduledForDestruction(frame))
                ++count;
    return count;
}

class PerspectiveTest : public CPspTest
{
protected:
    void SetUp() override
    {
        CPspTest::SetUp();
        m_pPsp = new CTestPerspective(m_pPspFrame);
        m_pPsp->Populate();
        m_pPspFrame->Layout();
        Pump();
    }
    // The node IDs of the history.
    std::vector<unsigned int> History() const
    {
        std::vector<unsigned int> ids;
        for (int i = 0; i < m_pPsp->GetHistory().GetSize(); ++i)
            ids.push_back(m_pPsp->GetHistory()[i]);
        return ids;
    }
    CTestPerspective* m_pPsp = nullptr;
};

TEST_F(PerspectiveTest, ViewsPopulateOncePerBindingAndRegisterWhereTheyBelong)
{
    CTestView* view = new CTestView(m_pPsp->GetPanel(), CPerspectivePtr(m_pPsp));
    EXPECT_TRUE(m_pPsp->GetNodeWindows().Find(view));
    EXPECT_FALSE(m_pPsp->GetNodeWindows().Find(static_cast<IWndDetail*>(m_pPsp)));

    view->PopulateIfNecessary(false);
    view->PopulateIfNecessary(false);
    EXPECT_EQ(view->m_nPopulated, 1);
    EXPECT_EQ(view->m_nLaidOut, 0);
    view->PopulateIfNecessary(true);
    view->PopulateIfNecessary(true);
    EXPECT_EQ(view->m_nPopulated, 1);
    EXPECT_EQ(view->m_nLaidOut, 1);
    CTestNode* node = Node(L"a");
    view->SetNode(CNodePtr(node));
    view->SetNode(CNodePtr(node)); // the same node binds again
    view->PopulateIfNecessary(true);
    EXPECT_EQ(view->m_nPopulated, 2);
    EXPECT_EQ(view->m_nLaidOut, 2);
    EXPECT_TRUE(view->GetNode() == CNodePtr(node));

    // A node its factory deleted reads back as no node.
    node->Delete();
    Pump();
    EXPECT_FALSE(view->GetNode().IsOk());

    // Without a perspective the main window lists it, and destruction unregisters it.
    CTestView* loose = new CTestView(m_pPspFrame, CPerspectivePtr());
    m_pPspFrame->RegisterNodeWindow(loose); // no second entry
    wxGetApp().AddDeferredRefresh(loose);
    delete loose;
    m_pPspFrame->RefreshNodeWindows(CNodePtr(Node(L"b")), false); // reaches nothing gone
    delete view;
    EXPECT_EQ(m_pPsp->GetNodeWindows().GetSize(), 0);
}

TEST_F(PerspectiveTest, ViewsLeaveTheirListAlsoWhileClosingAndNeverReachAGonePerspective)
{
    // A perspective that lives on past the main window's close keeps no stale entry.
    CTestView* closing = new CTestView(m_pPsp->GetPanel(), CPerspectivePtr(m_pPsp));
    m_pPspFrame->m_bClosing = true;
    delete closing;
    EXPECT_EQ(m_pPsp->GetNodeWindows().GetSize(), 0);
    m_pPspFrame->m_bClosing = false;

    // The perspective part goes first (as in a panel-derived perspective): its views are
    // detached and do not reach it afterwards (ASan checks).
    CTestView* orphan = new CTestView(m_pPspFrame, CPerspectivePtr(m_pPsp));
    m_pPsp->Destroy();
    Pump();
    EXPECT_FALSE(orphan->GetPerspective().GetPerspective());
    delete orphan;
}

TEST(WndDetailTables, NamesAndFloatingOptions)
{
    const std::pair<int, const wchar_t*> names[] = {
        {0, L"ListView"},
        {1, L"TreeView"},
        {2, L"TreeListView"},
        {5, L"Editor"},
        {6, L"HomePage"},
        {7, L"OfflineView"},
        {17, L"FileHistory"},
        {18, L""},
        {19, L""},
        {20, L""},
        {21, L"Diff"},
        {22, L""},
        {25, L""},
        {26, L""},
        {-1, L""},
    };
    for (const auto& [type, name] : names)
        EXPECT_EQ(IWndDetail::GetFloatingDlgName(type), VCM::CString(name)) << type;
    const std::pair<int, int> options[] = {{4, 0},  {5, 1},  {18, 2},  {21, 2}, {17, 4},
                                           {14, 5}, {13, 6}, {12, 7},  {16, 8}, {15, 9},
                                           {0, 11}, {3, 11}, {19, 11}, {99, 11}};
    for (const auto& [type, option] : options)
        EXPECT_EQ(IWndDetail::GetFloatingWndOptionType(type), option) << type;
}

TEST(PerspectiveRules, IsPSPShownTruthTable)
{
    struct TCase
    {
        VWX::TPspType type;
        unsigned int access;
        bool newServer;
        bool shown;
    };
    const TCase cases[] = {
        {VWX::PSP_STREAMS, 0, true, true},
        {VWX::PSP_STREAMS, 0x100000, true, false},
        {VWX::PSP_STREAMS, 0x100000 | 0x8000000, true, true},
        {VWX::PSP_ISSUES, 0, true, false},
        {VWX::PSP_ISSUES, 0x2, false, true},
        {VWX::PSP_REPORTS, 0, false, true},
        {VWX::PSP_REPORTS, 0, true, false},
        {VWX::PSP_REPORTS, 0x400000, true, true},
        {VWX::PSP_MERGE_MANAGER, 0, false, true},
        {VWX::PSP_MERGE_MANAGER, 0, true, false},
        {VWX::PSP_MERGE_MANAGER, 0x80000, true, true},
        {VWX::PSP_ADMIN, 0, true, true},
        {VWX::PSP_ADMIN, 0x2000000, true, false},
        {VWX::PSP_PROJECTS, 0, true, false},
        {VWX::PSP_PROJECTS, 0x100000, true, true},
        {VWX::PSP_MY_WORK, 0x4000000, true, true},
        {VWX::PSP_MY_WORK, 0, true, false},
        {VWX::PSP_MY_WORKSPACES, 0, true, true},
        {VWX::PSP_WORKSPACE, 0, true, true},
        {static_cast<VWX::TPspType>(42), 0, true, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CPerspective::IsPSPShown(c.type, c.access, c.newServer), c.shown)
            << c.type << " " << std::hex << c.access << " " << c.newServer;
    EXPECT_EQ(CPerspective::GetToolBarBtnID(VWX::PSP_MY_WORK), 20288);
    EXPECT_EQ(CPerspective::GetToolBarBtnID(VWX::PSP_WORKSPACE), 0);
}

TEST_F(PerspectiveTest, RegistrationInitialisesOnceAndSelectionPostsAgain)
{
    PumpUntil([&] { return m_pPsp->m_nSized > 0; });
    EXPECT_EQ(m_pPsp->m_nInitialised, 1);
    EXPECT_EQ(m_pPspFrame->GetPerspectives().GetSize(), 1);
    m_pPspFrame->RegisterPerspective(CPerspectivePtr(m_pPsp)); // already listed: ignored
    EXPECT_EQ(m_pPspFrame->GetPerspectives().GetSize(), 1);

    CTestPerspective* second = new CTestPerspective(m_pPspFrame, VWX::PSP_ISSUES, L"Issues");
    m_pPspFrame->SelectPerspective(CPerspectivePtr(second), true);
    Pump();
    EXPECT_TRUE(m_pPspFrame->GetActivePerspective() == CPerspectivePtr(second));
    EXPECT_FALSE(m_pPsp->IsShown());
    EXPECT_EQ(second->m_nInitialised, 1);
    m_pPspFrame->SelectPerspective(CPerspectivePtr(m_pPsp), false);
    Pump();
    EXPECT_EQ(m_pPsp->m_nInitialised, 1);
    EXPECT_TRUE(m_pPsp->IsShown());
    EXPECT_FALSE(second->IsShown());

    // The active one going away selects the last remaining one.
    m_pPspFrame->SelectPerspective(CPerspectivePtr(second), false);
    delete second;
    EXPECT_TRUE(m_pPspFrame->GetActivePerspective() == CPerspectivePtr(m_pPsp));
    EXPECT_EQ(m_pPspFrame->GetPerspectives().GetSize(), 1);
    Pump(); // an event posted for the deleted one finds nothing
}

TEST_F(PerspectiveTest, HistoryBackForwardUpAndDeletedNodes)
{
    CTestNode* a = Node(L"a");
    CTestNode* b = Node(L"b");
    CTestNode* c = Node(L"c");
    CTestNode* d = Node(L"d");
    for (CTestNode* n : {a, b, c})
        m_pPsp->SelectNode(CNodePtr(n));
    EXPECT_EQ(History(), (std::vector<unsigned int>{a->GetID(), b->GetID(), c->GetID()}));

    // Back twice, then open: appended after the kept entries, index at the end.
    EXPECT_TRUE(m_pPsp->HandleBaseCmd(VWX::PSP_CMD_BACK));
    EXPECT_TRUE(m_pPsp->HandleBaseCmd(VWX::PSP_CMD_BACK));
    EXPECT_TRUE(m_pPsp->GetDisplayNode() == CNodePtr(a));
    EXPECT_EQ(m_pPsp->GetHistoryIndex(), 0);
    EXPECT_FALSE(m_pPsp->HandleBaseUpdateUI(VWX::PSP_CMD_BACK));
    EXPECT_TRUE(m_pPsp->HandleBaseCmd(VWX::PSP_CMD_BACK)); // handled, nothing moves
    EXPECT_EQ(m_pPsp->GetHistoryIndex(), 0);
    EXPECT_TRUE(m_pPsp->HandleBaseUpdateUI(VWX::PSP_CMD_FORWARD));
    m_pPsp->SelectNode(CNodePtr(d));
    EXPECT_EQ(History(),
              (std::vector<unsigned int>{a->GetID(), b->GetID(), c->GetID(), d->GetID()}));
    EXPECT_EQ(m_pPsp->GetHistoryIndex(), 3);
    EXPECT_FALSE(m_pPsp->HandleBaseUpdateUI(VWX::PSP_CMD_FORWARD));
    EXPECT_TRUE(m_pPsp->HandleBaseCmd(VWX::PSP_CMD_FORWARD));
    EXPECT_EQ(m_pPsp->GetHistoryIndex(), 3);

    // Up does not extend the history; Back then goes before the entry current before Up.
    CTestNode* parent = Node(L"parent");
    parent->m_aScript = {d};
    parent->Refresh(0, true, false);
    EXPECT_TRUE(m_pPsp->HandleBaseUpdateUI(VWX::PSP_CMD_UP));
    EXPECT_TRUE(m_pPsp->HandleBaseCmd(VWX::PSP_CMD_UP));
    EXPECT_TRUE(m_pPsp->GetDisplayNode() == CNodePtr(parent));
    EXPECT_EQ(History().size(), 4u);
    EXPECT_TRUE(m_pPsp->HandleBaseCmd(VWX::PSP_CMD_BACK));
    EXPECT_TRUE(m_pPsp->GetDisplayNode() == CNodePtr(c));
    // Up on a node without parents is handled and moves nothing.
    EXPECT_FALSE(m_pPsp->HandleBaseUpdateUI(VWX::PSP_CMD_UP));
    EXPECT_TRUE(m_pPsp->HandleBaseCmd(VWX::PSP_CMD_UP));
    EXPECT_TRUE(m_pPsp->GetDisplayNode() == CNodePtr(c));

    // Deleted nodes are skipped and dropped: Back from c reaches a, not the gone b.
    b->Delete();
    Pump();
    EXPECT_TRUE(m_pPsp->HandleBaseCmd(VWX::PSP_CMD_BACK));
    EXPECT_TRUE(m_pPsp->GetDisplayNode() == CNodePtr(a));
    EXPECT_EQ(History(), (std::vector<unsigned int>{a->GetID(), c->GetID(), d->GetID()}));
    EXPECT_EQ(m_pPsp->GetHistoryIndex(), 0);
    EXPECT_FALSE(m_pPsp->HandleBaseCmd(20000)); // not a navigation command
}

TEST_F(PerspectiveTest, HistoryIsBounded)
{
    CTestNode* a = Node(L"a");
    for (int i = 0; i < CPerspective::HISTORY_LIMIT + 50; ++i)
        m_pPsp->SetDisplayNode(CNodePtr(a));
    EXPECT_EQ(m_pPsp->GetHistory().GetSize(), CPerspective::HISTORY_LIMIT);
    EXPECT_EQ(m_pPsp->GetHistoryIndex(), CPerspective::HISTORY_LIMIT - 1);
}

TEST_F(PerspectiveTest, LaunchModesAndTheListViewPool)
{
    CTestNode* a = Node(L"a");
    CTestNode* b = Node(L"b");
    m_pPsp->OpenWindow(CNodePtr(a), 0, 0);
    auto* first = dynamic_cast<VWX::CListView*>(m_pPsp->GetDisplayIWnd());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->GetNode() == CNodePtr(a));
    EXPECT_EQ(first->GetParent(), m_pPsp->GetPanel());
    EXPECT_EQ(first->HasBeenPopulated(), true);

    // The current list view shows the next node itself, and is not also left in the pool.
    m_pPsp->OpenWindow(CNodePtr(b), 4, 0);
    EXPECT_EQ(m_pPsp->GetDisplayIWnd(), first);
    EXPECT_TRUE(first->GetNode() == CNodePtr(b));
    EXPECT_EQ(m_pPsp->GetListPoolSize(), 0);
    EXPECT_EQ(m_pPsp->GetListView(first), first);

    // Modes 1 and 2 show in place in the base display; 5 and above open nothing.
    m_pPsp->OpenWindow(CNodePtr(a), 1, 0);
    m_pPsp->OpenWindow(CNodePtr(b), 2, 0);
    EXPECT_TRUE(m_pPsp->GetDisplayNode() == CNodePtr(b));
    const int history = m_pPsp->GetHistory().GetSize();
    m_pPsp->OpenWindow(CNodePtr(a), 5, 0);
    EXPECT_EQ(m_pPsp->GetHistory().GetSize(), history);
    EXPECT_TRUE(first->GetNode() == CNodePtr(b));

    // Mode 3: a floating frame hosts the window; this display is untouched.
    EXPECT_EQ(FloatingFrames(), 0);
    m_pPsp->OpenWindow(CNodePtr(a), 3, 0);
    EXPECT_EQ(FloatingFrames(), 1);
    EXPECT_TRUE(first->GetNode() == CNodePtr(b));

    // Released views are reused, destroyed ones never.
    first->OnNavigateAway(false);
    EXPECT_EQ(m_pPsp->GetListPoolSize(), 1);
    EXPECT_EQ(m_pPsp->GetListView(nullptr), first);
    EXPECT_EQ(m_pPsp->GetListPoolSize(), 0);
    first->OnNavigateAway(false);
    m_pPsp->ReleaseListView(first); // twice: still one entry
    EXPECT_EQ(m_pPsp->GetListPoolSize(), 1);
    m_pPsp->SetDisplayIWnd(nullptr);
    delete first;
    EXPECT_EQ(m_pPsp->GetListPoolSize(), 0);
    VWX::CListView* fresh = m_pPsp->GetListView(nullptr);
    EXPECT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->IsReusable());
}

// A project-item view as the projects module makes them: a panel of window type 22 or 23.
class CPooledView : public CTestView
{
public:
    CPooledView(wxWindow* parent, VWX::CPerspectivePtr psp, int type) : CTestView(parent, psp, type)
    {
    }
    static VWX::IWndDetail* MakeList(wxWindow* parent, VWX::CPerspectivePtr psp)
    {
        ++s_nMade;
        return new CPooledView(parent, psp, VWX::IWndDetail::WND_STREAM_TYPE_LIST);
    }
    static VWX::IWndDetail* MakeChart(wxWindow* parent, VWX::CPerspectivePtr psp)
    {
        ++s_nMade;
        return new CPooledView(parent, psp, VWX::IWndDetail::WND_STREAM_TYPE_CHART);
    }
    static int s_nMade;
};
int CPooledView::s_nMade = 0;

TEST_F(PerspectiveTest, StreamTypeViewPoolsReuseLiveViewsOfTheirKindOnly)
{
    using VWX::CPerspective;
    // Without a maker nothing is made.
    EXPECT_EQ(m_pPsp->GetStreamTypeListView(nullptr), nullptr);
    VWX::Services().Get<VWX::CViewMakers>().m_fProjectItems =
        [](wxWindow* parent, VWX::CPerspectivePtr psp, int type)
    {
        return type == VWX::IWndDetail::WND_STREAM_TYPE_LIST ? CPooledView::MakeList(parent, psp)
                                                             : CPooledView::MakeChart(parent, psp);
    };
    CPooledView::s_nMade = 0;
    VWX::IWndDetail* list = m_pPsp->GetStreamTypeListView(nullptr);
    VWX::IWndDetail* chart = m_pPsp->GetStreamTypeChartView(list);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(list->GetType(), VWX::IWndDetail::WND_STREAM_TYPE_LIST);
    EXPECT_EQ(chart->GetType(), VWX::IWndDetail::WND_STREAM_TYPE_CHART);
    EXPECT_EQ(CPooledView::s_nMade, 2);
    // The current view of the kind shows the next node itself.
    EXPECT_EQ(m_pPsp->GetStreamTypeListView(list), list);

    CTestNode* node = Node(L"items");
    list->SetNode(CNodePtr(node));
    m_pPsp->ReleaseStreamTypeListView(list);
    m_pPsp->ReleaseStreamTypeListView(list); // twice: one entry
    EXPECT_FALSE(list->GetNode().IsOk());
    EXPECT_EQ(m_pPsp->GetStreamTypeListPoolSize(), 1);
    // A chart is never taken for a list, nor a list for a chart.
    m_pPsp->ReleaseStreamTypeChartView(chart);
    EXPECT_EQ(m_pPsp->GetStreamTypeListView(nullptr), list);
    EXPECT_EQ(m_pPsp->GetStreamTypeChartView(nullptr), chart);
    EXPECT_EQ(CPooledView::s_nMade, 2);

    // A destroyed view is never handed out again.
    m_pPsp->ReleaseStreamTypeListView(list);
    delete list->GetWxWnd();
    EXPECT_EQ(m_pPsp->GetStreamTypeListPoolSize(), 0);
    VWX::IWndDetail* fresh = m_pPsp->GetStreamTypeListView(nullptr);
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(CPooledView::s_nMade, 3);
}

TEST_F(PerspectiveTest, ReplacedWindowsGoAtIdleTimeAndOfflineViewsAreKept)
{
    CTestView* view = new CTestView(m_pPsp->GetPanel(), CPerspectivePtr(m_pPsp));
    m_pPsp->OpenWndDetail(view);
    EXPECT_TRUE(view->IsShown());
    m_pPsp->OpenRawWnd(view); // already shown: nothing changes
    EXPECT_EQ(m_pPsp->GetDisplayIWnd(), view);
    wxWeakRef<wxWindow> gone(view);

    // An offline node: the offline page replaces the view, which lives until idle time.
    CTestNode* offline = Node(L"offline");
    offline->m_bOffline = true;
    m_pPsp->OpenWindow(CNodePtr(offline), 0, 0);
    auto* page = dynamic_cast<VWX::COfflineView*>(m_pPsp->GetDisplayIWnd());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(gone);
    EXPECT_FALSE(view->IsShown());
    Pump();
    EXPECT_FALSE(gone);
    EXPECT_EQ(view == nullptr, false);
    EXPECT_NE(page->ToText().Find(L"The information you requested is not available offline."),
              wxNOT_FOUND);
    EXPECT_NE(page->ToText().Find(L"tick the 'Auto-Connect' checkbox"), wxNOT_FOUND);

    CTestNode* second = Node(L"offline too");
    second->m_bOffline = true;
    m_pPsp->OpenWindow(CNodePtr(second), 0, 0);
    EXPECT_EQ(m_pPsp->GetDisplayIWnd(), page);
    Screenshot(m_pPspFrame, "perspective_offline");

    m_pPsp->OpenWindow(CNodePtr(Node(L"online")), 0, 0);
    EXPECT_NE(dynamic_cast<VWX::CListView*>(m_pPsp->GetDisplayIWnd()), nullptr);
}

TEST_F(PerspectiveTest, FloatingByOption)
{
    for (bool floating : {false, true})
    {
        // "FloatWnd-1" of the client options, written when the options object goes.
        VRO::COptionsConfig().SetFloatWindowByDefault(VRO::COptionsConfig::FLOAT_EDITOR, floating);
        CTestView* view = new CTestView(m_pPsp->GetPanel(), CPerspectivePtr(m_pPsp));
        m_pPsp->OpenWndDetail(VRO::COptionsConfig::FLOAT_EDITOR, view, L"Editor title", L"tip",
                              VWX::IMAGE_NONE);
        wxWindow* top = wxGetTopLevelParent(view);
        if (floating)
        {
            auto* frame = dynamic_cast<VWX::CFloatingFrame*>(top);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->wxFrame::GetTitle(), L"Editor title");
            EXPECT_EQ(frame->GetDisplayIWnd(), view);
            EXPECT_EQ(view->m_nPopulated, 1);
            EXPECT_EQ(frame->GetSettingsName(), VCM::CString(L"Editor"));
        }
        else
        {
            EXPECT_EQ(top, m_pPspFrame);
            EXPECT_EQ(m_pPsp->GetDisplayIWnd(), view);
        }
    }
}

TEST_F(PerspectiveTest, EmptyHandleOpensOneFloatingFrame)
{
    CPerspectivePtr handle;
    EXPECT_EQ(handle.GetContainingWnd(), m_pPspFrame); // never makes a frame
    EXPECT_EQ(FloatingFrames(), 0);
    CPerspective* first = handle.operator->();
    CPerspective* second = handle.operator->();
    EXPECT_EQ(first, second);
    EXPECT_EQ(FloatingFrames(), 1);
    EXPECT_EQ(first->GetType(), VWX::PSP_FLOATING);
}

} // namespace
} // namespace TARNIX::TEST
