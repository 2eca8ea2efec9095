#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pc/host/host.h"
#include "pc/host/message_wrap.h"
#include "pc/host/screen_file.h"
#include "pc/host/window_geometry.h"
#include "pc/host/window_keys.h"
#include "pc/host/window_title.h"
#include "pc/machine/pc.h"
#include "pc/core/png.h"
#include "tests/real_window.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- Where the picture goes and which pixel the pointer is on

TEST(WindowGeometry, ScreenIsTheLargestCentred4To3Rectangle) {
    struct Case {
        int width, height;
        WindowRect expected;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},        // exactly 4:3
        {800, 480, {80, 0, 640, 480}},       // wide: bars left and right
        {640, 600, {0, 60, 640, 480}},       // tall: bars above and below
        {1920, 1080, {240, 0, 1440, 1080}},  // full HD screen
        {641, 481, {0, 0, 641, 480}},        // 481 * 4 / 3 = 641.3: the width decides
        {0, 0, {0, 0, 0, 0}},                // a window with no area yet
    };
    for (const Case& c : cases) {
        const WindowRect rect = screenRect(c.width, c.height);
        EXPECT_EQ(rect.x, c.expected.x) << c.width << "x" << c.height;
        EXPECT_EQ(rect.y, c.expected.y) << c.width << "x" << c.height;
        EXPECT_EQ(rect.width, c.expected.width) << c.width << "x" << c.height;
        EXPECT_EQ(rect.height, c.expected.height) << c.width << "x" << c.height;
    }
}

TEST(WindowGeometry, WindowPointMapsBackToModePixelClamped) {
    struct Case {
        int windowWidth, windowHeight, modeWidth, modeHeight, x, y, expectedX, expectedY;
    };
    const Case cases[] = {
        {640, 480, 640, 480, 0, 0, 0, 0},
        {640, 480, 640, 480, 639, 479, 639, 479},
        {1280, 960, 640, 480, 1, 1, 0, 0},        // each mode pixel is 2x2 window pixels
        {1280, 960, 640, 480, 2, 3, 1, 1},
        {640, 480, 640, 350, 320, 479, 320, 349},  // EGA stretched to the full height
        {640, 480, 640, 200, 100, 240, 100, 100},  // CGA rows are 2.4 window pixels high
        {1280, 960, 720, 348, 640, 480, 360, 174}, // Hercules stretched both ways
        {800, 480, 640, 480, 10, 100, 0, 100},     // on the left bar: first column
        {800, 480, 640, 480, 790, 100, 639, 100},  // on the right bar: last column
        {640, 480, 640, 480, -5, -7, 0, 0},        // outside the window (a drag)
        {640, 480, 640, 480, 900, 700, 639, 479},
    };
    for (const Case& c : cases) {
        const ModePixel pixel =
            modePixelAt(c.x, c.y, screenRect(c.windowWidth, c.windowHeight), c.modeWidth, c.modeHeight);
        EXPECT_EQ(pixel.x, c.expectedX) << c.windowWidth << "x" << c.windowHeight << " at " << c.x << "," << c.y;
        EXPECT_EQ(pixel.y, c.expectedY) << c.windowWidth << "x" << c.windowHeight << " at " << c.x << "," << c.y;
    }
}

TEST(WindowGeometry, FirstWindowSizeIsTheWidestWholeMultipleOfTheModeThatFitsTheDesktop) {
    struct Case {
        int modeWidth, desktopWidth, desktopHeight, width, height;
    };
    const Case cases[] = {
        {640, 1280, 1024, 640, 480},   // 1280 wide leaves no room for the frame's borders
        {640, 1296, 1024, 1280, 960},  {640, 1296, 1007, 640, 480},  // nor 960 high for its title bar
        {640, 1024, 768, 640, 480},    {640, 1920, 1080, 1280, 960},  {640, 3840, 2160, 2560, 1920},
        {640, 800, 600, 640, 480},     {640, 0, 0, 640, 480},
        {720, 1280, 1024, 720, 540},  // Hercules: never squeezed below its 720 columns
        {720, 1024, 768, 720, 540},    {720, 1920, 1080, 720, 540},  {720, 2560, 1440, 1440, 1080},
        {720, 640, 480, 720, 540},    // not even that fits: still the mode's own width
    };
    for (const Case& c : cases) {
        const WindowSize size = initialWindowSize(c.modeWidth, c.desktopWidth, c.desktopHeight);
        EXPECT_EQ(size.width, c.width) << c.modeWidth << " on " << c.desktopWidth << "x" << c.desktopHeight;
        EXPECT_EQ(size.height, c.height) << c.modeWidth << " on " << c.desktopWidth << "x" << c.desktopHeight;
    }
}

// Integer scaling: the largest whole multiple of the picture's 1:1 size that fits; the window
// never gets smaller than that 1:1 size, so a mode pixel is never left out.
TEST(WindowGeometry, IntegerScaleTakesTheLargestWholeMultipleThatFits) {
    struct Case {
        int areaWidth, areaHeight, modeWidth;
        WindowRect rect;
    };
    const Case cases[] = {
        {640, 480, 640, {0, 0, 640, 480}},          {1279, 1000, 640, {319, 260, 640, 480}},
        {1280, 960, 640, {0, 0, 1280, 960}},        {1920, 1080, 640, {320, 60, 1280, 960}},
        {1440, 1080, 720, {0, 0, 1440, 1080}},      {1439, 1080, 720, {359, 270, 720, 540}},
        {600, 450, 640, {0, 0, 600, 450}},          // not even 1:1 fits: as without it
    };
    for (const Case& c : cases) {
        const WindowRect rect = integerScreenRect(c.areaWidth, c.areaHeight, c.modeWidth);
        EXPECT_EQ(std::vector<int>({rect.x, rect.y, rect.width, rect.height}),
                  std::vector<int>({c.rect.x, c.rect.y, c.rect.width, c.rect.height}))
            << c.modeWidth << " in " << c.areaWidth << "x" << c.areaHeight;
    }
    EXPECT_EQ(minimumWindowSize(640).width, 640);
    EXPECT_EQ(minimumWindowSize(640).height, 480);
    EXPECT_EQ(minimumWindowSize(720).width, 720);
    EXPECT_EQ(minimumWindowSize(720).height, 540);
}

TEST(WindowTitle, NamesTheModelAndADisplayThatIsNotTheDefault) {
    struct Case {
        const char* subject;
        const char* display;
        bool shared;
        const char* title;
    } cases[] = {
        {"", "", false, "morvex"},
        {"bracket.stl", "", false, "morvex: bracket.stl"},
        {"bracket.stl", "2", false, "morvex: bracket.stl (display 2)"},
        {"bracket.stl", "", true, "morvex: bracket.stl (shared with another viewer)"},
        {"object.xxx", "3", true, "morvex: object.xxx (display 3, shared with another viewer)"},
    };
    for (const Case& c : cases) EXPECT_EQ(windowTitle("morvex", c.subject, c.display, c.shared), c.title);
}

TEST(MessageBox, LongLinesWrapAtTheirLastSpaceThatFits) {
    struct Case {
        const char* text;
        size_t columns;
        const char* wrapped;
    } cases[] = {
        {"short\n", 10, "short\n"},
        {"one two three four", 9, "one two\nthree\nfour"},
        {"morvex: no model\nsecond line here", 11, "morvex: no\nmodel\nsecond line\nhere"},
        {"/a/very/long/path/name", 8, "/a/very/\nlong/pat\nh/name"},
        {"", 5, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(wrapToColumns(c.text, c.columns), c.wrapped) << c.text;
}

TEST(WindowGeometry, StretchedRowsAreSpreadEvenly) {
    struct Case {
        int modeHeight, screenHeight;
    };
    // CGA, EGA, Hercules and text at first window sizes, and a few sizes a person drags to.
    const Case cases[] = {{200, 480}, {200, 960}, {350, 480}, {350, 960}, {348, 540}, {348, 1080},
                          {400, 480}, {480, 480}, {480, 960}, {200, 1080}, {350, 777}, {480, 300}};
    for (const Case& c : cases) {
        std::vector<int> heights(size_t(c.modeHeight), 0);
        int previous = -1;
        for (int row = 0; row < c.screenHeight; ++row) {
            const int modeRow = modeRowAt(row, c.screenHeight, c.modeHeight);
            ASSERT_GE(modeRow, previous) << c.modeHeight << " in " << c.screenHeight;  // in order, top to bottom
            ++heights[size_t(modeRow)];
            previous = modeRow;
        }
        if (c.screenHeight < c.modeHeight) continue;  // shrunk: some rows are left out, none is doubled
        const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
        EXPECT_LE(*high - *low, 1) << c.modeHeight << " in " << c.screenHeight;
        EXPECT_GE(*low, 1) << c.modeHeight << " in " << c.screenHeight;
    }
}

// ---- Keys

TEST(WindowKeys, KeysThatTypeNoCharacterBecomeBiosCodes) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        uint16_t modifiers;
        bool repeat;
        WindowKeyKind kind;
        uint8_t ascii, scan;
    };
    using K = WindowKeyKind;
    const Case cases[] = {
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, false, K::key, 13, 0x1C},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, false, K::key, 13, 0x1C},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, false, K::key, 27, 0x01},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, false, K::key, 8, 0x0E},
        {SDL_SCANCODE_TAB, SDLK_TAB, 0, false, K::key, 9, 0x0F},
        {SDL_SCANCODE_UP, SDLK_UP, 0, false, K::key, 0, 0x48},
        {SDL_SCANCODE_UP, SDLK_UP, 0, true, K::key, 0, 0x48},  // the system's key repeat repeats it
        {SDL_SCANCODE_DOWN, SDLK_DOWN, 0, false, K::key, 0, 0x50},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 0, false, K::key, 0, 0x4B},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_SHIFT, false, K::key, 0, 0x4D},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, false, K::key, 0, 0x49},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, false, K::key, 0, 0x51},
        {SDL_SCANCODE_HOME, SDLK_HOME, 0, false, K::key, 0, 0x47},
        {SDL_SCANCODE_END, SDLK_END, 0, false, K::key, 0, 0x4F},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, 0, false, K::key, 0, 0x52},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, 0, false, K::key, 0, 0x53},
        {SDL_SCANCODE_F1, SDLK_F1, 0, false, K::key, 0, 0x3B},
        {SDL_SCANCODE_F10, SDLK_F10, 0, false, K::key, 0, 0x44},
        {SDL_SCANCODE_F11, SDLK_F11, 0, false, K::none, 0, 0},               // not a key of the PC
        {SDL_SCANCODE_KP_8, SDLK_KP_8, 0, false, K::key, 0, 0x48},           // keypad without Num Lock
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, false, K::key, 0, 0x53},
        {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, false, K::none, 0, 0},      // with it: the digit comes as text
        {SDL_SCANCODE_A, SDLK_a, 0, false, K::none, 0, 0},                   // comes as text
        {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, false, K::key, 3, 0x2E},        // Ctrl+C
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, false, K::toggleFullScreen, 0, 0},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, true, K::none, 0, 0},  // held: toggles once
        {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0, false, K::saveScreen, 0, 0},
        {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0, true, K::none, 0, 0},
        {SDL_SCANCODE_F12, SDLK_F12, 0, false, K::saveScreen, 0, 0},  // beside PrtSc, which desktops take
        {SDL_SCANCODE_F12, SDLK_F12, KMOD_LSHIFT, true, K::none, 0, 0},
        {SDL_SCANCODE_F4, SDLK_F4, KMOD_RALT, false, K::close, 0, 0},
        {SDL_SCANCODE_F11, SDLK_F11, KMOD_LALT, false, K::toggleIntegerScale, 0, 0},
        {SDL_SCANCODE_F12, SDLK_F12, KMOD_LSHIFT, false, K::printScreen, 0, 0},
        {SDL_SCANCODE_F12, SDLK_F12, 0, false, K::saveScreen, 0, 0},
        {SDL_SCANCODE_F11, SDLK_F11, KMOD_LALT, true, K::none, 0, 0},
    };
    for (const Case& c : cases) {
        const WindowKeyAction action = actionForKeyDown(c.scancode, c.keycode, c.modifiers, c.repeat);
        const int name = int(c.scancode);  // SDL scancode number
        EXPECT_EQ(int(action.kind), int(c.kind)) << "scancode " << name << " modifiers " << c.modifiers << " repeat " << c.repeat;
        if (c.kind == K::key) {
            EXPECT_EQ(action.key.ascii, c.ascii) << name;
            EXPECT_EQ(action.key.scan, c.scan) << name;
        }
    }
}

TEST(WindowKeys, TypedTextGivesTheCharacterWhateverTheLayout) {
    struct Case {
        const char* text;
        std::vector<std::pair<uint8_t, uint8_t>> keys;  // ascii, scan
    };
    const Case cases[] = {
        {"+", {{'+', 0x0D}}},
        {"_", {{'_', 0x0C}}},
        {"d", {{'d', 0x20}}},
        {"D", {{'D', 0x20}}},
        {" ", {{' ', 0x39}}},
        {"ab", {{'a', 0x1E}, {'b', 0x30}}},
        {"\xC3\xA9", {}},                // é: no such character code here, passed over
        {"x\xE2\x82\xAC" "y", {{'x', 0x2D}, {'y', 0x15}}},  // the euro sign between two letters
    };
    for (const Case& c : cases) {
        Key keys[8];
        const int count = keysForText(c.text, keys, 8);
        ASSERT_EQ(count, int(c.keys.size())) << c.text;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(keys[i].ascii, c.keys[i].first) << c.text;
            EXPECT_EQ(keys[i].scan, c.keys[i].second) << c.text;
        }
    }
    Key one[1];
    EXPECT_EQ(keysForText("abc", one, 1), 1);  // never more than there is room for
}

// ---- PrtSc files

TEST(ScreenFile, TakesTheNextFreeNameAndNeverOverwrites) {
    const std::string directory = makeTempDir("screen-file");
    writeFile(directory + "/morvex-0001.png", "someone else's");
    const std::vector<uint8_t> pixels = {0, 1, 2, 15, 4, 7};  // 3x2

    std::string path, error;
    ASSERT_TRUE(saveScreenFile(directory, "morvex", pixels.data(), 3, 2, false, path, error)) << error;
    EXPECT_EQ(path, directory + "/morvex-0002.png");
    EXPECT_EQ(readFile(directory + "/morvex-0001.png"), "someone else's");
    Picture picture;
    ASSERT_TRUE(pngRead(path, picture, error)) << error;
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);

    ASSERT_TRUE(saveScreenFile(directory, "morvex", pixels.data(), 3, 2, false, path, error)) << error;
    EXPECT_EQ(path, directory + "/morvex-0003.png");

    // A name from outside never leads out of the directory.
    ASSERT_TRUE(saveScreenFile(directory, "../up", pixels.data(), 3, 2, false, path, error)) << error;
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(directory));

    EXPECT_FALSE(saveScreenFile(directory + "/missing", "morvex", pixels.data(), 3, 2, false, path, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

// ---- Pixel aspect of snapshots

// A snapshot of a 640x200 or 640x350 screen looks in an image viewer as the 4:3 monitor showed it,
// and its pixels stay the mode's.
TEST(Snapshot, CarriesThePixelAspectOfTheFourByThreePicture) {
    struct Case {
        const char* adapter;
        int width, height;
        uint32_t across, down;
    };
    const Case cases[] = {
        {"cga", 640, 200, 12, 5},    // 1920:800, pixels 2.4 times as tall as wide
        {"ega", 640, 350, 48, 35},   // 1920:1400
        {"herc", 720, 348, 45, 29},  // 2160:1392
        {"vga", 640, 480, 1, 1},
    };
    for (const Case& c : cases) {
        const std::string directory = makeTempDir(std::string("aspect-") + c.adapter);
        fs::copy_file(fs::path(SOURCE_DIR) / "examples/cube/object.xxx", directory + "/object.xxx");
        writeFile(directory + "/script", "polls 1\nsnap title.png\nkey Esc\nkey Esc\n");
        const RunResult run = runProgram(MORVEX_BIN, {}, directory,
                                         {{"PC_VIDEO", "none"}, {"PC_ADAPTER", c.adapter},
                                          {"PC_DISPLAY", directory + "/display"}, {"PC_SCRIPT", directory + "/script"}});
        ASSERT_EQ(run.status, 0) << c.adapter << ": " << run.err;
        const auto [across, down] = pixelAspectOf(directory + "/title.png");
        EXPECT_EQ(across, c.across) << c.adapter;
        EXPECT_EQ(down, c.down) << c.adapter;
        EXPECT_EQ(uint64_t(across) * 4 * uint64_t(c.height), uint64_t(down) * 3 * uint64_t(c.width)) << c.adapter;
        Picture picture;
        std::string error;
        ASSERT_TRUE(pngRead(directory + "/title.png", picture, error)) << error;
        EXPECT_EQ(picture.width, c.width) << c.adapter;
        EXPECT_EQ(picture.height, c.height) << c.adapter;
    }
    // A screen saved with F12 carries it too.
    const std::string directory = makeTempDir("aspect-screen-file");
    const std::vector<uint8_t> pixels(640 * 200, 1);
    std::string path, error;
    ASSERT_TRUE(saveScreenFile(directory, "morvex", pixels.data(), 640, 200, false, path, error)) << error;
    EXPECT_EQ(pixelAspectOf(path), std::make_pair(uint32_t(12), uint32_t(5)));
}

// ---- Choosing the window or nothing

TEST(HostDispatch, HeadlessOpensNothingAndNoDisplayIsAClearFailure) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    Pc pc;
    std::string error;
    pc.host.videoOff = true;
    EXPECT_TRUE(hostOpen(pc.host, "morvex", 640, error));
    EXPECT_EQ(pc.host.window, nullptr);
    hostPoll(pc.host);
    EXPECT_FALSE(keyboardWaiting(pc.keyboard));
    hostClose(pc.host);

    pc.host.videoOff = false;
    EXPECT_FALSE(hostOpen(pc.host, "morvex", 640, error));
    EXPECT_EQ(pc.host.window, nullptr);
    EXPECT_NE(error.find("DISPLAY"), std::string::npos) << error;
}

// Without a display a person can see, the viewer gives its own failure and then, on a line of its
// own, the reason; pc-display show gives the reason. Neither waits for a display that never answers,
// and neither falls back to SDL's offscreen driver, whose window nobody sees.
TEST(HostDispatch, NoDisplayAPersonCanSeeIsAClearFailureInTime) {
    const std::string directory = makeTempDir("no-display");
    fs::copy_file(fs::path(SOURCE_DIR) / "examples/cube/object.xxx", directory + "/object.xxx");
    pid_t stoppedServer = -1;
    const std::string stoppedDisplay = startXServer(directory, {}, stoppedServer);
    ASSERT_FALSE(stoppedDisplay.empty()) << "Xvfb did not start";
    kill(stoppedServer, SIGSTOP);  // takes connections but never answers them
    struct Case {
        const char* display;  // nullptr: DISPLAY not set
        const char* reason;
    };
    const Case cases[] = {
        {nullptr, "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)"},
        {":9999", "cannot reach the display \":9999\" (DISPLAY)"},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> env{{"PC_DISPLAY", directory + "/display"}};
        if (c.display != nullptr) env.emplace_back("DISPLAY", c.display);
        // Both streams into one, in the order a person at the terminal sees them.
        const RunResult viewer = runProgram("/bin/sh", {"-c", "exec timeout 60 \"$0\" 2>&1", MORVEX_BIN}, directory, env);
        const std::string expected = "  Graphics Card not Supported or not enough memory to\n  load the Graphics Driver\n\n"
                                     "  Press a key to exit\nmorvex: no window for the graphics screen: ";
        const size_t at = viewer.out.find(expected);
        EXPECT_NE(at, std::string::npos) << viewer.out;
        if (at != std::string::npos) {
            EXPECT_NE(viewer.out.find(c.reason, at), std::string::npos) << viewer.out;
        }
        EXPECT_EQ(viewer.status, 1) << viewer.out;

        const RunResult show = runProgram("/usr/bin/timeout", {"60", TOOLS_DIR "/pc-display", "show"}, directory, env);
        EXPECT_EQ(show.status, 1) << show.err;
        EXPECT_EQ(show.err.rfind("pc-display: ", 0), 0u) << show.err;
        EXPECT_NE(show.err.find(c.reason), std::string::npos) << show.err;
    }
    // A display that takes connections but never answers: the opening gives up at its deadline,
    // set short here (the programs wait 10 s for it). In a child of its own, which leaves its
    // window thread parked inside the X libraries and ends without their leftovers.
    int reasonPipe[2];
    ASSERT_EQ(pipe(reasonPipe), 0);
    const auto openStart = std::chrono::steady_clock::now();
    const pid_t opener = fork();
    if (opener == 0) {
        close(reasonPipe[0]);
        setenv("DISPLAY", stoppedDisplay.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        Pc pc;
        pc.host.reachDeadlineMilliseconds = 300;
        std::string error;
        const bool opened = hostOpen(pc.host, "morvex", 640, error);
        const std::string said = (opened || pc.host.window != nullptr ? "opened: " : "") + error;
        _exit(write(reasonPipe[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 1);
    }
    close(reasonPipe[1]);
    std::string error;
    char buffer[512];
    for (ssize_t got; (got = read(reasonPipe[0], buffer, sizeof buffer)) > 0;) error.append(buffer, size_t(got));
    close(reasonPipe[0]);
    int openerStatus = 0;
    waitpid(opener, &openerStatus, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - openStart, std::chrono::seconds(5));
    EXPECT_TRUE(WIFEXITED(openerStatus) && WEXITSTATUS(openerStatus) == 0) << openerStatus;
    EXPECT_EQ(error.rfind("opened", 0), std::string::npos) << error;
    EXPECT_NE(error.find("\"" + stoppedDisplay + "\" (DISPLAY)"), std::string::npos) << error;
    EXPECT_NE(error.find("does not answer (no answer to a connection within 300 milliseconds)"), std::string::npos)
        << error;
    kill(stoppedServer, SIGCONT);
    stopProgram(stoppedServer);

    // Asked for by name, the dummy driver is had (a scripted run through it ends as usual).
    writeFile(directory + "/script", "key Space\nkey Esc\n");
    const RunResult offscreen = runProgram(MORVEX_BIN, {}, directory,
                                           {{"PC_DISPLAY", directory + "/display"}, {"SDL_VIDEODRIVER", "dummy"},
                                            {"PC_SCRIPT", directory + "/script"}});
    EXPECT_EQ(offscreen.status, 0) << offscreen.err;
    EXPECT_EQ(offscreen.err.find("no window"), std::string::npos) << offscreen.err;
}

// ---- The real window, under a virtual X server (the fixture is in real_window.h)

TEST_F(RealWindow, ShowsTheScreenTakesKeysAndClicksAndSavesItsScreen) {
    startViewer();
    ASSERT_FALSE(HasFatalFailure());
    waitForTitle();
    ASSERT_FALSE(HasFatalFailure());
    xdotool("key space");  // past the title
    std::this_thread::sleep_for(500ms);

    Picture picture;
    ASSERT_TRUE(saveScreen(picture));
    EXPECT_TRUE(showsFrame(picture));
    // The bar: white outer outlines, light grey inner ones, blue insides, in both rows and at both ends.
    const Probe bar[] = {
        {0, 1, 0xFFFFFF},   {63, 21, 0xFFFFFF},  {2, 3, 0xAAAAAA},   {4, 4, 0x0000AA},
        {0, 23, 0xFFFFFF},  {2, 25, 0xAAAAAA},   {4, 26, 0x0000AA},  {576, 1, 0xFFFFFF},
        {639, 45, 0xFFFFFF}, {637, 43, 0xAAAAAA}, {580, 42, 0x0000AA}, {0, 0, 0x000000},
    };
    for (const Probe& probe : bar)
        EXPECT_TRUE(isColour(picture, probe.x, probe.y, probe.rgb)) << "at " << probe.x << "," << probe.y;

    // One quick click on Quit (lower row, last column) ends the program; the window is 640x480, one pixel a pixel.
    xdotool("mousemove --window " + windowId + " 610 35 click 1");
    const int status = waitForEnd(viewer, 20000ms);
    ASSERT_GE(status, 0) << "Quit was not clicked; stderr: " << readFile(directory + "/morvex-stderr.txt");
    viewer = -1;
    EXPECT_EQ(status, 0) << output();
    EXPECT_NE(readFile(directory + "/morvex-stderr.txt").find("screen saved to " + directory + "/morvex-0001.png"),
              std::string::npos);
}

TEST_F(RealWindow, ClosingTheWindowEndsTheViewerAsEscHeldDown) {
    startViewer();
    ASSERT_FALSE(HasFatalFailure());
    waitForTitle();
    ASSERT_FALSE(HasFatalFailure());
    xdotool("key alt+F4");  // with no window manager the window itself takes the close
    int status = -1;
    ASSERT_TRUE((status = waitForEnd(viewer, 20000ms)) >= 0) << "still running; stderr: " << readFile(directory + "/morvex-stderr.txt");
    viewer = -1;
    EXPECT_EQ(status, 0) << output();
}

// At rest the window sleeps until an event; what another program draws into the display file
// (here pc-display load) must still reach the screen.
TEST_F(RealWindow, AnotherProgramsPictureShowsWhileTheViewerRests) {
    startViewer();
    ASSERT_FALSE(HasFatalFailure());
    waitForTitle();
    ASSERT_FALSE(HasFatalFailure());
    std::this_thread::sleep_for(2000ms);  // long enough at rest to sleep until input
    const std::vector<uint8_t> red(640 * 480, 4);
    std::string error;
    ASSERT_TRUE(pngWriteIndexed(directory + "/red.png", red.data(), 640, 480, false, error)) << error;
    const RunResult load = runProgram(TOOLS_DIR "/pc-display", {"load", "red.png"}, directory,
                                      {{"PC_DISPLAY", directory + "/display"}, {"PC_VIDEO", "none"}});
    ASSERT_EQ(load.status, 0) << load.err;
    std::string mismatch;
    EXPECT_TRUE(windowShows({{0, 0, 0xAA0000}, {320, 240, 0xAA0000}, {639, 479, 0xAA0000}}, mismatch))
        << "wrong pixels at" << mismatch;
    EXPECT_EQ(quitWithEsc(), 0) << output();
}

TEST_F(RealWindow, CgaIsStretchedToFourByThreeInBlackAndWhiteAndLetterboxed) {
    startViewer("cga");
    ASSERT_FALSE(HasFatalFailure());
    waitForTitle(640, 200);
    ASSERT_FALSE(HasFatalFailure());
    constexpr uint32_t white = 0xFFFFFF, black = 0x000000;
    std::string mismatch;
    // 640x200 in a 640x480 window: each mode row is 2.4 window rows; the frame's top (row 19)
    // lands on rows 46-47 and its bottom (row 199) on 478-479; light grey and white are white,
    // the blue of the buttons black.
    EXPECT_TRUE(windowShows({{0, 47, white}, {320, 47, white}, {320, 44, black}, {0, 479, white},
                             {639, 479, white}, {639, 300, white}, {2, 8, white}, {4, 10, black}},
                            mismatch))
        << "wrong pixels at" << mismatch;
    // Wider than 4:3: black bars left and right, the screen 640 wide in the middle.
    xdotool("windowsize " + windowId + " 800 480");
    EXPECT_TRUE(windowShows({{40, 240, black}, {79, 240, black}, {80, 240, white}, {719, 240, white},
                             {720, 240, black}, {760, 240, black}, {80, 479, white}},
                            mismatch))
        << "wrong pixels at" << mismatch;
    EXPECT_EQ(quitWithEsc(), 0) << output();
}

// ---- scripts/run-viewer

TEST(RunViewer, AnExampleItDoesNotKnowListsTheExamplesBeforeAnyBuild) {
    const std::string directory = makeTempDir("run-viewer");
    const RunResult run = runProgram(std::string(SOURCE_DIR) + "/scripts/run-viewer", {"cubes"}, directory, {});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("no example \"cubes\""), std::string::npos) << run.err;
    for (const char* example : {"cube", "triangles", "truss"})
        EXPECT_NE(run.err.find(std::string("  ") + example + "\n"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;

    const RunResult help = runProgram(std::string(SOURCE_DIR) + "/scripts/run-viewer", {"--help"}, directory, {});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: scripts/run-viewer [EXAMPLE | PATH]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("cube triangles truss"), std::string::npos) << help.out;
    const RunResult missing = runProgram(std::string(SOURCE_DIR) + "/scripts/run-viewer", {"models/none.stl"}, directory, {});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "run-viewer: there is no file \"models/none.stl\"\n");
}

// F12's line after the console's last text ("Please Wait - Getting Data"), which ends mid-line.
class ScreenSavedLine : public RealWindow {
protected:
    // The viewer with standard input on `input` and both output streams on `output` (a terminal
    // of its own when ownTerminal); F12 pressed in its window once it is shown.
    void startAndSave(int input, int output, bool ownTerminal) {
        startDesktop(Desktop{});
        ASSERT_FALSE(display.empty());
        const pid_t child = fork();
        if (child == 0) {
            if (ownTerminal) {
                setsid();
                ioctl(output, TIOCSCTTY, 0);
            }
            dup2(input, 0);
            dup2(output, 1);
            dup2(output, 2);
            if (chdir(directory.c_str()) != 0) _exit(127);
            for (const char* name : {"PC_SCRIPT", "PC_TRACE", "PC_RECORD", "PC_VIDEO", "WAYLAND_DISPLAY"}) unsetenv(name);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("PC_DISPLAY", (directory + "/display").c_str(), 1);
            execl(MORVEX_BIN, MORVEX_BIN, static_cast<char*>(nullptr));
            _exit(127);
        }
        viewer = child;
        for (int attempt = 0; attempt < 300 && windowId.empty(); ++attempt) {
            std::this_thread::sleep_for(100ms);
            windowId = shownWindow();
        }
        ASSERT_FALSE(windowId.empty());
        xdotool("windowfocus " + windowId);
        std::this_thread::sleep_for(500ms);
        xdotool("key F12");
    }

    static void expectALineOfItsOwn(const std::string& said) {
        const size_t line = said.find("morvex: screen saved to");
        ASSERT_NE(line, std::string::npos) << said;
        EXPECT_EQ(said[line - 1], '\n') << said;
        EXPECT_EQ(said.find("Datamorvex"), std::string::npos) << said;
    }
};

TEST_F(ScreenSavedLine, StartsALineOfItsOwnOnTheTerminal) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    startAndSave(slave, slave, true);
    close(slave);
    ASSERT_FALSE(HasFatalFailure());
    std::string said;
    for (int attempt = 0; attempt < 300 && said.find("screen saved to") == std::string::npos; ++attempt) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char buffer[512];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) said.append(buffer, size_t(got));
    }
    expectALineOfItsOwn(said);
    close(master);
}

// Both streams sent to one log file, as a launcher's `morvex > log 2>&1`.
TEST_F(ScreenSavedLine, StartsALineOfItsOwnInASharedLog) {
    const std::string log = directory + "/both.log";
    const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int nothing = open("/dev/null", O_RDONLY);
    ASSERT_GE(file, 0);
    ASSERT_GE(nothing, 0);
    startAndSave(nothing, file, false);
    close(file);
    close(nothing);
    ASSERT_FALSE(HasFatalFailure());
    std::string said;
    for (int attempt = 0; attempt < 300 && said.find("screen saved to") == std::string::npos; ++attempt) {
        std::this_thread::sleep_for(100ms);
        said = readFile(log);
    }
    expectALineOfItsOwn(said);
}
