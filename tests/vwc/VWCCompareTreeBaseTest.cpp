// The owner-drawn tree-list control in a real window: its operations and their events, the
// geometry and what painting puts on screen, the hidden-bar scrolling, and mouse and keys by
// the toolkit's input simulator, with the drag and type-ahead timers on the test's clock.

#include "vwc/VWCCompareTreeBase.h"
#include "vwx/VWXTestSupport.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TARNIX::TEST::CompareTreeBaseCases
{
namespace
{

using VWC::CCompareTreeBase;

constexpr long kStyle =
    wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT | wxBORDER_SIMPLE;

// The owner: records every tree event that reaches it, and may veto one kind or handle
// activation.
class COwner : public wxPanel
{
public:
    explicit COwner(wxWindow* parent) : wxPanel(parent)
    {
        for (const wxEventTypeTag<wxTreeEvent>& type :
             {wxEVT_TREE_SEL_CHANGING, wxEVT_TREE_SEL_CHANGED, wxEVT_TREE_ITEM_EXPANDING,
              wxEVT_TREE_ITEM_EXPANDED, wxEVT_TREE_ITEM_COLLAPSING, wxEVT_TREE_ITEM_COLLAPSED,
              wxEVT_TREE_DELETE_ITEM, wxEVT_TREE_ITEM_ACTIVATED, wxEVT_TREE_BEGIN_DRAG,
              wxEVT_TREE_END_DRAG, wxEVT_TREE_ITEM_RIGHT_CLICK})
            Bind(type, &COwner::OnTree, this);
    }
    void OnTree(wxTreeEvent& event)
    {
        std::string name = Name(event.GetEventType());
        if (m_pTree && event.GetItem().IsOk())
            name += " " + m_pTree->GetItemText(event.GetItem()).ToStdString();
        m_aEvents.push_back(name);
        if (event.GetEventType() == m_eVeto)
            event.Veto();
        if (event.GetEventType() == wxEVT_TREE_BEGIN_DRAG)
            m_bDragAllowed = event.IsAllowed();
        if (event.GetEventType() == wxEVT_TREE_ITEM_ACTIVATED && !m_bHandleActivation)
            event.Skip();
    }
    static std::string Name(wxEventType type)
    {
        if (type == wxEVT_TREE_SEL_CHANGING)
            return "changing";
        if (type == wxEVT_TREE_SEL_CHANGED)
            return "changed";
        if (type == wxEVT_TREE_ITEM_EXPANDING)
            return "expanding";
        if (type == wxEVT_TREE_ITEM_EXPANDED)
            return "expanded";
        if (type == wxEVT_TREE_ITEM_COLLAPSING)
            return "collapsing";
        if (type == wxEVT_TREE_ITEM_COLLAPSED)
            return "collapsed";
        if (type == wxEVT_TREE_DELETE_ITEM)
            return "delete";
        if (type == wxEVT_TREE_ITEM_ACTIVATED)
            return "activated";
        if (type == wxEVT_TREE_BEGIN_DRAG)
            return "begin-drag";
        if (type == wxEVT_TREE_END_DRAG)
            return "end-drag";
        return "right-click";
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> events;
        events.swap(m_aEvents);
        return events;
    }

    CCompareTreeBase* m_pTree = nullptr;
    std::vector<std::string> m_aEvents;
    wxEventType m_eVeto = wxEVT_NULL;
    bool m_bHandleActivation = false;
    bool m_bDragAllowed = true;
};

class CompareTreeBaseTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pWindow = new wxFrame(nullptr, wxID_ANY, L"tree", wxPoint(20, 20), wxSize(400, 300));
        m_pOwner = new COwner(m_pWindow);
        m_pTree =
            new CCompareTreeBase(m_pOwner, wxID_ANY, wxDefaultPosition, wxSize(380, 280), kStyle);
        m_pOwner->m_pTree = m_pTree;
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pTree, 1, wxEXPAND);
        m_pOwner->SetSizer(sizer);
        m_oImages.Create(16, 16);
        m_oImages.Add(wxBitmap(16, 16));
        m_pTree->SetImageList(&m_oImages);
        // Root (hidden): a { a1, a2 { a21 } }, b, c { c1 }
        m_oRoot = m_pTree->AddRoot(L"root");
        m_oA = m_pTree->AppendItem(m_oRoot, L"alpha", 0, 0);
        m_oA1 = m_pTree->AppendItem(m_oA, L"a1", 0, 0);
        m_oA2 = m_pTree->AppendItem(m_oA, L"a2", 0, 0);
        m_oA21 = m_pTree->AppendItem(m_oA2, L"a21", 0, 0);
        m_oB = m_pTree->AppendItem(m_oRoot, L"beta", 0, 0);
        m_oC = m_pTree->AppendItem(m_oRoot, L"abc", 0, 0);
        m_oC1 = m_pTree->AppendItem(m_oC, L"c1", 0, 0);
        // The simulated input is waited for until the control has handled it: on a loaded
        // machine the server's events come late.
        const auto mouse = [seen = m_pMouseSeen](wxMouseEvent& event)
        {
            ++*seen;
            event.Skip();
        };
        for (const auto& type : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK,
                                 wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP})
            m_pTree->Bind(type, mouse);
        m_pTree->Bind(wxEVT_KEY_UP,
                      [seen = m_pKeysSeen](wxKeyEvent& event)
                      {
                          ++*seen;
                          event.Skip();
                      });
        m_pWindow->Show();
        m_pWindow->Layout();
        m_pWindow->Raise();
        Pump(5);
    }
    void TearDown() override
    {
        m_pOwner->m_pTree = nullptr;
        CGuiTest::TearDown();
    }
    // Lays out and paints, so that the stored positions are those on screen.
    void Paint()
    {
        PumpUntil([&] { return !m_pTree->IsDirty(); });
        m_pTree->Refresh();
        m_pTree->Update();
        Pump();
    }
    wxPoint ScreenOf(const wxTreeItemId& id, int dx = 30)
    {
        auto* item = static_cast<VWC::CTreeListItem*>(id.GetID());
        int x = 0, y = 0;
        m_pTree->CalcScrolledPosition(item->GetX() + dx,
                                      item->GetY() + m_pTree->GetLineHeight() / 2, &x, &y);
        return m_pTree->ClientToScreen(wxPoint(x, y));
    }
    void Focus()
    {
        if (wxWindow::FindFocus() != m_pTree)
            ClickAndWait(m_pTree, [&] { return wxWindow::FindFocus() == m_pTree; });
        m_pOwner->Take();
    }
    void Key(int code, int modifiers = wxMOD_NONE)
    {
        const int before = *m_pKeysSeen;
        wxUIActionSimulator().Char(code, modifiers);
        PumpUntil([&] { return *m_pKeysSeen > before; });
        Pump(2);
    }
    // Runs a simulated mouse action and waits until the control has handled its first event.
    void Mouse(const std::function<void()>& act)
    {
        const int before = *m_pMouseSeen;
        act();
        EXPECT_TRUE(PumpUntil([&] { return *m_pMouseSeen > before; }));
        Pump(2);
    }

    // Counts of the mouse and key events the control was given; shared with its handlers.
    std::shared_ptr<int> m_pMouseSeen = std::make_shared<int>(0);
    std::shared_ptr<int> m_pKeysSeen = std::make_shared<int>(0);

    wxFrame* m_pWindow = nullptr;
    COwner* m_pOwner = nullptr;
    CCompareTreeBase* m_pTree = nullptr;
    wxImageList m_oImages;
    wxTreeItemId m_oRoot, m_oA, m_oA1, m_oA2, m_oA21, m_oB, m_oC, m_oC1;
};

// Every operation given an invalid ID does nothing and gives a neutral answer.
TEST_F(CompareTreeBaseTest, InvalidIDsAreNeutral)
{
    const wxTreeItemId none;
    void* cookie = reinterpret_cast<void*>(7);
    EXPECT_FALSE(m_pTree->AppendItem(none, L"x").IsOk());
    EXPECT_FALSE(m_pTree->GetItemParent(none).IsOk());
    EXPECT_FALSE(m_pTree->GetFirstChild(none, cookie).IsOk());
    EXPECT_FALSE(m_pTree->GetNextChild(none, cookie).IsOk());
    EXPECT_FALSE(m_pTree->GetLastChild(none, cookie).IsOk());
    EXPECT_EQ(cookie, reinterpret_cast<void*>(7));
    EXPECT_FALSE(m_pTree->GetNextSibling(none).IsOk());
    EXPECT_FALSE(m_pTree->GetPrevSibling(none).IsOk());
    EXPECT_FALSE(m_pTree->GetNext(none, true).IsOk());
    EXPECT_FALSE(m_pTree->GetNextVisible(none, true).IsOk());
    EXPECT_EQ(m_pTree->GetItemData(none), nullptr);
    EXPECT_TRUE(m_pTree->GetItemText(none).empty());
    EXPECT_FALSE(m_pTree->HasChildren(none));
    EXPECT_FALSE(m_pTree->IsExpanded(none));
    EXPECT_FALSE(m_pTree->IsVisible(none, true));
    wxRect rect;
    EXPECT_FALSE(m_pTree->GetBoundingRect(none, rect));
    EXPECT_FALSE(m_pTree->GetItemBackgroundColour(none).IsOk());
    m_pTree->Delete(none);
    m_pTree->DeleteChildren(none);
    m_pTree->Expand(none);
    m_pTree->Collapse(none);
    m_pTree->Toggle(none);
    m_pTree->SelectItem(none);
    m_pTree->EnsureVisible(none);
    m_pTree->ScrollTo(none);
    m_pTree->SetItemTextColour(none, *wxRED);
    EXPECT_TRUE(m_pOwner->Take().empty());
    // A second root is refused; the first stays.
    EXPECT_FALSE(m_pTree->AddRoot(L"again").IsOk());
    EXPECT_EQ(m_pTree->GetRootItem(), m_oRoot);
    // The root is refused by Delete.
    m_pTree->Delete(m_oRoot);
    EXPECT_EQ(m_pTree->GetRootItem(), m_oRoot);
    // An item without attributes reads an invalid colour, and has attributes from then on.
    EXPECT_FALSE(m_pTree->GetItemBackgroundColour(m_oB).IsOk());
    EXPECT_NE(static_cast<VWC::CTreeListItem*>(m_oB.GetID())->GetAttributes(), nullptr);
    // The cookie stays after the last child.
    EXPECT_EQ(m_pTree->GetFirstChild(m_oA, cookie), m_oA1);
    EXPECT_EQ(m_pTree->GetNextChild(m_oA, cookie), m_oA2);
    void* kept = cookie;
    EXPECT_FALSE(m_pTree->GetNextChild(m_oA, cookie).IsOk());
    EXPECT_EQ(cookie, kept);
}

// Events come in pairs that a handler may stop at the first; deletes come in pre-order.
TEST_F(CompareTreeBaseTest, EventsOrderAndVetoes)
{
    // Appending under a collapsed item sends nothing and expands nothing.
    m_pTree->AppendItem(m_oB, L"b1");
    EXPECT_FALSE(m_pTree->IsExpanded(m_oB));
    EXPECT_TRUE(m_pOwner->Take().empty());
    // Expanding an item without children or plus sends nothing.
    m_pTree->Expand(m_oA1);
    EXPECT_TRUE(m_pOwner->Take().empty());

    struct TCase
    {
        wxEventType m_eVeto;
        std::function<void()> m_fAct;
        std::vector<std::string> m_aEvents;
        std::function<bool()> m_fAfter;
    };
    const std::vector<TCase> cases = {
        {wxEVT_NULL,
         [&] { m_pTree->SelectItem(m_oB); },
         {"changing beta", "changed beta"},
         [&] { return m_pTree->GetSelection() == m_oB; }},
        {wxEVT_NULL,
         [&] { m_pTree->SelectItem(m_oB); },
         {"changing beta", "changed beta"},
         [&] { return m_pTree->IsSelected(m_oB); }}, // selecting the selected keeps it
        {wxEVT_TREE_SEL_CHANGING,
         [&] { m_pTree->SelectItem(m_oC); },
         {"changing abc"},
         [&] { return m_pTree->GetSelection() == m_oB; }},
        {wxEVT_NULL,
         [&] { m_pTree->Expand(m_oA); },
         {"expanding alpha", "expanded alpha"},
         [&] { return m_pTree->IsExpanded(m_oA); }},
        {wxEVT_TREE_ITEM_EXPANDING,
         [&] { m_pTree->Expand(m_oC); },
         {"expanding abc"},
         [&] { return !m_pTree->IsExpanded(m_oC); }},
        {wxEVT_TREE_ITEM_COLLAPSING,
         [&] { m_pTree->Collapse(m_oA); },
         {"collapsing alpha"},
         [&] { return m_pTree->IsExpanded(m_oA); }},
        {wxEVT_NULL,
         [&] { m_pTree->Toggle(m_oA); },
         {"collapsing alpha", "collapsed alpha"},
         [&] { return !m_pTree->IsExpanded(m_oA); }},
        {wxEVT_NULL,
         [&] { m_pTree->Delete(m_oA); },
         {"delete alpha", "delete a1", "delete a2", "delete a21"},
         [&]
         {
             void* cookie = nullptr;
             return m_pTree->GetNextSibling(m_pTree->GetFirstChild(m_oRoot, cookie)) == m_oC;
         }},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        m_pOwner->m_eVeto = cases[i].m_eVeto;
        cases[i].m_fAct();
        EXPECT_EQ(m_pOwner->Take(), cases[i].m_aEvents) << "case " << i;
        EXPECT_TRUE(cases[i].m_fAfter()) << "case " << i;
    }
    m_pOwner->m_eVeto = wxEVT_NULL;
    m_pTree->DeleteRoot();
    EXPECT_EQ(m_pOwner->Take(), (std::vector<std::string>{"delete root", "delete beta", "delete b1",
                                                          "delete abc", "delete c1"}));
    EXPECT_FALSE(m_pTree->GetRootItem().IsOk());
    EXPECT_FALSE(m_pTree->GetCurrentItem().IsOk());
}

// The navigation of the operations, and the shift anchor and current item around deletes.
TEST_F(CompareTreeBaseTest, NavigationAndDeletes)
{
    void* cookie = nullptr;
    EXPECT_EQ(m_pTree->GetLastChild(m_oRoot, cookie), m_oC);
    EXPECT_EQ(cookie, reinterpret_cast<void*>(3));
    EXPECT_EQ(m_pTree->GetPrevSibling(m_oB), m_oA);
    EXPECT_FALSE(m_pTree->GetPrevSibling(m_oA).IsOk());
    EXPECT_FALSE(m_pTree->GetNextSibling(m_oC).IsOk());
    EXPECT_FALSE(m_pTree->GetNextSibling(m_oRoot).IsOk());
    EXPECT_EQ(m_pTree->GetNext(m_oA, false), m_oB); // collapsed: skips its contents
    EXPECT_EQ(m_pTree->GetNext(m_oA, true), m_oA1);
    EXPECT_EQ(m_pTree->GetNext(m_oA21, true), m_oB);
    EXPECT_FALSE(m_pTree->GetNext(m_oC1, true).IsOk());
    EXPECT_EQ(m_pTree->GetItemParent(m_oA21), m_oA2);
    EXPECT_FALSE(m_pTree->GetItemParent(m_oRoot).IsOk());
    // With a hidden root the first child is the current item once there is one.
    CCompareTreeBase fresh(m_pOwner, wxID_ANY, wxDefaultPosition, wxDefaultSize, kStyle);
    fresh.AddRoot(L"r");
    EXPECT_FALSE(fresh.GetCurrentItem().IsOk());

    // Delete moves an anchor from below the item to its parent; DeleteChildren clears it.
    m_pTree->Expand(m_oA);
    m_pTree->Expand(m_oA2);
    Paint();
    m_pTree->SetFocus();
    Pump();
    m_pTree->SelectItem(m_oA21);
    m_pTree->Delete(m_oA2);
    EXPECT_FALSE(m_pTree->GetSelection().IsOk());
    m_pTree->DeleteChildren(m_oA);
    EXPECT_FALSE(m_pTree->HasChildren(m_oA));
    m_pTree->DeleteChildren(m_oRoot);
    EXPECT_FALSE(m_pTree->GetCurrentItem().IsOk());
    EXPECT_FALSE(m_pTree->GetShiftAnchor().IsOk());
}

// A range from an item to one below it highlights what lies between in display order, across
// folders, skipping collapsed contents; it sets no selection item.
TEST_F(CompareTreeBaseTest, RangeSelectionAcrossFolders)
{
    CCompareTreeBase multi(m_pOwner, wxID_ANY, wxDefaultPosition, wxSize(200, 200),
                           kStyle | wxTR_MULTIPLE);
    const wxTreeItemId root = multi.AddRoot(L"r");
    const wxTreeItemId a = multi.AppendItem(root, L"a");
    const wxTreeItemId a1 = multi.AppendItem(a, L"a1");
    const wxTreeItemId b = multi.AppendItem(root, L"b");
    const wxTreeItemId b1 = multi.AppendItem(b, L"b1"); // b stays collapsed
    const wxTreeItemId c = multi.AppendItem(root, L"c");
    const wxTreeItemId d = multi.AppendItem(root, L"d");
    multi.Expand(a);
    multi.SelectItem(a1, c, true);
    EXPECT_TRUE(multi.IsSelected(a1));
    EXPECT_TRUE(multi.IsSelected(b));
    EXPECT_FALSE(multi.IsSelected(b1));
    EXPECT_TRUE(multi.IsSelected(c));
    EXPECT_FALSE(multi.IsSelected(d));
    EXPECT_FALSE(multi.IsSelected(a));
    EXPECT_FALSE(multi.GetSelection().IsOk()); // a range sets no selection item
}

// FindItem by each walk, with and without case and prefix, wrapping past the end, and ending
// after one pass when the start lies under a collapsed item.
TEST_F(CompareTreeBaseTest, FindItemModes)
{
    using T = CCompareTreeBase;
    struct TCase
    {
        wxTreeItemId m_oStart;
        const wchar_t* m_pText;
        int m_nMode;
        wxTreeItemId m_oFound;
    };
    m_pTree->Expand(m_oA);
    const std::vector<TCase> cases = {
        {m_oC, L"alpha", 0, m_oA},                            // wraps to the first item
        {m_oA, L"a21", 0, m_oA21},                            // every item
        {m_oA, L"a21", T::FIND_NAV_EXPANDED, wxTreeItemId()}, // a2 is collapsed
        {m_oA, L"ABC", T::FIND_NAV_SIBLINGS | T::FIND_NOCASE, m_oC},
        {m_oA, L"a1", T::FIND_NAV_SIBLINGS, wxTreeItemId()}, // not a sibling
        {m_oB, L"A", T::FIND_NAV_EXPANDED | T::FIND_PARTIAL | T::FIND_NOCASE, m_oC},
        {m_oC, L"A", T::FIND_NAV_EXPANDED | T::FIND_PARTIAL | T::FIND_NOCASE, m_oA},
        {m_oA, L"ALPHA", T::FIND_NAV_EXPANDED, wxTreeItemId()}, // case counts
        {wxTreeItemId(), L"beta", T::FIND_NAV_EXPANDED, m_oB},
        {m_oA21, L"nothing", T::FIND_NAV_EXPANDED, wxTreeItemId()}, // ends after one pass
        {m_oC1, L"beta", T::FIND_NAV_EXPANDED, m_oB},               // start in a collapsed item
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(m_pTree->FindItem(cases[i].m_oStart, cases[i].m_pText, cases[i].m_nMode),
                  cases[i].m_oFound)
            << "case " << i;
}

// Geometry after a paint: buttons of 9, indent 16, top level at 7 and the next at 23, the
// label after the image; one row is the font's height + 4 + 2.
TEST_F(CompareTreeBaseTest, GeometryAndPaint)
{
    m_pTree->Expand(m_oA);
    Paint();
    auto* a = static_cast<VWC::CTreeListItem*>(m_oA.GetID());
    auto* a1 = static_cast<VWC::CTreeListItem*>(m_oA1.GetID());
    EXPECT_EQ(m_pTree->GetButtonWidth(), 9);
    EXPECT_EQ(m_pTree->GetIndent(), 16);
    EXPECT_EQ(a->GetX(), 7);
    EXPECT_EQ(a1->GetX(), 23);
    EXPECT_EQ(a->GetTextX(), 7 + 2 + (9 - 4 + 5) + 16 + 2); // 19 + image width + 2
    EXPECT_EQ(a->GetY(), 0);                                // a paint stores from 0
    wxClientDC dc(m_pTree);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const int charHeight = dc.GetCharHeight();
    const int expected = std::max(charHeight + 4, 16 + 4);
    EXPECT_EQ(m_pTree->GetLineHeight(), expected < 30 ? expected + 2 : expected + expected / 10);
    EXPECT_EQ(a1->GetY(), m_pTree->GetLineHeight());
    // A layout alone stores from 2.
    m_pTree->CalculatePositions();
    EXPECT_EQ(a->GetY(), 2);

    // Paint probes: the minus of the expanded item, the plus of a collapsed one, the grey guide
    // line down to the last child's middle, and a selected row in its own colour.
    m_pTree->SetUseCustomHilight(true);
    m_pTree->SetItemHilightColour(m_oB, wxColour(200, 0, 0));
    m_pTree->SelectItem(m_oB);
    Paint();
    const wxImage shot = Screenshot(m_pTree, "vwc-tree-base");
    const int h = m_pTree->GetLineHeight();
    const int border = m_pTree->ClientToScreen(wxPoint(0, 0)).x - m_pTree->GetScreenRect().x;
    auto at = [&](int x, int y)
    {
        return wxColour(shot.GetRed(x + border, y + border), shot.GetGreen(x + border, y + border),
                        shot.GetBlue(x + border, y + border));
    };
    const int middle = h / 2;
    EXPECT_TRUE(IsDarkPixel(at(7, middle).Red(), at(7, middle).Green(), at(7, middle).Blue()));
    EXPECT_FALSE(IsDarkPixel(at(7, middle - 2).Red(), at(7, middle - 2).Green(),
                             at(7, middle - 2).Blue())); // a minus has no vertical stroke
    const int cMiddle = 4 * h + h / 2;                   // alpha, a1, a2, beta, abc
    EXPECT_TRUE(IsDarkPixel(at(7, cMiddle - 2).Red(), at(7, cMiddle - 2).Green(),
                            at(7, cMiddle - 2).Blue())); // a plus has one
    const wxColour guide = at(7, h + 5);                 // below alpha's button, above a1's middle
    EXPECT_NE(guide, *wxWHITE);
    const wxColour selected = at(200, 3 * h + h / 2);
    EXPECT_EQ(selected, wxColour(200, 0, 0));
}

// A strip repainted alone shows what a paint of the whole window shows there: the rows that
// reach it and the guide lines that cross it, with the tree scrolled far down, folders open and
// shut, and strips cutting rows, buttons and lines.
TEST_F(CompareTreeBaseTest, AStripRepaintedAloneShowsWhatTheWholePaintShows)
{
    for (int f = 0; f < 40; ++f)
    {
        const wxTreeItemId folder = m_pTree->AppendItem(m_oRoot, wxString::Format(L"f%d", f), 0, 0);
        for (int c = 0; c < 3; ++c)
            m_pTree->AppendItem(folder, wxString::Format(L"f%d-%d", f, c), 0, 0);
        if (f % 3 != 1)
            m_pTree->Expand(folder);
    }
    m_pTree->Expand(m_oA);
    Paint();
    const int h = m_pTree->GetLineHeight();
    m_pTree->Scroll(0, 57);
    Paint();
    Screenshot(m_pTree, "vwc-tree-base-strips");
    // The client area but its right edge, where the toolkit's overlay bar fades in and out
    // between two grabs.
    const wxSize client = m_pTree->GetClientSize();
    const wxRect area(m_pTree->ClientToScreen(wxPoint(0, 0)), wxSize(client.x - 24, client.y));
    const wxImage whole = GrabScreen(area, "vwc-tree-base-strips-client");
    for (const int top : {0, 1, h / 2, h - 1, 3 * h + 2, 7 * h + h / 2, client.y - 3})
    {
        m_pTree->RefreshRect(wxRect(0, top, client.x, 3));
        m_pTree->Update();
        Pump();
        const wxImage strip = GrabScreen(area, "vwc-tree-base-strip");
        ASSERT_EQ(strip.GetWidth(), whole.GetWidth());
        ASSERT_EQ(strip.GetHeight(), whole.GetHeight());
        EXPECT_EQ(0, memcmp(strip.GetData(), whole.GetData(),
                            static_cast<size_t>(whole.GetWidth()) * whole.GetHeight() * 3))
            << "strip at " << top;
    }
}

// Labels past the column are cut with "...".
TEST_F(CompareTreeBaseTest, MakeShortString)
{
    wxBitmap bitmap(10, 10);
    wxMemoryDC dc(bitmap);
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const wxString longText(L'x', 500);
    int width = 0, height = 0;
    dc.GetTextExtent(L"xxxxxxxxxx", &width, &height);
    struct TCase
    {
        wxString m_strText;
        int m_nMax;
        int m_nOffset;
        bool m_bCut;
    };
    const TCase cases[] = {{L"", 10, 5, false},
                           {L"short", 2000, 0, false},
                           {longText, 2000, 0, true},
                           {longText, 2000, 1990, true},
                           {L"xxxxxxxxxx", width + 5, 5, false}};
    for (const TCase& c : cases)
    {
        const wxString cut = VWC::MakeShortString(dc, c.m_strText, c.m_nMax, c.m_nOffset);
        if (!c.m_bCut)
        {
            EXPECT_EQ(cut, c.m_strText);
            continue;
        }
        ASSERT_TRUE(cut.EndsWith(L"..."));
        EXPECT_GE(cut.length(), 4u);
        int w = 0, h = 0;
        dc.GetTextExtent(cut, &w, &h);
        EXPECT_TRUE(w + c.m_nOffset <= c.m_nMax || cut.length() == 4u);
    }
}

// With the bars hidden the control records what it is given, shows no bar and moves its
// content; ScrollTo makes a row above the view the first, one below the last, and leaves one
// in view alone.
TEST_F(CompareTreeBaseTest, HiddenBarsAndScrollTo)
{
    for (int i = 0; i < 60; ++i)
        m_pTree->AppendItem(m_oRoot, wxString::Format(L"row %d", i));
    m_pTree->SetDisplayScrollBars(false);
    Paint();
    const int h = m_pTree->GetLineHeight();
    m_pTree->SetScrollbars(10, h, 200, 70, 0, 5, false);
    int x = 0, y = 0;
    m_pTree->GetViewStart(&x, &y);
    EXPECT_EQ(y, 5);
    EXPECT_FALSE(m_pTree->HasScrollbar(wxVERTICAL) && m_pTree->GetScrollRange(wxVERTICAL) > 0);
    void* cookie = nullptr;
    const wxTreeItemId last = m_pTree->GetLastChild(m_oRoot, cookie);
    m_pTree->ScrollTo(m_oA);
    m_pTree->GetViewStart(&x, &y);
    EXPECT_EQ(y, 0); // above: the first row
    m_pTree->ScrollTo(last);
    m_pTree->GetViewStart(&x, &y);
    auto* item = static_cast<VWC::CTreeListItem*>(last.GetID());
    EXPECT_EQ(y, (item->GetY() + h + 2 + h - m_pTree->GetClientSize().y) / h);
    const int kept = y;
    const wxTreeItemId inView = m_pTree->GetPrevSibling(m_pTree->GetPrevSibling(last));
    m_pTree->ScrollTo(inView);
    m_pTree->GetViewStart(&x, &y);
    EXPECT_EQ(y, kept);
}

// A tree given no size of its own, whose bars show before any sizer gives it room, is made
// large enough for them: a bar's least length along and the other's thickness across, as the
// toolkit's own bars ask. In less the toolkit lays the bars out below their least size and
// complains. With the bars hidden it asks for no room of them.
TEST_F(CompareTreeBaseTest, ATreeGivenNoSizeHoldsItsScrollBars)
{
    auto* vertical =
        new wxScrollBar(m_pOwner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    auto* horizontal =
        new wxScrollBar(m_pOwner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    const wxSize least(horizontal->GetBestSize().x + vertical->GetBestSize().x,
                       vertical->GetBestSize().y + horizontal->GetBestSize().y);
    vertical->Destroy();
    horizontal->Destroy();

    CCompareTreeBase fresh(m_pOwner, wxID_ANY, wxDefaultPosition, wxDefaultSize, kStyle);
    const wxTreeItemId root = fresh.AddRoot(L"r");
    for (int i = 0; i < 40; ++i)
        fresh.AppendItem(root, wxString::Format(L"a row wide enough to need the bar %d", i));
    EXPECT_GE(fresh.GetSize().x, least.x);
    EXPECT_GE(fresh.GetSize().y, least.y);
    EXPECT_GE(fresh.GetBestSize().x, least.x);
    EXPECT_GE(fresh.GetBestSize().y, least.y);
    PumpUntil([&] { return !fresh.IsDirty(); });
    fresh.Refresh();
    fresh.Update();
    Pump();
    EXPECT_TRUE(fresh.HasScrollbar(wxVERTICAL));

    fresh.SetDisplayScrollBars(false);
    EXPECT_LT(fresh.GetBestSize().y, least.y);
}

// A press on a button toggles once, the release does nothing more, and a double click there
// does not toggle twice; a press on an unselected item selects it and the release adds
// nothing; a release on the selected item selects it again.
TEST_F(CompareTreeBaseTest, MouseButtonsAndClicks)
{
    Paint();
    wxUIActionSimulator input;
    Mouse([&] { input.MouseMove(ScreenOf(m_oA, 0)); });
    Mouse([&] { input.MouseDown(); });
    EXPECT_TRUE(m_pTree->IsExpanded(m_oA));
    Mouse([&] { input.MouseUp(); });
    EXPECT_TRUE(m_pTree->IsExpanded(m_oA));
    Paint();
    m_pOwner->Take();

    Mouse([&] { input.MouseMove(ScreenOf(m_oB)); });
    Mouse([&] { input.MouseDown(); });
    EXPECT_EQ(m_pOwner->Take(), (std::vector<std::string>{"changing beta", "changed beta"}));
    Mouse([&] { input.MouseUp(); });
    EXPECT_TRUE(m_pOwner->Take().empty()); // the press made the selection
    // Far enough along the row that the toolkit sees no double click.
    Mouse([&] { input.MouseMove(ScreenOf(m_oB, 120)); });
    Mouse([&] { input.MouseDown(); });
    EXPECT_TRUE(m_pOwner->Take().empty()); // already selected
    Mouse([&] { input.MouseUp(); });
    EXPECT_EQ(m_pOwner->Take(), (std::vector<std::string>{"changing beta", "changed beta"}));

    // A double click toggles an item with a plus unless a handler took the activation.
    Mouse([&] { input.MouseMove(ScreenOf(m_oC)); });
    input.MouseDblClick();
    PumpUntil([&] { return m_pTree->IsExpanded(m_oC); });
    EXPECT_TRUE(m_pTree->IsExpanded(m_oC));
    Paint();
    m_pOwner->m_bHandleActivation = true;
    input.MouseMove(ScreenOf(m_oC)); // where the pointer is already: no motion may come
    Pump();
    Mouse([&] { input.MouseDblClick(); });
    Pump(3);
    EXPECT_TRUE(m_pTree->IsExpanded(m_oC));
    const std::vector<std::string> events = m_pOwner->Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "activated abc"), events.end());
}

// The keys, one after another from no current item.
TEST_F(CompareTreeBaseTest, KeysTable)
{
    m_pTree->Expand(m_oA);
    Paint();
    Focus();
    EXPECT_FALSE(m_pTree->GetSelection().IsOk());
    struct TCase
    {
        int m_nKey;
        int m_nModifiers;
        wxTreeItemId m_oCurrent;
        wxTreeItemId m_oSelection;
    };
    const std::vector<TCase> cases = {
        {WXK_DOWN, wxMOD_NONE, m_oA, m_oA}, // the first Down selects the first item
        {WXK_DOWN, wxMOD_NONE, m_oA1, m_oA1},
        {WXK_UP, wxMOD_NONE, m_oA, m_oA},
        {WXK_UP, wxMOD_NONE, m_oA, m_oA},  // nothing above the first item
        {WXK_END, wxMOD_NONE, m_oC, m_oC}, // the last top-level item, not the last row
        {WXK_HOME, wxMOD_NONE, m_oA, m_oA},
        {WXK_DOWN, wxMOD_CONTROL, m_oA1, m_oA}, // Ctrl moves without selecting
        {WXK_DOWN, wxMOD_CONTROL, m_oA2, m_oA},
        {WXK_RIGHT, wxMOD_NONE, m_oA2, m_oA}, // expands a2
        {WXK_RIGHT, wxMOD_NONE, m_oA21, m_oA21},
        {WXK_LEFT, wxMOD_NONE, m_oA2, m_oA2},
        {WXK_LEFT, wxMOD_NONE, m_oA2, m_oA2}, // collapses a2
        {WXK_END, wxMOD_NONE, m_oC, m_oC},
        {WXK_LEFT, wxMOD_NONE, m_oB, m_oB}, // collapsed top level: the previous item
        {'-', wxMOD_NONE, m_oB, m_oB},
        {WXK_BACK, wxMOD_NONE, m_oA, m_oA},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        Key(cases[i].m_nKey, cases[i].m_nModifiers);
        EXPECT_EQ(m_pTree->GetCurrentItem(), cases[i].m_oCurrent) << "case " << i;
        EXPECT_EQ(m_pTree->GetSelection(), cases[i].m_oSelection) << "case " << i;
    }
    EXPECT_TRUE(m_pTree->IsExpanded(m_oA));
    Key('-');
    EXPECT_FALSE(m_pTree->IsExpanded(m_oA));
    Key(WXK_NUMPAD_MULTIPLY);
    EXPECT_TRUE(m_pTree->IsExpanded(m_oA2)); // expands everything below
    // Return activates and never toggles.
    m_pOwner->Take();
    Key(WXK_RETURN);
    EXPECT_EQ(m_pOwner->Take(), (std::vector<std::string>{"activated alpha"}));
    EXPECT_TRUE(m_pTree->IsExpanded(m_oA));
}

// Typing "ab" within 500 ms looks for a label starting with both; with none, the search string
// is cut back letter by letter (to "a") and the search wraps. A key after the pause starts afresh.
TEST_F(CompareTreeBaseTest, TypeAhead)
{
    Paint();
    Focus();
    Key(WXK_END); // abc
    Key('a');
    EXPECT_EQ(m_pTree->GetCurrentItem(), m_oA); // wraps to alpha
    m_oClock.AdvanceMs(100);
    Key('b');
    EXPECT_EQ(m_pTree->GetCurrentItem(), m_oC); // "ab": abc
    EXPECT_EQ(m_pTree->GetFindString(), L"ab");
    m_oClock.AdvanceMs(100);
    Key('x');
    // Nothing starts with "abx", nor after abc with "ab": cut back to "a", wrapping to alpha.
    EXPECT_EQ(m_pTree->GetFindString(), L"a");
    EXPECT_EQ(m_pTree->GetCurrentItem(), m_oA);
    m_oClock.AdvanceMs(600);
    Key('b');
    EXPECT_EQ(m_pTree->GetFindString(), L"b");
    EXPECT_EQ(m_pTree->GetCurrentItem(), m_oB);
}

// A drag begins on the third drag motion after 250 ms, arrives vetoed, and the control is
// dragging all the same; the release ends it.
TEST_F(CompareTreeBaseTest, DragStartsLateAndVetoed)
{
    Paint();
    wxUIActionSimulator input;
    const wxPoint start = ScreenOf(m_oB);
    Mouse([&] { input.MouseMove(start); });
    Mouse([&] { input.MouseDown(); });
    m_pOwner->Take();
    for (int i = 1; i <= 3; ++i)
        Mouse([&] { input.MouseMove(start + wxPoint(0, i)); });
    EXPECT_FALSE(m_pTree->IsDragging()); // three motions but the timer still runs
    m_oClock.AdvanceMs(300);
    Mouse([&] { input.MouseMove(start + wxPoint(0, 5)); });
    EXPECT_TRUE(m_pTree->IsDragging());
    EXPECT_FALSE(m_pOwner->m_bDragAllowed);
    Mouse([&] { input.MouseUp(); });
    EXPECT_FALSE(m_pTree->IsDragging());
    const std::vector<std::string> events = m_pOwner->Take();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), "begin-drag beta");
    EXPECT_NE(std::find(events.begin(), events.end(), "end-drag beta"), events.end());
}

} // namespace
} // namespace TARNIX::TEST::CompareTreeBaseCases
