// The interrupt 33h mouse driver: its operations, their trace lines, the script behind them; the
// console's delays in virtual time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "pc/machine/console.h"
#include "pc/machine/mouse_driver.h"
#include "pc/machine/pc.h"
#include "tests/scripted_pc.h"
#include "tests/test_support.h"

namespace {

TEST(Mouse, OperationsTraceAndFeedTheScript) {
    std::string tracePath = makeTempDir("mouse") + "/trace.txt";
    auto pc = scriptedPc("mouse 30 10\npress\nmouse 1 1\nrelease");
    std::string error;
    ASSERT_TRUE(traceOpen(pc->trace, tracePath, error));
    EXPECT_EQ(mouseReset(*pc), -1);
    EXPECT_FALSE(pc->mouse.pointerShown);
    EXPECT_EQ(mouseButtons(*pc), 1);
    EXPECT_TRUE(pc->mouse.pointerShown);
    EXPECT_EQ(mouseY(*pc), 10);  // no script lines run here
    EXPECT_EQ(mouseX(*pc), 30);
    mouseHide(*pc);
    EXPECT_FALSE(pc->mouse.pointerShown);
    EXPECT_EQ(mouseButtons(*pc), 0);
    consoleDelay(*pc, 0);
    consoleDelay(*pc, 350);
    EXPECT_EQ(pc->virtualMilliseconds, 350u);  // time is virtual under a script
    consoleWaitSeconds(*pc, 1);                // not traced
    EXPECT_EQ(pc->virtualMilliseconds, 1350u);
    EXPECT_EQ(readFile(tracePath),
              "mousereset -1\nmousebuttons 1\nmousey 10\nmousex 30\nmousehide\nmousebuttons 0\ndelay 0\ndelay 350\n");

    auto absent = scriptedPc("mouse 5 5\npress", false);
    EXPECT_EQ(mouseReset(*absent), 0);
    EXPECT_EQ(mouseButtons(*absent), 0);
}

}  // namespace
