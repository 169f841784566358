#include "vcm/VCMHooks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace TARNIX::VCM;

// The test main installed the core's hooks; no GUI ever installs its own in this program.
TEST(VCMHooks, AnEmptyHookFailsLoudlyInADebugBuildOnlyBeforeItsLibraryInstalledItsHooks)
{
    ASSERT_TRUE(AreHooksInstalled(EHookLibrary::Core));
    ASSERT_FALSE(AreHooksInstalled(EHookLibrary::GUI));

    // A hook that is there never fails.
    EXPECT_NO_THROW(CheckHook(true, EHookLibrary::GUI, "present"));
    // Installed and then emptied (as a test does on purpose): the lower layer goes on without it.
    EXPECT_NO_THROW(CheckHook(false, EHookLibrary::Core, "emptied"));
#ifdef NDEBUG
    EXPECT_NO_THROW(CheckHook(false, EHookLibrary::GUI, "probe hook"));
#else
    // Never installed: the program forgot its library's hook file, and the message says which.
    try
    {
        CheckHook(false, EHookLibrary::GUI, "probe hook");
        ADD_FAILURE() << "an empty hook of a library never installed passed";
    }
    catch (const std::logic_error& error)
    {
        const std::string text = error.what();
        EXPECT_NE(text.find("probe hook"), std::string::npos) << text;
        EXPECT_NE(text.find("GUI"), std::string::npos) << text;
    }
#endif
}
