/*
 * Runs the viewer headless in an empty directory until it ends.
 */
#include <gtest/gtest.h>

#include "tests/test_support.h"

TEST(Smoke, ViewerBinaryRuns) {
    RunResult run = runProgram(MORVEX_BIN, {}, makeTempDir("smoke"), {{"PC_VIDEO", "none"}});
    EXPECT_GE(run.status, 0);
}
