#include "vwx/VWXWaitTestSupport.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace TARNIX::TEST
{

namespace
{

constexpr int kCommand = wxID_HIGHEST + 4127; // the menu command posted during a wait

// The first of the buttons named that the window holds.
wxWindow* Button(wxWindow* window, std::initializer_list<int> ids)
{
    for (int id : ids)
        if (wxWindow* button = window->FindWindow(id))
            return button;
    return nullptr;
}

void Click(wxWindow* button)
{
    ASSERT_NE(button, nullptr) << "the window has no such button";
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    wxQueueEvent(button->GetEventHandler(), click.Clone());
}

// Where a menu command goes: the window that opened a dialog, else the window itself.
wxWindow* CommandTarget(wxWindow* window)
{
    wxWindow* top = wxGetTopLevelParent(window);
    if (wxDynamicCast(top, wxDialog) && top->GetParent())
        return wxGetTopLevelParent(top->GetParent());
    return top;
}

void Post(TGesture gesture, wxWindow* window, wxWindow* commandTarget)
{
    wxWindow* top = wxGetTopLevelParent(window);
    switch (gesture)
    {
    case TGesture::CANCEL:
        Click(Button(top, {wxID_CANCEL, XRCID("btnCancel")}));
        break;
    case TGesture::SECOND_OK:
        Click(Button(top, {wxID_OK, XRCID("btnFinish"), XRCID("btnOK"), XRCID("btnOk")}));
        break;
    case TGesture::ESCAPE:
    {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_ESCAPE;
        key.SetEventObject(window);
        wxQueueEvent(window->GetEventHandler(), key.Clone());
        break;
    }
    case TGesture::COMMAND:
    {
        wxCommandEvent command(wxEVT_MENU, kCommand);
        command.SetEventObject(commandTarget);
        wxQueueEvent(commandTarget->GetEventHandler(), command.Clone());
        break;
    }
    case TGesture::CLOSE:
        top->Close();
        break;
    }
}

} // namespace

const char* GestureName(TGesture gesture)
{
    switch (gesture)
    {
    case TGesture::CANCEL:
        return "Cancel";
    case TGesture::SECOND_OK:
        return "a second OK";
    case TGesture::ESCAPE:
        return "Escape";
    case TGesture::COMMAND:
        return "a menu command";
    case TGesture::CLOSE:
        return "the close box";
    }
    return "?";
}

void RunWaitTable(CPeerServer& server, CTestClock& clock, const std::vector<TWaitCase>& cases)
{
    TWaitServer side;
    side.m_fnHeldCount = [&server] { return server.GetHeldCount(); };
    side.m_fnRelease = [&server] { server.ReleaseHeld(); };
    side.m_fnAdvance = [&clock] { clock.AdvanceMs(1000); };
    RunWaitTable(side, cases);
}

void RunWaitTable(const TWaitServer& server, const std::vector<TWaitCase>& cases)
{
    for (const TWaitCase& test : cases)
        for (const auto& row : test.m_aResults)
        {
            // Named apart: the lambdas below take the gesture, which a structured binding
            // cannot give them in C++17.
            const TGesture gesture = row.first;
            const int expected = row.second;
            SCOPED_TRACE(std::string(test.m_pszName) + ", " + GestureName(gesture));
            const int heldBefore = server.m_fnHeldCount();
            std::atomic<bool> held{false}, done{false};
            bool acted = false;
            // Set by a call posted right behind the gesture: the gesture has been handed out.
            auto seen = std::make_shared<bool>(false);
            int ticks = 0, rounds = 0, commands = 0, commandsInside = 0;
            wxWeakRef<wxWindow> target;
            const auto onCommand = [&](wxCommandEvent&)
            {
                ++commands;
                commandsInside += VWX::CProgressServerWait::IsWaiting() ? 1 : 0;
            };
            // Once the answer is held, the program's clock moves on so that a progress that
            // waits for its moment shows and the wait runs the windows' events; the answer is
            // served once the gesture has been taken, or when the case went wrong.
            std::thread server_side(
                [&]
                {
                    for (int i = 0; i < 3000 && server.m_fnHeldCount() == heldBefore; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    // The clock first: a wait whose gesture is taken has its moment behind it.
                    server.m_fnAdvance();
                    held = true;
                    for (int i = 0; i < 3000 && !done; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    server.m_fnRelease();
                });
            wxTimer watch;
            watch.Bind(wxEVT_TIMER,
                       [&](wxTimerEvent&)
                       {
                           if (done || !held)
                               return;
                           if (!acted)
                           {
                               acted = true;
                               wxWindow* window = test.m_fnWindow();
                               if (!window)
                               {
                                   ADD_FAILURE() << "no window to act on";
                                   done = true;
                                   return;
                               }
                               target = CommandTarget(window);
                               target->Bind(wxEVT_MENU, onCommand, kCommand);
                               Post(gesture, window, target.get());
                               wxTheApp->CallAfter([seen] { *seen = true; });
                               return;
                           }
                           // A few rounds of the wait's events once the gesture was handed
                           // out, however long a loaded machine takes to get there.
                           if ((*seen && ++ticks >= 5) || ++rounds >= 500)
                               done = true;
                       });
            if (test.m_fnHold)
                test.m_fnHold();
            watch.Start(20);
            const int result = test.m_fnRun();
            watch.Stop();
            done = true;
            server_side.join();
            EXPECT_TRUE(acted) << "the wait ended before the server held its answer";
            EXPECT_EQ(result, expected);
            EXPECT_TRUE(WaitUntil([] { return !VWX::CProgressServerWait::IsWaiting(); }));
            EXPECT_TRUE(WaitUntil([&] { return server.m_fnHeldCount() == heldBefore; }));
            EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
            Pump();
            EXPECT_EQ(commands, gesture == TGesture::COMMAND ? 1 : 0);
            EXPECT_EQ(commandsInside, 0);
            if (target.get())
                target->Unbind(wxEVT_MENU, onCommand, kCommand);
            if (test.m_fnAfter)
                test.m_fnAfter();
        }
}

} // namespace TARNIX::TEST
