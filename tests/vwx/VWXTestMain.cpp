// The main of the GUI's tests: starts the toolkit with the program's application object on a
// fixed display back end and theme, runs the tests inside an active event loop, and ends the
// application as the program does.

#include "vrmgui/VRMGUIHooks.h"
#include "vwx/VWXApplication.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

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
