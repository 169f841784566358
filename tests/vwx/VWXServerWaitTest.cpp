// The one wait of the GUI thread on its own, with a wait of the thread that polls it as a
// server call's wait does: before its progress shows, the windows paint and nothing else runs
// inside the caller.

#include "vwx/app/VWXServerWait.h"
#include "vrm/VRMCancellableWait.h"
#include "vwx/VWXTestSupport.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include <chrono>
#include <thread>

namespace TARNIX::TEST
{
namespace
{

class ServerWaitTest : public CGuiTest
{
};

// A server call that waits before its progress is due: a window that needs painting paints
// meanwhile, while what was posted to the program (a call, a menu command) runs only after
// the wait.
TEST_F(ServerWaitTest, TheWindowsPaintBeforeTheProgressShowsAndNothingElseRuns)
{
    constexpr int kCommand = wxID_HIGHEST + 4128;
    wxFrame frame(nullptr, wxID_ANY, L"Waiting", wxDefaultPosition, wxSize(300, 200));
    auto* panel = new wxPanel(&frame);
    int paintsInside = 0, commands = 0, commandsInside = 0;
    bool called = false, calledInside = false;
    panel->Bind(wxEVT_PAINT,
                [&](wxPaintEvent&)
                {
                    wxPaintDC dc(panel);
                    paintsInside += VWX::CProgressServerWait::IsWaiting() ? 1 : 0;
                });
    frame.Bind(
        wxEVT_MENU,
        [&](wxCommandEvent&)
        {
            ++commands;
            commandsInside += VWX::CProgressServerWait::IsWaiting() ? 1 : 0;
        },
        kCommand);
    frame.Show();
    ASSERT_TRUE(WaitUntil([&] { return panel->IsShownOnScreen(); }));
    SettleScreen();

    wxTheApp->CallAfter(
        [&]
        {
            called = true;
            calledInside = VWX::CProgressServerWait::IsWaiting();
        });
    wxCommandEvent command(wxEVT_MENU, kCommand);
    command.SetEventObject(&frame);
    wxQueueEvent(frame.GetEventHandler(), command.Clone());
    panel->Refresh();
    {
        // The program's clock stands still: the progress is never due.
        VWX::CProgressServerWait wait(1000);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (paintsInside == 0 && std::chrono::steady_clock::now() < until)
        {
            ASSERT_FALSE(VRM::CCancellableWait::Cancelled());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(wait.WasCancelled());
    }
    EXPECT_GT(paintsInside, 0);
    EXPECT_FALSE(called);
    EXPECT_EQ(commands, 0);
    Pump();
    EXPECT_TRUE(called);
    EXPECT_FALSE(calledInside);
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(commandsInside, 0);
}

// The user presses Escape in a window while a server call waits, before its progress is due:
// the key is the user's cancel from that first moment (held back until the progress showed, it
// would come once the progress had disabled the window, and be lost), and it reaches the
// window once, after the wait.
TEST_F(ServerWaitTest, EscapeBeforeTheProgressShowsCancelsTheWait)
{
    wxFrame frame(nullptr, wxID_ANY, L"Waiting", wxDefaultPosition, wxSize(300, 200));
    auto* panel = new wxPanel(&frame);
    int escapes = 0, escapesInside = 0;
    frame.Bind(wxEVT_CHAR_HOOK,
               [&](wxKeyEvent& key)
               {
                   if (key.GetKeyCode() == WXK_ESCAPE)
                   {
                       ++escapes;
                       escapesInside += VWX::CProgressServerWait::IsWaiting() ? 1 : 0;
                   }
                   key.Skip();
               });
    frame.Show();
    ASSERT_TRUE(WaitUntil([&] { return panel->IsShownOnScreen(); }));
    frame.Raise();
    panel->SetFocus();
    SettleScreen();
    bool cancelled = false;
    {
        // The program's clock stands still: the progress is never due.
        VWX::CProgressServerWait wait(1000);
        wxUIActionSimulator keys;
        keys.Char(WXK_ESCAPE);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!cancelled && std::chrono::steady_clock::now() < until)
        {
            cancelled = VRM::CCancellableWait::Cancelled();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(wait.WasCancelled(), cancelled);
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(escapes, 0);
    Pump();
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(escapesInside, 0);
}

} // namespace
} // namespace TARNIX::TEST
