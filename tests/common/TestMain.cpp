#include "mce/MCECoreHooks.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <clocale>
#include <cstdlib>

// Sanitizer settings live in the program so that every way of starting a test (ctest, a
// debugger, the bare binary) checks the same things.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:detect_stack_use_after_return=0";
}
extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
// The toolkit keeps a few allocations until exit by design.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libwx_baseu\nleak:libfontconfig\n";
}

// The toolkit's base library must be initialised before any string conversion or file-name
// helper runs; tests also rely on the C.UTF-8 locale for the "system" text encoding.
int main(int argc, char** argv)
{
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("TARNIX_TEST_DATA", TARNIX_TEST_DATA_DIR, 0);
    std::setlocale(LC_ALL, "C.UTF-8");
    wxInitializer initializer;
    if (!initializer.IsOk())
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    // The test programs start the core as the program and the SDK do. Hooks a test needs
    // otherwise (the crash points of the storage tests, clocks, a recording restorer, ...) it
    // installs itself for its length, and puts back what it found.
    TARNIX::MCE::InstallCoreHooks();
    return RUN_ALL_TESTS();
}
