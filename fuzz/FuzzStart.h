#pragma once

// What every target does before its first input and on each: the locale the program runs in,
// the toolkit, and the check of what must hold of an input.
//
// StartToolkit: the UTF-8 locale first, then the toolkit, held as a function static so that
// its modules are torn down at exit (targets whose databases keep the engine's log worker use
// StartToolkitForLife of FuzzToolkit.h instead). UseUTF8Locale alone for targets that need none
// of the toolkit. Both are cheap after the first call.

#include <wx/init.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace TARNIX::FUZZ
{

// The C library's text conversions in UTF-8, as the program's own start sets them; false when
// the system has no such locale.
inline bool UseUTF8Locale()
{
    static const bool s_bSet = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
    return s_bSet;
}

// The locale, then the toolkit; false when the toolkit could not start.
inline bool StartToolkit()
{
    UseUTF8Locale();
    static wxInitializer s_oInit;
    return s_oInit.IsOk();
}

// A property every input must keep: when it fails, says which and ends the run, so that the
// fuzzer keeps the input.
inline void Check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

} // namespace TARNIX::FUZZ
