// The tree view on a shown window: styles, expand buttons before the children, the child merge
// keeping items and their subtrees, deletion of the selected item, refreshes asked during a
// refresh, sorting per level, delayed opening by the test clock, the item menu, routing, read-only
// mode, drops of node IDs only, and the selection as a path.

#include "vwx/views/VWXTreeView.h"
#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXDnDDataObject.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"

#include <gtest/gtest.h>

#include <wx/dnd.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using VWX::CNodePtr;
using VWX::CTreeView;

// Records what it opens; a hook can refresh another node from inside a merge.
class CRecordingTree : public CTreeView
{
public:
    using CTreeView::CTreeView;
    void OpenWindow(CNodePtr node, int mode) override
    {
        m_aOpened.push_back(node->GetTitle().utf8_string() + " " + std::to_string(mode));
        if (m_fOpen)
            m_fOpen(node);
    }
    bool IncludeChildNode(CNodePtr child) override
    {
        if (m_fInclude)
            m_fInclude(child);
        return true;
    }
    std::vector<std::string> m_aOpened;
    std::function<void(CNodePtr)> m_fInclude;
    std::function<void(CNodePtr)> m_fOpen; // what the opening does besides, as a node that
                                           //   refreshes on selection does
};

// Sorts its children by title, backwards when asked.
class CSortedNode : public CTestNode
{
public:
    using CTestNode::CTestNode;
    int GetTreeSortCol() const override { return 0; }
    int Sort(CNodePtr a, CNodePtr b, char) override { return a->GetTitle().Cmp(b->GetTitle()); }
};

class TreeViewTest : public CNodeTest
{
protected:
    void SetUp() override
    {
        CNodeTest::SetUp();
        m_pNodeFrame->SetSize(360, 400);
        m_pRoot = m_pFactory->Make(L"root");
        m_pNodeFrame->Show();
    }
    CRecordingTree* MakeTree(long style = wxTR_HAS_BUTTONS | wxTR_SINGLE)
    {
        m_pTree =
            new CRecordingTree(m_pNodeFrame, VWX::CPerspectivePtr(), CNodePtr(m_pRoot), style);
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pTree, 1, wxEXPAND);
        m_pNodeFrame->SetSizer(sizer);
        m_pNodeFrame->Layout();
        return m_pTree;
    }
    CTestNode* Kid(CTestNode* parent, const wchar_t* title, unsigned int props = 0x0E)
    {
        CTestNode* kid = new CTestNode(m_pFactory.get(), title, VWX::NODE_STREAM_FOLDER, props);
        m_pFactory->Adopt(kid);
        parent->m_aScript.push_back(kid);
        return kid;
    }
    // The texts of an item's children; one "" for an item that shows its expand button before
    // any child is made.
    std::vector<std::string> Texts(const wxTreeItemId& item)
    {
        std::vector<std::string> texts;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = m_pTree->GetFirstChild(item, cookie); c.IsOk();
             c = m_pTree->GetNextChild(item, cookie))
            texts.push_back(m_pTree->GetItemText(c).utf8_string());
        if (texts.empty() && m_pTree->ItemHasChildren(item))
            texts.emplace_back();
        return texts;
    }
    wxTreeItemId Item(CTestNode* node) { return m_pTree->GetItemFromNode(CNodePtr(node)); }

    CTestNode* m_pRoot = nullptr;
    CRecordingTree* m_pTree = nullptr;
};

TEST_F(TreeViewTest, StyleFollowsHiddenRootAndTheme)
{
    struct TCase
    {
        long style;
        long added;
    };
    // The tests run the classic theme, which adds twist buttons.
    const TCase cases[] = {
        {wxTR_HIDE_ROOT, wxTR_TWIST_BUTTONS | wxTR_NO_LINES | wxTR_LINES_AT_ROOT},
        {0, wxTR_TWIST_BUTTONS | wxTR_NO_LINES}};
    for (const TCase& test : cases)
    {
        CTreeView view(m_pNodeFrame, VWX::CPerspectivePtr(), CNodePtr(), test.style);
        EXPECT_EQ(view.GetWindowStyleFlag() & (test.added | wxTR_HIDE_ROOT),
                  test.added | test.style);
        EXPECT_EQ(view.GetItemText(view.GetRootItem()), L"Tarnix");
        view.Populate(); // no node: one empty root item
        EXPECT_EQ(view.GetItemText(view.GetRootItem()), L"");
        EXPECT_EQ(view.GetChildrenCount(view.GetRootItem()), 0u);
    }
}

TEST_F(TreeViewTest, PlaceholdersOnlyWhereChildrenMayCome)
{
    CTestNode* leaf = Kid(m_pRoot, L"leaf", 0x0F);
    CTestNode* empty = Kid(m_pRoot, L"empty");
    CTestNode* unread = Kid(m_pRoot, L"unread");
    Kid(unread, L"deep");
    empty->GetChildCount(); // read, and has none
    MakeTree();
    m_pTree->Populate();
    const wxTreeItemId root = m_pTree->GetRootItem();
    EXPECT_EQ(m_pTree->GetItemText(root), L"root");
    EXPECT_EQ(Texts(root), (std::vector<std::string>{"leaf", "empty", "unread"}));
    EXPECT_EQ(Texts(Item(leaf)).size(), 0u);
    EXPECT_EQ(Texts(Item(empty)).size(), 0u);
    EXPECT_EQ(Texts(Item(unread)), (std::vector<std::string>{""}));

    m_pTree->Expand(Item(unread)); // the expanding event loads the level
    EXPECT_EQ(Texts(Item(unread)), (std::vector<std::string>{"deep"}));
    EXPECT_TRUE(m_pTree->GetNodeFromItemId(Item(unread)) == CNodePtr(unread));

    // A node whose children turn out to be none loses its expand button.
    CTestNode* vanishing = Kid(m_pRoot, L"vanishing");
    m_pRoot->Refresh(0, true, false);
    m_pTree->Refresh(CNodePtr(m_pRoot), false);
    EXPECT_EQ(Texts(Item(vanishing)), (std::vector<std::string>{""}));
    m_pTree->Expand(Item(vanishing));
    EXPECT_EQ(Texts(Item(vanishing)).size(), 0u);
}

// An expansion holds the view frozen from the expanding event until the item is open, then
// lays the tree out once; a vetoed expansion, or one whose expanded event never comes, leaves
// no freeze behind.
TEST_F(TreeViewTest, AnExpansionLaysOutOnceAndLeavesNoFreeze)
{
    CTestNode* unread = Kid(m_pRoot, L"unread");
    Kid(unread, L"deep");
    CTestNode* vetoed = Kid(m_pRoot, L"vetoed");
    Kid(vetoed, L"hidden");
    CTestNode* lone = Kid(m_pRoot, L"lone");
    Kid(lone, L"below");
    MakeTree();
    m_pTree->Populate();
    ASSERT_FALSE(m_pTree->IsFrozen());

    m_pTree->Expand(Item(unread));
    EXPECT_FALSE(m_pTree->IsFrozen());
    EXPECT_TRUE(m_pTree->IsExpanded(Item(unread)));
    ASSERT_EQ(Texts(Item(unread)), (std::vector<std::string>{"deep"}));
    wxTreeItemIdValue cookie;
    wxRect deep;
    EXPECT_TRUE(m_pTree->GetBoundingRect(m_pTree->GetFirstChild(Item(unread), cookie), deep));
    wxRect parent;
    ASSERT_TRUE(m_pTree->GetBoundingRect(Item(unread), parent));
    EXPECT_GT(deep.GetTop(), parent.GetTop()); // laid out below its parent

    // Another handler vetoes after the view has built the children.
    auto veto = [&](wxTreeEvent& event)
    {
        if (event.GetItem() == Item(vetoed))
            event.Veto();
        event.Skip();
    };
    m_pTree->Bind(wxEVT_TREE_ITEM_EXPANDING, veto);
    m_pTree->Expand(Item(vetoed));
    m_pTree->Unbind(wxEVT_TREE_ITEM_EXPANDING, veto);
    EXPECT_FALSE(m_pTree->IsFrozen());
    EXPECT_FALSE(m_pTree->IsExpanded(Item(vetoed)));

    // An expanding event alone: the next idle time thaws the view.
    wxTreeEvent expanding(wxEVT_TREE_ITEM_EXPANDING, m_pTree, Item(lone));
    m_pTree->GetEventHandler()->ProcessEvent(expanding);
    EXPECT_TRUE(m_pTree->IsFrozen());
    EXPECT_EQ(Texts(Item(lone)), (std::vector<std::string>{"below"}));
    wxIdleEvent idle;
    m_pTree->GetEventHandler()->ProcessEvent(idle);
    EXPECT_FALSE(m_pTree->IsFrozen());
}

// Folder after folder opened in a short window: each opening places the new items at once
// (below the items before them), and once the loop is idle the scroll range holds every item,
// so that the last one can be scrolled to and seen.
TEST_F(TreeViewTest, FoldersOpenedOneAfterAnotherArePlacedAndScrollable)
{
    std::vector<CTestNode*> folders;
    for (int f = 0; f < 6; ++f)
    {
        folders.push_back(Kid(m_pRoot, wxString::Format(L"folder %d", f).wc_str()));
        for (int i = 0; i < 40; ++i)
            Kid(folders.back(), wxString::Format(L"item %d.%d", f, i).wc_str());
    }
    MakeTree();
    m_pTree->Populate();
    Pump();
    int lastBottom = 0;
    for (CTestNode* folder : folders)
    {
        m_pTree->Expand(Item(folder));
        ASSERT_FALSE(m_pTree->IsFrozen());
        ASSERT_EQ(Texts(Item(folder)).size(), 40u);
        wxTreeItemIdValue cookie;
        const wxTreeItemId first = m_pTree->GetFirstChild(Item(folder), cookie);
        const wxTreeItemId last = m_pTree->GetLastChild(Item(folder));
        wxRect top;
        wxRect bottom;
        wxRect parent;
        ASSERT_TRUE(m_pTree->GetBoundingRect(Item(folder), parent));
        ASSERT_TRUE(m_pTree->GetBoundingRect(first, top));
        ASSERT_TRUE(m_pTree->GetBoundingRect(last, bottom));
        EXPECT_GT(top.GetTop(), parent.GetTop());
        EXPECT_GT(bottom.GetTop(), top.GetTop());
        EXPECT_GT(bottom.GetTop(), lastBottom);
        lastBottom = bottom.GetTop();
    }
    Pump();
    const wxTreeItemId last = m_pTree->GetLastChild(Item(folders.back()));
    wxRect bottom;
    ASSERT_TRUE(m_pTree->GetBoundingRect(last, bottom));
    int width = 0;
    int height = 0;
    m_pTree->GetVirtualSize(&width, &height);
    EXPECT_GE(height, 6 * 41 * bottom.GetHeight());
    m_pTree->ScrollTo(last);
    Pump();
    EXPECT_TRUE(m_pTree->IsVisible(last));
}

// Folders opened one after another with nothing run between (all of a level opened at once)
// leave their rows to be placed when next needed: a place asked for, a hit test, the user's
// click each find the row where it is shown.
TEST_F(TreeViewTest, RowsOfFoldersOpenedInARowAreWhereTheyAreShownWhenNextNeeded)
{
    std::vector<CTestNode*> folders;
    for (int f = 0; f < 4; ++f)
    {
        folders.push_back(Kid(m_pRoot, wxString::Format(L"folder %d", f).wc_str()));
        for (int i = 0; i < 30; ++i)
            Kid(folders.back(), wxString::Format(L"item %d.%d", f, i).wc_str());
    }
    MakeTree();
    m_pTree->Populate();
    Pump();
    wxRect first;
    ASSERT_TRUE(m_pTree->GetBoundingRect(Item(folders[0]), first));
    // The eighth row below the first folder, once it is open: its eighth item.
    const wxPoint eighth(first.GetLeft() + first.GetWidth() / 2,
                         first.GetTop() + 8 * first.GetHeight() + first.GetHeight() / 2);
    const auto openAll = [&]
    {
        for (CTestNode* folder : folders)
            m_pTree->Collapse(Item(folder));
        for (CTestNode* folder : folders)
            m_pTree->Expand(Item(folder));
    };
    const auto textAt = [&](const wxTreeItemId& item)
    { return item.IsOk() ? m_pTree->GetItemText(item).utf8_string() : std::string(); };

    openAll();
    int flags = 0;
    EXPECT_EQ(textAt(m_pTree->HitTest(eighth, flags)), "item 0.7");

    openAll();
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(m_pTree);
    click.SetPosition(eighth);
    click.SetLeftDown(true);
    m_pTree->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(textAt(m_pTree->GetSelection()), "item 0.7");

    openAll();
    wxRect last;
    ASSERT_TRUE(m_pTree->GetBoundingRect(m_pTree->GetLastChild(Item(folders.back())), last));
    EXPECT_EQ(last.GetTop(), first.GetTop() + (4 * 31 - 1) * first.GetHeight());
    Pump();
    EXPECT_FALSE(m_pTree->IsFrozen());
}

TEST_F(TreeViewTest, MergeKeepsTheItemOfAChildThatMovedAheadWithItsSubtree)
{
    CTestNode* a = Kid(m_pRoot, L"A");
    CTestNode* b = Kid(m_pRoot, L"B");
    CTestNode* c = Kid(m_pRoot, L"C");
    Kid(c, L"C1");
    MakeTree();
    m_pTree->Populate();
    const wxTreeItemId itemC = Item(c);
    m_pTree->Expand(itemC);
    ASSERT_EQ(Texts(itemC), (std::vector<std::string>{"C1"}));
    // A's item is marked so that an item made anew is told from it without comparing with
    // the deleted one (whose address a new item may take).
    m_pTree->SetItemBackgroundColour(Item(a), *wxRED);

    m_pRoot->m_aScript = {c, a, b};
    m_pRoot->Refresh(0, true, false);
    m_pTree->Refresh(CNodePtr(m_pRoot), false);
    EXPECT_EQ(Texts(m_pTree->GetRootItem()), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_TRUE(Item(c) == itemC);
    EXPECT_TRUE(m_pTree->IsExpanded(itemC));
    EXPECT_EQ(Texts(itemC), (std::vector<std::string>{"C1"}));
    // A and B got new, collapsed items.
    ASSERT_TRUE(Item(a).IsOk());
    EXPECT_NE(m_pTree->GetItemBackgroundColour(Item(a)), *wxRED);
    EXPECT_FALSE(m_pTree->IsExpanded(Item(a)));

    // A vanished child takes its item and subtree out of the map.
    m_pRoot->m_aScript = {a, b};
    m_pRoot->Refresh(0, true, false);
    m_pTree->Refresh(CNodePtr(m_pRoot), true);
    EXPECT_EQ(Texts(m_pTree->GetRootItem()), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(Item(c).IsOk());
}

// A tree that a perspective shows (a page of the workspace perspective's notebook) follows a
// node it shows as an item when that node is refreshed, its text and its face, as a tree of the
// main window does: a workspace's "Local Changesets" turns bold with a count after an add and
// normal again after the submit.
TEST_F(TreeViewTest, ATreeOfAPerspectiveFollowsTheRefreshOfANodeItShows)
{
    CTestNode* a = Kid(m_pRoot, L"Local Changesets");
    Kid(m_pRoot, L"Submitted Changesets");
    auto* psp = new CTestPerspective(m_pNodeFrame);
    m_pTree = new CRecordingTree(psp, VWX::CPerspectivePtr(psp), CNodePtr(m_pRoot),
                                 wxTR_HAS_BUTTONS | wxTR_SINGLE);
    psp->SetSizer(new wxBoxSizer(wxVERTICAL));
    psp->GetSizer()->Add(m_pTree, 1, wxEXPAND);
    m_pNodeFrame->SetSizer(new wxBoxSizer(wxVERTICAL));
    m_pNodeFrame->GetSizer()->Add(psp, 1, wxEXPAND);
    m_pNodeFrame->Layout();
    m_pTree->Populate();
    const wxTreeItemId item = Item(a);
    ASSERT_TRUE(item.IsOk());
    EXPECT_FALSE(m_pTree->IsBold(item));

    for (bool bold : {true, false})
    {
        SCOPED_TRACE(bold);
        a->m_bBold = bold;
        a->SetTitle(bold ? L"Local Changesets (1)" : L"Local Changesets");
        a->SetDirty(false);
        EXPECT_EQ(m_pTree->IsBold(item), bold);
        EXPECT_EQ(m_pTree->GetItemText(item), a->GetTitle().wc_str());
        if (bold)
            Screenshot(m_pNodeFrame, "treeview-perspective-follows-node");
    }
    // Gone with its perspective's window, the view leaves no trace a refresh could reach.
    psp->Destroy();
    Pump();
    m_pTree = nullptr;
    a->SetDirty(false);
}

TEST_F(TreeViewTest, MergeKeepsTheItemsAroundANewChildAndTakesWhatChanged)
{
    CTestNode* a = Kid(m_pRoot, L"A");
    CTestNode* b = Kid(m_pRoot, L"B");
    CTestNode* c = Kid(m_pRoot, L"C");
    CTestNode* d = Kid(m_pRoot, L"D");
    MakeTree();
    m_pTree->Populate();
    const wxTreeItemId itemA = Item(a);
    const wxTreeItemId itemC = Item(c);
    EXPECT_FALSE(m_pTree->IsBold(itemA));

    // B and D go, X comes between the kept A and C, and A turns bold.
    CTestNode* x = new CTestNode(m_pFactory.get(), L"X", VWX::NODE_STREAM_FOLDER, 0x0E);
    m_pFactory->Adopt(x);
    a->m_bBold = true;
    m_pRoot->m_aScript = {a, x, c};
    m_pRoot->Refresh(0, true, false);
    m_pTree->Refresh(CNodePtr(m_pRoot), false);
    EXPECT_EQ(Texts(m_pTree->GetRootItem()), (std::vector<std::string>{"A", "X", "C"}));
    EXPECT_TRUE(Item(a) == itemA);
    EXPECT_TRUE(Item(c) == itemC);
    EXPECT_TRUE(m_pTree->IsBold(itemA));
    EXPECT_FALSE(Item(b).IsOk());
    EXPECT_FALSE(Item(d).IsOk());
}

// A level opened for the first time lists its children below its expand button; a
// later merge keeps the items of the children still there and puts new ones where the node
// has them: ahead of the first, between two kept ones, after the last.
TEST_F(TreeViewTest, ALevelOpenedOrMergedShowsItsChildrenInTheNodesOrder)
{
    struct TCase
    {
        std::vector<const wchar_t*> first;  // the folder's children when it is opened
        std::vector<const wchar_t*> second; // then, after a refresh; empty: none
        std::vector<std::string> shown;     // the folder's item texts at the end
    };
    const TCase cases[] = {
        {{L"c1", L"c2", L"c3", L"c4", L"c5"}, {}, {"c1", "c2", "c3", "c4", "c5"}},
        {{L"A", L"B"}, {L"A", L"B", L"N1", L"N2"}, {"A", "B", "N1", "N2"}},
        {{L"A", L"B"}, {L"N0", L"A", L"N1", L"B", L"N2"}, {"N0", "A", "N1", "B", "N2"}},
        {{L"A", L"B"}, {L"B", L"N"}, {"B", "N"}},
        {{L"A"}, {L"N", L"A"}, {"N", "A"}},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.shown.front());
        m_pRoot->m_aScript.clear();
        CTestNode* folder = Kid(m_pRoot, L"folder");
        std::map<std::wstring, CTestNode*> nodes;
        for (const wchar_t* title : test.first)
            nodes[title] = Kid(folder, title);
        MakeTree();
        m_pTree->Populate();
        ASSERT_EQ(Texts(Item(folder)), (std::vector<std::string>{""}));
        m_pTree->Expand(Item(folder));
        std::map<std::wstring, wxTreeItemId> before;
        for (const wchar_t* title : test.first)
            before[title] = Item(nodes[title]);
        if (!test.second.empty())
        {
            folder->m_aScript.clear();
            for (const wchar_t* title : test.second)
                if (nodes.count(title))
                    folder->m_aScript.push_back(nodes[title]);
                else
                    nodes[title] = Kid(folder, title);
            folder->Refresh(0, true, false);
            m_pTree->Refresh(CNodePtr(folder), false);
        }
        EXPECT_EQ(Texts(Item(folder)), test.shown);
        // Every item names its own node, and a child that stayed kept its item.
        wxTreeItemIdValue cookie;
        for (wxTreeItemId at = m_pTree->GetFirstChild(Item(folder), cookie); at.IsOk();
             at = m_pTree->GetNextChild(Item(folder), cookie))
        {
            CNodePtr node = m_pTree->GetNodeFromItemId(at);
            ASSERT_TRUE(node.IsOk());
            EXPECT_EQ(node->GetTitle(), m_pTree->GetItemText(at));
            EXPECT_TRUE(m_pTree->GetItemFromNode(node) == at);
            auto kept = before.find(node->GetTitle().ToStdWstring());
            if (kept != before.end())
            {
                EXPECT_TRUE(kept->second == at);
            }
        }
        m_pTree->Destroy();
        m_pTree = nullptr;
        Pump();
    }
}

// Every item showing a node is the one the view finds for that node, and a node the view finds
// no item for is shown nowhere, whatever opened, merged, refreshed or deleted the items. The
// deletions of the view's life (the merges', a caller's) reach its parent as ever; an opening
// deletes nothing (no child item stands in for the children before they are listed); its
// destruction tells no one.
TEST_F(TreeViewTest, ItemsAndNodesStayInStepThroughOpenMergeRefreshDeleteAndDestruction)
{
    std::map<std::string, CTestNode*> n;
    const auto open = [&](const char* name) { m_pTree->Expand(Item(n[name])); };
    // The children the node's next listing gives; names not met before are new nodes.
    const auto rescript = [&](const char* parent, std::vector<std::string> kids)
    {
        CTestNode* node = parent ? n[parent] : m_pRoot;
        node->m_aScript.clear();
        for (const std::string& kid : kids)
            if (n.count(kid))
                node->m_aScript.push_back(n[kid]);
            else
                n[kid] = Kid(node, wxString::FromUTF8(kid).wc_str());
    };
    const auto relist = [&](CTestNode* node, bool recursive)
    {
        node->Refresh(0, true, false);
        m_pTree->Refresh(CNodePtr(node), recursive);
    };
    struct TCase
    {
        const char* name;
        std::function<void()> steps;
        std::vector<std::string> rootShown; // the root's item texts at the end
        bool deletes = true;                // items were deleted on the way
    };
    const std::vector<TCase> cases{
        {"opened",
         [&]
         {
             open("A");
             open("B");
         },
         {"A", "B", "C"},
         false},
        {"merged: a child gone, one new, one moved ahead",
         [&]
         {
             open("A");
             rescript("A", {"a3", "a4", "a1"});
             relist(n["A"], false);
             EXPECT_EQ(Texts(Item(n["A"])), (std::vector<std::string>{"a3", "a4", "a1"}));
         },
         {"A", "B", "C"}},
        {"refreshed from the root, every level changed",
         [&]
         {
             open("A");
             open("B");
             rescript(nullptr, {"B", "D", "A"});
             rescript("A", {"a2"});
             rescript("B", {"b2", "b1"});
             n["A"]->Refresh(0, true, false);
             n["B"]->Refresh(0, true, false);
             relist(m_pRoot, true);
             // B kept its open item, merged below; A's was passed over for B's, and A has a
             // new closed item.
             EXPECT_EQ(Texts(Item(n["B"])), (std::vector<std::string>{"b2", "b1"}));
             EXPECT_EQ(Texts(Item(n["A"])), (std::vector<std::string>{""}));
             EXPECT_FALSE(m_pTree->IsExpanded(Item(n["A"])));
         },
         {"B", "D", "A"}},
        {"an open item deleted",
         [&]
         {
             open("A");
             m_pTree->DeleteItem(Item(n["A"]));
         },
         {"B", "C"}},
        {"emptied",
         [&]
         {
             open("B");
             m_pTree->DeleteAllItems();
         },
         {}},
        {"populated again",
         [&]
         {
             open("A");
             m_pTree->Populate();
         },
         {"A", "B", "C"},
         false},
    };
    int heard = 0; // delete events that reached the frame
    m_pNodeFrame->Bind(wxEVT_TREE_DELETE_ITEM,
                       [&heard](wxTreeEvent& e)
                       {
                           ++heard;
                           e.Skip();
                       });
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        n.clear();
        rescript(nullptr, {"A", "B", "C"});
        rescript("A", {"a1", "a2", "a3"});
        rescript("B", {"b1"});
        rescript("C", {"c1"});
        MakeTree();
        m_pTree->Populate();
        heard = 0;
        c.steps();
        Pump();
        EXPECT_EQ(heard > 0, c.deletes);
        const wxTreeItemId root = m_pTree->GetRootItem();
        EXPECT_EQ(root.IsOk() ? Texts(root) : std::vector<std::string>(), c.rootShown);
        // Every item names its node, and the node finds that item.
        std::set<CTestNode*> shown;
        std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& item)
        {
            if (CNodePtr node = m_pTree->GetNodeFromItemId(item); node.IsOk())
            {
                EXPECT_TRUE(m_pTree->GetItemFromNode(node) == item) << node->GetTitle();
                shown.insert(static_cast<CTestNode*>(node.GetNode()));
            }
            wxTreeItemIdValue cookie;
            for (wxTreeItemId kid = m_pTree->GetFirstChild(item, cookie); kid.IsOk();
                 kid = m_pTree->GetNextChild(item, cookie))
                walk(kid);
        };
        if (root.IsOk())
            walk(root);
        for (const auto& [name, node] : n)
            if (!shown.count(node))
            {
                EXPECT_FALSE(Item(node).IsOk()) << name;
            }
        // The destruction deletes every item, and no one outside the view hears of it.
        heard = 0;
        m_pNodeFrame->SetSizer(nullptr);
        delete m_pTree;
        m_pTree = nullptr;
        Pump();
        EXPECT_EQ(heard, 0);
    }
}

// While the window manager has not yet answered a window just shown (a busy desktop), the
// toolkit gives the window a size of a pixel or two. A tree put in and laid out meanwhile, as
// a view put into a perspective is, gets the room the window had and will have again (its
// status bar's too, until the toolkit gives that back): the toolkit never gives its scroll
// bars less than they need when it next lays the window out, and the tree then fills the
// window.
TEST_F(TreeViewTest, ATreeLaidOutWhileTheToolkitGivesItsWindowNoRoomKeepsTheWindowsRoom)
{
    Kid(m_pRoot, L"A");
    Screenshot(m_pNodeFrame, "tree_window_before_it_has_no_room");
    const wxSize room = m_pNodeFrame->GetClientSize();
    GiveNoRoom(m_pNodeFrame);
    MakeTree()->Populate();
    EXPECT_EQ(m_pTree->GetSize().GetWidth(), room.GetWidth());
    EXPECT_GE(m_pTree->GetSize().GetHeight(), room.GetHeight());
    Screenshot(m_pNodeFrame, "tree_laid_out_while_its_window_has_no_room");
    EXPECT_EQ(m_pNodeFrame->GetClientSize(), room);
    EXPECT_EQ(m_pTree->GetSize(), room);
}

TEST_F(TreeViewTest, ARecursiveRefreshOfAnAncestorOfTheRootRefreshesTheTree)
{
    CTestNode* a = Kid(m_pRoot, L"A");
    CTestNode* top = m_pFactory->Make(L"top");
    top->m_aScript = {m_pRoot};
    top->GetChildCount(); // the root now hangs below top
    MakeTree();
    m_pTree->Populate();
    a->SetTitle(L"A2");                     // (no node refresh: nothing tells the view)
    m_pTree->Refresh(CNodePtr(top), false); // not shown, not recursive: nothing
    EXPECT_EQ(Texts(m_pTree->GetRootItem()), (std::vector<std::string>{"A"}));
    m_pTree->Refresh(CNodePtr(top), true);
    EXPECT_EQ(Texts(m_pTree->GetRootItem()), (std::vector<std::string>{"A2"}));
    EXPECT_TRUE(Item(a).IsOk());
}

// A refresh that fails with an exception of any kind leaves the tree unfrozen and the program
// not waiting: a unit kept would stop the idle time's work for good.
TEST_F(TreeViewTest, ARefreshThatThrowsGivesBackItsWaitAndItsFreeze)
{
    Kid(m_pRoot, L"A");
    MakeTree();
    m_pTree->Populate();
    m_pTree->m_fInclude = [](CNodePtr) { throw std::runtime_error("no memory"); };
    EXPECT_THROW(m_pTree->Refresh(CNodePtr(m_pRoot), true), std::runtime_error);
    m_pTree->m_fInclude = nullptr;
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
    EXPECT_FALSE(m_pTree->IsFrozen());
}

TEST_F(TreeViewTest, RemovingTheSelectedItemSelectsAndOpensItsParent)
{
    CTestNode* parent = Kid(m_pRoot, L"parent");
    CTestNode* child = Kid(parent, L"child");
    MakeTree(wxTR_HAS_BUTTONS | wxTR_SINGLE | wxTR_HIDE_ROOT);
    m_pTree->Populate();
    m_pTree->Expand(Item(parent));
    m_pTree->SelectItem(Item(child));
    m_pTree->m_aOpened.clear();

    parent->m_aScript.clear();
    parent->Refresh(0, true, false);
    m_pTree->Refresh(CNodePtr(parent), false);
    EXPECT_TRUE(m_pTree->GetSelection() == Item(parent));
    EXPECT_EQ(m_pTree->m_aOpened, (std::vector<std::string>{"parent 4"}));

    // Under a hidden root nothing is opened for the root.
    m_pTree->m_aOpened.clear();
    m_pRoot->m_aScript.clear();
    m_pRoot->Refresh(0, true, false);
    m_pTree->Refresh(CNodePtr(m_pRoot), false);
    EXPECT_TRUE(m_pTree->m_aOpened.empty());
    EXPECT_FALSE(m_pTree->SelectNodeIfPossible(CNodePtr(m_pRoot)));
}

TEST_F(TreeViewTest, ARefreshAskedDuringARefreshRunsAfterIt)
{
    CTestNode* a = Kid(m_pRoot, L"A");
    CTestNode* b = Kid(m_pRoot, L"B");
    MakeTree();
    m_pTree->Populate();
    bool asked = false;
    m_pTree->m_fInclude = [&](CNodePtr)
    {
        if (asked)
            return;
        asked = true;
        b->SetTitle(L"B2");
        m_pTree->Refresh(CNodePtr(b), false); // inside the refresh of A's parent
    };
    m_pRoot->Refresh(0, true, false);
    m_pTree->Refresh(CNodePtr(m_pRoot), false);
    ASSERT_TRUE(asked);
    EXPECT_EQ(m_pTree->GetItemText(Item(b)), L"B2");
    EXPECT_EQ(m_pTree->GetItemText(Item(a)), L"A");
}

// The merge of an expansion that deletes the selected item opens its parent, and the opening
// refreshes the parent, whose list changed once more: that refresh waits for the merge to end
// rather than deleting the items the merge is still working through.
TEST_F(TreeViewTest, ARefreshAskedDuringAnExpansionsMergeRunsAfterIt)
{
    CTestNode* parent = Kid(m_pRoot, L"P");
    Kid(parent, L"X");
    CTestNode* y = Kid(parent, L"Y");
    CTestNode* z = Kid(parent, L"Z");
    CTestNode* q = new CTestNode(m_pFactory.get(), L"Q", VWX::NODE_STREAM_FOLDER, 0x0E);
    m_pFactory->Adopt(q);
    MakeTree();
    m_pTree->Populate();
    m_pTree->Expand(Item(parent));
    m_pTree->SelectItem(Item(y));
    // X and Y go while the view is not listed with the main window, so it has not heard of it.
    m_pNodeFrame->UnregisterNodeWindow(m_pTree);
    parent->m_aScript = {z};
    parent->Refresh(0, true, false);
    m_pNodeFrame->RegisterNodeWindow(m_pTree);
    ASSERT_EQ(Texts(Item(parent)), (std::vector<std::string>{"X", "Y", "Z"}));
    int opened = 0;
    m_pTree->m_fOpen = [&](CNodePtr node)
    {
        if (node.GetNode() != parent || opened++)
            return;
        parent->m_aScript = {q};
        parent->Refresh(0, true, false); // the change reaches the view at once
    };
    m_pTree->ExpandNode(CNodePtr(parent));
    m_pTree->m_fOpen = nullptr;
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Texts(Item(parent)), (std::vector<std::string>{"Q"}));
    EXPECT_TRUE(m_pTree->GetSelection() == Item(parent));
    EXPECT_FALSE(m_pTree->IsFrozen());
}

TEST_F(TreeViewTest, EveryLevelIsSortedByItsOwnNode)
{
    auto* sorted = new CSortedNode(m_pFactory.get(), L"sorted");
    m_pFactory->Adopt(sorted);
    m_pRoot->m_aScript.push_back(sorted);
    Kid(sorted, L"z");
    Kid(sorted, L"a");
    Kid(m_pRoot, L"b-unsorted");
    Kid(m_pRoot, L"a-unsorted");
    MakeTree();
    m_pTree->Populate();
    m_pTree->Expand(Item(sorted));
    // The root does not sort: its order stays; the sorted node orders its own level.
    EXPECT_EQ(Texts(m_pTree->GetRootItem()),
              (std::vector<std::string>{"sorted", "b-unsorted", "a-unsorted"}));
    EXPECT_EQ(Texts(Item(sorted)), (std::vector<std::string>{"a", "z"}));
}

TEST_F(TreeViewTest, ASelectionOpensOnlyOnceItHasRested)
{
    CTestNode* a = Kid(m_pRoot, L"A");
    CTestNode* b = Kid(m_pRoot, L"B");
    MakeTree();
    m_pTree->Populate();
    Pump();
    m_pTree->m_aOpened.clear();
    m_pTree->SelectItem(Item(a));
    m_oClock.AdvanceMs(50);
    Pump();
    m_pTree->SelectItem(Item(b));
    Pump();
    m_oClock.AdvanceMs(100);
    Pump();
    EXPECT_TRUE(m_pTree->m_aOpened.empty()); // not more than 100 ms yet
    m_oClock.AdvanceMs(1);
    ASSERT_TRUE(PumpUntil([&] { return !m_pTree->m_aOpened.empty(); }));
    EXPECT_EQ(m_pTree->m_aOpened, (std::vector<std::string>{"B 4"}));
}

TEST_F(TreeViewTest, CommandsGoToTheRootsRuleThenTheTargetThenTheMainWindow)
{
    std::vector<std::string> log;
    CTestNode* a = Kid(m_pRoot, L"A");
    m_pRoot->m_pLog = &log;
    a->m_pLog = &log;
    a->m_fCmd = [](unsigned int id) { return id == 20150; };
    MakeTree();
    m_pTree->Populate();
    m_pTree->SelectItem(Item(a));
    bool reachedFrame = false;
    m_pNodeFrame->Bind(
        wxEVT_MENU, [&](wxCommandEvent&) { reachedFrame = true; }, 20151);
    for (int id : {20150, 20151})
    {
        wxCommandEvent event(wxEVT_MENU, id);
        m_pTree->GetEventHandler()->ProcessEvent(event);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"child root A 20150", "cmd A 20150",
                                             "child root A 20151", "cmd A 20151"}));
    EXPECT_TRUE(reachedFrame);

    // The view keeps Open in New Tab to itself.
    log.clear();
    wxCommandEvent tab(wxEVT_MENU, VWX::CMENU_OPEN_NEW_TAB);
    m_pTree->GetEventHandler()->ProcessEvent(tab);
    EXPECT_TRUE(log.empty());

    // A throwing node is reported and the command counts as handled.
    a->m_fCmd = [](unsigned int) -> bool { throw ETestProducer(); };
    wxCommandEvent bad(wxEVT_MENU, 20152);
    EXPECT_TRUE(m_pTree->GetEventHandler()->ProcessEvent(bad));
    EXPECT_EQ(m_pNodeFrame->Messages().back(), "error: Unhandled exception - server went away");
}

TEST_F(TreeViewTest, TheItemMenuOffersWhatTheNodeEnablesAndExpandsAfterIt)
{
    CTestNode* a = Kid(m_pRoot, L"A");
    Kid(a, L"A1");
    a->m_fUpdateUI = [](unsigned int id) { return id == VWX::CMENU_COPY; };
    MakeTree();
    m_pTree->Populate();
    const wxTreeItemId item = Item(a);
    ASSERT_EQ(Texts(item), (std::vector<std::string>{""}));
    EXPECT_EQ(ShownMenuItems(*m_pNodeFrame, [&] { m_pTree->ShowItemMenu(item); }),
              "20118 20126 20127 20128 - 20171 - 20164 20166 ");
    // Only the button was there: it is expanded now, and the menu item is no target.
    EXPECT_TRUE(m_pTree->IsExpanded(item));
    EXPECT_EQ(Texts(item), (std::vector<std::string>{"A1"}));
    EXPECT_FALSE(m_pTree->GetSelectedItem().IsOk());
}

// Shift+F10 opens the selected item's pop-up menu, as the Menu key does.
TEST_F(TreeViewTest, ShiftF10OpensTheSelectedItemsMenu)
{
    CTestNode* a = Kid(m_pRoot, L"A");
    a->m_fUpdateUI = [](unsigned int id) { return id == VWX::CMENU_COPY; };
    MakeTree();
    m_pTree->Populate();
    m_pTree->SelectItem(Item(a));
    m_pTree->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == m_pTree; }));
    bool shown = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   if (m_pNodeFrame->GetShownPopupMenu())
                   {
                       shown = true;
                       timer.Stop();
                       wxUIActionSimulator().Char(WXK_ESCAPE);
                   }
               });
    timer.Start(50);
    wxUIActionSimulator().Char(WXK_F10, wxMOD_SHIFT);
    EXPECT_TRUE(WaitUntil([&] { return shown; }));
    timer.Stop();
    Pump();
}

// Return on the selected item opens its window again, as a click on it does: the item that was
// selected when it was made shows what it holds now.
TEST_F(TreeViewTest, ReturnOpensTheSelectedItemsWindowAgain)
{
    CTestNode* a = Kid(m_pRoot, L"A");
    MakeTree();
    m_pTree->Populate();
    m_pTree->SelectItem(Item(a));
    m_oClock.AdvanceMs(200);
    ASSERT_TRUE(PumpUntil([&] { return !m_pTree->m_aOpened.empty(); }));
    m_pTree->m_aOpened.clear();
    m_pTree->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == m_pTree; }));
    wxUIActionSimulator().Char(WXK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return !m_pTree->m_aOpened.empty(); }, 10));
    EXPECT_EQ(m_pTree->m_aOpened, (std::vector<std::string>{"A 4"}));
    EXPECT_EQ(m_pTree->GetSelection(), Item(a));
}

// However the tree loses its items, the view lets go of those it held for later: the
// selection waiting to open, the item whose menu is open and the items of its nodes. In each
// case A is selected (the clock held, so it waits to open) and its menu is open when the tree
// loses it; then what would read the held items runs: the menu's commands asked whether they
// apply, the rest of the menu's work, the idle time, a refresh of A. A read of a deleted item's
// data is what the address sanitizer stops.
TEST_F(TreeViewTest, AnItemHeldForLaterIsLetGoWhenTheTreeLosesIt)
{
    struct TCase
    {
        const char* name;
        std::function<void(CTreeView&)> lose; // the tree loses A's item
    };
    const std::vector<TCase> cases{
        {"populated again without a node",
         [](CTreeView& tree)
         {
             tree.SetNode(CNodePtr());
             tree.Populate();
         }},
        {"emptied by its owner", [](CTreeView& tree) { tree.DeleteAllItems(); }},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_pRoot->m_aScript.clear();
        CTestNode* a = Kid(m_pRoot, L"A");
        std::vector<std::string> asked;
        a->m_fUpdateUI = [&asked](unsigned int id)
        {
            asked.push_back("A " + std::to_string(id));
            return true;
        };
        MakeTree();
        m_pTree->Populate();
        Pump();
        m_pTree->m_aOpened.clear();
        m_pTree->SelectItem(Item(a));
        Pump();
        bool shown = false;
        bool heldInMenu = true;
        wxTheApp->CallAfter(
            [&]
            {
                shown = m_pNodeFrame->GetShownPopupMenu() != nullptr;
                asked.clear(); // what the menu asked of A while A was there
                c.lose(*m_pTree);
                heldInMenu = m_pTree->GetSelectedItem().IsOk();
                wxUpdateUIEvent update(20150);
                m_pTree->GetEventHandler()->ProcessEvent(update);
                wxUIActionSimulator().Char(WXK_ESCAPE);
            });
        m_pTree->ShowItemMenu(Item(a));
        EXPECT_TRUE(shown);
        EXPECT_FALSE(heldInMenu);
        EXPECT_TRUE(asked.empty()) << asked.front();
        m_oClock.AdvanceMs(200);
        Pump(10);
        EXPECT_TRUE(m_pTree->m_aOpened.empty()) << m_pTree->m_aOpened.front();
        EXPECT_FALSE(Item(a).IsOk());
        m_pTree->Refresh(CNodePtr(a), false);
        // The next case's tree takes the frame; this one goes with what it still holds.
        m_pNodeFrame->SetSizer(nullptr);
        m_pTree->Destroy();
        m_pTree = nullptr;
    }
}

TEST_F(TreeViewTest, ReadOnlySwallowsClicksAndKeys)
{
    CTestNode* a = Kid(m_pRoot, L"A");
    Kid(m_pRoot, L"B");
    MakeTree();
    m_pTree->Populate();
    m_pTree->SetReadOnly(true);
    Pump();
    wxRect rect;
    ASSERT_TRUE(m_pTree->GetBoundingRect(Item(a), rect, true));
    wxUIActionSimulator sim;
    sim.MouseMove(m_pTree->ClientToScreen(rect.GetPosition() + wxPoint(3, rect.height / 2)));
    sim.MouseClick();
    Pump(10);
    EXPECT_FALSE(m_pTree->GetSelection() == Item(a));
    // Keys neither: the focused tree ignores Down.
    m_pTree->SetFocus();
    const wxTreeItemId before = m_pTree->GetSelection();
    sim.Char(WXK_DOWN);
    Pump(10);
    EXPECT_TRUE(m_pTree->GetSelection() == before);

    m_pTree->SetReadOnly(false);
    ASSERT_TRUE(ClickAndWait(m_pTree, [] { return true; }));
    sim.MouseMove(m_pTree->ClientToScreen(rect.GetPosition() + wxPoint(3, rect.height / 2)));
    sim.MouseClick();
    EXPECT_TRUE(PumpUntil([&] { return m_pTree->GetSelection() == Item(a); }));
}

TEST_F(TreeViewTest, DropsTakeNodeDragsOnlyAndNeverOntoADraggedNode)
{
    CTestNode* target = Kid(m_pRoot, L"target");
    CTestNode* dragged = Kid(m_pRoot, L"dragged", 0x0F);
    dragged->m_bCanDrag = true;
    MakeTree();
    m_pTree->Populate();
    Pump();
    wxRect rect;
    ASSERT_TRUE(m_pTree->GetBoundingRect(Item(target), rect, true));
    const wxPoint at = rect.GetPosition() + wxPoint(4, rect.height / 2);
    wxDropTarget* drop = m_pTree->GetDropTarget();
    ASSERT_NE(drop, nullptr);
    auto* data = static_cast<VWX::CDnDDataObject*>(drop->GetDataObject());

    // Our own drag of one node.
    VCM::CArray<unsigned int> ids;
    ids.Add(dragged->GetID());
    const std::string block = VWX::CDnDDataObject::Encode(ids);
    ASSERT_TRUE(data->SetData(block.size(), block.data()));
    // (Outside a real drag the toolkit's drag-over refuses, so the item under the point is
    // asked directly.)
    EXPECT_TRUE(m_pTree->DropItemAt(at.x, at.y) == Item(target));
    EXPECT_FALSE(m_pTree->DropItemAt(at.x, rect.GetBottom() + 200).IsOk());
    EXPECT_EQ(static_cast<wxDropTarget*>(drop)->OnData(at.x, rect.GetBottom() + 200, wxDragCopy),
              wxDragNone);
    EXPECT_EQ(static_cast<wxDropTarget*>(drop)->OnData(at.x, at.y, wxDragCopy), wxDragCopy);
    ASSERT_EQ(target->m_aDrops.size(), 1u);
    EXPECT_EQ(target->m_aDrops[0], (std::vector<unsigned int>{dragged->GetID()}));

    // Outside bytes, even with the clipboard full, drop nothing.
    VCM::CArray<VWX::CNodePtr> clip;
    clip.Add(CNodePtr(dragged));
    m_pNodeFrame->SetCopyNodes(clip, false);
    const char text[] = "some text from another program";
    data->SetData(sizeof(text), text);
    static_cast<wxDropTarget*>(drop)->OnData(at.x, at.y, wxDragCopy);
    EXPECT_EQ(target->m_aDrops.size(), 1u);
    EXPECT_TRUE(m_pNodeFrame->HaveCopiedItems());

    // Onto itself: refused.
    wxRect self;
    ASSERT_TRUE(m_pTree->GetBoundingRect(Item(dragged), self, true));
    data->SetData(block.size(), block.data());
    EXPECT_EQ(
        static_cast<wxDropTarget*>(drop)->OnData(self.x + 4, self.y + self.height / 2, wxDragCopy),
        wxDragNone);
    EXPECT_TRUE(dragged->m_aDrops.empty());
}

TEST_F(TreeViewTest, SelectionPathRoundTrip)
{
    CTestNode* a = Kid(m_pRoot, L"Alpha");
    CTestNode* b = Kid(a, L"Beta");
    Kid(b, L"Gamma");
    Kid(m_pRoot, L"Pipe|Name");
    MakeTree(wxTR_HAS_BUTTONS | wxTR_SINGLE | wxTR_HIDE_ROOT);
    m_pTree->Populate();
    EXPECT_EQ(m_pTree->ExportSelection(), L"");

    // Levels not loaded yet are loaded on the way; case is ignored.
    EXPECT_TRUE(m_pTree->ImportSelection(L"alpha|BETA|gamma|"));
    EXPECT_EQ(m_pTree->GetItemText(m_pTree->GetSelection()), L"Gamma");
    const VCM::CString path = m_pTree->ExportSelection();
    EXPECT_EQ(path, L"Alpha|Beta|Gamma|");
    m_pTree->SelectItem(Item(a));
    EXPECT_TRUE(m_pTree->ImportSelection(path));
    EXPECT_EQ(m_pTree->GetItemText(m_pTree->GetSelection()), L"Gamma");

    // The deepest match stays selected.
    EXPECT_FALSE(m_pTree->ImportSelection(L"Alpha|Nothing|"));
    EXPECT_EQ(m_pTree->GetItemText(m_pTree->GetSelection()), L"Alpha");
    m_pTree->SelectItem(m_pTree->GetLastChild(m_pTree->GetRootItem()));
    EXPECT_FALSE(m_pTree->ImportSelection(m_pTree->ExportSelection()));
    EXPECT_FALSE(m_pTree->ImportSelection(L""));
}

TEST_F(TreeViewTest, AControllersTreeFollowsTheDisplayedNode)
{
    class CCtrler : public VWX::CPspCtrler
    {
    public:
        explicit CCtrler(VWX::CTreeView* tree) : CPspCtrler(VWX::CPerspectivePtr()), m_pTree(tree)
        {
        }
        wxWindow* GetWxWnd() override { return m_pTree; }
        VWX::CTreeView* GetTreeView() override { return m_pTree; }
        VWX::CTreeView* m_pTree;
    };
    CTestNode* folder = Kid(m_pRoot, L"folder");
    CTestNode* deep = Kid(folder, L"deep");
    CTestNode* other = Kid(m_pRoot, L"other");
    MakeTree();
    m_pTree->Populate();
    m_pTree->Expand(Item(folder));
    CCtrler ctrler(m_pTree);
    for (CTestNode* node : {other, deep, other})
    {
        ctrler.SetDisplayNode(CNodePtr(node));
        EXPECT_EQ(m_pTree->GetSelectedNode().GetNode(), node) << node->GetTreeTxt();
    }
    // Without a tree nothing is selected and nothing fails.
    CCtrler none(nullptr);
    none.SetDisplayNode(CNodePtr(deep));
}

TEST_F(TreeViewTest, ScreenshotOfATreeWithAnExpandedItem)
{
    CTestNode* a = Kid(m_pRoot, L"Server one");
    Kid(a, L"Repository A");
    Kid(a, L"Repository B");
    Kid(m_pRoot, L"Server two");
    MakeTree();
    m_pTree->Populate();
    m_pTree->Expand(Item(a));
    m_pTree->SelectItem(Item(a));
    SettleScreen();
    const wxImage shot = Screenshot(m_pTree, "tree_view");
    ASSERT_TRUE(shot.IsOk());
    // Text pixels (dark on the light background) in the rows of the four items.
    EXPECT_GT(CountPixels(shot, wxRect(0, 0, shot.GetWidth(), 100), IsDarkPixel), 20);
}

// A node listed under two folders has a row under each: a refresh of the node reaches both,
// and when one row goes (its folder drops the node, or the folder itself goes) the other is
// still found and still refreshed.
TEST_F(TreeViewTest, ANodeUnderTwoFoldersKeepsBothRows)
{
    CTestNode* a = Kid(m_pRoot, L"A");
    CTestNode* b = Kid(m_pRoot, L"B");
    CTestNode* shared = Kid(a, L"shared");
    b->m_aScript.push_back(shared);
    MakeTree();
    m_pTree->Populate();
    m_pTree->Expand(Item(a));
    m_pTree->Expand(Item(b));
    const auto rowsUnder = [&]()
    {
        std::vector<std::string> under;
        for (const wxTreeItemId& row : m_pTree->GetItemsFromNode(CNodePtr(shared)))
        {
            EXPECT_TRUE(m_pTree->GetNodeFromItemId(row) == CNodePtr(shared));
            under.push_back(m_pTree->GetItemText(m_pTree->GetItemParent(row)).utf8_string() + "/" +
                            m_pTree->GetItemText(row).utf8_string());
        }
        std::sort(under.begin(), under.end());
        return under;
    };
    struct TCase
    {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> rows; // parent/title of every row of the shared node
    };
    int renames = 0;
    const auto rename = [&]()
    {
        shared->SetTitle(wxString::Format(L"n%d", ++renames).wc_str());
        m_pTree->Refresh(CNodePtr(shared), false);
    };
    const auto relist = [&](CTestNode* folder, std::vector<CTestNode*> kids)
    {
        folder->m_aScript = std::move(kids);
        folder->Refresh(0, true, false);
        m_pTree->Refresh(CNodePtr(folder), false);
    };
    const TCase cases[] = {
        {"shown twice", [] {}, {"A/shared", "B/shared"}},
        {"renamed: both rows", rename, {"A/n1", "B/n1"}},
        {"dropped by the first folder", [&] { relist(a, {}); }, {"B/n1"}},
        {"renamed: the row left", rename, {"B/n2"}},
        {"listed again by the first", [&] { relist(a, {shared}); }, {"A/n2", "B/n2"}},
        {"dropped by the second", [&] { relist(b, {}); }, {"A/n2"}},
        {"listed again by the second", [&] { relist(b, {shared}); }, {"A/n2", "B/n2"}},
        {"the first folder gone", [&] { relist(m_pRoot, {b}); }, {"B/n2"}},
        {"renamed after", rename, {"B/n3"}},
        {"the second folder gone too", [&] { relist(m_pRoot, {}); }, {}},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.what);
        test.change();
        EXPECT_EQ(rowsUnder(), test.rows);
        const wxTreeItemId first = Item(shared);
        EXPECT_EQ(first.IsOk(), !test.rows.empty());
        if (first.IsOk())
        {
            EXPECT_TRUE(m_pTree->GetNodeFromItemId(first) == CNodePtr(shared));
        }
    }
}

// Refreshes at random over two views of the same nodes, one of them made again now and then,
// against the nodes' own listings: every open level shows its node's children in order, with
// their current titles (a node listed under two folders, renamed and refreshed on its own, in
// both); a folder still there, its siblings only added or removed, stays open; every row's node
// finds that row and every other row of it, and no more (a node listed under two folders finds
// both, and the one left when the other goes); and no node the view no longer shows finds a
// row.
TEST_F(TreeViewTest, RowsFollowRandomRefreshesThatAddRemoveRenameAndReorder)
{
    constexpr int kFolders = 6;
    constexpr int kLeaves = 8;
    std::vector<CTestNode*> folders;
    std::vector<std::vector<CTestNode*>> leaves(kFolders);
    for (int f = 0; f < kFolders; ++f)
    {
        folders.push_back(Kid(m_pRoot, wxString::Format(L"F%d", f).wc_str()));
        for (int l = 0; l < kLeaves; ++l)
            leaves[f].push_back(Kid(folders[f], wxString::Format(L"f%d.%d", f, l).wc_str()));
    }
    CTestNode* shared = Kid(folders[0], L"shared");
    folders[1]->m_aScript.push_back(shared);
    leaves[0].push_back(shared);
    leaves[1].push_back(shared);

    std::mt19937 random(129);
    const auto pick = [&random](int n) { return static_cast<int>(random() % n); };
    // A random listing of the candidates, in their order or shuffled.
    const auto listing = [&](std::vector<CTestNode*> from, bool shuffled)
    {
        std::vector<CTestNode*> out;
        for (CTestNode* node : from)
            if (pick(4) != 0)
                out.push_back(node);
        if (shuffled)
            std::shuffle(out.begin(), out.end(), random);
        return out;
    };

    MakeTree();
    m_pTree->Populate();
    auto* other = new CRecordingTree(m_pNodeFrame, VWX::CPerspectivePtr(), CNodePtr(m_pRoot),
                                     wxTR_HAS_BUTTONS | wxTR_SINGLE);
    other->Populate();
    std::vector<CTreeView*> views{m_pTree, other};

    const auto titles = [](const std::vector<CTestNode*>& nodes)
    {
        std::vector<std::string> out;
        for (CTestNode* node : nodes)
            out.push_back(node->GetTitle().utf8_string());
        return out;
    };
    const auto texts = [](CTreeView* view, const wxTreeItemId& item)
    {
        std::vector<std::string> out;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = view->GetFirstChild(item, cookie); c.IsOk();
             c = view->GetNextChild(item, cookie))
            out.push_back(view->GetItemText(c).utf8_string());
        return out;
    };
    const auto check = [&](CTreeView* view)
    {
        const wxTreeItemId root = view->GetRootItem();
        ASSERT_TRUE(root.IsOk());
        EXPECT_EQ(texts(view, root), titles(m_pRoot->m_aScript));
        std::set<VWX::CNode*> shown;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = view->GetFirstChild(root, cookie); item.IsOk();
             item = view->GetNextChild(root, cookie))
        {
            CNodePtr folder = view->GetNodeFromItemId(item);
            ASSERT_TRUE(folder.IsOk());
            shown.insert(folder.GetNode());
            EXPECT_TRUE(view->GetItemFromNode(folder) == item) << folder->GetTitle();
            if (!view->IsExpanded(item))
                continue;
            auto* node = static_cast<CTestNode*>(folder.GetNode());
            EXPECT_EQ(texts(view, item), titles(node->m_aScript)) << node->GetTitle();
        }
        // Every row of every level, open or not, by its node.
        std::map<VWX::CNode*, std::set<void*>> rows;
        std::vector<wxTreeItemId> pending{root};
        while (!pending.empty())
        {
            const wxTreeItemId at = pending.back();
            pending.pop_back();
            wxTreeItemIdValue inner;
            for (wxTreeItemId c = view->GetFirstChild(at, inner); c.IsOk();
                 c = view->GetNextChild(at, inner))
            {
                pending.push_back(c);
                if (CNodePtr kid = view->GetNodeFromItemId(c); kid.IsOk())
                    rows[kid.GetNode()].insert(c.GetID());
            }
        }
        for (const auto& [node, items] : rows)
        {
            CNodePtr ptr(node);
            shown.insert(node);
            std::set<void*> found;
            for (const wxTreeItemId& item : view->GetItemsFromNode(ptr))
                EXPECT_TRUE(found.insert(item.GetID()).second) << node->GetTitle();
            EXPECT_EQ(found, items) << node->GetTitle();
            EXPECT_TRUE(items.count(view->GetItemFromNode(ptr).GetID())) << node->GetTitle();
        }
        std::vector<CTestNode*> all(folders);
        for (const auto& kids : leaves)
            all.insert(all.end(), kids.begin(), kids.end());
        for (CTestNode* node : all)
            if (!shown.count(node))
            {
                EXPECT_FALSE(view->GetItemFromNode(CNodePtr(node)).IsOk()) << node->GetTitle();
                EXPECT_TRUE(view->GetItemsFromNode(CNodePtr(node)).empty()) << node->GetTitle();
            }
    };

    int renames = 0;
    for (int step = 0; step < 300; ++step)
    {
        SCOPED_TRACE(step);
        CTreeView* view = views[pick(2)];
        switch (pick(7))
        {
        case 0: // the root's folders removed or added, the rest in order: open ones stay open
        {
            std::vector<std::set<CTestNode*>> open(views.size());
            for (size_t v = 0; v < views.size(); ++v)
                for (CTestNode* folder : folders)
                    if (wxTreeItemId item = views[v]->GetItemFromNode(CNodePtr(folder));
                        item.IsOk() && views[v]->IsExpanded(item))
                        open[v].insert(folder);
            // The shown ones in their present order, a few dropped, absent ones added at the end.
            std::vector<CTestNode*> next = listing(m_pRoot->m_aScript, false);
            for (CTestNode* folder : folders)
                if (std::find(m_pRoot->m_aScript.begin(), m_pRoot->m_aScript.end(), folder) ==
                        m_pRoot->m_aScript.end() &&
                    pick(2) != 0)
                    next.push_back(folder);
            m_pRoot->m_aScript = next;
            m_pRoot->Refresh(0, true, false);
            for (size_t v = 0; v < views.size(); ++v)
            {
                views[v]->Refresh(CNodePtr(m_pRoot), true);
                for (CTestNode* folder : m_pRoot->m_aScript)
                    if (open[v].count(folder))
                    {
                        const wxTreeItemId item = views[v]->GetItemFromNode(CNodePtr(folder));
                        EXPECT_TRUE(item.IsOk() && views[v]->IsExpanded(item))
                            << folder->GetTitle();
                    }
            }
            break;
        }
        case 1: // the root's folders reordered
            m_pRoot->m_aScript = listing(folders, true);
            m_pRoot->Refresh(0, true, false);
            for (CTreeView* v : views)
                v->Refresh(CNodePtr(m_pRoot), true);
            break;
        case 2: // a folder's children added, removed or reordered
        {
            const int f = pick(kFolders);
            folders[f]->m_aScript = listing(leaves[f], pick(2) != 0);
            folders[f]->Refresh(0, true, false);
            for (CTreeView* v : views)
                v->Refresh(CNodePtr(folders[f]), false);
            break;
        }
        case 3: // a child renamed, its folder listed again
        {
            const int f = pick(kFolders);
            CTestNode* leaf = leaves[f][pick(kLeaves)];
            leaf->SetTitle(wxString::Format(L"r%d", ++renames).wc_str());
            folders[f]->Refresh(0, true, false);
            for (CTreeView* v : views)
                v->Refresh(CNodePtr(folders[f]), false);
            break;
        }
        case 6: // the node listed under two folders renamed, and refreshed on its own
            shared->SetTitle(wxString::Format(L"s%d", ++renames).wc_str());
            for (CTreeView* v : views)
                v->Refresh(CNodePtr(shared), false);
            break;
        case 4: // a folder opened
            if (wxTreeItemId item = view->GetItemFromNode(CNodePtr(folders[pick(kFolders)]));
                item.IsOk())
                view->Expand(item);
            break;
        default: // the second view made again
            delete other;
            other = new CRecordingTree(m_pNodeFrame, VWX::CPerspectivePtr(), CNodePtr(m_pRoot),
                                       wxTR_HAS_BUTTONS | wxTR_SINGLE);
            other->Populate();
            views[1] = other;
            break;
        }
        for (CTreeView* v : views)
            check(v);
        if (HasFailure())
            break;
    }
    delete other;
}

} // namespace
} // namespace TARNIX::TEST
