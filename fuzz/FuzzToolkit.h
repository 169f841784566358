#pragma once

// What the targets with databases share. The toolkit for targets whose native databases keep
// the engine's log worker: started once and never torn down, since its shutdown at exit would race
// that worker. What it registers at start-up is therefore still held at exit, which the leak
// checker is told to ignore for this one allocation and nothing else. A database kept for the
// whole run closes at exit (CloseAtExit), which stops the worker before the statics it uses go.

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

// Runs close at the process's exit, before the statics made so far go (the handlers run in the
// reverse order of their registration, after the later statics): a database kept for the whole
// run closes there, so that its engine's worker has stopped before anything it uses is torn down.
inline void CloseAtExit(void (*close)())
{
    std::atexit(close);
}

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
