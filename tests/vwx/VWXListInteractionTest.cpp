// The list view and the user: which node a command reaches and in which order, the pop-up
// menu for each selection, keys (Delete with nothing selected, Ctrl+A, Space), and what the
// main window receives when no node takes a command.

#include "vwx/VWXPspTestSupport.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXListView.h"

#include <gtest/gtest.h>

#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CListView;
using VWX::CNodePtr;

std::string Describe(wxMenu* menu)
{
    std::string text;
    for (wxMenuItem* item : menu->GetMenuItems())
    {
        if (!text.empty())
            text += " ";
        text += item->IsSeparator() ? std::string("-") : std::to_string(item->GetId());
    }
    return text;
}

class ListInteractionTest : public CNodeTest
{
protected:
    void SetUp() override
    {
        CNodeTest::SetUp();
        m_pNodeFrame->SetSize(420, 300);
        m_pView = new CListView(m_pNodeFrame, VWX::CPerspectivePtr(), 0, wxID_ANY,
                                wxLC_REPORT | wxBORDER_NONE, 0);
        m_pView->EnableChecks(true);
        m_pView->Initialise();
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pView, 1, wxEXPAND);
        m_pNodeFrame->SetSizer(sizer);
        m_pNodeFrame->Layout();
        m_pList = m_pFactory->Make(L"list");
        m_pList->m_pLog = &m_aLog;
        m_pList->SetSupportsMultiSelectMenu(true);
        for (const wchar_t* name : {L"a", L"b", L"c"})
        {
            CTestNode* child = m_pFactory->Make(name);
            child->m_pLog = &m_aLog;
            child->m_aColumns = {name};
            m_pList->m_aScript.push_back(child);
        }
        m_pView->SetNode(CNodePtr(m_pList));
        m_pView->Populate();
        Pump();
        m_pNodeFrame->Bind(wxEVT_MENU, [this](wxCommandEvent& event)
                           { m_aLog.push_back("main " + std::to_string(event.GetId())); });
    }
    void Select(std::initializer_list<long> rows)
    {
        for (long row = 0; row < m_pView->GetItemCount(); ++row)
            m_pView->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (long row : rows)
            m_pView->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    void Send(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_pView);
        m_pView->GetEventHandler()->ProcessEvent(event);
    }
    // The menu ShowContextMenu builds, read while it is up and then closed.
    std::string MenuFor(const wxPoint& point)
    {
        std::string seen;
        wxTheApp->CallAfter(
            [&]
            {
                if (VWX::CCommonMenu* menu = m_pView->GetShownMenu())
                    seen = Describe(menu);
                wxUIActionSimulator().Char(WXK_ESCAPE);
            });
        m_pView->ShowContextMenu(point);
        return seen;
    }

    std::vector<std::string> m_aLog;
    CListView* m_pView = nullptr;
    CTestNode* m_pList = nullptr;
};

TEST_F(ListInteractionTest, CommandsReachTheNodesInOrderThenTheMainWindow)
{
    struct TCase
    {
        const char* name;
        std::initializer_list<long> rows;
        bool multi;
        int id;
        std::vector<std::string> want;
    };
    const TCase cases[] = {
        {"one row",
         {1},
         true,
         20150,
         {"child list b 20150", "cmd b 20150", "multi list 1 20150", "cmd b 20150", "main 20150"}},
        {"no row: the view's node",
         {},
         true,
         20150,
         {"child list list 20150", "cmd list 20150", "multi list 1 20150", "cmd list 20150",
          "main 20150"}},
        {"no row: Delete never reaches the container", {}, true, 20166, {"main 20166"}},
        {"two rows",
         {0, 2},
         true,
         20150,
         {"multi list 2 20150", "cmd a 20150", "cmd c 20150", "main 20150"}},
        {"two rows without multi-selection", {0, 2}, false, 20150, {"main 20150"}},
        {"outside the range", {1}, true, 19999, {"main 19999"}},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        m_pList->SetSupportsMultiSelectMenu(test.multi);
        Select(test.rows);
        m_aLog.clear();
        Send(test.id);
        EXPECT_EQ(m_aLog, test.want);
    }
    // A node that takes the command ends the walk.
    Select({1});
    m_pList->m_fChildCmd = [](unsigned int id) { return id == 20150; };
    m_aLog.clear();
    Send(20150);
    EXPECT_EQ(m_aLog, std::vector<std::string>{"child list b 20150"});

    // A node's exception is reported and the command counts as handled.
    m_pList->m_fChildCmd = [](unsigned int) -> bool { throw ETestProducer(); };
    m_aLog.clear();
    Send(20150);
    EXPECT_EQ(m_aLog, std::vector<std::string>{"child list b 20150"});
    EXPECT_EQ(m_pNodeFrame->Messages().back(), "error: Unhandled exception - server went away");
}

TEST_F(ListInteractionTest, TheMenuFollowsTheSelection)
{
    for (CTestNode* node : {m_pList, m_pList->m_aScript[1]})
        node->m_fUpdateUI = [](unsigned int) { return false; };
    wxRect second;
    ASSERT_TRUE(m_pView->GetItemRect(1, second));

    // A right click on an unselected row selects it alone.
    Select({0, 2});
    EXPECT_EQ(MenuFor(second.GetPosition() + wxPoint(4, 4)),
              "20118 20126 20127 20128 - 20164 20166 - 20201 20202 - 20144");
    std::vector<long> selected;
    for (long row = 0; row < 3; ++row)
        if (m_pView->GetItemState(row, wxLIST_STATE_SELECTED))
            selected.push_back(row);
    EXPECT_EQ(selected, std::vector<long>{1});

    // From the keyboard with two rows selected: their menu, the selection kept.
    Select({0, 2});
    EXPECT_EQ(MenuFor(wxDefaultPosition), "20118 20126 20127 20128 - 20301 20171 - 20164 20166 - "
                                          "20201 20202 - 20144");
    EXPECT_TRUE(m_pView->GetItemState(2, wxLIST_STATE_SELECTED));

    // Beside the rows with nothing selected: the view node's own menu, or none.
    Select({});
    EXPECT_EQ(MenuFor(wxDefaultPosition), "20118 20126 20127 20128 - 20164 20166 - 20201 20202 - "
                                          "20144");
    m_pView->SetShowCanvasMenu(false);
    EXPECT_EQ(MenuFor(wxDefaultPosition), "");
}

TEST_F(ListInteractionTest, KeysSelectCheckAndNeverDeleteTheContainer)
{
    m_pView->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == m_pView; }));
    wxUIActionSimulator keys;

    Select({});
    m_aLog.clear();
    keys.Char(WXK_DELETE);
    Pump(5);
    EXPECT_EQ(std::count(m_aLog.begin(), m_aLog.end(), "cmd list 20166"), 0);

    keys.Char('A', wxMOD_CONTROL);
    ASSERT_TRUE(WaitUntil([&] { return m_pView->GetSelectedItemCount() == 3; }));

    // Space gives every selected row the opposite of the first one's state.
    m_pList->m_aScript[1]->SetChecked(false, false);
    keys.Char(WXK_SPACE);
    ASSERT_TRUE(WaitUntil([&] { return !m_pList->m_aScript[0]->IsChecked(); }));
    for (CTestNode* child : m_pList->m_aScript)
        EXPECT_FALSE(child->IsChecked());
    EXPECT_EQ(m_pView->GetItemData(0), static_cast<long>(m_pList->m_aScript[0]->GetID()));

    // Shift+F10 opens the rows' pop-up menu, as the Menu key does.
    Select({0});
    bool shown = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   if (m_pView->GetShownMenu())
                   {
                       shown = true;
                       wxUIActionSimulator().Char(WXK_ESCAPE);
                       timer.Stop();
                   }
               });
    timer.Start(50);
    keys.Char(WXK_F10, wxMOD_SHIFT);
    EXPECT_TRUE(WaitUntil([&] { return shown; }));
    timer.Stop();
    Pump(5);

    // Read only: keys do nothing.
    m_pView->SetReadOnly(true);
    Select({0});
    keys.Char('A', wxMOD_CONTROL);
    Pump(5);
    EXPECT_EQ(m_pView->GetSelectedItemCount(), 1);
}

// Records what the list view asks it to open and how.
class COpeningPerspective : public CTestPerspective
{
public:
    using CTestPerspective::CTestPerspective;
    void OpenWindow(CNodePtr node, int mode, unsigned int flags) override
    {
        m_aOpened.push_back(node->GetTitle().utf8_string() + " " + std::to_string(mode) + " " +
                            std::to_string(flags));
    }
    std::vector<std::string> m_aOpened;
};

// Open in New Tab and Open in New Window give the row's node to the perspective as a page
// behind the current one and as a floating frame; Enter on a row whose node has no action of
// its own opens it in place of the current page, unless the node cannot be opened.
class ListOpenTest : public CNodeTest
{
};

TEST_F(ListOpenTest, RowsOpenInTheirPerspective)
{
    m_pNodeFrame->SetSize(420, 300);
    auto* psp = new COpeningPerspective(m_pNodeFrame);
    auto* view =
        new CListView(psp, VWX::CPerspectivePtr(psp), 0, wxID_ANY, wxLC_REPORT | wxBORDER_NONE, 0);
    view->Initialise();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    psp->SetSizer(sizer);
    m_pNodeFrame->Layout();
    psp->Layout();
    CTestNode* list = m_pFactory->Make(L"list");
    CTestNode* server = m_pFactory->Make(L"server");
    server->m_aColumns = {L"server"};
    // Neither opens nor acts on activation.
    auto* plain = new CTestNode(m_pFactory.get(), L"plain", VWX::NODE_STREAM_FOLDER, 0x0C);
    m_pFactory->Adopt(plain);
    plain->m_aColumns = {L"plain"};
    list->m_aScript = {server, plain};
    view->SetNode(CNodePtr(list));
    view->Populate();
    Pump();
    ASSERT_EQ(view->GetItemCount(), 2);

    view->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    for (int id : {VWX::CMENU_OPEN_NEW_TAB, VWX::CMENU_OPEN_NEW_WINDOW})
    {
        wxUpdateUIEvent update(id);
        update.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(update);
        EXPECT_TRUE(update.GetEnabled()) << id;
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(event);
    }
    EXPECT_EQ(psp->m_aOpened, (std::vector<std::string>{"server 1 0", "server 3 0"}));

    psp->m_aOpened.clear();
    view->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return wxWindow::FindFocus() == view; }));
    wxUIActionSimulator keys;
    keys.Char(WXK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return !psp->m_aOpened.empty(); }));
    EXPECT_EQ(psp->m_aOpened, (std::vector<std::string>{"server 0 0"}));

    // The row that cannot open: the commands are off and Enter opens nothing.
    psp->m_aOpened.clear();
    view->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    view->SetItemState(1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    wxUpdateUIEvent update(VWX::CMENU_OPEN_NEW_TAB);
    update.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(update);
    EXPECT_FALSE(update.GetEnabled());
    keys.Char(WXK_RETURN);
    Pump(10);
    EXPECT_TRUE(psp->m_aOpened.empty());
}

// A press ticks the row's box only left of the width of the main window's node images (16,
// 20 or 24 pixels); further right, on the node's own picture, it does not.
class ListCheckWidthTest : public CNodeTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(ListCheckWidthTest, TheBoxIsAsWideAsTheMainWindowsImages)
{
    const int size = GetParam();
    const int width = 16 + 4 * size;
    wxGetApp().GetFrame()->GetImageFactory()->SetImageSize(size);
    m_pNodeFrame->SetSize(420, 300);
    auto* view = new CListView(m_pNodeFrame, VWX::CPerspectivePtr(), 0, wxID_ANY,
                               wxLC_REPORT | wxBORDER_NONE, 0);
    view->EnableChecks(true);
    view->Initialise();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    m_pNodeFrame->SetSizer(sizer);
    m_pNodeFrame->Layout();
    CTestNode* list = m_pFactory->Make(L"list");
    CTestNode* child = m_pFactory->Make(L"a");
    child->m_aColumns = {L"a"};
    list->m_aScript.push_back(child);
    view->SetNode(CNodePtr(list));
    view->Populate();
    Pump();
    ASSERT_EQ(view->GetItemCount(), 1);
    int y = -1;
    for (int at = 0; at < 200 && y < 0; ++at)
    {
        int flags = 0;
        if (view->HitTest(wxPoint(2, at), flags) == 0 && (flags & wxLIST_HITTEST_ONITEMICON))
            y = at;
    }
    ASSERT_GE(y, 0);
    auto press = [&](int x)
    {
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.SetEventObject(view);
        event.SetPosition(wxPoint(x, y));
        event.SetLeftDown(true);
        view->GetEventHandler()->ProcessEvent(event);
    };
    const bool before = child->IsChecked();
    press(width - 2);
    EXPECT_NE(child->IsChecked(), before) << "inside the box";
    int flags = 0;
    ASSERT_EQ(view->HitTest(wxPoint(width + 2, y), flags), 0);
    ASSERT_TRUE(flags & wxLIST_HITTEST_ONITEMICON);
    press(width + 2);
    EXPECT_NE(child->IsChecked(), before) << "on the node's picture";
    view->SetNode(CNodePtr());
}

INSTANTIATE_TEST_SUITE_P(ImageSizes, ListCheckWidthTest, ::testing::Values(0, 1, 2));

} // namespace
} // namespace TARNIX::TEST
