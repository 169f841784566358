#include "vwx/dialogs/VWXDlgConfig.h"

#include "vwx/app/VWXToolkitFunction.h"
#include "vwx/dialogs/VWXWindowPlace.h"
#include "vwx/services/VWXServices.h"

#include "vro/VROUserFiles.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

#include <wx/convauto.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/settings.h>
#include <wx/splitter.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

namespace TARNIX::VWX
{

namespace
{

// The state file "tarnixrc" of the user's configuration folder, opened for one operation;
// written back when it goes.
class CStateFile : public wxFileConfig
{
public:
    CStateFile()
        : wxFileConfig(L".tarnixrc", wxEmptyString, VRO::UserSettingsFile(VRO::kStateFileName),
                       wxEmptyString, wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE,
                       wxConvAuto())
    {
    }
};

// The displays as the toolkit knows them.
class CToolkitDisplays final : public IDisplayQuery
{
public:
    int GetFromPoint(const wxPoint& point) override { return wxDisplay::GetFromPoint(point); }
    wxRect GetClientArea(unsigned int index) override { return wxDisplay(index).GetClientArea(); }
};

IDisplayQuery& Displays()
{
    static CToolkitDisplays toolkit;
    IDisplayQuery* query = Services().Get<CDisplayQueryHook>().m_pQuery;
    return query ? *query : toolkit;
}

bool OnSomeDisplay(const wxPoint& point)
{
    return Displays().GetFromPoint(point) != wxNOT_FOUND;
}

// A top-level window that reaches past every display (a stored size taller than the space
// below its place, or centred on a parent near the edge) is moved, and if need be made
// smaller, so that it lies whole on the display of its top-left corner, else the first.
void KeepOnDisplays(wxWindow* window)
{
    if (!window->IsTopLevel())
        return;
    const wxRect rect = window->GetRect();
    if (OnSomeDisplay(rect.GetTopLeft()) && OnSomeDisplay(rect.GetTopRight()) &&
        OnSomeDisplay(rect.GetBottomLeft()) && OnSomeDisplay(rect.GetBottomRight()))
        return;
    const int index = Displays().GetFromPoint(rect.GetTopLeft());
    const wxRect area = Displays().GetClientArea(index > 0 ? static_cast<unsigned int>(index) : 0u);
    if (area.IsEmpty())
        return;
    wxRect placed(rect.GetPosition(),
                  wxSize(std::min(rect.width, area.width), std::min(rect.height, area.height)));
    placed.x = std::max(area.x, std::min(placed.x, area.GetRight() + 1 - placed.width));
    placed.y = std::max(area.y, std::min(placed.y, area.GetBottom() + 1 - placed.height));
    if (placed != rect)
        window->SetSize(placed.x, placed.y, placed.width, placed.height, wxSIZE_ALLOW_MINUS_ONE);
}

// The window a top-level window is centred on: its parent; for a dialog, the window it is
// modal to (its parent when that shows, else the program's main window), so that a dialog whose
// parent is not on the screen yet, or which has none, never comes up wherever the window
// manager puts a window without a place.
wxWindow* CentringParent(wxWindow* window)
{
    if (auto* dialog = wxDynamicCast(window, wxDialog))
        return dialog->GetParentForModalDialog();
    return window->GetParent();
}

} // namespace

void CentreOnOwner(wxWindow* window)
{
    wxWindow* parent = CentringParent(window);
    if (!parent)
    {
        // A dialog before any window of the program shows (the first start's wizard): on the
        // middle of the screen.
        if (auto* dialog = wxDynamicCast(window, wxDialog))
            dialog->CentreOnScreen(wxBOTH);
        return;
    }
    if (parent == window->GetParent())
    {
        window->CentreOnParent(wxBOTH);
        return;
    }
    const wxRect around = parent->GetScreenRect();
    const wxSize size = window->GetSize();
    window->Move(around.x + (around.width - size.x) / 2, around.y + (around.height - size.y) / 2);
}

CDlgConfig::CDlgConfig(const VCM::CString& name, unsigned int a, unsigned int b)
{
    if (b != 0)
        m_strKey.Format(L"%s-%d-%d", name, a, b);
    else if (a != 0)
        m_strKey.Format(L"%s-%d", name, a);
    else
        m_strKey = name;
}

void CDlgConfig::InitConfig(wxFileConfig& config) const
{
    config.SetPath(L"/Dlgs");
    config.SetPath(m_strKey);
}

void CDlgConfig::DefaultSize(int screenType, TSize size, int width, int height, int& outWidth,
                             int& outHeight)
{
    if (size < SIZE_LARGE || size > SIZE_STRIP)
        size = SIZE_LARGE;
    if (screenType == wxSYS_SCREEN_DESKTOP)
    {
        switch (size)
        {
        case SIZE_MEDIUM:
            outWidth = width / 2;
            outHeight = height / 2;
            if (outWidth < 600)
                outWidth = std::min(600, width);
            if (outHeight < 400)
                outHeight = std::min(400, height);
            break;
        case SIZE_SMALL:
            outWidth = width / 3;
            outHeight = height / 3;
            break;
        case SIZE_STRIP:
            outWidth = 400;
            outHeight = 100;
            break;
        default:
            outWidth = width * 3 / 4;
            outHeight = height * 4 / 5;
            break;
        }
    }
    else if (screenType == wxSYS_SCREEN_SMALL)
    {
        static const int sizes[4][2] = {{600, 400}, {400, 400}, {300, 300}, {300, 100}};
        outWidth = sizes[size][0];
        outHeight = sizes[size][1];
    }
    else
    {
        outWidth = 200;
        outHeight = 200;
    }
}

bool CDlgConfig::Initialise(wxWindow* window, TSize size)
{
    // -1 is a place like any other (a window a pixel wider than its display, centred, stands
    // at -1): only a missing key means no stored place.
    constexpr long unset = std::numeric_limits<long>::min();
    long x = unset, y = unset, w = -1, h = -1;
    {
        CStateFile config;
        InitConfig(config);
        config.Read(L"x", &x, unset);
        config.Read(L"y", &y, unset);
        config.Read(L"w", &w, -1L);
        config.Read(L"h", &h, -1L);
    }
    const bool placed = x != unset && y != unset;
    // A window whose corner lies just off the display but whose middle is on it comes back on
    // the display of its middle.
    const wxPoint middle(placed && w > 0 ? static_cast<int>(x + w / 2) : 0,
                         placed && h > 0 ? static_cast<int>(y + h / 2) : 0);
    const bool middleShown = placed && w > 0 && h > 0 && OnSomeDisplay(middle);
    wxRect area = Displays().GetClientArea(0u);
    int index = placed ? Displays().GetFromPoint(wxPoint(static_cast<int>(x), static_cast<int>(y)))
                       : wxNOT_FOUND;
    if (index == wxNOT_FOUND && middleShown)
        index = Displays().GetFromPoint(middle);
    if (index > 0)
        area = Displays().GetClientArea(static_cast<unsigned int>(index));
    int defaultWidth = 0, defaultHeight = 0;
    DefaultSize(wxSystemSettings::GetScreenType(), size, area.width, area.height, defaultWidth,
                defaultHeight);
    const wxSize minimum = window->GetMinSize();
    if (minimum.x > 0 && minimum.x > defaultWidth)
        defaultWidth = minimum.x;
    if (minimum.y > 0 && minimum.y > defaultHeight)
        defaultHeight = minimum.y;
    if (w == -1)
        w = defaultWidth;
    if (h == -1)
        h = defaultHeight;

    auto useDefault = [&]()
    {
        window->SetSize(-1, -1, defaultWidth, defaultHeight, wxSIZE_AUTO);
        CentreOnOwner(window);
        KeepOnDisplays(window);
        return false;
    };
    if (!placed)
        return useDefault();
    const int left = static_cast<int>(x), top = static_cast<int>(y);
    // A window as large as its display or larger (its frame counted in) comes back as large
    // as the display allows rather than at the first-time size.
    if ((OnSomeDisplay(wxPoint(left, top)) &&
         (w > area.width || OnSomeDisplay(wxPoint(static_cast<int>(x + w - 1), top)))) ||
        middleShown)
    {
        window->SetSize(left, top, static_cast<int>(w), static_cast<int>(h),
                        wxSIZE_ALLOW_MINUS_ONE);
        if (window->IsKindOf(wxCLASSINFO(wxDialog)))
            CentreOnOwner(window);
        KeepOnDisplays(window);
        return true;
    }
    return useDefault();
}

bool CDlgConfig::Initialise(wxTopLevelWindow* window, TSize size)
{
    const bool result = Initialise(static_cast<wxWindow*>(window), size);
    bool maximized = false;
    Read(L"maximized", &maximized, false);
    if (maximized)
        window->Maximize(true);
    return result;
}

bool CDlgConfig::Finalise(wxWindow* window)
{
    const wxRect rect = window->GetRect();
    CStateFile config;
    InitConfig(config);
    config.Write(L"x", static_cast<long>(rect.x));
    config.Write(L"y", static_cast<long>(rect.y));
    config.Write(L"w", static_cast<long>(rect.width));
    config.Write(L"h", static_cast<long>(rect.height));
    config.Write(L"maximized", false);
    return true;
}

bool CDlgConfig::Finalise(wxTopLevelWindow* window)
{
    bool result = false;
    if (!window->IsIconized() && !window->IsFullScreen() && !window->IsMaximized())
        result = Finalise(static_cast<wxWindow*>(window));
    Write(L"maximized", window->IsMaximized());
    return result;
}

bool CDlgConfig::LoadSplitter(wxSplitterWindow* splitter, const VCM::CString& name)
{
    double gravity = 0;
    long position = 0, mode = 0;
    bool haveAll = true;
    {
        CStateFile config;
        InitConfig(config);
        haveAll &= config.Read(name + L"_Gravity", &gravity);
        haveAll &= config.Read(name + L"_Position", &position);
        haveAll &= config.Read(name + L"_Mode", &mode);
    }
    if (!haveAll || !splitter)
        return false;
    splitter->SetSplitMode(static_cast<int>(mode));
    splitter->SetSashGravity(gravity);
    splitter->SetSashPosition(static_cast<int>(position), true);
    return true;
}

bool CDlgConfig::SaveSplitter(wxSplitterWindow* splitter, const VCM::CString& name)
{
    if (!splitter)
        return false;
    CStateFile config;
    InitConfig(config);
    bool ok = config.Write(name + L"_Gravity", splitter->GetSashGravity());
    ok &= config.Write(name + L"_Position", static_cast<long>(splitter->GetSashPosition()));
    ok &= config.Write(name + L"_Mode", static_cast<long>(splitter->GetSplitMode()));
    return ok;
}

bool CSingleSplitterDlgConfig::Initialise(wxTopLevelWindow* window, wxSplitterWindow* splitter,
                                          TSize size)
{
    const bool restored = CDlgConfig::Initialise(window, size);
    if (!splitter)
        return false;
    if (LoadSplitter(splitter, L"Splitter"))
        return restored;
    splitter->SetSashGravity(0.5);
    splitter->SetSashPosition(splitter->GetSize().GetWidth() / 3, true);
    splitter->SetSplitMode(wxSPLIT_VERTICAL);
    return false;
}

bool CSingleSplitterDlgConfig::Finalise(wxTopLevelWindow* window, wxSplitterWindow* splitter)
{
    if (!CDlgConfig::Finalise(window))
        return false;
    return SaveSplitter(splitter, L"Splitter");
}

bool CDlgConfig::Read(const VCM::CString& key, VCM::CString* value) const
{
    CStateFile config;
    InitConfig(config);
    wxString text;
    if (!config.Read(key, &text))
        return false;
    *value = text;
    return true;
}

bool CDlgConfig::Read(const VCM::CString& key, long* value) const
{
    CStateFile config;
    InitConfig(config);
    return config.Read(key, value);
}

bool CDlgConfig::Read(const VCM::CString& key, long* value, long defaultValue) const
{
    CStateFile config;
    InitConfig(config);
    return config.Read(key, value, defaultValue);
}

long CDlgConfig::Read(const VCM::CString& key, long defaultValue) const
{
    long value = defaultValue;
    Read(key, &value, defaultValue);
    return value;
}

bool CDlgConfig::Read(const VCM::CString& key, bool* value) const
{
    CStateFile config;
    InitConfig(config);
    return config.Read(key, value);
}

bool CDlgConfig::Read(const VCM::CString& key, bool* value, bool defaultValue) const
{
    CStateFile config;
    InitConfig(config);
    return config.Read(key, value, defaultValue);
}

bool CDlgConfig::Write(const VCM::CString& key, const VCM::CString& value)
{
    CStateFile config;
    InitConfig(config);
    return config.Write(key, static_cast<const wxString&>(value));
}

bool CDlgConfig::Write(const VCM::CString& key, bool value)
{
    CStateFile config;
    InitConfig(config);
    return config.Write(key, value);
}

bool CDlgConfig::Write(const VCM::CString& key, long value)
{
    CStateFile config;
    InitConfig(config);
    return config.Write(key, value);
}

bool CDlgConfig::DeleteAll()
{
    CStateFile config;
    return config.DeleteGroup(L"/Dlgs");
}

#ifdef __WXGTK__
namespace
{

struct TGdkRect
{
    int m_nX, m_nY, m_nWidth, m_nHeight;
};

// The toolkit's own libraries are loaded already: their functions are looked up, not linked.
struct TGdkPlace
{
    void* (*m_pGetWindow)(void*) = nullptr;              // gtk_widget_get_window
    int (*m_pIsViewable)(void*) = nullptr;               // gdk_window_is_viewable
    void (*m_pFrameExtents)(void*, TGdkRect*) = nullptr; // gdk_window_get_frame_extents
    void (*m_pMove)(void*, int, int) = nullptr;          // gtk_window_move
    void* (*m_pDefaultScreen)() = nullptr;               // gdk_screen_get_default
    void* (*m_pAtom)(const char*, int) = nullptr;        // gdk_atom_intern
    int (*m_pSupportsHint)(void*, void*) = nullptr;      // gdk_x11_screen_supports_net_wm_hint

    TGdkPlace()
    {
        FindToolkitFunction(m_pMove, "gtk_window_move");
        FindToolkitFunction(m_pDefaultScreen, "gdk_screen_get_default");
        FindToolkitFunction(m_pAtom, "gdk_atom_intern");
        FindToolkitFunction(m_pSupportsHint, "gdk_x11_screen_supports_net_wm_hint");
        FindToolkitFunction(m_pGetWindow, "gtk_widget_get_window");
        FindToolkitFunction(m_pIsViewable, "gdk_window_is_viewable");
        FindToolkitFunction(m_pFrameExtents, "gdk_window_get_frame_extents");
    }
    bool IsOk() const { return m_pGetWindow && m_pIsViewable && m_pFrameExtents; }
    // A window manager runs on the display (one that says which hints it supports).
    bool HasWindowManager() const
    {
        void* screen =
            m_pDefaultScreen && m_pAtom && m_pSupportsHint ? m_pDefaultScreen() : nullptr;
        return screen && m_pSupportsHint(screen, m_pAtom("_NET_WM_STATE", 0)) != 0;
    }
};

const TGdkPlace& GdkPlace()
{
    static const TGdkPlace functions;
    return functions;
}

// The window's frame on the screen, once mapped.
bool FrameRect(wxTopLevelWindow* window, wxRect& frame)
{
    const TGdkPlace& gdk = GdkPlace();
    void* widget = window ? window->GetHandle() : nullptr;
    void* drawn = widget && gdk.IsOk() ? gdk.m_pGetWindow(widget) : nullptr;
    if (!drawn || !gdk.m_pIsViewable(drawn))
        return false;
    TGdkRect rect{};
    gdk.m_pFrameExtents(drawn, &rect);
    frame = wxRect(rect.m_nX, rect.m_nY, rect.m_nWidth, rect.m_nHeight);
    return true;
}

} // namespace

bool HasWindowManager()
{
    return GdkPlace().HasWindowManager();
}

void MoveFrame(wxTopLevelWindow* window, const wxPoint& place)
{
    // The toolkit's own move, so that the size the window has stays: a move through the
    // window's wxWidgets side gives it again the size wxWidgets last heard of, which may be
    // one from before the window manager's answer.
    if (void* widget = window->GetHandle(); widget && GdkPlace().m_pMove)
        GdkPlace().m_pMove(widget, place.x, place.y);
    else
        window->Move(place);
}
#else
bool HasWindowManager()
{
    return true;
}

void MoveFrame(wxTopLevelWindow* window, const wxPoint& place)
{
    window->Move(place);
}

namespace
{

bool FrameRect(wxTopLevelWindow* window, wxRect& frame)
{
    if (!window || !window->IsShownOnScreen())
        return false;
    frame = window->GetRect();
    return true;
}

} // namespace
#endif

bool FramePlace(wxTopLevelWindow* window, wxPoint& place)
{
    wxRect frame;
    if (!FrameRect(window, frame))
        return false;
    place = frame.GetPosition();
    return true;
}

void KeepGrownOnDisplay(wxTopLevelWindow* window)
{
    if (!window || window->IsMaximized() || window->IsFullScreen())
        return;
    wxPoint place;
    const bool mapped = FramePlace(window, place);
    if (!mapped)
        place = window->GetPosition();
    const int index = Displays().GetFromPoint(place);
    const wxRect area = Displays().GetClientArea(index > 0 ? static_cast<unsigned int>(index) : 0u);
    if (area.IsEmpty())
        return;
    const wxSize size = window->GetSize();
    const wxPoint kept(std::max(area.x, std::min(place.x, area.GetRight() + 1 - size.x)),
                       std::max(area.y, std::min(place.y, area.GetBottom() + 1 - size.y)));
    if (kept == place)
        return;
    if (mapped)
        MoveFrame(window, kept);
    else
        window->Move(kept);
}

void GrowToFit(wxWindow* window, const wxSize& fitted)
{
    const wxSize size = window->GetSize();
    if (size.x >= fitted.x && size.y >= fitted.y)
        return;
    window->SetSize(std::max(size.x, fitted.x), std::max(size.y, fitted.y));
    CentreOnOwner(window);
    KeepOnDisplays(window);
}

namespace
{

// On a display where no window was mapped before, the toolkit does not know yet how large the
// window manager's frame edges are: it holds the first window back until it hears, and then
// gives it its least size rather than the one it was made with, so that it would stand with its
// corner where the larger window was centred. Once the frame stands still, the window gets that
// size back (its place is the one it was given for that size). Gone after a few seconds.
class CSizeKeeper : public wxTimer
{
public:
    CSizeKeeper(wxTopLevelWindow* window, const wxSize& asked) : m_oWindow(window), m_oAsked(asked)
    {
        Start(INTERVAL_MS);
    }
    void Notify() override
    {
        wxTopLevelWindow* shown = m_oWindow.get();
        wxRect now;
        if (!shown || ++m_nTicks > MAX_TICKS || shown->IsMaximized() || shown->IsFullScreen() ||
            !FrameRect(shown, now))
        {
            Finish();
            return;
        }
        const bool still = now == m_oLast;
        m_oLast = now;
        if (!still)
            return;
        // The edges of the frame, which the toolkit only guesses before, are given room.
        const wxSize size = shown->GetSize();
        if (size.x + EDGES < m_oAsked.x || size.y + EDGES < m_oAsked.y)
            shown->SetSize(std::max(size.x, m_oAsked.x), std::max(size.y, m_oAsked.y));
        Finish();
    }

private:
    static constexpr int INTERVAL_MS = 100;
    static constexpr int MAX_TICKS = 30;
    static constexpr int EDGES = 40;

    void Finish()
    {
        Stop();
        // Not from within its own notification.
        wxTheApp->CallAfter([this] { delete this; });
    }

    wxWeakRef<wxTopLevelWindow> m_oWindow;
    wxSize m_oAsked;
    wxRect m_oLast;
    int m_nTicks = 0;
};

} // namespace

void KeepPlaceOnceShown(wxTopLevelWindow* window, const wxPoint& place)
{
    // Without a window manager a window stands where it was placed.
    if (!window || place == wxDefaultPosition || !HasWindowManager())
        return;
    // A window manager that does not map the window within a few seconds is not waited for.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    wxWeakRef<wxTopLevelWindow> weak(window);
    // The size the place was chosen for.
    const wxSize asked = window->GetSize();
    // Done once: the handler stays bound and idle, so that no table changes while the idle
    // event is dispatched.
    auto done = std::make_shared<bool>(false);
    window->Bind(wxEVT_IDLE,
                 [weak, place, asked, until, done](wxIdleEvent& event)
                 {
                     event.Skip();
                     wxTopLevelWindow* shown = weak.get();
                     if (*done || !shown)
                         return;
                     wxPoint now;
                     const bool mapped = FramePlace(shown, now);
                     if (!mapped && std::chrono::steady_clock::now() < until)
                     {
                         event.RequestMore();
                         return;
                     }
                     *done = true;
                     if (!mapped || shown->IsMaximized() || shown->IsFullScreen())
                         return;
                     if (now != place)
                         MoveFrame(shown, place);
                     new CSizeKeeper(shown, asked);
                 });
}

} // namespace TARNIX::VWX
