#pragma once

// What the targets with databases share. The toolkit for targets whose native databases keep
// the engine's log worker: started once and never torn down, since its shutdown at exit would race
// that worker, which only the process end stops. What it registers at start-up is therefore still
// held at exit, which the leak checker is told to ignore for this one allocation and nothing else.

#include "FuzzTempFolder.h"

#include <wx/init.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define TARNIX_FUZZ_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNIX_FUZZ_LEAK_CHECK 1
#endif
#endif
#ifdef TARNIX_FUZZ_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace TARNIX::FUZZ
{

inline void StartToolkitForLife()
{
    static const wxInitializer* const s_pInit = []
    {
#ifdef TARNIX_FUZZ_LEAK_CHECK
        __lsan::ScopedDisabler startUp;
#endif
        return new wxInitializer;
    }();
    (void)s_pInit;
}

} // namespace TARNIX::FUZZ
