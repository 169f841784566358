// A tour of the program's own main window as a new user takes it: start, every menu opened
// from the keyboard, Options walked page by page, About, each Getting Started page, the User
// Guide and the Admin Guide, the log pane, then the close. GTK reports every size it
// cannot meet on standard error: the tour fails on any Gtk-CRITICAL or Gtk-WARNING line printed on
// the way, and on a home folder that gains anything but the program's own files.

#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXOptionsPropSheet.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/perspectives/VWXFloatingFrame.h"

#include <wx/dir.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace TARNIX::TEST
{
namespace
{

std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, wxEmptyString, wxDIR_DEFAULT); more;
         more = dir.GetNext(&name))
        names.insert(name.utf8_string());
    return names;
}

class StartupTourTest : public CGuiTest
{
protected:
    // Runs the command; a modal dialog it opens is shown, walked by the step and closed
    // with Escape.
    static void OpenAndEscape(VWX::CFrame* main, int command,
                              const std::function<void(wxDialog*)>& step = nullptr)
    {
        CModalHook hook;
        bool closed = true;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            ASSERT_TRUE(PumpUntil([dialog]() { return dialog->IsShownOnScreen(); }));
            dialog->Raise();
            SettleScreen(200);
            if (step)
                step(dialog);
            wxUIActionSimulator().Char(WXK_ESCAPE);
            closed = PumpUntil([dialog]() { return !dialog->IsModal(); });
            if (!closed)
                dialog->EndModal(wxID_CANCEL);
        };
        wxCommandEvent event(wxEVT_MENU, command);
        main->ProcessEvent(event);
        Pump();
        EXPECT_TRUE(closed) << command;
    }

    // The top-level windows shown now that are neither the main window nor a dialog.
    static std::vector<wxTopLevelWindow*> OtherWindows(wxWindow* main)
    {
        std::vector<wxTopLevelWindow*> windows;
        for (wxWindow* window : wxTopLevelWindows)
            if (window != main && window->IsShown() && !dynamic_cast<wxDialog*>(window))
                if (auto* top = dynamic_cast<wxTopLevelWindow*>(window))
                    windows.push_back(top);
        return windows;
    }
};

TEST_F(StartupTourTest, EveryWindowOfTheMainWindowOpensAndClosesWithoutAComplaintOfGtk)
{
    const std::set<std::string> homeBefore = Entries(m_tHome.Path());
    CCapturedStderr captured(
        (wxFileName::GetTempDir() +
         wxString::Format(L"/tour-stderr-%d.txt", static_cast<int>(::getpid())))
            .utf8_string());

    VWX::CFrame* main = StartRealFrame();
    main->Show();
    main->Raise();
    ASSERT_TRUE(PumpUntil([main]() { return main->IsShownOnScreen(); }));
    SettleScreen(300);
    Screenshot(main, "tour-start");

    // Every menu of the menu bar, opened from the keyboard as a user walks them: F10 opens
    // the first, Right moves to the next, Escape closes.
    {
        wxMenuBar* bar = main->GetMenuBar();
        ASSERT_NE(bar, nullptr);
        std::vector<int> opened;
        auto onOpen = [&](wxMenuEvent& event)
        {
            for (size_t i = 0; i < bar->GetMenuCount(); ++i)
                if (event.GetMenu() == bar->GetMenu(i) &&
                    std::find(opened.begin(), opened.end(), static_cast<int>(i)) == opened.end())
                    opened.push_back(static_cast<int>(i));
            event.Skip();
        };
        main->Bind(wxEVT_MENU_OPEN, onOpen);
        wxUIActionSimulator input;
        input.MouseMove(main->GetScreenRect().GetPosition() + wxPoint(200, 200));
        SettleScreen(100);
        input.Char(WXK_F10);
        EXPECT_TRUE(PumpUntil([&]() { return opened.size() == 1; }));
        SettleScreen(100);
        for (size_t i = 1; i < bar->GetMenuCount(); ++i)
        {
            input.Char(WXK_RIGHT);
            EXPECT_TRUE(PumpUntil([&]() { return opened.size() == i + 1; })) << i;
        }
        input.Char(WXK_ESCAPE);
        input.Char(WXK_ESCAPE);
        SettleScreen(100);
        main->Unbind(wxEVT_MENU_OPEN, onOpen);
        std::vector<int> all;
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            all.push_back(static_cast<int>(i));
        EXPECT_EQ(opened, all);
    }

    // Options, each page shown once from its tree.
    OpenAndEscape(main, VWX::FRAME_CMD_OPTIONS,
                  [](wxDialog* dialog)
                  {
                      auto* sheet = dynamic_cast<VWX::COptionsPropSheet*>(dialog);
                      ASSERT_NE(sheet, nullptr);
                      wxTreebook* book = sheet->GetTreebook();
                      for (size_t page = 0; page < book->GetPageCount(); ++page)
                      {
                          book->SetSelection(page);
                          Pump();
                      }
                      book->GetTreeCtrl()->SetFocus();
                  });
    OpenAndEscape(main, wxID_ABOUT);

    // The Getting Started pages and the guides open windows of their own.
    for (int command : {VWX::FRAME_CMD_GS_WS, VWX::FRAME_CMD_GS_STREAM, VWX::FRAME_CMD_GS_MERGING,
                        VWX::FRAME_CMD_GS_PROJECTS})
    {
        SCOPED_TRACE(command);
        wxCommandEvent event(wxEVT_MENU, command);
        main->ProcessEvent(event);
        ASSERT_TRUE(PumpUntil([main]() { return !OtherWindows(main).empty(); }));
        SettleScreen(300);
        for (wxTopLevelWindow* window : OtherWindows(main))
            window->Close();
        EXPECT_TRUE(PumpUntil([main]() { return OtherWindows(main).empty(); }));
    }
    // Both guides open in the help viewer, at the size it asks for in the middle of the screen,
    // and Escape closes it, also after a search; neither is said to be missing.
    for (const auto& [command, search] : {std::pair{VWX::FRAME_CMD_USER_GUIDE, false},
                                          {VWX::FRAME_CMD_USER_GUIDE, true},
                                          {VWX::FRAME_CMD_ADMIN_GUIDE, false}})
    {
        SCOPED_TRACE(command);
        SCOPED_TRACE(search ? "after a search" : "at once");
        CModalHook hook;
        hook.m_fAnswer = [](wxDialog* dialog)
        {
            ADD_FAILURE() << "a box: " << dialog->GetTitle().utf8_string();
            return static_cast<int>(wxID_OK);
        };
        wxCommandEvent event(wxEVT_MENU, command);
        main->ProcessEvent(event);
        ASSERT_TRUE(PumpUntil([main]() { return !OtherWindows(main).empty(); }));
        SettleScreen(500);
        auto* help = dynamic_cast<wxHtmlHelpFrame*>(OtherWindows(main).front());
        ASSERT_NE(help, nullptr);
        const wxRect area = wxDisplay(0u).GetClientArea();
        const wxRect shown = help->GetRect();
        EXPECT_GE(shown.width, std::min(900, area.width) - 40) << shown.width;
        EXPECT_GE(shown.height, std::min(640, area.height) - 60) << shown.height;
        EXPECT_LE(std::abs(shown.x + shown.width / 2 - (area.x + area.width / 2)), 40)
            << "not in the middle: " << shown.x << "," << shown.y;
        if (search)
        {
            // Typed into the search field and started with its button, as the user does.
            wxHtmlHelpWindow* inside = help->GetHelpWindow();
            ASSERT_NE(inside, nullptr);
            auto* text = dynamic_cast<wxTextCtrl*>(inside->FindWindow(wxID_HTML_SEARCHTEXT));
            wxWindow* button = inside->FindWindow(wxID_HTML_SEARCHBUTTON);
            ASSERT_TRUE(text && button);
            text->ChangeValue(L"workspace");
            wxCommandEvent start(wxEVT_BUTTON, wxID_HTML_SEARCHBUTTON);
            start.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(start);
            SettleScreen(300);
            Screenshot(help, "tour-help-search");
        }
        else
            Screenshot(help, "tour-help");
        if (!search)
            help->Raise();
        SettleScreen(100);
        wxUIActionSimulator().Char(WXK_ESCAPE);
        EXPECT_TRUE(PumpUntil([main]() { return OtherWindows(main).empty(); }))
            << "Escape left the viewer open";
        for (wxTopLevelWindow* window : OtherWindows(main))
            window->Close();
        EXPECT_TRUE(PumpUntil([main]() { return OtherWindows(main).empty(); }));
    }

    // The log pane in and out.
    main->ActivateLogView();
    SettleScreen(200);
    wxCommandEvent hide(wxEVT_MENU, VWX::FRAME_CMD_SHOW_LOG);
    hide.SetInt(0);
    main->ProcessEvent(hide);
    Pump();

    main->Close(true);
    Pump();
    captured.Restore();
    const std::vector<std::string> complaints = captured.GtkComplaints();
    EXPECT_TRUE(complaints.empty())
        << complaints.size()
        << " lines, the first: " << (complaints.empty() ? "" : complaints.front());

    // Only the program's own folders are made in the home folder: the configuration folder
    // (the home is the configuration base here) and the data base folder.
    const std::set<std::string> allowed = {"tarnix", ".local"};
    for (const std::string& name : Entries(m_tHome.Path()))
    {
        const bool ours = homeBefore.count(name) || allowed.count(name);
        EXPECT_TRUE(ours) << "made in the home folder: " << name;
    }
}

} // namespace
} // namespace TARNIX::TEST
