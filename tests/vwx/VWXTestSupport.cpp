#include "vwx/VWXTestSupport.h"

#include "vrm/VRMConnectDB.h"
#include "vro/VROMIMEAppConfig.h"
#include "vwx/VWXApplication.h"
#include "vwx/VWXCommonMenu.h"
#include "vwx/VWXFrame.h"
#include "vwx/VWXServerTree.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/graphics.h>
#include <wx/log.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstring>
#include <dlfcn.h>

namespace TARNIX::TEST
{

namespace
{

// Keeps the errors the toolkit's log receives, from any thread.
class CRecordingLog : public wxLog
{
public:
    std::vector<std::string> Take()
    {
        VCM::CAutoMutex lock(m_oLock);
        std::vector<std::string> errors;
        errors.swap(m_aErrors);
        return errors;
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        if (level > wxLOG_Warning)
            return;
        VCM::CAutoMutex lock(m_oLock);
        m_aErrors.push_back(msg.utf8_string());
    }

private:
    VCM::CMutex m_oLock;                // guards m_aErrors
    std::vector<std::string> m_aErrors; // errors and warnings since the last Take
};

CRecordingLog* s_pLog = nullptr; // installed by the first test

// Notes a paint of the window it watches.
class CPaintWatch : public wxEvtHandler
{
public:
    void OnPaint(wxPaintEvent& event)
    {
        m_bPainted = true;
        event.Skip();
    }
    bool m_bPainted = false; // a paint event arrived
};

// The function of that name of the cairo library the toolkit loaded; null when there is none.
template <typename Function>
Function CairoFunction(const char* name)
{
    Function function = nullptr;
    if (void* symbol = dlsym(RTLD_DEFAULT, name))
        std::memcpy(&function, &symbol, sizeof function);
    return function;
}

// The toolkit draws through cairo, which keeps what it last read of the screen's surface and
// takes it for the screen's content until told otherwise; the windows on it draw through
// surfaces of their own. Tells it the screen changed, so a grab reads it from the X server.
void MarkScreenChanged(wxScreenDC& screen)
{
    using TMarkDirty = void (*)(void*);
    using TGetTarget = void* (*)(void*);
    static const TMarkDirty markDirty = CairoFunction<TMarkDirty>("cairo_surface_mark_dirty");
    static const TGetTarget getTarget = CairoFunction<TGetTarget>("cairo_get_target");
    wxGraphicsContext* context = screen.GetGraphicsContext();
    void* cairo = context ? context->GetNativeContext() : nullptr;
    if (markDirty && getTarget && cairo)
        markDirty(getTarget(cairo));
}

} // namespace

CRecordingFrame::CRecordingFrame() : wxFrame(nullptr, wxID_ANY, L"Tarnix test frame")
{
    CreateStatusBar();
    SetSize(400, 300);
}

void CRecordingFrame::Record(const char* kind, const wxString& text)
{
    VCM::CAutoMutex lock(m_oLock);
    m_aMessages.push_back(std::string(kind) + ": " + text.utf8_string());
}

std::vector<std::string> CRecordingFrame::Messages()
{
    VCM::CAutoMutex lock(m_oLock);
    return m_aMessages;
}

void CRecordingFrame::OnNotification(VRM::IConnectionProxyBase*, unsigned int a, unsigned int b,
                                     unsigned int c)
{
    if (!wxIsMainThread())
        m_bNotificationsOnGui = false;
    ++m_nNotifications;
    Record("notification", wxString::Format(L"%u %u %u", a, b, c));
}

int CModalHook::Enter(wxDialog* dialog)
{
    m_aShown.push_back(dialog->GetTitle());
    if (m_fAnswer)
    {
        const int answer = m_fAnswer(dialog);
        if (answer != wxID_NONE)
            return answer;
    }
    if (m_fAction)
    {
        auto action = m_fAction;
        wxWeakRef<wxDialog> weak(dialog);
        wxTheApp->CallAfter(
            [action, weak]()
            {
                if (wxDialog* shown = weak.get())
                    action(shown);
            });
    }
    return wxID_NONE;
}

CGuiTest::CGuiTest() = default;
CGuiTest::~CGuiTest() = default;

void CGuiTest::SetUp()
{
    CTempHomeTest::SetUp();
    // The application's connection database keeps the folder of its first open; each test
    // has its own in its temporary home instead, so no registration outlives the test.
    m_pOuterConnectDB = VRM::CConnectDB::GetDB();
    m_pConnectDB = std::make_unique<VRM::CConnectDB>(VCM::CFilePath());
    // The file types' settings are filled with the defaults by the first use in a process;
    // each test's home starts without settings, so its first use fills them again.
    VRO::CMIMEAppConfig::s_bInitialized = false;
    if (!s_pLog)
    {
        s_pLog = new CRecordingLog;
        delete wxLog::SetActiveTarget(s_pLog);
    }
    TakeLoggedErrors();
    VRM::SetClock(&m_oClock);
    VWX::CApplication& app = wxGetApp();
    app.SetFrame(nullptr);
    ASSERT_TRUE(app.OnInit());
    m_pFrame = new CRecordingFrame;
    app.SetFrame(m_pFrame);
    app.SetTopWindow(m_pFrame);
    m_pFrame->Show();
    Pump();
}

void CGuiTest::TearDown()
{
    DestroyWindows();
    // Connection nodes made for this test's registrations go with it.
    VWX::EmptyServerNodeFactory();
    Pump();
    // The program's temporary folder lasts as long as the process: the files a test made
    // there go with it.
    wxGetApp().OnExitBase();
    m_pConnectDB.reset();
    VRM::s_poConnectDB = m_pOuterConnectDB;
    VRM::SetClock(nullptr);
    CTempHomeTest::TearDown();
}

void CGuiTest::DestroyWindows()
{
    VWX::CApplication& app = wxGetApp();
    Pump();
    app.SetFrame(nullptr);
    for (wxWindow* window : wxTopLevelWindows)
        window->Destroy();
    Pump();
    // A window destroyed on the way (from a close handler, say) goes with the next passes.
    PumpUntil(
        []
        {
            for (wxWindow* window : wxTopLevelWindows)
                window->Destroy();
            return wxTopLevelWindows.empty();
        },
        100);
}

VWX::CFrame* CGuiTest::StartRealFrame()
{
    VWX::CApplication& app = wxGetApp();
    app.SetFrame(nullptr);
    m_pFrame->Destroy();
    m_pFrame = nullptr;
    Pump();
    VWX::CFrame* main = new VWX::CFrame;
    app.SetFrame(main);
    main->Initialise();
    return main;
}

void Pump(int passes)
{
    for (int i = 0; i < passes; ++i)
    {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        while (loop && loop->Pending())
            loop->Dispatch();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

bool PumpUntil(const std::function<bool()>& condition, int passes)
{
    for (int i = 0; i < passes; ++i)
    {
        if (condition())
            return true;
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop)
        {
            if (loop->Pending())
                loop->Dispatch();
            else
                loop->DispatchTimeout(5); // waits for an event, not for a fixed time
        }
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    return condition();
}

bool WaitUntil(const std::function<bool()>& condition, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end)
        if (PumpUntil(condition, 50))
            return true;
    return condition();
}

wxImage Screenshot(wxWindow* window, const std::string& name)
{
    // A window mapped a moment ago shows what lay there before (GTK gives it no background)
    // until it is painted: wait for a paint of its top-level window asked for here. Its
    // children paint in the same pass, and the grab goes to the X server after the drawing.
    wxWindow* top = wxGetTopLevelParent(window);
    if (!top)
        top = window;
    CPaintWatch watch;
    top->Bind(wxEVT_PAINT, &CPaintWatch::OnPaint, &watch);
    top->Refresh();
    window->Refresh();
    if (top->IsShownOnScreen())
        PumpUntil([&] { return watch.m_bPainted; }, 1000);
    top->Unbind(wxEVT_PAINT, &CPaintWatch::OnPaint, &watch);
    Pump();
    return GrabScreen(window->GetScreenRect(), name);
}

wxImage GrabScreen(const wxRect& rect, const std::string& name)
{
    wxBitmap bitmap(rect.width, rect.height);
    {
        wxScreenDC screen;
        MarkScreenChanged(screen);
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    wxImage image = bitmap.ConvertToImage();
    const wxString folder = wxString(TARNIX_TEST_BINARY_DIR) + L"/tests/screenshots";
    wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
    image.SaveFile(folder + L"/" + wxString::FromUTF8(name) + L".png", wxBITMAP_TYPE_PNG);
    return image;
}

std::string CutShort(wxWindow* window)
{
    const auto name = [](wxWindow* w) { return wxString(w->GetClassInfo()->GetClassName()); };
    const auto text = [](const wxRect& r)
    { return wxString::Format(L"(%d,%d %dx%d)", r.x, r.y, r.width, r.height); };
    if (!window->IsShownOnScreen())
        return (name(window) + L" is not shown").ToStdString();
    const wxSize size = window->GetSize();
    const wxSize need = window->GetBestSize();
    if (size.x < need.x || size.y < need.y)
        return wxString::Format(L"%s is %dx%d and needs %dx%d", name(window), size.x, size.y,
                                need.x, need.y)
            .ToStdString();
    const wxRect rect = window->GetScreenRect();
    for (wxWindow* outer = window->GetParent(); outer; outer = outer->GetParent())
    {
        const wxRect client(outer->ClientToScreen(wxPoint(0, 0)), outer->GetClientSize());
        if (!client.Contains(rect))
            return (name(window) + L" " + text(rect) + L" leaves " + name(outer) + L" " +
                    text(client))
                .ToStdString();
        if (outer->IsTopLevel())
            break;
    }
    return std::string();
}

int CountPixels(const wxImage& image, const wxRect& rect,
                const std::function<bool(unsigned char, unsigned char, unsigned char)>& test)
{
    int count = 0;
    const wxRect clipped = rect.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    for (int y = clipped.y; y <= clipped.GetBottom(); ++y)
        for (int x = clipped.x; x <= clipped.GetRight(); ++x)
            if (test(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)))
                ++count;
    return count;
}

bool IsDarkPixel(unsigned char r, unsigned char g, unsigned char b)
{
    return r < 100 && g < 100 && b < 100;
}

std::string ShownMenuItems(VWX::CFrameBase& frame, const std::function<void()>& show)
{
    std::string seen;
    wxTheApp->CallAfter(
        [&]
        {
            if (VWX::CCommonMenu* menu = frame.GetShownPopupMenu())
                for (wxMenuItem* item : menu->GetMenuItems())
                    seen += item->IsSeparator() ? "- " : std::to_string(item->GetId()) + " ";
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
    show();
    return seen;
}

bool ClickAndWait(wxWindow* window, const std::function<bool()>& condition)
{
    wxUIActionSimulator simulator;
    const wxRect rect = window->GetScreenRect();
    simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
    Pump();
    simulator.MouseClick();
    // However slowly a loaded X server delivers the click.
    return WaitUntil(condition, 30);
}

std::vector<std::string> TakeLoggedErrors()
{
    wxLog::FlushActive();
    return s_pLog ? s_pLog->Take() : std::vector<std::string>();
}

void SettleScreen(int milliseconds)
{
    wxStopWatch watch;
    while (watch.Time() < milliseconds)
    {
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        {
            while (loop->Pending())
                loop->Dispatch();
            loop->DispatchTimeout(20);
        }
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

} // namespace TARNIX::TEST
