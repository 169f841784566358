// The filter bar on a shown window above a list: typed text applied once per tick and only
// when changed, Enter and Escape at once, the column menu, the cancel button, a disabled window
// holding the text back, and moving between nodes with and without a filter.

#include "vwx/views/VWXFilterCtrl.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/views/VWXFilterCommonObject.h"
#include "vwx/views/VWXListView.h"

#include <gtest/gtest.h>

#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CListView;
using VWX::CNodePtr;

// A bar whose timer ticks when the test says.
class CTickedFilterCtrl : public VWX::CFilterCtrl
{
public:
    using CFilterCtrl::CFilterCtrl;
    void Tick() { m_oTimer.Notify(); }
    const wxTimer& Timer() const { return m_oTimer; }
};

class FilterCtrlTest : public CNodeTest
{
protected:
    void SetUp() override
    {
        CNodeTest::SetUp();
        m_pNodeFrame->SetSize(420, 260);
        m_pBar = new CTickedFilterCtrl(m_pNodeFrame, VWX::CPerspectivePtr());
        m_pView = new CListView(m_pNodeFrame, VWX::CPerspectivePtr(), 0, wxID_ANY,
                                wxLC_REPORT | wxBORDER_NONE, 0);
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pBar, 0, wxALL, 4);
        sizer->Add(m_pView, 1, wxEXPAND);
        m_pNodeFrame->SetSizer(sizer);
        m_pNodeFrame->Layout();
        m_pNodeFrame->RegisterNodeWindow(m_pView);
        m_pList = m_pFactory->Make(L"list");
        m_pList->m_aColumns = {L"", L""};
        m_pList->m_aHeaders = {L"Name", L"Stream"};
        for (const auto& row : std::vector<std::pair<const wchar_t*, const wchar_t*>>{
                 {L"alpha", L"main"}, {L"beta", L"dev"}, {L"gamma", L"main-beta"}})
        {
            CTestNode* child = m_pFactory->Make(row.first);
            child->m_aColumns = {row.first, row.second};
            m_pList->m_aScript.push_back(child);
        }
        m_pView->SetNode(CNodePtr(m_pList));
        m_pView->Populate();
        Pump();
    }
    void TearDown() override
    {
        m_pNodeFrame->UnregisterNodeWindow(m_pView);
        CNodeTest::TearDown();
    }
    // Filter applications (list redraws) since the last call.
    int Applied()
    {
        const int count = m_pNodeFrame->DirtyCount(m_pList->GetID());
        m_pNodeFrame->m_aEvents.clear();
        return count;
    }
    std::vector<std::wstring> Rows()
    {
        Pump();
        std::vector<std::wstring> rows;
        for (long i = 0; i < m_pView->GetItemCount(); ++i)
            rows.push_back(m_pView->GetItemText(i).ToStdWstring());
        return rows;
    }
    VWX::CFilterObject* Filter() { return m_pList->GetFilterObject(VWX::CPerspectivePtr()); }
    void Type(const char* keys)
    {
        // Keys go to the window under the pointer (no window manager gives the focus).
        if (wxWindow::FindFocus() != m_pBar)
        {
            ASSERT_TRUE(ClickAndWait(m_pBar, [&] { return wxWindow::FindFocus() == m_pBar; }));
        }
        wxUIActionSimulator input;
        for (const char* key = keys; *key; ++key)
        {
            input.Char(*key);
            Pump();
        }
        Pump(5);
    }

    CTickedFilterCtrl* m_pBar = nullptr;
    CListView* m_pView = nullptr;
    CTestNode* m_pList = nullptr;
};

TEST_F(FilterCtrlTest, TypedTextAppliesOncePerTickAndEnterAtOnce)
{
    EXPECT_EQ(m_pBar->GetName(), L"Filterbar");
    EXPECT_EQ(m_pBar->GetDescriptiveText(), L"Disabled");
    EXPECT_EQ(m_pBar->GetMenu(), nullptr);
    EXPECT_FALSE(m_pBar->Timer().IsRunning());
    EXPECT_EQ(m_pBar->GetMinSize().GetWidth(), 180);

    m_pBar->SetCurrentNode(CNodePtr(m_pList));
    EXPECT_TRUE(m_pBar->Timer().IsRunning());
    EXPECT_EQ(m_pBar->Timer().GetInterval(), 1000);
    EXPECT_EQ(m_pBar->GetDescriptiveText(), L"Filter 'All'");
    ASSERT_NE(m_pBar->GetMenu(), nullptr);
    EXPECT_EQ(m_pBar->GetMenu()->GetMenuItemCount(), 3u); // Name, Stream, All
    EXPECT_EQ(Filter()->GetWindowID(), m_pNodeFrame->GetId());
    Applied();

    Type("bet");
    ASSERT_TRUE(WaitUntil([&] { return m_pBar->GetValue() == L"bet"; })) << m_pBar->GetValue();
    EXPECT_EQ(Applied(), 0); // nothing before the tick
    m_pBar->Tick();
    EXPECT_EQ(Applied(), 1);
    EXPECT_EQ(Filter()->GetFilterString(), L"bet");
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"beta", L"gamma"}));
    m_pBar->Tick();
    EXPECT_EQ(Applied(), 0);
    Screenshot(m_pNodeFrame, "filterbar_typed");

    // Typed and undone within one tick: nothing to apply.
    Type("x");
    wxUIActionSimulator().Char(WXK_BACK);
    ASSERT_TRUE(WaitUntil([&] { return m_pBar->GetValue() == L"bet"; }));
    m_pBar->Tick();
    EXPECT_EQ(Applied(), 0);

    // Enter applies before the tick; the tick then finds nothing new.
    Type("a");
    ASSERT_TRUE(WaitUntil([&] { return m_pBar->GetValue() == L"beta"; })) << m_pBar->GetValue();
    wxUIActionSimulator().Char(WXK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return Filter()->GetFilterString() == L"beta"; }));
    EXPECT_EQ(Applied(), 1);
    m_pBar->Tick();
    EXPECT_EQ(Applied(), 0);

    // Escape does what the cancel button does, at once: the text and the filter go.
    wxUIActionSimulator().Char(WXK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return Filter()->GetFilterString().empty(); }))
        << Filter()->GetFilterString();
    EXPECT_EQ(m_pBar->GetValue(), L"");
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"alpha", L"beta", L"gamma"}));
}

TEST_F(FilterCtrlTest, ColumnChoiceCancelAndDisabledWindow)
{
    m_pBar->SetCurrentNode(CNodePtr(m_pList));
    m_pBar->SetValue(L"main");
    m_pBar->Tick();
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"alpha", L"gamma"}));
    Applied();

    // A column with the text unchanged: the description at once, the filter at the tick.
    wxCommandEvent pick(wxEVT_MENU, 1); // Name
    m_pBar->ProcessWindowEvent(pick);
    EXPECT_EQ(m_pBar->GetDescriptiveText(), L"Filter 'Name'");
    EXPECT_TRUE(m_pBar->GetMenu()->FindItem(1)->IsChecked());
    EXPECT_EQ(Filter()->GetDisplayString(), L"Filter 'Name'");
    EXPECT_EQ(Applied(), 0);
    m_pBar->Tick();
    EXPECT_EQ(Applied(), 1);
    EXPECT_TRUE(Rows().empty());

    // While the window is disabled the text waits for the first tick after.
    m_pBar->SetValue(L"a");
    m_pNodeFrame->Enable(false);
    m_pBar->Tick();
    EXPECT_EQ(Applied(), 0);
    m_pNodeFrame->Enable(true);
    m_pBar->Tick();
    EXPECT_EQ(Applied(), 1);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"alpha", L"beta", L"gamma"}));

    // The cancel button empties the text; the tick shows every child.
    m_pBar->SetValue(L"beta");
    m_pBar->Tick();
    const wxRect bar = m_pBar->GetScreenRect();
    wxUIActionSimulator mouse;
    mouse.MouseMove(bar.GetRight() - 14, bar.y + bar.height / 2);
    Pump();
    mouse.MouseClick();
    EXPECT_TRUE(WaitUntil([&] { return m_pBar->GetValue().empty(); })) << m_pBar->GetValue();
    Applied();
    m_pBar->Tick();
    EXPECT_EQ(Applied(), 1);
    EXPECT_FALSE(Filter()->HasFilter());
    EXPECT_EQ(Rows().size(), 3u);
}

// "Disabled" takes no typing: a node without children has nothing to filter. A list whose
// children come after the bar was moved to it gives its filter when the user comes to type.
TEST_F(FilterCtrlTest, ADisabledBarTakesNoTypingUntilItsNodeHasAFilter)
{
    Type("zz");
    EXPECT_EQ(m_pBar->GetValue(), L"");
    EXPECT_EQ(m_pBar->GetDescriptiveText(), L"Disabled");

    CTestNode* late = m_pFactory->Make(L"late");
    late->m_aColumns = {L"", L""};
    m_pBar->SetCurrentNode(CNodePtr(late));
    EXPECT_EQ(m_pBar->GetDescriptiveText(), L"Disabled");
    Type("q");
    EXPECT_TRUE(m_pBar->GetValue().empty()) << m_pBar->GetValue();
    SettleScreen(300);
    Screenshot(m_pNodeFrame, "filterbar_disabled_typed");

    // Its rows arrive; the keyboard leaves the bar and comes back by a click to type.
    for (const wchar_t* name : {L"one", L"two"})
    {
        CTestNode* child = m_pFactory->Make(name);
        child->m_aColumns = {name, L""};
        late->m_aScript.push_back(child);
    }
    late->Refresh(0, true, false);
    m_pView->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == m_pView; }));
    Type("tw");
    EXPECT_TRUE(WaitUntil([&] { return m_pBar->GetValue() == L"tw"; })) << m_pBar->GetValue();
    EXPECT_EQ(m_pBar->GetDescriptiveText(), L"Filter 'All'");
    EXPECT_TRUE(m_pBar->Timer().IsRunning());
    m_pBar->Tick();
    ASSERT_NE(late->GetFilterObject(VWX::CPerspectivePtr()), nullptr);
    EXPECT_EQ(late->GetFilterObject(VWX::CPerspectivePtr())->GetFilterString(), L"tw");
    SettleScreen(300);
    Screenshot(m_pNodeFrame, "filterbar_late_filter");

    // A node gone while the bar waits for its filter: the bar only forgets it.
    m_pBar->SetCurrentNode(CNodePtr());
    CTestNode* gone = m_pFactory->Make(L"gone");
    m_pBar->SetCurrentNode(CNodePtr(gone));
    m_pFactory->RemoveNode(gone);
    m_pView->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == m_pView; }));
    Type("x");
    EXPECT_TRUE(m_pBar->GetValue().empty()) << m_pBar->GetValue();
}

TEST_F(FilterCtrlTest, MovingBetweenNodesKeepsEachNodesFilter)
{
    CTestNode* leaf = m_pFactory->Make(L"leaf");
    CTestNode* narrow = m_pFactory->Make(L"narrow"); // one column: no drop-down
    narrow->m_aColumns = {L""};
    narrow->m_aScript = {m_pFactory->Make(L"n1")};
    narrow->Refresh(0, false, false);

    m_pBar->SetCurrentNode(CNodePtr(m_pList));
    m_pBar->SetValue(L"beta"); // on every column: beta, gamma (main-beta)
    m_pBar->Tick();
    wxCommandEvent pick(wxEVT_MENU, 1);
    m_pBar->ProcessWindowEvent(pick);

    m_pBar->SetCurrentNode(CNodePtr(leaf));
    EXPECT_EQ(m_pBar->GetDescriptiveText(), L"Disabled");
    EXPECT_TRUE(m_pBar->GetValue().empty());
    EXPECT_EQ(m_pBar->GetMenu(), nullptr);
    EXPECT_FALSE(m_pBar->Timer().IsRunning());
    // The column chosen just before leaving was applied, so the list matches its description.
    EXPECT_EQ(Filter()->GetSelection(), 1);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"beta"}));
    SettleScreen(300);
    Screenshot(m_pNodeFrame, "filterbar_disabled");

    m_pBar->SetCurrentNode(CNodePtr(narrow));
    EXPECT_EQ(m_pBar->GetDescriptiveText(), L"Filter 'All'");
    EXPECT_EQ(m_pBar->GetMenu(), nullptr);
    EXPECT_TRUE(m_pBar->Timer().IsRunning());

    m_pBar->SetCurrentNode(CNodePtr(m_pList));
    EXPECT_EQ(m_pBar->GetValue(), L"beta");
    EXPECT_EQ(m_pBar->GetDescriptiveText(), L"Filter 'Name'");
    EXPECT_TRUE(m_pBar->GetMenu()->FindItem(1)->IsChecked());
    Applied();
    m_pBar->Tick(); // setting the text is no typing
    EXPECT_EQ(Applied(), 0);
    m_pBar->SetCurrentNode(CNodePtr());
    EXPECT_EQ(m_pBar->GetDescriptiveText(), L"Disabled");

    // The node goes while the bar shows it with text pending: the tick and the bar's end
    // reach only the orphaned filter, which goes with the bar (ASan watches).
    m_pBar->SetCurrentNode(CNodePtr(narrow));
    m_pBar->SetValue(L"n");
    m_pFactory->RemoveNode(narrow);
    m_pBar->Tick();
    m_pBar->SetValue(L"m");
    m_pBar->Destroy();
    Pump();
}

} // namespace
} // namespace TARNIX::TEST
