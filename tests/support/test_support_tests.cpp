// The black-box tests' own helpers: a child's input, output and status as runProgram gives them.
#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

TEST(RunProgram, GivesTheChildItsInputAndTakesItsOutput) {
    const std::string dir = makeTempDir("run-program");
    const std::string input(1 << 20, 'x');  // far beyond a pipe's buffer
    const RunResult cat = runProgram("/bin/cat", {}, dir, {}, input);
    EXPECT_EQ(cat.status, 0);
    EXPECT_EQ(cat.out, input);
    const RunResult failing = runProgram("/bin/sh", {"-c", "echo said >&2; exit 3"}, dir, {});
    EXPECT_EQ(failing.status, 3);
    EXPECT_EQ(failing.err, "said\n");
}

// A child that ends without reading its input leaves the test program running.
TEST(RunProgram, AChildThatEndsEarlyDoesNotEndTheTest) {
    const std::string dir = makeTempDir("run-program-early");
    const RunResult early = runProgram("/bin/true", {}, dir, {}, std::string(1 << 20, 'x'));
    EXPECT_EQ(early.status, 0);
}
