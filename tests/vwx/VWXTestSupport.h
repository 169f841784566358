#pragma once

// The GUI's test harness. Every test runs in a real window of the X server that xvfb-run
// gives, inside a temporary home folder, with the application object started the way the
// program starts it (without the main window, in whose place a recording frame stands).
//
// Helpers:
// - PumpUntil: processes events and idle time until a condition holds, at most a bounded
//   number of passes; it waits only for events, never for a fixed time.
// - CModalHook: sees every modal dialog before it runs; a test answers it at once or acts on
//   the running dialog (clicks through the toolkit's input simulator) from a callback.
// - Screenshot and pixel probes of a window; the pictures go to <build>/tests/screenshots.
// - CTestClock: the one clock of the program, moved forward by the test.

#include "common/TestTempHome.h"
#include "vcm/VCMMutex.h"
#include "vrm/VRMClock.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNodeTypes.h"
#include "vwx/services/VWXServices.h"

#include <wx/frame.h>
#include <wx/modalhook.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TARNIX::VRM
{
class CConnectDB;
}

namespace TARNIX::VWX
{
class CFrame;
}

namespace TARNIX::TEST
{

// Every displayed message and notification the code under test sent to the main window.
class CRecordingFrame : public wxFrame, public VWX::CFrameBase
{
public:
    CRecordingFrame();

    wxWindow* GetFrameWindow() override { return this; }
    void DisplayInfoMsg(const wxString& text) override { Record("info", text); }
    void DisplayNtfMsg(const wxString& text) override { Record("ntf", text); }
    void DisplayWarningMsg(const wxString& text) override { Record("warning", text); }
    void DisplayErrorMsg(const wxString& text, bool) override { Record("error", text); }
    void OnNotification(VRM::IConnectionProxyBase* proxy, unsigned int a, unsigned int b,
                        unsigned int c) override;

    // "<kind>: <text>" in arrival order.
    std::vector<std::string> Messages();
    // The GUI thread handled every notification recorded.
    bool NotificationsOnGuiThread() const { return m_bNotificationsOnGui; }
    int NotificationCount() const { return m_nNotifications.load(); }

private:
    void Record(const char* kind, const wxString& text);

    VCM::CMutex m_oLock;                  // guards m_aMessages
    std::vector<std::string> m_aMessages; // what was displayed
    std::atomic<int> m_nNotifications{0}; // notifications seen
    bool m_bNotificationsOnGui = true;    // every notification came on the GUI thread
};

// The program's clock, moved by the test.
class CTestClock : public VRM::IClock
{
public:
    virtual ~CTestClock() = default;
    uint64_t NowMicroseconds() override { return m_nNow.load(); }
    void AdvanceMs(uint64_t ms) { m_nNow += ms * 1000; }

private:
    std::atomic<uint64_t> m_nNow{1000000000}; // starts far from 0
};

// Sees every modal dialog before it runs.
class CModalHook : public wxModalDialogHook
{
public:
    // The answer returns the dialog's result at once without showing it (wxID_NONE: show
    // it); the action runs once the dialog is running.
    std::function<int(wxDialog*)> m_fAnswer;
    std::function<void(wxDialog*)> m_fAction;
    std::vector<wxString> m_aShown; // titles or messages of the dialogs seen, in order

    CModalHook() { Register(); }
    ~CModalHook() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}
};

// A test with a temporary home, the application started and a recording main window. Many
// tests run one after another in one process: each has a connection database of its own in
// its home (so its registrations go with it), and TearDown leaves nothing of the test for the
// next: no window, no pending event, no file in the program's temporary folder and no node of
// the server factory.
class CGuiTest : public CTempHomeTest
{
public:
    CGuiTest();
    ~CGuiTest() override;

protected:
    void SetUp() override;
    void TearDown() override;
    // Destroys every top-level window once what is pending has run, the main window unset
    // first; what the windows post on the way is processed.
    void DestroyWindows();
    // Puts the program's real main window, initialised but not shown, in the recording
    // frame's place (m_pFrame is null from then on).
    VWX::CFrame* StartRealFrame();

    CRecordingFrame* m_pFrame = nullptr; // destroyed in TearDown
    CTestClock m_oClock;                 // installed for the test

private:
    std::unique_ptr<VRM::CConnectDB> m_pConnectDB; // the test's, in its home
    VRM::CConnectDB* m_pOuterConnectDB = nullptr;  // the process-wide one before the test
};

// Runs events and idle time until the condition holds; false when it did not within the
// bound of passes.
bool PumpUntil(const std::function<bool()>& condition, int passes = 500);
// Processes events and idle time until a condition that another thread or a peer brings
// about holds, however slowly a loaded machine gets there; the minute's bound only keeps a
// broken test from hanging.
bool WaitUntil(const std::function<bool()>& condition, int seconds = 60);
// Processes what is pending now.
void Pump(int passes = 3);
// The window as it is on screen once its top-level window and the windows the toolkit draws
// in it have painted anew and the pixels have settled, saved as
// <build>/tests/screenshots/<name>.png.
wxImage Screenshot(wxWindow* window, const std::string& name);
// The screen's rectangle once its pixels have settled, saved the same way.
wxImage GrabScreen(const wxRect& rect, const std::string& name);
// With TARNIX_WRITE_HELP=1 in the environment, a screenshot becomes the picture <name>.png of
// a help book (resources/gui/help/<book>/images), at most 560 pixels wide (the page of the help
// viewer at its first size shows it whole); otherwise nothing.
void HelpPicture(const wxImage& shot, const std::string& book, const std::string& name);
// Pixels of the image's rectangle for which the predicate holds.
int CountPixels(const wxImage& image, const wxRect& rect,
                const std::function<bool(unsigned char, unsigned char, unsigned char)>& test);
// Why the window does not show whole: empty when it is shown on screen, is at least as wide
// and high as its best size asks and lies inside the client area of every window around it
// up to its top-level window; otherwise which window cuts it and the sizes in question.
std::string CutShort(wxWindow* window);
// Text pixels: dark on the light background.
bool IsDarkPixel(unsigned char r, unsigned char g, unsigned char b);
// Runs show, which opens a pop-up menu through the main window, and returns the menu's items
// as it was shown: each an id or "-" for a separator, followed by a space. The menu is closed
// with Escape.
std::string ShownMenuItems(VWX::CFrameBase& frame, const std::function<void()>& show);
// Moves the pointer to the window's centre and clicks it with the input simulator; the
// events are processed until the condition holds (at most half a minute).
bool ClickAndWait(wxWindow* window, const std::function<bool()>& condition);
// Processes events until every top-level window shown has painted anew and the screen under
// them has settled, so that the X server shows what the windows drew. It waits for the
// paints and the pixels, never for a fixed time; the number older callers pass is not used.
void SettleScreen(int milliseconds = 800);

// A kind a window family declares itself, and whether a stream's factory makes it (else the
// repository's).
struct TFamilyKind
{
    VWX::TNodeType kind;
    bool stream;
};
// Expects each kind on one row of its factory's table, however many of the family's install
// functions registered it, and made through a maker.
void ExpectOneRowAndAMakerEach(const std::vector<TFamilyKind>& kinds);

// Standard error goes to the file while the object lives (or until Restore); GtkComplaints
// gives the lines GTK, GDK, GLib or pixman printed there.
class CCapturedStderr
{
public:
    explicit CCapturedStderr(const std::string& path);
    ~CCapturedStderr() { Restore(); }
    CCapturedStderr(const CCapturedStderr&) = delete;
    CCapturedStderr& operator=(const CCapturedStderr&) = delete;
    void Restore();
    std::string Text() const;
    std::vector<std::string> GtkComplaints() const;

private:
    std::string m_strPath; // the file standard error went to
    int m_nSaved = -1;     // the original standard error; -1 once restored
};
// The toolkit gives the top-level window the size of a pixel or two it gives a window that the
// window manager has not yet answered (its frame's edges, the size it asked for): what the
// window and its controls meet on a busy desktop, where the answer comes late.
void GiveNoRoom(wxWindow* window);

// Errors the toolkit's log received since the last call.
std::vector<std::string> TakeLoggedErrors();

} // namespace TARNIX::TEST
