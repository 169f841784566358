// The main of the GUI's tests: starts the toolkit with the program's application object on a
// fixed display back end and theme, runs the tests inside an active event loop, and ends the
// application as the program does.

#include "vrmgui/VRMGUIHooks.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXToolkitFunction.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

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

// A critical or a warning of GTK, GDK, GObject or GLib fails the running test: each one is a
// window laid out or used in a way the toolkit refuses. GLib is loaded with the toolkit; its
// calls are looked up there, so the tests need no GLib headers of their own. The toolkit sends
// some of its messages through the old handlers (a failed precondition of a call) and others
// straight to the structured writer (a widget allocated below its least size): both are caught.
namespace
{
constexpr int LOG_LEVEL_CRITICAL = 1 << 3;
constexpr int LOG_LEVEL_WARNING = 1 << 4;
constexpr const char* kCaughtDomains[] = {"Gtk", "Gdk", "GLib-GObject", "GLib"};
using TLogFunc = void (*)(const char* domain, int level, const char* message, void* data);
using TSetHandler = unsigned (*)(const char* domain, int levels, TLogFunc func, void* data);

// One field of a structured message, laid out as GLib's GLogField: a key ("GLIB_DOMAIN",
// "MESSAGE"), its value, and the value's length in bytes (-1: a NUL-terminated string).
struct TLogField
{
    const char* m_pKey;
    const void* m_pValue;
    long m_nLength;
};
constexpr int LOG_WRITER_HANDLED = 1; // GLib's G_LOG_WRITER_HANDLED
using TWriterFunc = int (*)(int level, const TLogField* fields, size_t count, void* data);
using TSetWriter = void (*)(TWriterFunc func, void* data, void (*destroy)(void*));

TWriterFunc s_pDefaultWriter = nullptr; // GLib's own writer: every message not caught goes there

void FailOnToolkitMessage(const char* domain, int level, const char* message, void*)
{
    const char* kind = (level & LOG_LEVEL_CRITICAL) ? "CRITICAL" : "WARNING";
    std::fprintf(stderr, "%s-%s **: %s\n", domain ? domain : "", kind, message ? message : "");
    ADD_FAILURE() << (domain ? domain : "") << "-" << kind << ": " << (message ? message : "");
}

bool IsCaughtDomain(const char* domain)
{
    for (const char* caught : kCaughtDomains)
        if (domain && std::strcmp(domain, caught) == 0)
            return true;
    return false;
}

std::string FieldText(const TLogField& field)
{
    if (!field.m_pValue)
        return std::string();
    const char* text = static_cast<const char*>(field.m_pValue);
    return field.m_nLength < 0 ? std::string(text)
                               : std::string(text, static_cast<size_t>(field.m_nLength));
}

int WriteToolkitMessage(int level, const TLogField* fields, size_t count, void* data)
{
    if (level & (LOG_LEVEL_CRITICAL | LOG_LEVEL_WARNING))
    {
        std::string domain, message;
        for (size_t i = 0; i < count; ++i)
        {
            if (std::strcmp(fields[i].m_pKey, "GLIB_DOMAIN") == 0)
                domain = FieldText(fields[i]);
            else if (std::strcmp(fields[i].m_pKey, "MESSAGE") == 0)
                message = FieldText(fields[i]);
        }
        if (IsCaughtDomain(domain.c_str()))
        {
            FailOnToolkitMessage(domain.c_str(), level, message.c_str(), nullptr);
            return LOG_WRITER_HANDLED;
        }
    }
    return s_pDefaultWriter ? s_pDefaultWriter(level, fields, count, data) : LOG_WRITER_HANDLED;
}

void CatchToolkitMessages()
{
    if (TSetHandler setHandler = TARNIX::VWX::ToolkitFunction<TSetHandler>("g_log_set_handler"))
        for (const char* domain : kCaughtDomains)
            setHandler(domain, LOG_LEVEL_CRITICAL | LOG_LEVEL_WARNING, &FailOnToolkitMessage,
                       nullptr);
    // The writer can be set once per process, before anything is written; the toolkit sets
    // none of its own unless asked to.
    s_pDefaultWriter = TARNIX::VWX::ToolkitFunction<TWriterFunc>("g_log_writer_default");
    if (TSetWriter setWriter = TARNIX::VWX::ToolkitFunction<TSetWriter>("g_log_set_writer_func"))
        if (s_pDefaultWriter)
            setWriter(&WriteToolkitMessage, nullptr, nullptr);
}
// The toolkit's theme eases a widget from one state's colours to the next over a moment
// (focus, a new text colour): a picture taken meanwhile would show a colour in between, and
// two grabs of one frame would look settled. The tests run with the changes made at once.
void TurnOffAnimations()
{
    void* getSymbol = ::dlsym(RTLD_DEFAULT, "gtk_settings_get_default");
    void* setSymbol = ::dlsym(RTLD_DEFAULT, "g_object_set");
    if (!getSymbol || !setSymbol)
        return;
    using TGet = void* (*)();
    using TSet = void (*)(void* object, const char* first, ...);
    TGet get = nullptr;
    TSet set = nullptr;
    std::memcpy(&get, &getSymbol, sizeof get);
    std::memcpy(&set, &setSymbol, sizeof set);
    if (void* settings = get())
        set(settings, "gtk-enable-animations", 0, static_cast<const char*>(nullptr));
}

// A test that runs far longer than any test should is stuck: its name and the stacks of every
// thread go to stderr and the program ends, so that the run says where it stood instead of
// only that the time ran out. TARNIX_TEST_STUCK_SECONDS sets the limit (0: no watch).
class CStuckTestWatch final : public ::testing::EmptyTestEventListener
{
public:
    explicit CStuckTestWatch(int seconds) : m_nSeconds(seconds)
    {
        m_oThread = std::thread([this] { Watch(); });
    }
    ~CStuckTestWatch() override
    {
        {
            std::lock_guard<std::mutex> lock(m_oMutex);
            m_bEnd = true;
        }
        m_oWake.notify_all();
        m_oThread.join();
    }
    CStuckTestWatch(const CStuckTestWatch&) = delete;
    CStuckTestWatch& operator=(const CStuckTestWatch&) = delete;

    void OnTestStart(const ::testing::TestInfo& test) override
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_strTest = std::string(test.test_suite_name()) + "." + test.name();
        m_tStart = std::chrono::steady_clock::now();
        m_bRunning = true;
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_bRunning = false;
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_oMutex);
        while (!m_bEnd)
        {
            m_oWake.wait_for(lock, std::chrono::seconds(1));
            if (m_bEnd || !m_bRunning ||
                std::chrono::steady_clock::now() - m_tStart < std::chrono::seconds(m_nSeconds))
                continue;
            std::fprintf(stderr, "\n%s has run for %d s: it is stuck; the threads' stacks follow\n",
                         m_strTest.c_str(), m_nSeconds);
            std::fflush(stderr);
            const std::string command = "gdb -p " + std::to_string(::getpid()) +
                                        " -batch -nx -ex 'thread apply all bt 40' 1>&2 2>/dev/null";
            if (std::system(command.c_str()) != 0)
                std::fprintf(stderr, "(no debugger could print them)\n");
            std::_Exit(3);
        }
    }

    const int m_nSeconds;
    std::mutex m_oMutex;
    std::condition_variable m_oWake;
    std::string m_strTest;
    std::chrono::steady_clock::time_point m_tStart;
    bool m_bRunning = false;
    bool m_bEnd = false;
    std::thread m_oThread;
};

// Each test case runs with a fresh set of the program's services: what one case lends the
// windows never reaches the next, whatever its fixture. The server tree the case left goes
// before its set does.
class CFreshServicesPerCase final : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        // What the GUI side of the connection lends the windows, as the program's start-up fills
        // it.
        auto fresh = std::make_unique<TARNIX::VWX::CServices>();
        TARNIX::VRM::InstallGUIServices(*fresh);
        m_pOuter = wxGetApp().ExchangeServices(std::move(fresh));
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        TARNIX::VWX::EmptyServerNodeFactory();
        if (m_pOuter)
            wxGetApp().ExchangeServices(std::move(m_pOuter));
    }

private:
    std::unique_ptr<TARNIX::VWX::CServices> m_pOuter;
};
} // namespace

int main(int argc, char** argv)
{
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("GTK_THEME", "Adwaita", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GTK_A11Y", "none", 1);
    // What the toolkit keeps of its own (a file chooser's last size and sort order, kept as the
    // chooser closes) stays in memory: the tests' display has no session bus to store it, and
    // the store would complain of that on every close.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    // The GUI's hooks and the core's, as the program installs them; the tests that need other
    // answers of a hook install their own for their length.
    TARNIX::VRM::InstallGUIHooks();
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    const char* stuck = std::getenv("TARNIX_TEST_STUCK_SECONDS");
    const int stuckSeconds = stuck ? std::atoi(stuck) : 240;
    if (stuckSeconds > 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(new CStuckTestWatch(stuckSeconds));

    ::testing::UnitTest::GetInstance()->listeners().Append(new CFreshServicesPerCase);
    wxSetAssertHandler(&FailOnAssert);
    CatchToolkitMessages();
    if (!wxEntryStart(argc, argv))
        return 2;
    TurnOffAnimations();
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
