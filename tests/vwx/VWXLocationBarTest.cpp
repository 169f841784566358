// The location bar in a test main window: the path it builds from a node's first parents, the
// tail that fits, painting without node refreshes, clicks and tool tips.

#include "vwx/frame/VWXLocationBar.h"
#include "vwx/VWXPspTestSupport.h"

#include <wx/sizer.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CLocationBar;

class CSelectingPerspective : public CTestPerspective
{
public:
    using CTestPerspective::CTestPerspective;
    void SelectNode(VWX::CNodePtr node) override { m_aSelected.push_back(node->GetID()); }
    std::vector<unsigned int> m_aSelected;
};

class LocationBarTest : public CPspTest
{
protected:
    void SetUp() override
    {
        CPspTest::SetUp();
        m_pPsp = new CSelectingPerspective(m_pPspFrame);
        m_pBar = new CLocationBar(m_pPspFrame, VWX::CPerspectivePtr(m_pPsp));
        m_pBar->SetSize(600, 24);
        // Children first: the factory destroys in this order, and a node leaving unlinks
        // itself from its parents.
        m_pLeaf = Node(L"Stream dev");
        CTestNode* second = Node(L"Second parent");
        m_pMid = Node(L"Repository");
        m_pRoot = Node(L"Server");
        m_pMid->AddParent(m_pRoot);
        m_pLeaf->AddParent(m_pMid);
        m_pLeaf->AddParent(second);
    }
    void TearDown() override
    {
        // Parent links the factory's destruction order must not follow.
        for (CTestNode* node : {m_pLeaf, m_pMid, m_pRoot})
            if (node)
                while (node->GetParents().GetSize() > 0)
                    node->RemoveParent(node->GetParents()[0]);
        CPspTest::TearDown();
    }
    std::vector<std::wstring> Steps() const
    {
        std::vector<std::wstring> steps;
        for (int i = 0; i < m_pBar->GetStepCount(); ++i)
            steps.push_back(m_pBar->GetStepText(i).ToStdWstring());
        return steps;
    }
    void Click(int x)
    {
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetX(x);
        m_pBar->ProcessWindowEvent(up);
    }
    void Move(int x)
    {
        wxMouseEvent move(wxEVT_MOTION);
        move.SetX(x);
        m_pBar->ProcessWindowEvent(move);
    }
    // The x of the middle of step i.
    int Middle(int i) const
    {
        int start = 0;
        for (int k = 0; k < i; ++k)
            while (m_pBar->HitTest(start) == k)
                ++start;
        int end = start;
        while (m_pBar->HitTest(end) == i)
            ++end;
        return (start + end) / 2;
    }

    CSelectingPerspective* m_pPsp = nullptr;
    CLocationBar* m_pBar = nullptr;
    CTestNode* m_pRoot = nullptr;
    CTestNode* m_pMid = nullptr;
    CTestNode* m_pLeaf = nullptr;
};

TEST_F(LocationBarTest, ThePathClimbsFirstParentsAndKeepsTheTailThatFits)
{
    m_pBar->SetCurrentNode(m_pLeaf);
    EXPECT_EQ(Steps(), (std::vector<std::wstring>{L"Server", L"Repository", L"Stream dev"}));
    // Each step is its text, three margins and an image wide.
    wxClientDC dc(m_pBar);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    int total = 0;
    for (const wchar_t* text : {L"Server", L"Repository", L"Stream dev"})
        total += dc.GetTextExtent(text).GetWidth() + 3 * CLocationBar::MARGIN + 16;
    EXPECT_EQ(m_pBar->GetTotalWidth(), total);

    // Narrower than the whole path: the root goes first, the current node stays.
    const int leafAndMid =
        total - (dc.GetTextExtent(L"Server").GetWidth() + 3 * CLocationBar::MARGIN + 16);
    m_pBar->SetSize(leafAndMid + 1, 24);
    m_pBar->DoRefreshItems();
    EXPECT_EQ(Steps(), (std::vector<std::wstring>{L"Repository", L"Stream dev"}));
    // Narrower than the current node alone: nothing.
    m_pBar->SetSize(10, 24);
    m_pBar->DoRefreshItems();
    EXPECT_EQ(m_pBar->GetStepCount(), 0);

    m_pBar->SetSize(600, 24);
    m_pBar->SetCurrentNode(m_pRoot);
    EXPECT_EQ(Steps(), std::vector<std::wstring>{L"Server"});
    m_pBar->SetCurrentNode(VWX::CNodePtr());
    EXPECT_EQ(m_pBar->GetStepCount(), 0);
}

TEST_F(LocationBarTest, PaintingNeverMakesANodeProduceItsChildren)
{
    m_pBar->SetCurrentNode(m_pLeaf);
    m_pBar->Refresh();
    m_pBar->Update();
    SettleScreen(300);
    for (CTestNode* node : {m_pRoot, m_pMid, m_pLeaf})
        EXPECT_EQ(node->m_nProductions, 0) << node->GetTreeTxt();
    // The path drawn: dark text pixels over the bar.
    wxImage shot = Screenshot(m_pBar, "location-bar");
    EXPECT_GT(CountPixels(shot, wxRect(0, 0, m_pBar->GetTotalWidth(), 24), IsDarkPixel), 20);
}

TEST_F(LocationBarTest, ClicksSelectTheStepUnderTheMouseAndHoversSetItsTip)
{
    m_pBar->SetCurrentNode(m_pLeaf);
    Click(Middle(1));
    Click(0); // the first step's range starts one margin left of its drawing
    Click(m_pBar->GetTotalWidth() + 5);
    EXPECT_EQ(m_pPsp->m_aSelected, (std::vector<unsigned int>{m_pMid->GetID(), m_pRoot->GetID()}));

    Move(Middle(2));
    EXPECT_EQ(m_pBar->GetToolTipText(), L"Stream dev");
    m_pBar->UnsetToolTip();
    Move(Middle(2) + 1); // within the hovered step: the tip is not set again
    EXPECT_EQ(m_pBar->GetToolTipText(), L"");
    Move(Middle(1));
    EXPECT_EQ(m_pBar->GetToolTipText(), L"Repository");
    Move(Middle(2));
    EXPECT_EQ(m_pBar->GetToolTipText(), L"Stream dev");

    // A node that went away is neither drawn nor selected.
    const unsigned int gone = m_pMid->GetID();
    m_pLeaf->RemoveParent(m_pMid);
    m_pFactory->RemoveNode(m_pMid);
    m_pMid = nullptr;
    EXPECT_FALSE(m_pBar->GetStep(1).IsOk());
    Click(Middle(1));
    EXPECT_EQ(std::count(m_pPsp->m_aSelected.begin(), m_pPsp->m_aSelected.end(), gone), 1);
    m_pBar->Refresh();
    m_pBar->Update();
}

// A step's text follows its node: a count in a node's text that changes (a workspace's changes
// after its adds, then after their submit) shows at the next idle pass, without a new
// selection.
TEST_F(LocationBarTest, AStepsTextFollowsItsNodeWhileTheBarShows)
{
    m_pPspFrame->Show();
    m_pBar->Show();
    ASSERT_TRUE(PumpUntil([&] { return m_pBar->IsShownOnScreen(); }));
    m_pBar->SetCurrentNode(m_pLeaf);
    for (const wchar_t* text : {L"Stream dev (1)", L"Stream dev (2003)", L"Stream dev"})
    {
        m_pMid->SetTitle(text);
        EXPECT_TRUE(PumpUntil(
            [&] {
                return Steps() == std::vector<std::wstring>{L"Server", text, L"Stream dev"};
            }))
            << text;
    }
}

TEST_F(LocationBarTest, AParentLoopEndsThePath)
{
    m_pRoot->AddParent(m_pLeaf);
    m_pBar->SetCurrentNode(m_pLeaf);
    EXPECT_EQ(Steps(), (std::vector<std::wstring>{L"Server", L"Repository", L"Stream dev"}));
    m_pRoot->RemoveParent(m_pLeaf);
}

} // namespace
} // namespace TARNIX::TEST
