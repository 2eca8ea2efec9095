// The window on a desktop as people have it: a virtual X server with a window manager (openbox)
// that decorates the window, binds PrtSc, maximizes; quick clicks, the first window size, full screen.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/host/window_geometry.h"
#include "tests/real_window.h"
#include "tests/test_support.h"

using namespace std::chrono_literals;

namespace {

class DesktopWindow : public RealWindow {
protected:
    // The window point over a mode pixel, through the window's 4:3 scaling.
    void clickModePixel(int x, int y, int modeWidth, int modeHeight) {
        WindowGeometry window;
        ASSERT_TRUE(windowGeometry(window));
        const WindowRect screen = screenRect(window.width, window.height);
        const int windowX = screen.x + int((int64_t(x) * 2 + 1) * screen.width / (int64_t(modeWidth) * 2));
        const int windowY = screen.y + int((int64_t(y) * 2 + 1) * screen.height / (int64_t(modeHeight) * 2));
        // One quick click: press and release back to back, as a touchpad tap gives them.
        xdotool("mousemove --window " + windowId + " " + std::to_string(windowX) + " " + std::to_string(windowY) +
                " click 1");
    }

    // The outlines the viewer flashed, in order, from its trace: "L T R B" of each.
    std::vector<std::string> flashedButtons() {
        std::istringstream trace(readFile(directory + "/trace"));
        std::vector<std::string> flashed;
        std::string line;
        bool flashStarts = false;
        while (std::getline(trace, line)) {
            if (flashStarts && line.rfind("rectangle ", 0) == 0) flashed.push_back(line.substr(10));
            flashStarts = line == "setcolor 9";
        }
        return flashed;
    }
};

}  // namespace

TEST_F(DesktopWindow, EveryQuickClickOnAButtonFlashesIt) {
    startDesktop(Desktop{1280, 1024, true});
    ASSERT_FALSE(HasFatalFailure());
    startViewer();
    ASSERT_FALSE(HasFatalFailure());
    waitForTitle();
    ASSERT_FALSE(HasFatalFailure());
    xdotool("key space");  // past the title
    std::this_thread::sleep_for(500ms);

    // Left, Up and Zoom+ set the model moving, X+, Y+, Zoom- and Right while it moves; Stop ends
    // that; X+ at rest; then Quit.
    struct Button {
        int column;
        bool lowerRow;
    };
    const Button buttons[] = {{0, false}, {2, false}, {5, false}, {0, true}, {2, true},
                             {6, false}, {1, false}, {4, false}, {0, true}, {9, true}};
    std::vector<std::string> expected;
    for (const Button& button : buttons) {
        const int left = button.column * 64, right = left + 63;
        const int top = button.lowerRow ? 23 : 1, bottom = button.lowerRow ? 45 : 21;
        expected.push_back(std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right) + " " +
                           std::to_string(bottom));
        clickModePixel(left + 32, (top + bottom) / 2, 640, 480);
        ASSERT_FALSE(HasFatalFailure());
        std::this_thread::sleep_for(800ms);  // the flash takes 350 ms
    }
    const int status = waitForEnd(viewer, 20000ms);
    ASSERT_GE(status, 0) << "Quit was not clicked; stderr: " << readFile(directory + "/morvex-stderr.txt");
    viewer = -1;
    EXPECT_EQ(status, 0) << output();
    EXPECT_EQ(flashedButtons(), expected);
}
