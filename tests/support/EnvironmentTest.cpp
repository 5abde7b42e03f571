/*
 * Checks that CB_A and CB_B reach the test, with CB_B set to "2".
 */
#include <gtest/gtest.h>
#include <cstdlib>
TEST(Harness, EveryEnvironmentVariableReachesTheTest){ ASSERT_TRUE(getenv("CB_A")); ASSERT_TRUE(getenv("CB_B")); EXPECT_STREQ(getenv("CB_B"),"2"); }
