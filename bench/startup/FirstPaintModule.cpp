// A GTK module for the start-up benchmark (bench_startup.cpp), loaded into the program under
// test through GTK_MODULES, so that the program itself carries nothing for the benchmark. Once a
// normal top-level window (not a dialog, menu or tool tip) has painted and the event loop has
// run dry after it with nothing drawn anew (the window whole on the screen, not only the first
// strip of it that the toolkit paints before the rest is laid out), it writes one line to the
// descriptor named by TARNIX_FIRST_PAINT_FD and ends the process at once. The line is the monotonic
// clock in nanoseconds and the window's size:
//
//   "<nanoseconds> <width>x<height>\n"
//
// With TARNIX_FIRST_PAINT_PNG set, the window as painted is saved there as a PNG first (after the
// time was taken), so that one can see what the line measured.
//
// GTK's headers are not needed: the few calls are declared here as the toolkit exports them,
// and the host process has the libraries loaded.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

extern "C"
{
    using GType = std::size_t;
    using TEmissionHook = int (*)(void* hint, unsigned count, const void* values, void* data);
    using TSourceFunc = int (*)(void* data);

    GType gtk_window_get_type();
    void* g_type_class_ref(GType type);
    unsigned g_signal_lookup(const char* name, GType type);
    unsigned long g_signal_add_emission_hook(unsigned signal, unsigned detail, TEmissionHook hook,
                                             void* data, void (*destroy)(void*));
    void* g_value_get_object(const void* value);
    int g_type_check_instance_is_a(void* instance, GType type);
    int gtk_widget_is_toplevel(void* widget);
    void* gtk_widget_get_toplevel(void* widget);
    int gtk_window_get_type_hint(void* window);
    int gtk_widget_get_allocated_width(void* widget);
    int gtk_widget_get_allocated_height(void* widget);
    void* gtk_widget_get_window(void* widget);
    void* gdk_pixbuf_get_from_window(void* window, int x, int y, int width, int height);
    int gdk_pixbuf_save(void* pixbuf, const char* file, const char* type, void** error, ...);
    unsigned g_idle_add_full(int priority, TSourceFunc function, void* data,
                             void (*destroy)(void*));

    void gtk_module_init(int* argc, char*** argv);
}

namespace
{

constexpr int kHintNormal = 0;     // GDK_WINDOW_TYPE_HINT_NORMAL
constexpr int kIdlePriority = 300; // G_PRIORITY_LOW: after the redraw's 120 and the toolkit's idle

void* s_pWindow = nullptr; // the window whose first paint was seen; null until then
unsigned s_nDraws = 0;     // widgets of that window drawn so far
unsigned s_nSeen = 0;      // s_nDraws when the idle call was last made

// Runs once the loop has nothing more urgent to do; again while paints keep coming.
int Report(void*)
{
    if (s_nDraws != s_nSeen)
    {
        s_nSeen = s_nDraws;
        return 1;
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const char* fd = std::getenv("TARNIX_FIRST_PAINT_FD");
    if (fd)
    {
        char line[96];
        const int length = std::snprintf(
            line, sizeof line, "%lld %dx%d\n",
            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
            gtk_widget_get_allocated_width(s_pWindow), gtk_widget_get_allocated_height(s_pWindow));
        if (length > 0 && ::write(std::atoi(fd), line, static_cast<size_t>(length)) < 0)
            ::_exit(3);
    }
    if (const char* png = std::getenv("TARNIX_FIRST_PAINT_PNG"))
        if (void* picture = gdk_pixbuf_get_from_window(gtk_widget_get_window(s_pWindow), 0, 0,
                                                       gtk_widget_get_allocated_width(s_pWindow),
                                                       gtk_widget_get_allocated_height(s_pWindow)))
            gdk_pixbuf_save(picture, png, "png", nullptr, nullptr);
    ::_exit(0);
}

int OnDraw(void*, unsigned count, const void* values, void*)
{
    if (count == 0)
        return 1;
    // The toolkit draws a window's own background without the signal: the first widget drawn
    // inside it tells that its paint is under way.
    void* widget = g_value_get_object(values);
    void* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
    if (!top || !g_type_check_instance_is_a(top, gtk_window_get_type()) ||
        !gtk_widget_is_toplevel(top) || gtk_window_get_type_hint(top) != kHintNormal ||
        (s_pWindow && top != s_pWindow))
        return 1;
    ++s_nDraws;
    if (!s_pWindow)
    {
        s_pWindow = top;
        g_idle_add_full(kIdlePriority, &Report, nullptr, nullptr);
    }
    return 1;
}

} // namespace

void gtk_module_init(int*, char***)
{
    const GType window = gtk_window_get_type();
    g_type_class_ref(window);
    const unsigned draw = g_signal_lookup("draw", window);
    if (draw != 0)
        g_signal_add_emission_hook(draw, 0, &OnDraw, nullptr, nullptr);
}
