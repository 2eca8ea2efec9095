// The window on a desktop as people have it: a virtual X server with a window manager (openbox)
// that decorates the window, binds PrtSc, maximizes; quick clicks, the first window size, full screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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
    // A desktop with a window manager, the viewer on it, waiting at its title screen.
    void startAtTitle(Desktop desktop, const char* adapter = "vga", int modeWidth = 640, int modeHeight = 480) {
        desktop.windowManager = true;
        startDesktop(desktop);
        if (HasFatalFailure()) return;
        startViewer(adapter);
        if (HasFatalFailure()) return;
        waitForTitle(modeWidth, modeHeight);
    }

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

    // The window shows the mode's screen (saved with F12) as the first window size should: each
    // mode column `factor` window columns wide, each window row a mode row as modeRowAt spreads them.
    bool windowShowsScreenAt(int factor, std::string& mismatch) {
        xdotool("mousemove 9999 9999");  // the server draws the pointer into its screen: out of the way
        for (int attempt = 0; attempt < 20; ++attempt) {
            Picture screen, window;
            if (!saveScreen(screen) || !readWindow(window)) {
                mismatch = "no screen or window to compare";
                continue;
            }
            mismatch.clear();
            const WindowRect rect = screenRect(window.width, window.height);
            if (rect.width != screen.width * factor || rect.x != 0)
                mismatch = "the screen is " + std::to_string(rect.width) + " wide in the window";
            for (int y = 0; y < rect.height && mismatch.empty(); ++y)
                for (int x = 0; x < rect.width && mismatch.empty(); ++x) {
                    const Rgb want = screen.pixels[size_t(modeRowAt(y, rect.height, screen.height)) * size_t(screen.width) +
                                                   size_t(x / factor)];
                    const Rgb got = window.pixels[size_t(rect.y + y) * size_t(window.width) + size_t(x)];
                    if (want.r != got.r || want.g != got.g || want.b != got.b)
                        mismatch = "window pixel " + std::to_string(x) + "," + std::to_string(rect.y + y);
                }
            if (mismatch.empty()) return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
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
    startAtTitle(Desktop{1280, 1024});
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

TEST_F(DesktopWindow, FirstWindowIsTheWidestWholeMultipleOfTheModeThatFitsTheDesktop) {
    struct Case {
        int desktopWidth, desktopHeight;
        const char* adapter;
        int modeWidth, modeHeight, width, height;
    };
    const Case cases[] = {
        {1280, 1024, "vga", 640, 480, 640, 480},   {1280, 1024, "cga", 640, 200, 640, 480},
        {1280, 1024, "herc", 720, 348, 720, 540},  {1024, 768, "vga", 640, 480, 640, 480},
        {1024, 768, "cga", 640, 200, 640, 480},    {1024, 768, "herc", 720, 348, 720, 540},
        {1600, 1200, "cga", 640, 200, 1280, 960},  // twice as wide, each row 4 or 5 window rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.adapter) + " on " + std::to_string(c.desktopWidth) + "x" +
                     std::to_string(c.desktopHeight));
        startAtTitle(Desktop{c.desktopWidth, c.desktopHeight}, c.adapter, c.modeWidth, c.modeHeight);
        ASSERT_FALSE(HasFatalFailure());
        WindowGeometry window;
        ASSERT_TRUE(windowGeometry(window));
        EXPECT_EQ(window.width, c.width);
        EXPECT_EQ(window.height, c.height);
        std::string mismatch;
        EXPECT_TRUE(windowShowsScreenAt(c.width / c.modeWidth, mismatch)) << mismatch;
        stopDesktop();
    }
}

// The desktop takes PrtSc for its own screenshots; F12 saves the viewer's screen, and neither
// key reaches the program (the title screen, which waits for any key, stays).
TEST_F(DesktopWindow, F12SavesTheScreenWhereTheDesktopTakesPrtSc) {
    startAtTitle(Desktop{1024, 768});
    ASSERT_FALSE(HasFatalFailure());
    Picture title;
    ASSERT_TRUE(saveScreen(title));

    xdotool("key Print");
    bool desktopTookIt = false;
    for (int attempt = 0; attempt < 100 && !desktopTookIt; ++attempt) {
        std::this_thread::sleep_for(50ms);
        desktopTookIt = std::filesystem::exists(directory + "/desktop-took-print");
    }
    EXPECT_TRUE(desktopTookIt);

    Picture again;
    ASSERT_TRUE(saveScreen(again));
    const auto samePixel = [](Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    EXPECT_TRUE(std::equal(again.pixels.begin(), again.pixels.end(), title.pixels.begin(), title.pixels.end(), samePixel))
        << "a key reached the title screen";
    const std::string numbered = "screen saved to " + directory + "/morvex-";
    const std::string errors = readFile(directory + "/morvex-stderr.txt");
    int saved = 0;
    for (size_t at = errors.find(numbered); at != std::string::npos; at = errors.find(numbered, at + 1)) ++saved;
    EXPECT_EQ(saved, screensSaved) << errors;  // one a press of F12, none for PrtSc
    EXPECT_EQ(quitWithEsc(), 0) << output();
}

// Maximized, then full screen and back: maximized again; not maximized, back at its size.
TEST_F(DesktopWindow, LeavingFullScreenGivesBackTheWindowAsItWas) {
    startAtTitle(Desktop{1024, 768});
    ASSERT_FALSE(HasFatalFailure());
    struct State {
        bool maximized, fullScreen;
        WindowGeometry geometry;
    };
    auto state = [this] {
        const std::string text = command("xprop -id " + windowId + " _NET_WM_STATE");
        State now{text.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos &&
                      text.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos,
                  text.find("_NET_WM_STATE_FULLSCREEN") != std::string::npos, {}};
        windowGeometry(now.geometry);
        return now;
    };
    // Waits for the window manager to settle the window in the state asked for.
    constexpr int either = -1;  // maximized or not (full screen may keep the mark)
    auto reaches = [&](int maximized, bool fullScreen, int width, int height) {
        State now{};
        for (int attempt = 0; attempt < 100; ++attempt) {
            now = state();
            if ((maximized == either || now.maximized == (maximized != 0)) && now.fullScreen == fullScreen &&
                (width == 0 || (now.geometry.width == width && now.geometry.height == height)))
                return true;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "maximized " << now.maximized << ", full screen " << now.fullScreen << ", "
                      << now.geometry.width << "x" << now.geometry.height;
        return false;
    };
    ASSERT_TRUE(reaches(false, false, 640, 480));
    xdotool("key F11");  // the window manager's maximize
    ASSERT_TRUE(reaches(true, false, 0, 0));
    const WindowGeometry maximized = state().geometry;
    EXPECT_GT(maximized.width, 640);
    xdotool("key alt+Return");
    ASSERT_TRUE(reaches(either, true, 1024, 768));
    xdotool("key alt+Return");
    EXPECT_TRUE(reaches(true, false, maximized.width, maximized.height));

    xdotool("key F11");
    ASSERT_TRUE(reaches(false, false, 640, 480));
    xdotool("key alt+Return");
    ASSERT_TRUE(reaches(either, true, 1024, 768));
    xdotool("key alt+Return");
    EXPECT_TRUE(reaches(false, false, 640, 480));
    EXPECT_EQ(quitWithEsc(), 0) << output();
}
