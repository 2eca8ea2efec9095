// The window on a desktop as people have it: a virtual X server with a window manager (openbox)
// that decorates the window, binds PrtSc, maximizes; quick clicks, the first window size, full screen.
#include <sys/stat.h>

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

namespace {

// A viewer as a file manager starts one: in the model's folder, told no display, so it takes
// the first one free among the user's (under the test's own runtime folder).
class Viewers : public DesktopWindow {
protected:
    void TearDown() override {
        for (pid_t& pid : others) stopProgram(pid);
        DesktopWindow::TearDown();
    }

    std::string runtime() { return directory + "/run"; }

    pid_t startIn(const std::string& folder, const std::vector<std::string>& args, const std::string& program = MORVEX_BIN,
                  const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        std::filesystem::create_directories(runtime());
        std::vector<std::string> command{program};
        command.insert(command.end(), args.begin(), args.end());
        std::vector<std::pair<std::string, std::string>> env = {
            {"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}, {"XDG_RUNTIME_DIR", runtime()}};
        env.insert(env.end(), extra.begin(), extra.end());
        const pid_t pid = startProgram(command, folder, env, "morvex");
        others.push_back(pid);
        return pid;
    }

    // The mapped window whose whole title is `title`; "" when there is none within a while.
    std::string windowTitled(const std::string& title) {
        for (int attempt = 0; attempt < 300; ++attempt) {
            const std::string found = xdotool("search --onlyvisible --name '^" + title + "$'");
            if (!found.empty()) return found.substr(0, found.find('\n'));
            std::this_thread::sleep_for(100ms);
        }
        return "";
    }

    // F12 in a window, once it has the focus: its screen file in the folder the viewer runs in.
    bool saveScreenOf(const std::string& window, const std::string& folder, int number, Picture& picture) {
        char name[32];
        std::snprintf(name, sizeof name, "/morvex-%04d.png", number);
        for (int press = 0; press < 10; ++press) {
            xdotool("windowactivate --sync " + window);
            xdotool("key F12");
            for (int attempt = 0; attempt < 40; ++attempt) {
                std::string error;
                if (std::filesystem::exists(folder + name) && pngRead(folder + name, picture, error)) return true;
                std::this_thread::sleep_for(50ms);
            }
        }
        return false;
    }

    // Pixels drawn inside the frame below the button bar: the model's lines.
    static int litBelowTheBar(const Picture& picture) {
        int lit = 0;
        for (int y = 50; y < picture.height - 1; ++y)
            for (int x = 1; x < picture.width - 1; ++x) {
                const Rgb& p = picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)];
                lit += p.r + p.g + p.b > 0;
            }
        return lit;
    }

    static bool samePicture(const Picture& a, const Picture& b) {
        return a.width == b.width && a.height == b.height &&
               std::equal(a.pixels.begin(), a.pixels.end(), b.pixels.begin(), b.pixels.end(),
                          [](Rgb p, Rgb q) { return p.r == q.r && p.g == q.g && p.b == q.b; });
    }

    std::vector<pid_t> others;
};

std::string modelFolder(const std::string& parent, const char* example) {
    const std::string folder = parent + "/" + example;
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::filesystem::path(SOURCE_DIR) / "examples" / example / "object.xxx", folder + "/object.xxx");
    return folder;
}

}  // namespace

// Two models opened from a file manager: two viewers, each with a display file of its own and
// a window showing its own model alone; the second says which display it has.
TEST_F(Viewers, TwoViewersEachShowTheirOwnModelOnADisplayOfTheirOwn) {
    startDesktop(Desktop{1600, 1200, true});
    ASSERT_FALSE(HasFatalFailure());
    const std::string cube = modelFolder(directory, "cube"), truss = modelFolder(directory, "truss");
    const pid_t first = startIn(cube, {});
    const std::string firstWindow = windowTitled("morvex: object.xxx");
    ASSERT_FALSE(firstWindow.empty()) << readFile(cube + "/morvex-stderr.txt");
    const pid_t second = startIn(truss, {});
    const std::string secondWindow = windowTitled("morvex: object.xxx \\(display 2\\)");
    ASSERT_FALSE(secondWindow.empty()) << readFile(truss + "/morvex-stderr.txt");

    // A display file is made under a name of its own and linked into place: the mapping is told by its inode.
    const auto maps = [](pid_t pid, const std::string& path) {
        struct stat file;
        if (stat(path.c_str(), &file) != 0) return false;
        std::istringstream lines(readFile("/proc/" + std::to_string(pid) + "/maps"));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string range, mode, offset, device;
            unsigned long inode = 0;
            fields >> range >> mode >> offset >> device >> inode;
            if (mode == "rw-s" && inode == file.st_ino) return true;
        }
        return false;
    };
    EXPECT_TRUE(maps(first, runtime() + "/pc-display"));
    EXPECT_TRUE(maps(second, runtime() + "/pc-display-2"));
    EXPECT_FALSE(maps(second, runtime() + "/pc-display"));

    // Past the title, every motion stopped: each window at rest shows its own picture, which
    // the other viewer never draws into.
    for (const std::string& window : {firstWindow, secondWindow}) {
        xdotool("windowactivate --sync " + window);
        xdotool("key space");
        std::this_thread::sleep_for(300ms);
        xdotool("key Return");
    }
    std::this_thread::sleep_for(1s);
    Picture cubeShown, trussShown, cubeLater, trussLater;
    ASSERT_TRUE(saveScreenOf(firstWindow, cube, 1, cubeShown));
    ASSERT_TRUE(saveScreenOf(secondWindow, truss, 1, trussShown));
    ASSERT_TRUE(saveScreenOf(firstWindow, cube, 2, cubeLater));
    ASSERT_TRUE(saveScreenOf(secondWindow, truss, 2, trussLater));
    EXPECT_TRUE(showsFrame(cubeShown) && showsFrame(trussShown));
    EXPECT_GT(litBelowTheBar(cubeShown), 500);
    EXPECT_GT(litBelowTheBar(trussShown), 500);
    EXPECT_TRUE(samePicture(cubeShown, cubeLater));
    EXPECT_TRUE(samePicture(trussShown, trussLater));
    EXPECT_FALSE(samePicture(cubeShown, trussShown)) << "one picture for both";
    for (const std::string& folder : {cube, truss})
        EXPECT_EQ(readFile(folder + "/morvex-stderr.txt").find("another viewer"), std::string::npos);
}

// Started from the desktop's menu: the installed viewer in an empty folder, no terminal, no
// model named. It shows the installed example cube and says so in the title; no message box.
TEST_F(Viewers, FromTheMenuTheInstalledViewerShowsTheExampleCube) {
    const std::string prefix = directory + "/usr", empty = directory + "/home";
    RunResult install = runProgram("/usr/bin/env", {"cmake", "--install", std::string(TOOLS_DIR) + "/..", "--prefix", prefix},
                                   directory, {});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    std::filesystem::create_directories(empty);
    startDesktop(Desktop{1024, 768, true});
    ASSERT_FALSE(HasFatalFailure());
    const pid_t viewer = startIn(empty, {}, prefix + "/bin/morvex");
    const std::string window = windowTitled("morvex: the example cube \\(no object.xxx here\\)");
    ASSERT_FALSE(window.empty()) << readFile(empty + "/morvex-stderr.txt");
    EXPECT_EQ(xdotool("search --onlyvisible --name '^morvex$'"), "") << "no box";
    xdotool("windowactivate --sync " + window);
    xdotool("key space");
    std::this_thread::sleep_for(500ms);
    Picture shown;
    ASSERT_TRUE(saveScreenOf(window, empty, 1, shown));
    EXPECT_TRUE(showsFrame(shown));
    // The cube turns meanwhile: seen edge-on its lines overlap, so the count is well below the first frame's.
    EXPECT_GT(litBelowTheBar(shown), 200) << "a model is drawn";
    EXPECT_EQ(waitForEnd(viewer, 100ms), -1) << "still running";

    // From a terminal or a script the old message stays: the cube is the menu's alone.
    writeFile(empty + "/s.txt", "key Enter\n");
    RunResult scripted = runProgram(prefix + "/bin/morvex", {}, empty,
                                    {{"DISPLAY", display}, {"PC_SCRIPT", "s.txt"}, {"XDG_RUNTIME_DIR", runtime()}});
    EXPECT_EQ(scripted.status, 1);
    EXPECT_NE(scripted.out.find("Unable to find data file in current directory"), std::string::npos) << scripted.out;
}

// A window shrunk far below the mode keeps its size of the mode: every mode pixel stays on the
// screen, so the bar's labels read as they are ("Y +", "Stop").
TEST_F(DesktopWindow, AWindowShrunkBelowTheModeKeepsEveryModePixel) {
    startAtTitle(Desktop{1024, 768});
    ASSERT_FALSE(HasFatalFailure());
    xdotool("windowsize " + windowId + " 300 225");
    std::this_thread::sleep_for(1s);
    WindowGeometry window;
    ASSERT_TRUE(windowGeometry(window));
    EXPECT_GE(window.width, 640);
    EXPECT_GE(window.height, 480);
    std::string mismatch;
    EXPECT_TRUE(windowShowsScreenAt(1, mismatch)) << mismatch;
    EXPECT_EQ(quitWithEsc(), 0) << output();
}

// A file dropped on the window from a file manager: the viewer starts afresh on it, as
// `morvex FILE` would, in the same process.
TEST_F(Viewers, AFileDroppedOnTheWindowIsOpenedInItsPlace) {
    startDesktop(Desktop{1024, 768, true});
    ASSERT_FALSE(HasFatalFailure());
    const std::string cube = modelFolder(directory, "cube");
    std::filesystem::copy_file(std::filesystem::path(SOURCE_DIR) / "examples/truss/object.xxx", directory + "/bridge.xxx");
    const pid_t viewer = startIn(cube, {}, MORVEX_BIN, {{"PC_TRACE", cube + "/trace"}});
    const std::string window = windowTitled("morvex: object.xxx");
    ASSERT_FALSE(window.empty()) << readFile(cube + "/morvex-stderr.txt");
    RunResult drop = runProgram(XDND_DROP, {window, directory + "/bridge.xxx"}, directory, {{"DISPLAY", display}});
    ASSERT_EQ(drop.status, 0) << drop.err;
    const std::string dropped = windowTitled("morvex: bridge.xxx");
    ASSERT_FALSE(dropped.empty()) << readFile(cube + "/morvex-stderr.txt");
    EXPECT_EQ(xdotool("search --onlyvisible --name '^morvex: object.xxx$'"), "") << "the first run's window is gone";
    EXPECT_EQ(waitForEnd(viewer, 100ms), -1) << "the same process runs on";
    xdotool("windowactivate --sync " + dropped);
    int status = -1;
    for (int attempt = 0; attempt < 10 && status < 0; ++attempt) {
        xdotool("key Escape");
        status = waitForEnd(viewer, 3000ms);
    }
    others.clear();
    EXPECT_EQ(status, 0) << readFile(cube + "/morvex-stderr.txt");
    // The first run's trace is whole, and the second run did not write over it.
    const std::string trace = readFile(cube + "/trace");
    EXPECT_NE(trace.find("initgraph"), std::string::npos) << trace.substr(0, 200);
    EXPECT_EQ(trace.find("closegraph"), std::string::npos) << "the first run ended without Quit";
}

// Shift+F12 prints the screen into a PDF beside the saved screens (volmark answers its own
// spacing prompt, on a copy of the screen): the viewer's picture is left as it was.
TEST_F(DesktopWindow, ShiftF12PrintsTheScreenIntoAPdfBesideTheScreens) {
    startAtTitle(Desktop{1024, 768});
    ASSERT_FALSE(HasFatalFailure());
    Picture before, after;
    ASSERT_TRUE(saveScreen(before));
    xdotool("key shift+F12");
    const std::string pdf = directory + "/morvex-0001.pdf";
    bool printed = false;
    for (int attempt = 0; attempt < 200 && !printed; ++attempt) {
        std::this_thread::sleep_for(100ms);
        printed = readFile(directory + "/morvex-stderr.txt").find("volmark: printed 1 sheet into " + pdf) != std::string::npos;
    }
    ASSERT_TRUE(printed) << readFile(directory + "/morvex-stderr.txt");
    RunResult info = runProgram("/usr/bin/pdfinfo", {pdf}, directory, {});
    EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out << info.err;
    ASSERT_TRUE(saveScreen(after));
    EXPECT_TRUE(std::equal(before.pixels.begin(), before.pixels.end(), after.pixels.begin(), after.pixels.end(),
                           [](Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }))
        << "the print's prompt never touches the picture shown";
    EXPECT_EQ(quitWithEsc(), 0) << output();
}
