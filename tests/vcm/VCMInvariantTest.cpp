#include "vcm/VCMInvariant.h"

#include <gtest/gtest.h>

// Debug builds test the condition and stop at a broken one, naming it; release builds do not
// even evaluate it.
TEST(Invariant, CheckedInDebugBuildsOnly)
{
    int evaluated = 0;
    TARNIX_INVARIANT(++evaluated > 0);
#ifdef NDEBUG
    EXPECT_EQ(evaluated, 0);
#else
    EXPECT_EQ(evaluated, 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(TARNIX_INVARIANT(evaluated == 2), "invariant broken: evaluated == 2");
#endif
}
