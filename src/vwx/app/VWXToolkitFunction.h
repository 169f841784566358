#pragma once

// A function of the toolkit's own libraries (GTK, GDK, GLib, cairo) where wxWidgets offers no
// way to what it does: the libraries are loaded already with the toolkit, so the function is
// looked up by name, not linked.

#include <cstring>
#include <dlfcn.h>

namespace TARNIX::VWX
{

// The function of that name; null when the loaded libraries have none.
template <typename F>
F ToolkitFunction(const char* name)
{
    void* symbol = ::dlsym(RTLD_DEFAULT, name);
    F function = nullptr;
    static_assert(sizeof symbol == sizeof function, "function and object pointers differ");
    if (symbol)
        std::memcpy(&function, &symbol, sizeof function);
    return function;
}

// The same, into function.
template <typename F>
void FindToolkitFunction(F& function, const char* name)
{
    function = ToolkitFunction<F>(name);
}

} // namespace TARNIX::VWX
