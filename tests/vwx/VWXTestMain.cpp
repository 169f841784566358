// The main of the GUI's tests: starts the toolkit with the program's application object on a
// fixed display back end and theme, runs the tests inside an active event loop, and ends the
// application as the program does.

#include "vrmgui/VRMGUIHooks.h"
#include "vwx/VWXApplication.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:detect_stack_use_after_return=0";
}
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
// The toolkit, GTK, GLib, fontconfig and the X libraries keep allocations until exit by design.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libwx_baseu\nleak:libwx_gtk3u\nleak:libgtk-3\nleak:libgdk-3\nleak:libglib-2\n"
           "leak:libgobject-2\nleak:libgio-2\nleak:libfontconfig\nleak:libpango\n"
           "leak:libcairo\nleak:libX11\nleak:libharfbuzz\nleak:libatk\nleak:libdbus\n"
           "leak:libgdk_pixbuf\nleak:libpixman\nleak:libepoxy\n";
}

// A failed toolkit assertion fails the running test instead of opening a dialog.
static void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& msg)
{
    ADD_FAILURE() << "toolkit assertion " << cond.utf8_string() << " in " << func.utf8_string()
                  << " (" << file.utf8_string() << ":" << line << "): " << msg.utf8_string();
}

// A critical or a warning of GTK, GDK or GObject fails the running test: each one is a window
// laid out or used in a way the toolkit refuses. GLib is loaded with the toolkit; its handler
// call is looked up there, so the tests need no GLib headers of their own.
namespace
{
constexpr int LOG_LEVEL_CRITICAL = 1 << 3;
constexpr int LOG_LEVEL_WARNING = 1 << 4;
using TLogFunc = void (*)(const char* domain, int level, const char* message, void* data);
using TSetHandler = unsigned (*)(const char* domain, int levels, TLogFunc func, void* data);

void FailOnToolkitMessage(const char* domain, int level, const char* message, void*)
{
    const char* kind = (level & LOG_LEVEL_CRITICAL) ? "CRITICAL" : "WARNING";
    std::fprintf(stderr, "%s-%s **: %s\n", domain ? domain : "", kind, message ? message : "");
    ADD_FAILURE() << (domain ? domain : "") << "-" << kind << ": " << (message ? message : "");
}

void CatchToolkitMessages()
{
    void* symbol = ::dlsym(RTLD_DEFAULT, "g_log_set_handler");
    if (!symbol)
        return;
    TSetHandler setHandler = nullptr;
    std::memcpy(&setHandler, &symbol, sizeof setHandler);
    for (const char* domain : {"Gtk", "Gdk", "GLib-GObject"})
        setHandler(domain, LOG_LEVEL_CRITICAL | LOG_LEVEL_WARNING, &FailOnToolkitMessage, nullptr);
}
} // namespace

int main(int argc, char** argv)
{
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("GTK_THEME", "Adwaita", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GTK_A11Y", "none", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    // The GUI's hooks and the core's, as the program installs them; the tests that need other
    // answers of a hook install their own for their length.
    TARNIX::VRM::InstallGUIHooks();
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    wxSetAssertHandler(&FailOnAssert);
    CatchToolkitMessages();
    if (!wxEntryStart(argc, argv))
        return 2;
    int result = 0;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        result = RUN_ALL_TESTS();
        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
