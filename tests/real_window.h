#pragma once
// The real window under a virtual X server of the test's own, driven with xdotool: a bare
// server, or a desktop with a window manager (openbox) that binds PrtSc as desktops do.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pc/core/png.h"
#include "tests/test_support.h"

// The window manager's keys in the desktop tests: PrtSc runs its own screenshot tool (here it
// leaves a file, so a test sees that the desktop took the key) and F11 maximizes.
inline std::string openboxConfig(const std::string& directory) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="Print"><action name="Execute"><command>touch )" +
           directory + R"(/desktop-took-print</command></action></keybind>
    <keybind key="F11"><action name="ToggleMaximize"/></keybind>
  </keyboard>
  <mouse><context name="Frame"></context></mouse>
</openbox_config>
)";
}

struct Desktop {
    int width = 1024, height = 768;  // the viewer's VGA and CGA windows open at 640x480 here
    bool windowManager = false;
};

class RealWindow : public ::testing::Test {
protected:
    using Milliseconds = std::chrono::milliseconds;

    void SetUp() override {
        directory = makeTempDir(std::string("window-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::copy_file(std::filesystem::path(SOURCE_DIR) / "examples/cube/object.xxx",
                                   directory + "/object.xxx");
    }

    void TearDown() override {
        stopDesktop();
        if (HasFailure()) showOutput();
    }

    // A failed test shows what the programs said (viewer, X server, window manager) and keeps its
    // folder, with the trace and the screens saved.
    void showOutput() {
        std::vector<std::string> logs;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with("-stdout.txt") || name.ends_with("-stderr.txt")) logs.push_back(name);
        }
        std::sort(logs.begin(), logs.end());
        std::string text = "the failed test's folder is kept: " + directory + "\n";
        for (const std::string& name : logs) text += "---- " + name + "\n" + readFile(directory + "/" + name);
        std::fputs(text.c_str(), stderr);
    }

    void stopDesktop() {
        stopProgram(viewer);
        stopProgram(windowManager);
        stopProgram(xServer);
        display.clear();
        windowId.clear();
    }

    // -fbdir keeps the screen in a file (XWD format), so a test sees what a person would.
    void startDesktop(Desktop desktop) {
        std::filesystem::create_directories(directory + "/fb");
        const std::string screen = std::to_string(desktop.width) + "x" + std::to_string(desktop.height) + "x24";
        display = startXServer(directory, {"-screen", "0", screen, "-fbdir", directory + "/fb"}, xServer);
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        if (!desktop.windowManager) return;
        writeFile(directory + "/openbox.xml", openboxConfig(directory));
        windowManager = startProgram({"/usr/bin/openbox", "--config-file", directory + "/openbox.xml"}, directory,
                                     {{"DISPLAY", display}}, "openbox");
        // It is ready when it names itself on the root window.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (command("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos) return;
            std::this_thread::sleep_for(Milliseconds(100));
        }
        FAIL() << "openbox did not start: " << readFile(directory + "/openbox-stderr.txt");
    }

    // extra: more settings of the machine for this run.
    void startViewer(const std::string& adapter = "vga",
                     const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        if (display.empty()) startDesktop(Desktop{});
        ASSERT_FALSE(display.empty());
        std::vector<std::pair<std::string, std::string>> env = {{"DISPLAY", display},
                                                                {"SDL_VIDEODRIVER", "x11"},
                                                                {"PC_DISPLAY", directory + "/display"},
                                                                {"PC_TRACE", directory + "/trace"},
                                                                {"PC_ADAPTER", adapter}};
        env.insert(env.end(), extra.begin(), extra.end());
        viewer = startProgram({MORVEX_BIN}, directory, env, "morvex");
        // The window appears once graphics start; mapped, as focus given before is refused.
        for (int attempt = 0; attempt < 300 && windowId.empty(); ++attempt) {
            std::this_thread::sleep_for(Milliseconds(100));
            windowId = shownWindow();
        }
        ASSERT_FALSE(windowId.empty()) << "no window; stderr: " << readFile(directory + "/morvex-stderr.txt");
        xdotool("windowfocus " + windowId);
    }

    // The viewer's mapped window. SDL may replace the first one it opens (a renderer that needs
    // another kind of window), so the one found early can be gone once the screen is drawn.
    std::string shownWindow() {
        const std::string found = xdotool("search --onlyvisible --name '^morvex(:|$)'");
        return found.substr(0, found.find('\n'));
    }

    // A command run against the test's display; its standard output.
    std::string command(const std::string& line) {
        const std::string full = "DISPLAY=" + display + " timeout 10 " + line + " 2>/dev/null";
        std::string output;
        if (FILE* pipe = popen(full.c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
            pclose(pipe);
        }
        return output;
    }

    std::string xdotool(const std::string& arguments) { return command("xdotool " + arguments); }

    // Presses F12 (the screenshot key desktops leave alone) until the next screen file appears, and reads it.
    // The count follows the files, not the presses: after a press the window missed, the next file has the same number.
    bool saveScreen(Picture& picture) {
        char name[32];
        std::snprintf(name, sizeof name, "/morvex-%04d.png", screensSaved + 1);
        const std::string path = directory + name;
        xdotool("key F12");
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::string error;
            if (std::filesystem::exists(path) && pngRead(path, picture, error)) {
                ++screensSaved;
                return true;
            }
            std::this_thread::sleep_for(Milliseconds(50));
        }
        return false;
    }

    static bool isColour(const Picture& picture, int x, int y, uint32_t rgb) {
        const Rgb pixel = picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)];
        return (uint32_t(pixel.r) << 16 | uint32_t(pixel.g) << 8 | pixel.b) == rgb;
    }

    // The frame below the bar is on the screen (the title screen and the main loop show it).
    static bool showsFrame(const Picture& picture, int width = 640, int height = 480) {
        if (picture.width != width || picture.height != height) return false;
        const int maxX = width - 1, maxY = height - 1, top = maxY / 10;
        for (const auto& [x, y] : {std::pair{0, top}, {maxX, top}, {0, maxY}, {maxX, maxY}, {width / 2, top},
                                   {0, height / 2}, {maxX, height / 2}, {width / 2, maxY}})
            if (!isColour(picture, x, y, 0xFFFFFF)) return false;
        return true;
    }

    // Waits until graphics start-up has drawn the screen and waits for its key.
    void waitForTitle(int width = 640, int height = 480) {
        Picture picture;
        for (int attempt = 0; attempt < 60; ++attempt) {
            if (saveScreen(picture) && showsFrame(picture, width, height)) {
                if (const std::string shown = shownWindow(); !shown.empty()) windowId = shown;  // the final one now
                xdotool("windowfocus " + windowId);  // mapped by now, so it surely takes the focus
                std::this_thread::sleep_for(Milliseconds(300));  // the title is written right after the frame
                return;
            }
            std::this_thread::sleep_for(Milliseconds(200));
        }
        FAIL() << "the frame never appeared; stderr: " << readFile(directory + "/morvex-stderr.txt");
    }

    struct WindowGeometry {
        int left = 0, top = 0, width = 0, height = 0;
    };
    // Where the window's own area is on the screen (xwininfo: xdotool gives a window manager's frame's).
    bool windowGeometry(WindowGeometry& geometry) {
        const std::string text = command("xwininfo -id " + windowId);
        auto field = [&text](const char* name, int& value) {
            const size_t at = text.find(name);
            return at != std::string::npos && std::sscanf(text.c_str() + at + std::strlen(name), "%d", &value) == 1;
        };
        return field("Absolute upper-left X:", geometry.left) && field("Absolute upper-left Y:", geometry.top) &&
               field("Width:", geometry.width) && field("Height:", geometry.height);
    }

    // The window as the X server shows it, read from the server's framebuffer file.
    bool readWindow(Picture& picture) {
        WindowGeometry window;
        if (!windowGeometry(window)) return false;
        const std::string screen = readFile(directory + "/fb/Xvfb_screen0");
        auto field = [&](int index) {  // the header's 32-bit fields, most significant byte first
            const auto* p = reinterpret_cast<const unsigned char*>(screen.data()) + 4 * index;
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        };
        if (screen.size() < 100 || field(11) != 32) return false;  // 32 bits a pixel, as -screen ...x24 gives
        const size_t start = field(0) + size_t(field(19)) * 12, rowBytes = field(12);
        if (window.left < 0 || window.top < 0 || window.left + window.width > int(field(4)) ||
            window.top + window.height > int(field(5)))
            return false;
        if (screen.size() < start + rowBytes * field(5)) return false;
        picture.width = window.width;
        picture.height = window.height;
        picture.pixels.clear();
        for (int y = window.top; y < window.top + window.height; ++y)
            for (int x = window.left; x < window.left + window.width; ++x) {
                const char* p = screen.data() + start + size_t(y) * rowBytes + size_t(x) * 4;  // B, G, R, unused
                picture.pixels.push_back(Rgb{uint8_t(p[2]), uint8_t(p[1]), uint8_t(p[0])});
            }
        return true;
    }

    struct Probe {
        int x, y;
        uint32_t rgb;
    };
    // Reads the window until every probe matches (the window shows a change within a frame or two).
    bool windowShows(const std::vector<Probe>& probes, std::string& mismatch) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            Picture picture;
            mismatch = "the window could not be read";
            if (readWindow(picture)) {
                mismatch.clear();
                for (const Probe& probe : probes)
                    if (probe.x >= picture.width || probe.y >= picture.height ||
                        !isColour(picture, probe.x, probe.y, probe.rgb))
                        mismatch += " (" + std::to_string(probe.x) + "," + std::to_string(probe.y) + ")";
                if (mismatch.empty()) return true;
            }
            std::this_thread::sleep_for(Milliseconds(100));
        }
        return false;
    }

    // Presses Esc until the program ends.
    int quitWithEsc() {
        int status = -1;
        for (int attempt = 0; attempt < 10; ++attempt) {
            xdotool("key Escape");
            if ((status = waitForEnd(viewer, Milliseconds(3000))) >= 0) {
                viewer = -1;
                return status;
            }
        }
        return -1;
    }

    std::string output() {
        return readFile(directory + "/morvex-stdout.txt") + readFile(directory + "/morvex-stderr.txt");
    }

    std::string directory, display, windowId;
    pid_t xServer = -1, windowManager = -1, viewer = -1;
    int screensSaved = 0;
};
