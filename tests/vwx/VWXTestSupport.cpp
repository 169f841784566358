#include "vwx/VWXTestSupport.h"

#include "vrm/VRMConnectDB.h"
#include "vro/VROMIMEAppConfig.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXToolkitFunction.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/views/VWXCommonMenu.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/graphics.h>
#include <wx/log.h>
#include <wx/region.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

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

// The toolkit draws through cairo, which keeps what it last read of the screen's surface and
// takes it for the screen's content until told otherwise; the windows on it draw through
// surfaces of their own. Tells it the screen changed, so a grab reads it from the X server.
void MarkScreenChanged(wxScreenDC& screen)
{
    using TMarkDirty = void (*)(void*);
    using TGetTarget = void* (*)(void*);
    static const TMarkDirty markDirty =
        VWX::ToolkitFunction<TMarkDirty>("cairo_surface_mark_dirty");
    static const TGetTarget getTarget = VWX::ToolkitFunction<TGetTarget>("cairo_get_target");
    wxGraphicsContext* context = screen.GetGraphicsContext();
    void* cairo = context ? context->GetNativeContext() : nullptr;
    if (markDirty && getTarget && cairo)
        markDirty(getTarget(cairo));
}

// Notes the paints of the windows it watches, asked for anew when the watch starts: the
// top-level window and every window of the toolkit's own drawing in it that shows on screen
// (a native control gets no paint event of its own).
class CPaintWatch : public wxEvtHandler
{
public:
    explicit CPaintWatch(wxWindow* top)
    {
        Watch(top);
        for (wxWindow* window : m_aWatched)
            window->Refresh();
    }
    ~CPaintWatch() override
    {
        for (wxWindow* window : m_aWatched)
            if (window)
                window->Unbind(wxEVT_PAINT, &CPaintWatch::OnPaint, this);
    }
    CPaintWatch(const CPaintWatch&) = delete;
    CPaintWatch& operator=(const CPaintWatch&) = delete;
    bool AllPainted() const
    {
        for (wxWindow* window : m_aWatched)
            if (window && !Painted(window))
                return false;
        return true;
    }
    bool Painted(wxWindow* window) const { return m_aPainted.count(window) != 0; }

private:
    void Watch(wxWindow* window)
    {
        const wxSize size = window->GetClientSize();
        if (!window->IsShownOnScreen() || size.x <= 0 || size.y <= 0)
            return;
        if (window->IsTopLevel() || (window->GTKGetDrawingWindow() && !Covered(window)))
        {
            window->Bind(wxEVT_PAINT, &CPaintWatch::OnPaint, this);
            m_aWatched.emplace_back(window);
        }
        for (wxWindow* child : window->GetChildren())
            if (!child->IsTopLevel())
                Watch(child);
    }
    // Whether the window's children hide all of it: the toolkit then paints the children only.
    static bool Covered(wxWindow* window)
    {
        wxRegion open(wxRect(wxPoint(0, 0), window->GetClientSize()));
        for (wxWindow* child : window->GetChildren())
            if (!child->IsTopLevel() && child->IsShown())
                open.Subtract(child->GetRect());
        return open.IsEmpty();
    }
    void OnPaint(wxPaintEvent& event)
    {
        m_aPainted.insert(static_cast<wxWindow*>(event.GetEventObject()));
        event.Skip();
    }
    std::vector<wxWeakRef<wxWindow>> m_aWatched; // bound to; null once a window is gone
    std::set<wxWindow*> m_aPainted; // of m_aWatched, those that painted since the start
};

// Waits until the top-level window and its windows drawn by the toolkit have painted anew,
// however slowly a loaded X server gets there (the minute only keeps a broken test from
// hanging).
void WaitForPaint(wxWindow* window)
{
    wxWindow* top = wxGetTopLevelParent(window);
    if (!top)
        top = window;
    if (!top->IsShownOnScreen())
        return;
    CPaintWatch watch(top);
    const wxWeakRef<wxWindow> topRef(top);
    WaitUntil([&] { return !topRef || watch.Painted(top); }, 60);
    // The children paint in the same pass as their top-level window: a few more passes take
    // in those that come a moment later. One that the toolkit never paints (its children or
    // its siblings hide it) holds the wait no longer than those passes.
    PumpUntil([&] { return watch.AllPainted(); }, 20);
}

// Grabs the rectangle until two grabs with the pending events processed between them show
// the same pixels, so that nothing drawn a moment late is missed.
wxImage SettledGrab(const wxRect& rect)
{
    const auto grab = [&rect]
    {
        wxBitmap bitmap(rect.width, rect.height);
        {
            wxScreenDC screen;
            MarkScreenChanged(screen);
            wxMemoryDC memory(bitmap);
            memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
        }
        return bitmap.ConvertToImage();
    };
    const auto same = [](const wxImage& a, const wxImage& b)
    {
        const size_t bytes = static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3;
        return a.GetSize() == b.GetSize() && std::memcmp(a.GetData(), b.GetData(), bytes) == 0;
    };
    wxImage last = grab();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end)
    {
        Pump();
        wxImage next = grab();
        if (same(last, next))
            break;
        last = next;
    }
    return last;
}

void SaveShot(const wxImage& image, const std::string& name)
{
    const wxString folder = wxString(TARNIX_TEST_BINARY_DIR) + L"/tests/screenshots";
    wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
    image.SaveFile(folder + L"/" + wxString::FromUTF8(name) + L".png", wxBITMAP_TYPE_PNG);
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
        // A program that never stops posting (a row that asks the server at each paint,
        // which paints it again) would hold the pass for ever: it ends after a while, so
        // the test's own checks say what is wrong.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        while (loop && loop->Pending() && std::chrono::steady_clock::now() < end)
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
    // until it is painted: the grab waits for the paints asked for here, then for the pixels
    // to settle.
    WaitForPaint(window);
    Pump();
    wxImage image = SettledGrab(window->GetScreenRect());
    SaveShot(image, name);
    return image;
}

wxImage GrabScreen(const wxRect& rect, const std::string& name)
{
    wxImage image = SettledGrab(rect);
    SaveShot(image, name);
    return image;
}

void HelpPicture(const wxImage& shot, const std::string& book, const std::string& name)
{
    const char* write = std::getenv("TARNIX_WRITE_HELP");
    if (!write || std::strcmp(write, "1") != 0 || !shot.IsOk())
        return;
    wxImage picture = shot;
    if (picture.GetWidth() > 560)
        picture.Rescale(560, picture.GetHeight() * 560 / picture.GetWidth(), wxIMAGE_QUALITY_HIGH);
    const wxString folder = wxString(TARNIX_TEST_SOURCE_DIR) + L"/resources/gui/help/" +
                            wxString::FromUTF8(book) + L"/images";
    wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
    picture.SaveFile(folder + L"/" + wxString::FromUTF8(name) + L".png", wxBITMAP_TYPE_PNG);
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

void ExpectOneRowAndAMakerEach(const std::vector<TFamilyKind>& kinds)
{
    const std::vector<VWX::TNodeType> stream = VWX::CStreamNodeFactory::GetMadeKinds();
    const std::vector<VWX::TNodeType> repos = VWX::CReposNodeFactory::GetMadeKinds();
    for (const TFamilyKind& c : kinds)
    {
        const std::vector<VWX::TNodeType>& made = c.stream ? stream : repos;
        EXPECT_EQ(std::count(made.begin(), made.end(), c.kind), 1) << "kind " << c.kind;
        EXPECT_TRUE(c.stream ? VWX::CStreamNodeFactory::HasMakerOfKind(c.kind)
                             : VWX::CReposNodeFactory::HasMakerOfKind(c.kind))
            << "kind " << c.kind;
    }
}

void SettleScreen(int)
{
    // Every top-level window shown paints anew, then the screen under them settles.
    std::vector<wxWindow*> shown;
    for (wxWindow* window : wxTopLevelWindows)
        if (window->IsShownOnScreen())
            shown.push_back(window);
    wxRect area;
    for (wxWindow* window : shown)
    {
        WaitForPaint(window);
        area.Union(window->GetScreenRect());
    }
    Pump();
    area.Intersect(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
    if (!area.IsEmpty())
        SettledGrab(area);
}

void GiveNoRoom(wxWindow* window)
{
    // GTK's GtkAllocation
    struct TAllocation
    {
        int x, y, width, height;
    };
    using TAllocate = void (*)(void*, TAllocation*);
    static const TAllocate allocate = VWX::ToolkitFunction<TAllocate>("gtk_widget_size_allocate");
    ASSERT_TRUE(allocate && window->IsTopLevel() && window->GetHandle());
    TAllocation none{0, 0, 2, 1};
    allocate(window->GetHandle(), &none);
}

CCapturedStderr::CCapturedStderr(const std::string& path) : m_strPath(path)
{
    std::fflush(stderr);
    m_nSaved = ::dup(2);
    if (FILE* file = std::fopen(path.c_str(), "w"))
    {
        ::dup2(::fileno(file), 2);
        std::fclose(file);
    }
}

void CCapturedStderr::Restore()
{
    if (m_nSaved < 0)
        return;
    std::fflush(stderr);
    ::dup2(m_nSaved, 2);
    ::close(m_nSaved);
    m_nSaved = -1;
}

std::string CCapturedStderr::Text() const
{
    std::ifstream in(m_strPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> CCapturedStderr::GtkComplaints() const
{
    std::vector<std::string> lines;
    std::istringstream in(Text());
    for (std::string line; std::getline(in, line);)
    {
        // Any message of the toolkit, of GLib or of pixman (whose complaints of a bad
        // rectangle take three lines of their own: each counts).
        for (const char* mark : {"Gtk-", "Gdk-", "GLib", "pixman", "*** BUG ***"})
            if (line.find(mark) != std::string::npos)
            {
                lines.push_back(line);
                break;
            }
    }
    return lines;
}

} // namespace TARNIX::TEST
