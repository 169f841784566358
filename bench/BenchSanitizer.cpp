// What a sanitizer build of a benchmark program reports: linked into every benchmark. The
// toolkit, GTK, GLib, fontconfig and the X libraries keep allocations until exit by design, so
// a run that shows windows reports only the program's own leaks, as the GUI's tests do.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libwx_baseu\nleak:libwx_gtk3u\nleak:libgtk-3\nleak:libgdk-3\nleak:libglib-2\n"
           "leak:libgobject-2\nleak:libgio-2\nleak:libfontconfig\nleak:libpango\n"
           "leak:libcairo\nleak:libX11\nleak:libharfbuzz\nleak:libatk\nleak:libdbus\n"
           "leak:libgdk_pixbuf\nleak:libpixman\nleak:libepoxy\n";
}
