// The pop-up menus the keyboard opens in the tree, the list and the tree-list views: the Menu
// key and Shift+F10 show the menu below the selected row, inside the view even when the row lies
// half out of sight; a right click keeps showing it at the pointer. The log pane's menu does the
// same. A dialog a menu's command opens answers for the keyboard while it is up.

#include "vwx/VWXTestNodes.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/frame/VWXListLog.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXListView.h"
#include "vwx/views/VWXTreeListView.h"
#include "vwx/views/VWXTreeView.h"

#include <gtest/gtest.h>

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <functional>
#include <sstream>
#include <string>

namespace TARNIX::TEST
{
namespace
{

using VWX::CFrameBase;
using VWX::CNodePtr;

std::string Text(const wxPoint& point)
{
    std::ostringstream out;
    out << point.x << "," << point.y;
    return out.str();
}

class KeyboardMenuTest : public CNodeTest
{
protected:
    void SetUp() override
    {
        CNodeTest::SetUp();
        m_pNodeFrame->SetSize(900, 300);
        m_pRoot = Node(L"root");
        m_pRoot->m_aHeaders = {L"Name"};
        for (int i = 0; i < kRows; ++i)
            m_pRoot->m_aScript.push_back(Node(wxString::Format(L"row %02d", i).wc_str()));

        // The tree shows the rows below its root, the lists as their rows.
        m_pTree = new VWX::CTreeView(m_pNodeFrame, VWX::CPerspectivePtr(), CNodePtr(m_pRoot),
                                     wxTR_HAS_BUTTONS | wxTR_SINGLE | wxTR_HIDE_ROOT);
        m_pList = new VWX::CListView(m_pNodeFrame, VWX::CPerspectivePtr(), 0, wxID_ANY,
                                     wxLC_REPORT | wxBORDER_NONE, 0);
        m_pList->Initialise();
        m_pTreeList = new VWX::CTreeListView(m_pNodeFrame, VWX::CPerspectivePtr());
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        for (wxWindow* view : {static_cast<wxWindow*>(m_pTree), static_cast<wxWindow*>(m_pList),
                               static_cast<wxWindow*>(m_pTreeList)})
            sizer->Add(view, 1, wxEXPAND | wxALL, 4);
        m_pNodeFrame->SetSizer(sizer);
        m_pNodeFrame->Layout();
        m_pNodeFrame->Show();
        m_pTree->Populate();
        m_pList->SetNode(CNodePtr(m_pRoot));
        m_pList->Populate();
        m_pTreeList->SetNode(CNodePtr(m_pRoot));
        m_pTreeList->PopulateIfNecessary(false);
        ASSERT_TRUE(PumpUntil([this] { return m_pNodeFrame->IsShownOnScreen(); }));
        Pump();
    }
    CTestNode* Node(const wchar_t* name)
    {
        CTestNode* node = m_pFactory->Make(name);
        node->m_aColumns = {name};
        return node;
    }

    // Where the menu opened (screen coordinates) when `open` ran, wxDefaultPosition for the
    // pointer; "none" when no menu was shown.
    std::string MenuPlace(const std::function<void()>& open)
    {
        std::string seen = "none";
        wxTimer timer;
        timer.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       if (!m_pNodeFrame->GetShownPopupMenu())
                           return;
                       timer.Stop();
                       const wxPoint place = m_pNodeFrame->GetPopupMenuPlace();
                       seen = place == wxDefaultPosition ? "pointer" : Text(place);
                       wxUIActionSimulator().Char(WXK_ESCAPE);
                   });
        timer.Start(30);
        open();
        EXPECT_TRUE(WaitUntil([&] { return seen != "none"; }, 20));
        timer.Stop();
        Pump();
        return seen;
    }

    // Selects row `row` of the view and puts the keyboard there; returns the row's rectangle
    // in the view's client coordinates.
    wxRect SelectRow(wxWindow* view, int row)
    {
        wxRect rect;
        if (view == m_pTree)
        {
            wxTreeItemIdValue cookie;
            wxTreeItemId item = m_pTree->GetFirstChild(m_pTree->GetRootItem(), cookie);
            for (int i = 0; i < row && item.IsOk(); ++i)
                item = m_pTree->GetNextChild(m_pTree->GetRootItem(), cookie);
            EXPECT_TRUE(item.IsOk());
            m_pTree->SelectItem(item);
            m_pTree->SetFocusedItem(item);
            m_pTree->EnsureVisible(item);
            Pump();
            // The row as it stands once the events ran, not the item read before them.
            EXPECT_TRUE(m_pTree->GetBoundingRect(m_pTree->GetSelection(), rect, true));
        }
        else
        {
            auto* list = static_cast<wxListCtrl*>(view);
            for (long at = 0; at < list->GetItemCount(); ++at)
                list->SetItemState(at, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            list->EnsureVisible(row);
            Pump();
            EXPECT_TRUE(list->GetItemRect(
                row, rect, view == m_pTreeList ? wxLIST_RECT_LABEL : wxLIST_RECT_BOUNDS));
        }
        view->SetFocus();
        EXPECT_TRUE(WaitUntil([view] { return wxWindow::FindFocus() == view; }, 10));
        return rect;
    }

    static constexpr int kRows = 40;
    CTestNode* m_pRoot = nullptr;
    VWX::CTreeView* m_pTree = nullptr;
    VWX::CListView* m_pList = nullptr;
    VWX::CTreeListView* m_pTreeList = nullptr;
};

TEST_F(KeyboardMenuTest, TheKeysShowTheMenuBelowTheSelectedRowAndTheMouseAtThePointer)
{
    struct TCase
    {
        const char* view;
        int key;
        int modifiers;
        int row;
    };
    const TCase cases[] = {
        {"tree", WXK_MENU, wxMOD_NONE, 2},
        {"tree", WXK_F10, wxMOD_SHIFT, 5},
        {"list", WXK_MENU, wxMOD_NONE, 3},
        {"list", WXK_F10, wxMOD_SHIFT, 0},
        {"tree-list", WXK_MENU, wxMOD_NONE, 4},
        {"tree-list", WXK_F10, wxMOD_SHIFT, 1},
        {"tree", WXK_MENU, wxMOD_NONE, kRows - 1},
        {"list", WXK_F10, wxMOD_SHIFT, kRows - 1},
        {"tree-list", WXK_MENU, wxMOD_NONE, kRows - 1},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(std::string(test.view) + " row " + std::to_string(test.row) + " key " +
                     std::to_string(test.key));
        wxWindow* view = std::string(test.view) == "tree"   ? static_cast<wxWindow*>(m_pTree)
                         : std::string(test.view) == "list" ? static_cast<wxWindow*>(m_pList)
                                                            : static_cast<wxWindow*>(m_pTreeList);
        const wxRect row = SelectRow(view, test.row);
        // Below the row at its left edge, held inside the view's visible part.
        const wxRect client(wxPoint(0, 0), view->GetClientSize());
        ASSERT_TRUE(client.Intersects(row)) << "the row is out of sight";
        wxPoint expected(row.GetLeft(), row.GetBottom() + 1);
        expected.y = std::min(expected.y, client.GetBottom());
        EXPECT_EQ(MenuPlace([&] { wxUIActionSimulator().Char(test.key, test.modifiers); }),
                  Text(view->ClientToScreen(expected)));
    }

    // A right click on a row shows the menu at the pointer.
    for (wxWindow* view : {static_cast<wxWindow*>(m_pTree), static_cast<wxWindow*>(m_pList),
                           static_cast<wxWindow*>(m_pTreeList)})
    {
        const wxRect row = SelectRow(view, 1);
        wxUIActionSimulator mouse;
        mouse.MouseMove(view->ClientToScreen(row.GetTopLeft() + wxPoint(4, row.GetHeight() / 2)));
        Pump();
        EXPECT_EQ(MenuPlace([&] { mouse.MouseClick(wxMOUSE_BTN_RIGHT); }), "pointer");
    }
}

// The log pane below the perspectives: its Clear and Save menu opens below the row the
// keyboard is on, from the Menu key and from Shift+F10, and at the pointer for a right click.
TEST_F(KeyboardMenuTest, TheLogPanesMenuOpensBelowItsRowFromTheKeys)
{
    auto* log = new VWX::CListLog(m_pNodeFrame);
    m_pNodeFrame->GetSizer()->Add(log, 1, wxEXPAND | wxALL, 4);
    log->Show();
    for (int i = 0; i < 12; ++i)
        log->LogInfo(wxString::Format(L"line %d", i).wc_str());
    m_pNodeFrame->Layout();
    ASSERT_TRUE(PumpUntil([log] { return log->IsShownOnScreen(); }));
    for (const auto& [key, modifiers] : {std::pair{WXK_MENU, wxMOD_NONE}, {WXK_F10, wxMOD_SHIFT}})
    {
        SCOPED_TRACE(key);
        const wxRect row = SelectRow(log, 3);
        const wxRect client(wxPoint(0, 0), log->GetClientSize());
        ASSERT_TRUE(client.Intersects(row)) << "the row is out of sight";
        const wxPoint expected(row.GetLeft(), std::min(row.GetBottom() + 1, client.GetBottom()));
        EXPECT_EQ(MenuPlace([&, key = key, modifiers = modifiers]
                            { wxUIActionSimulator().Char(key, modifiers); }),
                  Text(log->ClientToScreen(expected)));
    }
    const wxRect row = SelectRow(log, 1);
    wxUIActionSimulator mouse;
    mouse.MouseMove(log->ClientToScreen(row.GetTopLeft() + wxPoint(4, row.GetHeight() / 2)));
    Pump();
    EXPECT_EQ(MenuPlace([&] { mouse.MouseClick(wxMOUSE_BTN_RIGHT); }), "pointer");
}

// A menu's command may destroy the view it came from, at once or at the next idle round (a page
// that takes its place): the view asks nothing of itself afterwards, and a view on its way out
// shows no menu, whatever event asks for one (the toolkit sends one now and then after a pick by
// the mouse). Under the address sanitizer a freed view read fails the test.
TEST_F(KeyboardMenuTest, AMenuWhoseCommandDestroysItsViewLeavesNothingBehind)
{
    for (CTestNode* row : m_pRoot->m_aScript)
    {
        row->m_fUpdateUI = [](unsigned int) { return true; };
        row->m_fChildUI = [](unsigned int, CNodePtr) { return true; };
    }
    m_pRoot->m_fUpdateUI = [](unsigned int) { return true; };
    m_pRoot->m_fChildUI = [](unsigned int, CNodePtr) { return true; };

    // The first item of the menu the key opens on the view, taken from the keyboard; the
    // command destroys the view.
    const auto pickDestroying = [this](wxWindow* view)
    {
        wxWeakRef<wxWindow> alive(view);
        int commands = 0;
        const auto destroy = [&](wxCommandEvent& event)
        {
            if (event.GetId() < VWX::ROUTED_FIRST_COMMAND ||
                event.GetId() > VWX::ROUTED_LAST_COMMAND)
                return event.Skip();
            ++commands;
            if (alive)
                alive->Destroy();
        };
        m_pNodeFrame->Bind(wxEVT_MENU, destroy);
        bool picked = false;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       if (!m_pNodeFrame->GetShownPopupMenu() || picked)
                           return;
                       picked = true;
                       wxUIActionSimulator keys;
                       keys.Char(WXK_DOWN);
                       keys.Char(WXK_RETURN);
                   });
        timer.Start(30);
        wxUIActionSimulator().Char(WXK_MENU);
        EXPECT_TRUE(WaitUntil([&] { return !alive; }, 20));
        timer.Stop();
        Pump();
        m_pNodeFrame->Unbind(wxEVT_MENU, destroy);
        EXPECT_EQ(commands, 1);
    };
    // One right click the toolkit hands on twice, the second time after the first menu's
    // command, before the event loop has run again: one menu.
    {
        SelectRow(m_pList, 2);
        int commands = 0, menus = 0;
        const auto count = [&](wxCommandEvent& event)
        {
            if (event.GetId() < VWX::ROUTED_FIRST_COMMAND ||
                event.GetId() > VWX::ROUTED_LAST_COMMAND)
                return event.Skip();
            ++commands;
        };
        m_pNodeFrame->Bind(wxEVT_MENU, count);
        VWX::CCommonMenu* seen = nullptr;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       VWX::CCommonMenu* shown = m_pNodeFrame->GetShownPopupMenu();
                       if (!shown || shown == seen)
                           return;
                       seen = shown;
                       ++menus;
                       wxUIActionSimulator keys;
                       keys.Char(WXK_DOWN);
                       keys.Char(WXK_RETURN);
                   });
        timer.Start(30);
        const wxRect row = SelectRow(m_pList, 2);
        wxContextMenuEvent click(wxEVT_CONTEXT_MENU, m_pList->GetId(),
                                 m_pList->ClientToScreen(row.GetTopLeft() + wxPoint(4, 4)));
        click.SetEventObject(m_pList);
        m_pList->GetEventHandler()->ProcessEvent(click);
        seen = nullptr;
        m_pList->GetEventHandler()->ProcessEvent(click);
        Pump();
        timer.Stop();
        m_pNodeFrame->Unbind(wxEVT_MENU, count);
        EXPECT_EQ(menus, 1);
        EXPECT_EQ(commands, 1);
    }
    SelectRow(m_pList, 2);
    pickDestroying(m_pList);
    m_pList = nullptr;
    SelectRow(m_pTree, 2);
    pickDestroying(m_pTree);
    m_pTree = nullptr;

    // A view left to the next idle round, as a page that took its place leaves it, gets a
    // request for its menu: none shows.
    SelectRow(m_pTreeList, 1);
    const wxWeakRef<wxWindow> going(m_pTreeList);
    wxTheApp->ScheduleForDestruction(m_pTreeList);
    bool shown = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   if (!m_pNodeFrame->GetShownPopupMenu())
                       return;
                   shown = true;
                   wxUIActionSimulator().Char(WXK_ESCAPE);
               });
    timer.Start(30);
    wxContextMenuEvent request(wxEVT_CONTEXT_MENU, m_pTreeList->GetId(),
                               m_pTreeList->ClientToScreen(wxPoint(10, 10)));
    request.SetEventObject(m_pTreeList);
    m_pTreeList->GetEventHandler()->ProcessEvent(request);
    m_pTreeList = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return !going; }));
    timer.Stop();
    EXPECT_FALSE(shown);
}

// A dialog a menu's command opened (a wizard) that has lost the keyboard (the toolkit drops it
// as the dialog is disabled for its own server call) keeps it for itself: the control the menu
// was opened on, behind the dialog, is not the keyboard's control then, and the end of the
// dialog's work does not give the keyboard to the window behind it.
TEST_F(KeyboardMenuTest, ADialogTheMenusCommandOpenedAnswersForTheKeyboardWhileItIsUp)
{
    for (CTestNode* row : m_pRoot->m_aScript)
    {
        row->m_fUpdateUI = [](unsigned int) { return true; };
        row->m_fChildUI = [](unsigned int, CNodePtr) { return true; };
    }
    m_pRoot->m_fUpdateUI = [](unsigned int) { return true; };
    m_pRoot->m_fChildUI = [](unsigned int, CNodePtr) { return true; };
    SelectRow(m_pList, 2);
    bool asked = false;
    bool dialogs = false; // the toolkit names the dialog, or nothing
    wxWindow* during = nullptr;
    std::string where;
    const auto open = [&](wxCommandEvent& event)
    {
        if (event.GetId() < VWX::ROUTED_FIRST_COMMAND || event.GetId() > VWX::ROUTED_LAST_COMMAND)
            return event.Skip();
        // No control to take the keyboard in the dialog: the toolkit names the dialog itself,
        // or nothing.
        VWX::CDialog dialog(m_pNodeFrame, wxID_ANY, L"Asked", wxDefaultPosition, wxSize(300, 120),
                            wxDEFAULT_DIALOG_STYLE, L"asked");
        new wxStaticText(&dialog, wxID_ANY, L"Working", wxPoint(10, 10));
        wxTimer shown;
        shown.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       if (!dialog.IsShownOnScreen())
                           return;
                       shown.Stop();
                       during = wxGetApp().GetKeyboardControl();
                       wxWindow* focus = wxWindow::FindFocus();
                       where = focus ? focus->GetName().utf8_string() : "none";
                       dialogs = !focus || wxGetTopLevelParent(focus) == &dialog;
                       asked = true;
                       dialog.EndModal(wxID_OK);
                   });
        shown.Start(30);
        dialog.ShowModal();
    };
    m_pNodeFrame->Bind(wxEVT_MENU, open);
    bool picked = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   if (!m_pNodeFrame->GetShownPopupMenu() || picked)
                       return;
                   picked = true;
                   wxUIActionSimulator keys;
                   keys.Char(WXK_DOWN);
                   keys.Char(WXK_RETURN);
               });
    timer.Start(30);
    wxUIActionSimulator().Char(WXK_MENU);
    EXPECT_TRUE(WaitUntil([&] { return asked; }, 20));
    timer.Stop();
    m_pNodeFrame->Unbind(wxEVT_MENU, open);
    if (!dialogs)
        GTEST_SKIP() << "without a window manager the dialog never took the keyboard: " << where;
    EXPECT_NE(during, m_pList) << "the list behind the dialog was taken for the keyboard's "
                                  "control while the toolkit named "
                               << where;
    // Once the dialog is gone, the list the menu was opened on has it back.
    EXPECT_TRUE(WaitUntil([this] { return wxWindow::FindFocus() == m_pList; }, 10));
}

TEST(KeyboardMenuPlaceTest, ThePlaceLiesBelowTheItemInsideTheWindow)
{
    const wxRect client(0, 0, 200, 100);
    struct TCase
    {
        wxRect item;
        wxPoint place;
    };
    const TCase cases[] = {
        {wxRect(10, 20, 50, 16), wxPoint(10, 36)},  // below the item, at its left edge
        {wxRect(10, 90, 50, 16), wxPoint(10, 99)},  // half out at the foot: the last line
        {wxRect(-30, 5, 50, 16), wxPoint(0, 21)},   // scrolled left: the left edge
        {wxRect(250, 5, 50, 16), wxPoint(199, 21)}, // beyond the right edge
        {wxRect(10, -40, 50, 16), wxPoint(10, 0)},  // above the top
        {wxRect(), wxPoint(0, 0)},                  // no item: the top left
    };
    for (const TCase& test : cases)
        EXPECT_EQ(Text(CFrameBase::GetKeyboardMenuPlace(client, test.item)), Text(test.place))
            << test.item.x << "," << test.item.y;
}

} // namespace
} // namespace TARNIX::TEST
