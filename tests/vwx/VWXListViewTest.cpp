// The list view on a shown window: rows and their item data, merges that keep selection,
// focus and the rows in sight, header clicks, row colours by state and for cut rows (pixel
// probes and a screenshot), refreshes while frozen, and Save List As.

#include "vwx/views/VWXListView.h"
#include "vwx/VWXTestNodes.h"

#include <gtest/gtest.h>

#include <wx/sizer.h>

#include <fstream>
#include <sstream>

namespace TARNIX::TEST
{
namespace
{

using VWX::CListView;
using VWX::CNodePtr;

class ListViewTest : public CNodeTest
{
protected:
    void SetUp() override
    {
        CNodeTest::SetUp();
        m_pNodeFrame->SetSize(480, 360);
        m_pView = new CListView(m_pNodeFrame, VWX::CPerspectivePtr(), 0, wxID_ANY,
                                wxLC_REPORT | wxBORDER_NONE, 0);
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pView, 1, wxEXPAND);
        m_pNodeFrame->SetSizer(sizer);
        m_pNodeFrame->Layout();
        m_pNodeFrame->RegisterNodeWindow(m_pView);
        m_pList = m_pFactory->Make(L"list");
        m_pList->m_aColumns = {L"", L""};
        m_pList->m_aHeaders = {L"Name", L"State"};
        m_pList->SetSupportsMultiSelectMenu(true);
    }
    void TearDown() override
    {
        m_pNodeFrame->UnregisterNodeWindow(m_pView);
        CNodeTest::TearDown();
    }
    CTestNode* Child(const std::wstring& name, const std::wstring& state = L"")
    {
        CTestNode* child = m_pFactory->Make(name.c_str());
        child->m_aColumns = {name, state};
        return child;
    }
    void Show()
    {
        m_pView->SetNode(CNodePtr(m_pList));
        m_pView->Populate();
        Pump();
    }
    // Refreshes the list node as a change would, and waits for the view's idle rebuild.
    void Change()
    {
        m_pList->Refresh(0, true, false);
        ASSERT_TRUE(PumpUntil([] { return true; }, 3));
        Pump(5);
    }
    std::vector<std::wstring> Rows()
    {
        std::vector<std::wstring> rows;
        for (long i = 0; i < m_pView->GetItemCount(); ++i)
            rows.push_back(m_pView->GetItemText(i).ToStdWstring());
        return rows;
    }

    CListView* m_pView = nullptr;
    CTestNode* m_pList = nullptr;
};

TEST_F(ListViewTest, RowsShowTheChildrenAndNameThemById)
{
    CTestNode* a = Child(L"alpha", L"two\nlines");
    CTestNode* b = Child(L"beta", L"\nleading");
    m_pList->m_aScript = {a, b};
    Show();
    ASSERT_EQ(m_pView->GetColumnCount(), 2);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"alpha", L"beta"}));
    EXPECT_EQ(m_pView->GetItemText(0, 1), L"two");
    EXPECT_EQ(m_pView->GetItemText(1, 1), L"\nleading");
    EXPECT_TRUE(m_pView->GetItemNode(1) == CNodePtr(b));
    EXPECT_EQ(m_pView->GetItemData(0), static_cast<long>(a->GetID()));
    EXPECT_FALSE(m_pView->GetItemNode(5).IsOk());

    // A row whose node went away names nothing.
    m_pFactory->RemoveNode(b);
    EXPECT_FALSE(m_pView->GetItemNode(1).IsOk());

    // No columns: one column of the view's width with an empty header.
    m_pList->m_aColumns.clear();
    m_pList->m_aScript = {a};
    m_pList->Refresh(0, true, false);
    m_pView->Populate();
    EXPECT_EQ(m_pView->GetColumnCount(), 1);
    wxListItem header;
    header.SetMask(wxLIST_MASK_TEXT);
    ASSERT_TRUE(m_pView->GetColumn(0, header));
    EXPECT_EQ(header.GetText(), L"");
    EXPECT_GE(m_pView->GetColumnWidth(0), m_pView->GetClientSize().GetWidth());
    // Each row names its child by the child's tree text.
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"alpha"}));
}

// A selected row shows its node's selected image; a row's face follows its node, whether the
// row stays in place or is made afresh: a node that is no longer bold (a local changesets node
// emptied by a submit) shows normal again.
TEST_F(ListViewTest, SelectedRowsShowTheirSelectedImageAndBoldRowsFollowTheirNode)
{
    CTestNode* a = Child(L"alpha");
    CTestNode* b = Child(L"beta");
    a->m_aListImage[0] = VWX::IMAGE_SERVER;
    a->m_aListImage[1] = VWX::IMAGE_SERVER_OPEN;
    a->m_bBold = true;
    m_pList->m_aScript = {a, b};
    Show();
    auto image = [&](long row)
    {
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        m_pView->GetItem(item);
        return item.GetImage();
    };
    auto bold = [&](long row)
    { return m_pView->GetItemFont(row).GetWeight() == wxFONTWEIGHT_BOLD; };
    EXPECT_EQ(image(0), VWX::IMAGE_SERVER);
    m_pView->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_EQ(image(0), VWX::IMAGE_SERVER_OPEN);
    m_pView->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    EXPECT_EQ(image(0), VWX::IMAGE_SERVER);
    EXPECT_TRUE(bold(0));
    EXPECT_FALSE(bold(1));

    a->m_bBold = false;
    Change();
    ASSERT_EQ(Rows(), (std::vector<std::wstring>{L"alpha", L"beta"}));
    EXPECT_FALSE(bold(0)) << "a row kept in place took no normal face from its node";
    a->m_bBold = true;
    Change();
    EXPECT_TRUE(bold(0)) << "a row kept in place took no bold face from its node";
    // Made afresh: the row of alpha goes when beta moves before it, and comes back as its
    // node has it.
    a->m_bBold = false;
    m_pList->m_aScript = {b, a};
    Change();
    ASSERT_EQ(Rows(), (std::vector<std::wstring>{L"beta", L"alpha"}));
    EXPECT_FALSE(bold(1));
    Screenshot(m_pNodeFrame, "listview-selected-bold");
}

// Moving the last child to the front keeps the selected and focused nodes and the rows in
// sight, whether the rows are merged (100) or rebuilt (101).
TEST_F(ListViewTest, ReorderedChildrenKeepSelectionFocusAndTopRow)
{
    for (int count : {100, 101})
    {
        SCOPED_TRACE(count);
        m_pList->m_aScript.clear();
        for (int i = 0; i < count; ++i)
            m_pList->m_aScript.push_back(Child(L"row " + std::to_wstring(i)));
        m_pList->Refresh(0, true, false);
        Show();
        ASSERT_EQ(m_pView->GetItemCount(), count);
        CTestNode* picked = m_pList->m_aScript[60];
        CTestNode* other = m_pList->m_aScript[62];
        m_pView->SetItemState(60, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_pView->SetItemState(62, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        m_pView->EnsureVisible(count - 1);
        m_pView->EnsureVisible(50);
        Pump();
        const long top = m_pView->GetTopItem();
        ASSERT_GT(top, 0);

        std::rotate(m_pList->m_aScript.begin(), m_pList->m_aScript.end() - 1,
                    m_pList->m_aScript.end());
        Change();
        EXPECT_EQ(m_pView->GetItemText(0), L"row " + std::to_wstring(count - 1));
        std::vector<unsigned int> selected;
        for (long row = m_pView->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
             row = m_pView->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            selected.push_back(m_pView->GetItemNode(row)->GetID());
        EXPECT_EQ(selected, (std::vector<unsigned int>{picked->GetID(), other->GetID()}));
        const long focus = m_pView->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        ASSERT_GE(focus, 0);
        EXPECT_EQ(m_pView->GetItemNode(focus)->GetID(), picked->GetID());
        EXPECT_EQ(m_pView->GetTopItem(), top);
        m_pView->OnNavigateAway(false);
    }
}

// A long list is one pass over the children: the node is asked for the texts of the rows
// drawn, not of every row, and a refresh of one changed child keeps selection, focus and the
// rows in sight by node. (20,000 rows keep the test short; bench_listview measures 100,000.)
TEST_F(ListViewTest, ALongListIsAskedForItsTextsOnlyWhenDrawn)
{
    constexpr int kRows = 20000;
    for (int i = 0; i < kRows; ++i)
        m_pList->m_aScript.push_back(Child(L"row " + std::to_wstring(i)));
    m_pList->Refresh(0, true, false);
    CTestNode::ResetColTxtAsked();
    Show();
    ASSERT_EQ(m_pView->GetItemCount(), kRows);
    SettleScreen(300);
    EXPECT_LT(CTestNode::s_aColTxtAsked.size(), 10000u) << "texts asked of rows never drawn";
    EXPECT_EQ(m_pView->GetItemText(kRows - 1), L"row 19999");

    CTestNode* picked = m_pList->m_aScript[14000];
    m_pView->EnsureVisible(13990);
    m_pView->SetItemState(14000, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    Pump();
    const long top = m_pView->GetTopItem();
    // One child changes its text, one goes before the picked row.
    m_pList->m_aScript[10]->m_aColumns[0] = L"renamed";
    m_pList->m_aScript.erase(m_pList->m_aScript.begin() + 5);
    CTestNode::ResetColTxtAsked();
    Change();
    ASSERT_EQ(m_pView->GetItemCount(), kRows - 1);
    EXPECT_EQ(m_pView->GetItemText(9), L"renamed");
    const long focus = m_pView->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    ASSERT_GE(focus, 0);
    EXPECT_EQ(m_pView->GetItemNode(focus)->GetID(), picked->GetID());
    EXPECT_EQ(m_pView->GetSelectedItemCount(), 1);
    EXPECT_EQ(m_pView->GetTopItem(), top);
    SettleScreen(300);
    EXPECT_LT(CTestNode::s_aColTxtAsked.size(), 10000u);
    Screenshot(m_pNodeFrame, "listview-long");
    m_pView->OnNavigateAway(true);
}

// The fitted width of a column is what the control's own fitting gives, for rows with and
// without images, bold rows (measured in the list's font), empty cells, texts cut at a line
// feed, and a long list scrolled down (the rows in sight).
TEST_F(ListViewTest, AFittedColumnIsAsWideAsTheControlsOwnFitting)
{
    const std::vector<std::pair<std::wstring, std::wstring>> cells = {
        {L"a", L""},
        {L"a much longer name of a row", L"x"},
        {L"", L"state with two\nlines and a long first one"},
        {L"WWWWWWWW", L"iiiiiiiiiiiiiiiiiiiiiiiiiiiii"},
        {L"bold and long enough to be the widest of all", L"short"},
        {L"mid-length text", L"bold state text that is long"}};
    for (int boldRow : {-1, 4, 5})
    {
        SCOPED_TRACE(boldRow);
        m_pList->m_aScript.clear();
        for (size_t i = 0; i < cells.size(); ++i)
        {
            CTestNode* child = Child(cells[i].first, cells[i].second);
            child->m_bBold = static_cast<int>(i) == boldRow;
            if (i % 2 == 1)
                child->m_aListImage[0] = child->m_aListImage[1] = VWX::IMAGE_SERVER;
            m_pList->m_aScript.push_back(child);
        }
        m_pList->Refresh(0, true, false);
        Show();
        ASSERT_EQ(m_pView->GetItemCount(), static_cast<long>(cells.size()));
        for (int column = 0; column < 2; ++column)
        {
            const int ours = m_pView->FitContentsWidth(column);
            m_pView->SetColumnWidth(column, wxLIST_AUTOSIZE);
            EXPECT_EQ(ours, m_pView->GetColumnWidth(column)) << "column " << column;
        }
        m_pView->OnNavigateAway(false);
    }
    m_pList->m_aScript.clear();
    for (int i = 0; i < 400; ++i)
        m_pList->m_aScript.push_back(
            Child(std::wstring(static_cast<size_t>(1 + (i * 37) % 61), L'm'), L"s"));
    m_pList->Refresh(0, true, false);
    Show();
    m_pView->EnsureVisible(399);
    m_pView->EnsureVisible(201);
    SettleScreen(300);
    ASSERT_GT(m_pView->GetTopItem(), 0);
    const int ours = m_pView->FitContentsWidth(0);
    m_pView->SetColumnWidth(0, wxLIST_AUTOSIZE);
    EXPECT_EQ(ours, m_pView->GetColumnWidth(0)) << "scrolled to " << m_pView->GetTopItem();
}

TEST_F(ListViewTest, HeaderClicksSortByTheNodesColumnAndDirection)
{
    m_pList->m_aScript = {Child(L"b", L"2"), Child(L"c", L"1"), Child(L"a", L"3")};
    Show();
    auto click = [&](int column)
    {
        wxListEvent event(wxEVT_LIST_COL_CLICK, m_pView->GetId());
        event.SetEventObject(m_pView);
        event.m_col = column;
        m_pView->GetEventHandler()->ProcessEvent(event);
    };
    click(0); // the base comparison is descending
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"c", L"b", L"a"}));
    EXPECT_EQ(m_pList->GetSortCol(), 0);
    click(0);
    EXPECT_TRUE(m_pList->IsSortReverse());
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    click(1);
    EXPECT_FALSE(m_pList->IsSortReverse());
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    m_pList->SetCanColSort(false);
    m_pView->Populate();
    click(0);
    EXPECT_EQ(m_pList->GetSortCol(), 1);
}

TEST_F(ListViewTest, RowsAreColouredByStateAndCutRowsGrey)
{
    for (int state = 0; state <= 5; ++state)
    {
        CTestNode* child = Child(L"state " + std::to_wstring(state), L"some text");
        child->m_nColour = state;
        m_pList->m_aScript.push_back(child);
    }
    CTestNode* cut = Child(L"being cut", L"cut cut cut");
    m_pList->m_aScript.push_back(cut);
    VCM::CArray<CNodePtr> clip;
    clip.Add(CNodePtr(cut));
    m_pNodeFrame->SetCopyNodes(clip, true);
    Show();
    ASSERT_EQ(m_pView->GetItemCount(), 7);

    // Away from where windows of earlier tests may still be leaving the screen.
    m_pNodeFrame->Move(520, 60);
    m_pNodeFrame->Raise();
    Pump(10);
    const wxImage image = Screenshot(m_pNodeFrame, "list-view-states");
    const wxPoint origin = m_pView->GetScreenPosition() - m_pNodeFrame->GetScreenPosition();
    const wxColour want[] = {
        m_pNodeFrame->GetThemeBackgroundColour(),
        m_pNodeFrame->GetBeingChangedColour(),
        m_pNodeFrame->GetBeingChangedByOthersColour(),
        m_pNodeFrame->GetLockedByOthersColour(),
        m_pNodeFrame->GetConflictColour(),
        m_pNodeFrame->GetOutOfDateColour(),
    };
    for (int state = 1; state <= 5; ++state)
    {
        wxRect rect;
        ASSERT_TRUE(m_pView->GetItemRect(state, rect));
        rect.Offset(origin);
        const wxColour& colour = want[state];
        const int hits =
            CountPixels(image, rect,
                        [&](unsigned char r, unsigned char g, unsigned char b)
                        { return r == colour.Red() && g == colour.Green() && b == colour.Blue(); });
        EXPECT_GT(hits, rect.width * rect.height / 2) << "state " << state;
    }
    EXPECT_EQ(m_pView->GetItemTextColour(6), *wxLIGHT_GREY);
    EXPECT_NE(m_pView->GetItemTextColour(5), *wxLIGHT_GREY);
}

TEST_F(ListViewTest, RefreshesWaitForTheThawAndReachOnlyWhatTheViewShows)
{
    CTestNode* a = Child(L"a");
    m_pList->m_aScript = {a};
    Show();
    m_pView->FreezeWnd();
    m_pList->m_aScript = {a, Child(L"b")};
    m_pList->Refresh(0, true, false);
    Pump();
    EXPECT_EQ(m_pView->GetItemCount(), 1);
    m_pView->ThawWnd(false); // the refresh missed while frozen is carried out
    EXPECT_EQ(m_pView->GetItemCount(), 2);

    CTestNode* unrelated = Child(L"unrelated");
    CTestNode* above = Child(L"above");
    above->m_aScript = {m_pList};
    above->GetChildCount();
    EXPECT_FALSE(m_pView->NeedRefreshForNode(CNodePtr(unrelated), true));
    EXPECT_FALSE(m_pView->NeedRefreshForNode(CNodePtr(above), false));
    EXPECT_TRUE(m_pView->NeedRefreshForNode(CNodePtr(above), true));
    EXPECT_TRUE(m_pView->NeedRefreshForNode(CNodePtr(a), false));
}

TEST_F(ListViewTest, SaveListAsWritesEveryCellBackReadably)
{
    m_pList->m_aScript = {Child(L"a", L"b,c"), Child(L"say \"hi\"", L"Gr\u00fc\u00dfe")};
    Show();
    CTempDir dir;
    const std::string path = dir.WriteFile("rows.csv", std::string(1000, 'x'));
    ASSERT_TRUE(m_pView->SaveToFile(VCM::CString(wxString::FromUTF8(path))));
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The system's encoding (UTF-8 here), LF line ends, no byte-order mark; the old, longer
    // contents are gone.
    EXPECT_EQ(bytes.str(), "\"a\",\"b,c\"\n\"say \"\"hi\"\"\",\"Gr\xC3\xBC\xC3\x9F"
                           "e\"\n");
    EXPECT_FALSE(m_pView->SaveToFile(VCM::CString(wxString::FromUTF8(dir.Sub("no/x.csv")))));
    const std::vector<std::string> messages = m_pNodeFrame->Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().rfind("warning: Failed to open file '", 0), 0u);
}

} // namespace
} // namespace TARNIX::TEST
