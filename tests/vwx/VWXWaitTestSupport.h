#pragma once

// The table of what a user does to a window while one of its server calls waits, shared by the
// families' test programs. Each family lists its waits (a sheet's OK, a wizard's Finish, a tree
// command, a list refresh) with the answer the server holds back; the table posts each gesture
// once that answer is held, then lets the server answer, and checks:
// 1. the wait ends once and answers what the user chose (a Cancel, Escape or close ends a
//    window cancelled, a second OK is one OK, a menu command leaves the wait's own outcome);
// 2. a menu command posted meanwhile runs once, after the wait, never inside it;
// 3. nothing ends twice: the test main fails on the toolkit's assertion that a dialog ended
//    twice, and every wait and held answer is over when the case ends.

#include "peer/PeerServer.h"
#include "vwx/VWXTestSupport.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class wxWindow;

namespace TARNIX::TEST
{

// What the user does while the wait runs.
enum class TGesture
{
    CANCEL,    // a click on the window's Cancel
    SECOND_OK, // a click on its OK or Finish again
    ESCAPE,    // Escape in the window
    COMMAND,   // a menu command to the window that opened it (the main window for a view)
    CLOSE,     // the window's close box
};

const char* GestureName(TGesture gesture);

// One wait of a family's window.
struct TWaitCase
{
    const char* m_pszName;
    // Makes the server hold the answer the wait waits for, from the next message on; empty
    // when the run itself arms the hold once what it does first has been answered.
    std::function<void()> m_fnHold;
    // Runs the window or command from its start to its end on the GUI thread; what it answered
    // (a dialog's end code; for a command 1 when it claims success, else 0).
    std::function<int()> m_fnRun;
    // The window the user acts on, asked while the wait runs.
    std::function<wxWindow*()> m_fnWindow;
    // Each gesture tried, with the answer that is the user's choice.
    std::vector<std::pair<TGesture, int>> m_aResults;
    // After each run, once the held answer is served (may be empty).
    std::function<void()> m_fnAfter;
};

// What the table asks of the server side that holds the answers: the stateful test server
// (its HOLD faults) or a scripted peer (its Hold step, for a wait on a server of its own, such
// as a connection test).
struct TWaitServer
{
    std::function<int()> m_fnHeldCount; // the answers held back now
    std::function<void()> m_fnRelease;  // serves them
    std::function<void()> m_fnAdvance;  // moves the program's clock past a progress's moment
};

// Runs every case with every gesture of its list, each in its own trace.
void RunWaitTable(const TWaitServer& server, const std::vector<TWaitCase>& cases);
// The same against the stateful test server, the program's clock the test's.
void RunWaitTable(CPeerServer& server, CTestClock& clock, const std::vector<TWaitCase>& cases);

} // namespace TARNIX::TEST
