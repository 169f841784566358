// The dark theme on the node views: the program's main window built with it, and a tree, a
// list and a tree-list view of the same node beside its log, each drawn light on dark.

#include "vro/VROOptionsConfig.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/frame/VWXListLog.h"
#include "vwx/views/VWXListView.h"
#include "vwx/views/VWXTreeListView.h"
#include "vwx/views/VWXTreeView.h"

#include <gtest/gtest.h>

#include <wx/sizer.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CNodePtr;

// Builds the real main frame with the dark theme stored in the options, then puts three node views
// in a separate frame and judges them from one screenshot. The views share a scripted node with
// three children, so each has rows to draw. Pixel counts prove what reached the screen, while the
// colour getters at the end cover the log, which is outside the picture.
class DarkViewsTest : public CGuiTest
{
};

// An exact match without tolerance, so the blended edge pixels of text do not count as background.
bool IsThemeDark(unsigned char r, unsigned char g, unsigned char b)
{
    return r == 45 && g == 45 && b == 48;
}

TEST_F(DarkViewsTest, TreeListAndTreeListViewsAndTheLogAreDrawnInTheTheme)
{
    // Stored before the frame is started, because the frame is expected to come up with this theme
    // already.
    VRO::COptionsConfig().SetGUITheme(VCM::GUI_THEME_DARK);
    VWX::CFrame* main = StartRealFrame();
    ASSERT_EQ(main->GetGUITheme(), VCM::GUI_THEME_DARK);
    main->Show();
    main->DisplayWarningMsg(L"the log is dark too");
    ASSERT_TRUE(PumpUntil([main] { return main->GetListLog()->GetItemCount() == 1; }));

    CTestNodeFactory factory;
    CTestNode* top = factory.Make(L"top");
    top->m_aColumns = {L"top", L"10"};
    top->m_aHeaders = {L"Name", L"Size"};
    for (const wchar_t* name : {L"alpha", L"beta", L"gamma"})
    {
        CTestNode* child = factory.Make(name);
        child->m_aColumns = {name, L"1"};
        top->m_aScript.push_back(child);
    }

    auto* host = new wxFrame(nullptr, wxID_ANY, L"views", wxPoint(40, 40), wxSize(900, 300));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    // The tree gets its node at construction; the other two need SetNode before they are
    // populated.
    auto* tree = new VWX::CTreeView(host, VWX::CPerspectivePtr(), CNodePtr(top), 0);
    auto* list = new VWX::CListView(host, VWX::CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 0);
    auto* treeList = new VWX::CTreeListView(host, VWX::CPerspectivePtr());
    for (wxWindow* view : std::initializer_list<wxWindow*>{tree, list, treeList})
    {
        view->SetMinSize(wxSize(280, 200));
        // Equal proportions share the width: of about 900 pixels each view gets 300, or 296 inside
        // its 2 pixel borders, above the 280 minimum.
        sizer->Add(view, 1, wxEXPAND | wxALL, 2);
    }
    host->SetSizer(sizer);
    host->Show();
    host->Layout();
    tree->Populate();
    list->SetNode(CNodePtr(top));
    list->Populate();
    treeList->SetNode(CNodePtr(top));
    treeList->PopulateIfNecessary(false);
    host->Raise();
    SettleScreen(500);

    const wxImage shot = Screenshot(host, "dark-views");
    const wxPoint origin = host->GetScreenPosition();
    for (wxWindow* view : std::initializer_list<wxWindow*>{tree, list, treeList})
    {
        // Screen coordinates become picture coordinates by subtracting the frame's corner: with
        // the frame at (40, 40), a view at (342, 70) is looked for at (302, 30).
        const wxRect rect(view->GetScreenPosition() - origin, view->GetSize());
        // More than half must be background: a view of 280 by 200 needs over 28000 such pixels.
        EXPECT_GT(CountPixels(shot, rect, IsThemeDark), rect.width * rect.height / 2)
            << view->GetClassInfo()->GetClassName();
        // Text covers little of a view, so a few bright pixels are enough; the theme's 241 passes
        // the limit of 200.
        EXPECT_GT(CountPixels(shot, rect,
                              [](unsigned char r, unsigned char g, unsigned char b)
                              { return r > 200 && g > 200 && b > 200; }),
                  20)
            << "light text on " << view->GetClassInfo()->GetClassName();
    }
    EXPECT_EQ(main->GetListLog()->GetBackgroundColour(), wxColour(45, 45, 48));
    EXPECT_EQ(treeList->GetBackgroundColour(), wxColour(45, 45, 48));
    EXPECT_EQ(tree->GetForegroundColour(), wxColour(241, 241, 241));

    tree->OnNavigateAway(true);
    list->OnNavigateAway(true);
    treeList->OnNavigateAway(true);
    // Destroying a top-level frame only schedules its deletion; pumping lets it go while the
    // factory is still alive.
    host->Destroy();
    Pump();
}

} // namespace
} // namespace TARNIX::TEST
