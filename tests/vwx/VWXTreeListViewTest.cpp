// The tree-list view on a shown window: columns from the node, placeholders, the merge that
// keeps a moved child's row and subtree, a node shown by two rows, selection and sync, the
// pop-up menu and routing, refreshes asked during a refresh, navigating away, a level of
// 20,000 rows driven by key and mouse, a screenshot.

#include "vwx/views/VWXTreeListView.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/views/VWXCommonMenu.h"

#include <gtest/gtest.h>

#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CNodePtr;
using VWX::CTreeListView;

// A tree-list view whose child filter can be watched: a test sets m_fInclude to act in the middle
// of a merge, at the moment the view considers a child.
class CHookedTreeList : public CTreeListView
{
public:
    using CTreeListView::CTreeListView;
    // The answer is always true, so the hook can watch or call back into the view but can't keep a
    // child out. An unset hook is skipped, since calling an empty std::function throws.
    bool IncludeChildNode(CNodePtr child) override
    {
        if (m_fInclude)
            m_fInclude(child);
        return true;
    }
    std::function<void(CNodePtr)> m_fInclude;
};

// Fixture for a two-column view that fills the test frame. Tests script nodes below m_pTop and
// then call Show(). A later change to the script reaches the rows in two steps: the node's Refresh
// first, then the view's Refresh, which merges the result.
class TreeListViewTest : public CNodeTest
{
protected:
    void SetUp() override
    {
        CNodeTest::SetUp();
        m_pNodeFrame->SetSize(480, 360);
        m_pView = new CHookedTreeList(m_pNodeFrame, VWX::CPerspectivePtr());
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pView, 1, wxEXPAND);
        m_pNodeFrame->SetSizer(sizer);
        m_pNodeFrame->Layout();
        m_pNodeFrame->Show();
        m_pTop = Node(L"top", L"10");
        // Two headers, to match the two texts that Node() gives each row.
        m_pTop->m_aHeaders = {L"Name", L"Size"};
    }
    CTestNode* Node(const wchar_t* name, const wchar_t* size)
    {
        CTestNode* node = m_pFactory->Make(name);
        node->m_aColumns = {name, size};
        return node;
    }
    // Only appends to the parent's script. A kid added after Show() gets its row once the parent
    // and then the view are refreshed.
    CTestNode* Kid(CTestNode* parent, const wchar_t* name, const wchar_t* size = L"1")
    {
        CTestNode* kid = Node(name, size);
        parent->m_aScript.push_back(kid);
        return kid;
    }
    // Binds the view to m_pTop and fills it. It also works as a second binding after the view was
    // emptied by OnNavigateAway.
    void Show()
    {
        m_pView->SetNode(CNodePtr(m_pTop));
        m_pView->PopulateIfNecessary(false);
    }
    // The direct children as "name/size", in the order of the tree items. That order can differ
    // from the one on screen: after a header click only GetListRow tells where a row is shown.
    std::vector<std::string> Texts(const wxTreeListItem& item)
    {
        std::vector<std::string> texts;
        for (wxTreeListItem c = m_pView->GetFirstChild(item); c.IsOk();
             c = m_pView->GetNextSibling(c))
            texts.push_back(m_pView->GetItemText(c, 0).utf8_string() + "/" +
                            m_pView->GetItemText(c, 1).utf8_string());
        return texts;
    }
    // The lookup's own result is dropped, so callers test the item: it is not OK when the node has
    // no row, and also when two rows show it.
    wxTreeListItem Row(CTestNode* node)
    {
        wxTreeListItem item;
        m_pView->GetItemIdFromNode(CNodePtr(node), item);
        return item;
    }

    // Owned by the frame, which destroys its child windows; the fixture never deletes it.
    CHookedTreeList* m_pView = nullptr;
    CTestNode* m_pTop = nullptr;
};

TEST_F(TreeListViewTest, TheNodeIsTheTopRowWithItsColumnsAndLazyLevels)
{
    CTestNode* a = Kid(m_pTop, L"alpha", L"3");
    Kid(a, L"alpha-1");
    CTestNode* leaf = Kid(m_pTop, L"leaf");
    // Set before Show(), so the row is built as a leaf: it gets no placeholder child, while alpha
    // does.
    leaf->SetIsTreeLeaf(true);
    Show();
    ASSERT_EQ(m_pView->GetColumnCount(), 2u);
    EXPECT_EQ(m_pTop->GetSortCol(), 0); // no sort column yet: column 0
    const wxTreeListItem top = m_pView->GetTopItem();
    EXPECT_EQ(Texts(m_pView->GetRootItem()), (std::vector<std::string>{"top/10"}));
    EXPECT_TRUE(m_pView->IsExpanded(top));
    EXPECT_TRUE(m_pView->GetSelection() == top);
    EXPECT_EQ(Texts(top), (std::vector<std::string>{"alpha/3", "leaf/1"}));
    EXPECT_EQ(Texts(Row(a)), (std::vector<std::string>{"/"})); // a placeholder
    EXPECT_EQ(Texts(Row(leaf)).size(), 0u);

    // Opening the row replaces the placeholder "/" with the real child.
    m_pView->Expand(Row(a));
    Pump();
    EXPECT_EQ(Texts(Row(a)), (std::vector<std::string>{"alpha-1/1"}));

    // Populated once per binding.
    const int productions = m_pTop->m_nProductions;
    m_pView->PopulateIfNecessary(false);
    EXPECT_EQ(m_pTop->m_nProductions, productions);
}

TEST_F(TreeListViewTest, MergeKeepsMovedRowsSubtreeAndDropsVanishedRows)
{
    CTestNode* a = Kid(m_pTop, L"A");
    CTestNode* b = Kid(m_pTop, L"B");
    CTestNode* c = Kid(m_pTop, L"C");
    Kid(c, L"C1");
    Show();
    m_pView->Expand(Row(c));
    Pump();
    // Kept to compare after the merge. A row that was deleted and inserted again would be another
    // item and would have lost its open level.
    const wxTreeListItem rowC = Row(c);
    ASSERT_EQ(Texts(rowC), (std::vector<std::string>{"C1/1"}));

    // C moves from last to first and changes its size in the same step, so one merge has to both
    // move the row and update its text.
    m_pTop->m_aScript = {c, a, b};
    c->m_aColumns[1] = L"7";
    m_pTop->Refresh(0, true, false);
    m_pView->Refresh(CNodePtr(m_pTop), true);
    EXPECT_EQ(Texts(m_pView->GetTopItem()), (std::vector<std::string>{"C/7", "A/1", "B/1"}));
    EXPECT_TRUE(Row(c) == rowC);
    EXPECT_TRUE(m_pView->IsExpanded(rowC));

    m_pTop->m_aScript = {a};
    m_pTop->Refresh(0, true, false);
    m_pView->Refresh(CNodePtr(m_pTop), true);
    EXPECT_EQ(Texts(m_pView->GetTopItem()), (std::vector<std::string>{"A/1"}));
    EXPECT_FALSE(Row(c).IsOk());
    EXPECT_FALSE(Row(b).IsOk());
}

TEST_F(TreeListViewTest, ANodeShownTwiceIsRefreshedInBothRowsAndCannotBeSelected)
{
    CTestNode* a = Kid(m_pTop, L"A");
    CTestNode* b = Kid(m_pTop, L"B");
    CTestNode* shared = Kid(a, L"shared");
    // The same node now stands in the scripts of both A and B, which gives it two rows once both
    // are open.
    b->m_aScript.push_back(shared);
    Show();
    m_pView->Expand(Row(a));
    m_pView->Expand(Row(b));
    Pump();
    std::vector<wxTreeListItem> rows;
    ASSERT_TRUE(m_pView->GetItemIdsFromNode(CNodePtr(shared), rows));
    ASSERT_EQ(rows.size(), 2u);
    // With two rows there is no single item to return, so the lookup yields none and SelectNode
    // refuses.
    EXPECT_FALSE(Row(shared).IsOk());
    EXPECT_FALSE(m_pView->SelectNode(CNodePtr(shared)));

    shared->m_aColumns[1] = L"99";
    m_pView->Refresh(CNodePtr(shared), false);
    EXPECT_EQ(m_pView->GetItemText(rows[0], 1), L"99");
    EXPECT_EQ(m_pView->GetItemText(rows[1], 1), L"99");

    // One of the rows goes: the other is the node's one row again.
    b->m_aScript.clear();
    b->Refresh(0, true, false);
    m_pView->Refresh(CNodePtr(b), false);
    // False although one row is left: the call reports true only for a node with several rows, and
    // the single lookup works again.
    EXPECT_FALSE(m_pView->GetItemIdsFromNode(CNodePtr(shared), rows));
    EXPECT_TRUE(m_pView->SyncToNode(CNodePtr(shared)));
    EXPECT_TRUE(m_pView->GetSelection() == Row(shared));
}

TEST_F(TreeListViewTest, SyncExpandsTheRowAndItsAncestors)
{
    CTestNode* a = Kid(m_pTop, L"A");
    CTestNode* deep = Kid(a, L"deep");
    Kid(deep, L"deeper");
    Show();
    m_pView->Expand(Row(a));
    // Leaves "deep" with a row that is hidden under a closed parent. Its own level was never
    // opened, so the sync has to open both A and "deep" and produce "deeper".
    m_pView->Collapse(Row(a));
    EXPECT_TRUE(m_pView->SyncToNode(CNodePtr(deep)));
    EXPECT_TRUE(m_pView->IsExpanded(Row(a)));
    EXPECT_TRUE(m_pView->IsExpanded(Row(deep)));
    EXPECT_EQ(Texts(Row(deep)), (std::vector<std::string>{"deeper/1"}));
    // A node that has no row in this view can't be selected.
    EXPECT_FALSE(m_pView->SelectNode(CNodePtr(m_pFactory->Make(L"elsewhere"))));
}

TEST_F(TreeListViewTest, ARefreshAskedDuringARefreshRunsAfterIt)
{
    CTestNode* a = Kid(m_pTop, L"A");
    CTestNode* b = Kid(m_pTop, L"B");
    Show();
    bool asked = false;
    // Runs inside the merge of the top node's children and asks for B's refresh there. The flag
    // limits this to one request, however many children the merge considers.
    m_pView->m_fInclude = [&](CNodePtr)
    {
        if (asked)
            return;
        asked = true;
        b->m_aColumns[1] = L"2";
        m_pView->Refresh(CNodePtr(b), false);
    };
    m_pTop->Refresh(0, true, false);
    m_pView->Refresh(CNodePtr(m_pTop), false);
    ASSERT_TRUE(asked);
    EXPECT_EQ(m_pView->GetItemText(Row(b), 1), L"2");
    EXPECT_EQ(m_pView->GetItemText(Row(a), 1), L"1");
}

TEST_F(TreeListViewTest, MenuAndCommandsGoToTheViewNodeThenTheRowsNode)
{
    std::vector<std::string> log;
    CTestNode* a = Kid(m_pTop, L"A");
    a->SetIsTreeLeaf(true);
    m_pTop->m_pLog = &log;
    a->m_pLog = &log;
    // A enables Copy and 20150 but carries out only 20150, so command 20151 is left for the frame.
    a->m_fUpdateUI = [](unsigned int id) { return id == VWX::CMENU_COPY || id == 20150; };
    a->m_fCmd = [](unsigned int id) { return id == 20150; };
    Show();
    m_pView->Select(Row(a));

    EXPECT_EQ(ShownMenuItems(*m_pNodeFrame, [&] { m_pView->ShowContextMenu(); }),
              "20118 20126 20127 20128 - 20171 - 20164 20166 ");

    bool reachedFrame = false;
    m_pNodeFrame->Bind(
        wxEVT_MENU, [&](wxCommandEvent&) { reachedFrame = true; }, 20151);
    for (int id : {20150, 20151})
    {
        wxCommandEvent event(wxEVT_MENU, id);
        m_pView->GetEventHandler()->ProcessEvent(event);
    }
    // For each command the view's node is told first, with the selected child, and then the row's
    // node gets it. A handles 20150; it declines 20151, which travels on up to the frame's
    // handler.
    EXPECT_EQ(log, (std::vector<std::string>{"child top A 20150", "cmd A 20150",
                                             "child top A 20151", "cmd A 20151"}));
    EXPECT_TRUE(reachedFrame);

    wxUpdateUIEvent update(20150);
    EXPECT_TRUE(m_pView->GetEventHandler()->ProcessEvent(update));
    EXPECT_TRUE(update.GetEnabled());
}

TEST_F(TreeListViewTest, NavigatingAwaySavesWidthsAndEmptiesTheView)
{
    Kid(m_pTop, L"A");
    Show();
    Pump();
    // (The last column stretches over the rest of the window.)
    m_pView->SetColumnWidth(0, 77);
    // Waits until the width has really changed, since the next step stores the current one in the
    // node.
    ASSERT_TRUE(PumpUntil([&] { return m_pView->GetColumnWidth(0) == 77; }));
    m_pView->OnNavigateAway(true);
    EXPECT_EQ(m_pTop->GetListColWidth(0), 77);
    EXPECT_FALSE(m_pView->GetNode().IsOk());
    EXPECT_FALSE(m_pView->GetFirstChild(m_pView->GetRootItem()).IsOk());
    m_pView->Refresh(CNodePtr(m_pTop), true); // nothing shown: nothing happens

    // Bound again, it populates again and takes the saved width.
    Show();
    EXPECT_TRUE(PumpUntil([&] { return m_pView->GetColumnWidth(0) == 77; }));
}

// A level of 20,000 rows opens and closes by key and by its expander at once, and nodes are asked
// for the texts of the rows drawn, not of every row (bench_listview measures 100,000).
TEST_F(TreeListViewTest, ALargeLevelOpensAndClosesByKeyAndByItsExpander)
{
    constexpr int kRows = 20000;
    for (int i = 0; i < kRows; ++i)
        Kid(m_pTop, (L"row " + std::to_wstring(i)).c_str());
    CTestNode* last = m_pTop->m_aScript.back();
    Kid(last, L"last-1");
    Kid(last, L"last-2");
    // Cleared before Show(), so the count covers only what this view asks for.
    CTestNode::ResetColTxtAsked();
    Show();
    SettleScreen(300);
    // The top row is counted too: 20,000 children and 1 make 20,001.
    ASSERT_EQ(m_pView->GetItemCount(), kRows + 1);
    EXPECT_LT(CTestNode::s_aColTxtAsked.size(), 5000u) << "texts asked of rows never drawn";

    m_pView->SetFocus();
    wxUIActionSimulator input;
    // Sends one key and waits for the row count it should lead to; false if the count is never
    // reached.
    auto key = [&](int code, long rows)
    {
        input.Char(code);
        return PumpUntil([&] { return m_pView->GetItemCount() == rows; });
    };
    EXPECT_TRUE(key(WXK_LEFT, 1)) << "Left closes the selected row";
    EXPECT_FALSE(m_pView->IsExpanded(m_pView->GetTopItem()));
    EXPECT_TRUE(key(WXK_RIGHT, kRows + 1)) << "Right opens it again";

    m_pView->Select(Row(last));
    // The top node is list row 0, so the last of 20,000 children is row 20,000.
    EXPECT_EQ(m_pView->GetListRow(Row(last)), kRows);
    // 20,001 rows and the two children of the last one make 20,003.
    EXPECT_TRUE(key(WXK_RIGHT, kRows + 3)) << "Right opens the last row's level";
    EXPECT_EQ(Texts(Row(last)), (std::vector<std::string>{"last-1/1", "last-2/1"}));
    EXPECT_TRUE(m_pView->GetSelection() == Row(last));
    // The list's own selected row must agree with the tree's selection.
    EXPECT_EQ(m_pView->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), kRows);

    // One child goes: the level is merged in place, the open row keeps its level.
    m_pTop->m_aScript.erase(m_pTop->m_aScript.begin());
    m_pTop->Refresh(0, true, false);
    m_pView->Refresh(CNodePtr(m_pTop), false);
    // One row fewer than the 20,003 before: 20,002.
    EXPECT_EQ(m_pView->GetItemCount(), kRows + 2);
    EXPECT_TRUE(m_pView->IsExpanded(Row(last)));
    EXPECT_TRUE(m_pView->GetSelection() == Row(last));
    Screenshot(m_pView, "tree_list_view_large");

    // A click on the expander of the open row closes it.
    wxRect rect;
    ASSERT_TRUE(m_pView->GetItemRect(m_pView->GetListRow(Row(last)), rect, wxLIST_RECT_LABEL));
    wxClientDC dc(m_pView);
    // The indent is measured in the view's own font; another font would give another width and the
    // click could miss the expander.
    dc.SetFont(m_pView->GetFont());
    const int indent = dc.GetTextExtent(L"    ").GetWidth();
    input.MouseMove(
        m_pView->ClientToScreen(wxPoint(rect.x + indent + 4, rect.y + rect.height / 2)));
    input.MouseClick();
    EXPECT_TRUE(PumpUntil([&] { return !m_pView->IsExpanded(Row(last)); }));
    // The two children are hidden again: 20,002 less 2 is 20,000, the top row and 19,999 children.
    EXPECT_EQ(m_pView->GetItemCount(), kRows);
}

// A header click shows each open level sorted by that column (again: backwards), while the
// rows keep the node's order for merges; a child that comes later takes its sorted place.
TEST_F(TreeListViewTest, HeaderClicksSortEachLevelAndMergesKeepTheOrder)
{
    // The values make each order different: b, c, a as scripted, a, b, c by name and b, a, c by
    // size. Sizes 2, 10 and 3 also tell numbers from text, which would put 10 first.
    CTestNode* b = Kid(m_pTop, L"b", L"2");
    CTestNode* c = Kid(m_pTop, L"c", L"10");
    CTestNode* a = Kid(m_pTop, L"a", L"3");
    Show();
    // Sends the header's event straight to the view, so no pointer is needed.
    auto click = [&](int column)
    {
        wxListEvent event(wxEVT_LIST_COL_CLICK, m_pView->GetId());
        event.SetEventObject(m_pView);
        event.m_col = column;
        m_pView->GetEventHandler()->ProcessEvent(event);
    };
    auto shown = [&](std::initializer_list<CTestNode*> nodes)
    {
        std::vector<long> rows;
        for (CTestNode* node : nodes)
            rows.push_back(m_pView->GetListRow(Row(node)));
        return rows;
    };
    EXPECT_EQ(shown({b, c, a}), (std::vector<long>{1, 2, 3})); // the node's order
    click(0);
    EXPECT_EQ(shown({a, b, c}), (std::vector<long>{1, 2, 3}));
    click(0);
    EXPECT_EQ(shown({c, b, a}), (std::vector<long>{1, 2, 3}));
    click(1); // numbers by value
    EXPECT_EQ(shown({b, a, c}), (std::vector<long>{1, 2, 3}));
    // Sorting changed only the rows' places on screen; the tree items still stand in the node's
    // order.
    EXPECT_EQ(Texts(m_pView->GetTopItem()), (std::vector<std::string>{"b/2", "c/10", "a/3"}));

    // Last in the script but smallest by size, so under the current sort it must appear in row 1.
    CTestNode* d = Kid(m_pTop, L"d", L"1");
    m_pTop->Refresh(0, true, false);
    m_pView->Refresh(CNodePtr(m_pTop), false);
    EXPECT_EQ(shown({d, b, a, c}), (std::vector<long>{1, 2, 3, 4}));
    EXPECT_EQ(m_pView->GetListRow(m_pView->GetTopItem()), 0);
}

TEST_F(TreeListViewTest, Screenshot)
{
    CTestNode* a = Kid(m_pTop, L"Folder A", L"120");
    Kid(a, L"file-1.cpp", L"4");
    Kid(a, L"file-2.cpp", L"8");
    Kid(m_pTop, L"Folder B", L"3");
    Show();
    m_pView->Expand(Row(a));
    SettleScreen();
    const wxImage shot = Screenshot(m_pView, "tree_list_view");
    ASSERT_TRUE(shot.IsOk());
    // The band starts 20 pixels down, so that row texts rather than the top edge supply the dark
    // pixels; an empty view would fail.
    EXPECT_GT(CountPixels(shot, wxRect(0, 20, shot.GetWidth(), 100), IsDarkPixel), 20);
}

} // namespace
} // namespace TARNIX::TEST
