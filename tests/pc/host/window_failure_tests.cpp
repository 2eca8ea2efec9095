// A viewer started from a file manager has no terminal: a model it cannot show is said on the
// desktop in a message box, and the program ends once the person dismisses it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/real_window.h"
#include "tests/test_support.h"

using namespace std::chrono_literals;

namespace {

using WindowFailure = RealWindow;

TEST_F(WindowFailure, AModelThatCannotBeShownIsSaidInAMessageBoxWithoutATerminal) {
    startDesktop(Desktop{1024, 768, true});
    ASSERT_FALSE(display.empty());
    // Standard input empty and standard error a file: as a file manager starts it.
    viewer = startProgram({MORVEX_BIN, "missing.obj"}, directory,
                          {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}, {"PC_DISPLAY", directory + "/display"}},
                          "morvex");
    bool shown = false;
    for (int attempt = 0; attempt < 300 && !shown; ++attempt) {
        std::this_thread::sleep_for(100ms);
        shown = command("xwininfo -root -tree").find("\"morvex\"") != std::string::npos;
    }
    ASSERT_TRUE(shown) << output();
    EXPECT_EQ(waitForEnd(viewer, 300ms), -1) << "ended before the person saw the box";
    int status = -1;
    for (int attempt = 0; attempt < 10 && status < 0; ++attempt) {
        xdotool("key Return");  // the box has the focus: its one button
        status = waitForEnd(viewer, 3000ms);
    }
    viewer = -1;
    EXPECT_EQ(status, 1);
    EXPECT_NE(output().find("morvex: cannot open missing.obj: No such file or directory\n"), std::string::npos)
        << output();
}

}  // namespace
