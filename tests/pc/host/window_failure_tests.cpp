// A viewer started from a file manager has no terminal: a model it cannot show is said on the
// desktop in a message box, and the program ends once the person dismisses it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/real_window.h"
#include "tests/test_support.h"

using namespace std::chrono_literals;

namespace {

class WindowFailure : public RealWindow {
protected:
    // Standard input empty and standard error a file: as a file manager starts it.
    void startFromTheDesktop(const std::string& model) {
        startDesktop(Desktop{1024, 768, true});
        ASSERT_FALSE(display.empty());
        viewer = startProgram({MORVEX_BIN, model}, directory,
                              {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}, {"PC_DISPLAY", directory + "/display"}},
                              "morvex");
    }

    // Waits for the message box, dismisses it as a person would; the viewer's status then.
    int dismissTheBox() {
        bool shown = false;
        for (int attempt = 0; attempt < 300 && !shown; ++attempt) {
            std::this_thread::sleep_for(100ms);
            shown = command("xwininfo -root -tree").find("\"morvex\"") != std::string::npos;
        }
        EXPECT_TRUE(shown) << output();
        EXPECT_EQ(waitForEnd(viewer, 300ms), -1) << "ended before the person saw the box";
        int status = -1;
        for (int attempt = 0; attempt < 10 && status < 0; ++attempt) {
            xdotool("key Return");  // the box has the focus: its one button
            status = waitForEnd(viewer, 3000ms);
        }
        viewer = -1;
        return status;
    }
};

TEST_F(WindowFailure, AModelThatCannotBeShownIsSaidInAMessageBoxWithoutATerminal) {
    startFromTheDesktop("missing.obj");
    EXPECT_EQ(dismissTheBox(), 1);
    EXPECT_NE(output().find("morvex: cannot open missing.obj: No such file or directory\n"), std::string::npos)
        << output();
}

// The mesh reader runs in a child of the viewer: when it crashes, the viewer stays to say so.
TEST_F(WindowFailure, AMeshReaderThatCrashesIsSaidInAMessageBox) {
    writeFile(directory + "/hang.smd", "mat\nnodes\n");  // the reader loops until its child is ended
    startFromTheDesktop("hang.smd");
    pid_t reader = firstChild(viewer, std::chrono::seconds(10));
    ASSERT_GT(reader, 0);
    ASSERT_TRUE(settlesAsItsOwnGroup(reader, SIGSEGV, std::chrono::seconds(10)));
    kill(reader, SIGSEGV);
    EXPECT_EQ(dismissTheBox(), 1);
    EXPECT_NE(output().find("morvex: the mesh reader crashed on hang.smd (Segmentation fault)\n"), std::string::npos)
        << output();
}

}  // namespace
