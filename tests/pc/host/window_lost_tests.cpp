// The X server goes away under a running window: the program ends itself, with one line and
// status 1, its recording complete, instead of being ended by Xlib from the window's thread.
#include <gif_lib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/real_window.h"
#include "tests/test_support.h"

using namespace std::chrono_literals;

namespace {

// The number of frames of a GIF that giflib reads whole; -1 when it does not.
int gifFrames(const std::string& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return -1;
    const int frames = DGifSlurp(gif) == GIF_OK ? gif->ImageCount : -1;
    DGifCloseFile(gif, &error);
    return frames;
}

}  // namespace

class DisplayGoesAway : public RealWindow {
protected:
    // Ends the X server and waits for the program to end by itself; its status, -1 if it did not.
    int killDisplayAndWait(pid_t& program) {
        stopProgram(xServer);
        const int status = waitForEnd(program, 30000ms);
        if (status >= 0) program = -1;
        return status;
    }

    std::string wentAway() const { return "the display \"" + display + "\" (DISPLAY) went away\n"; }
};

TEST_F(DisplayGoesAway, TheViewerEndsWithOneLineAndStatus1AtRestOrTurningAndRecording) {
    struct Case {
        const char* what;
        bool turning;  // else waiting at the title
    };
    for (const Case c : {Case{"at the title", false}, Case{"turning, recorded", true}}) {
        SCOPED_TRACE(c.what);
        startDesktop(Desktop{});
        ASSERT_FALSE(HasFatalFailure());
        const std::string recording = directory + "/spin.gif";
        std::filesystem::remove(recording);
        if (c.turning) startViewer("vga", {{"PC_RECORD", recording}});
        else startViewer();
        ASSERT_FALSE(HasFatalFailure());
        waitForTitle();
        ASSERT_FALSE(HasFatalFailure());
        if (c.turning) {
            xdotool("key space");  // past the title
            xdotool("key d d d");  // turn about Y
            std::this_thread::sleep_for(1000ms);
        }
        const size_t saidBefore = readFile(directory + "/morvex-stderr.txt").size();  // the title wait's F12 lines
        const int status = killDisplayAndWait(viewer);
        const std::string said = readFile(directory + "/morvex-stderr.txt");
        ASSERT_GE(status, 0) << "still running; stderr: " << said;
        EXPECT_EQ(status, 1);
        EXPECT_EQ(said.substr(saidBefore), "morvex: no window for the graphics screen: " + wentAway());
        if (c.turning) {
            EXPECT_GT(gifFrames(recording), 1) << "the recording is not a complete GIF of the turn";
        }
        stopDesktop();
    }
}

TEST_F(DisplayGoesAway, AWindowDestroyedFromOutsideEndsTheViewerWithOneLineAndStatus1) {
    startViewer();
    ASSERT_FALSE(HasFatalFailure());
    waitForTitle();
    ASSERT_FALSE(HasFatalFailure());
    const size_t saidBefore = readFile(directory + "/morvex-stderr.txt").size();
    xdotool("windowclose " + windowId);  // destroys the window: no close request
    const int status = waitForEnd(viewer, 30000ms);
    const std::string said = readFile(directory + "/morvex-stderr.txt");
    ASSERT_GE(status, 0) << "still running; stderr: " << said;
    viewer = -1;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said.substr(saidBefore), "morvex: no window for the graphics screen: the display \"" + display +
                                           "\" (DISPLAY) refused the window (an X error: was it destroyed?)\n");
}

TEST_F(DisplayGoesAway, PcDisplayShowEndsWithOneLineAndStatus1) {
    startDesktop(Desktop{});
    ASSERT_FALSE(HasFatalFailure());
    pid_t show = startProgram({TOOLS_DIR "/pc-display", "show"}, directory,
                              {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}, {"PC_DISPLAY", directory + "/display"}},
                              "pc-display");
    for (int attempt = 0; attempt < 300 && xdotool("search --name '^pc-display$'").empty(); ++attempt)
        std::this_thread::sleep_for(100ms);
    const int status = killDisplayAndWait(show);
    if (status < 0) stopProgram(show);
    ASSERT_GE(status, 0) << "still running; stderr: " << readFile(directory + "/pc-display-stderr.txt");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(readFile(directory + "/pc-display-stderr.txt"), "pc-display: " + wentAway());
}
