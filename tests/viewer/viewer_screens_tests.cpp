// The viewer's real screens, made by scripted runs of the program and snapped by the script,
// against golden pictures (tests/golden_image.h says how to look at a mismatch and how to
// write them anew).
#include <gtest/gtest.h>

#include <string>

#include "tests/golden_image.h"
#include "tests/test_support.h"

namespace {

struct ScreenCase {
    const char* golden;
    const char* adapter;
    const char* example;  // the model of examples/ that the run shows
    const char* script;   // snaps screen.png once
};

// The title waits for a key: the snap runs in its first key test (polls 0 lets the mouse
// read before graphics pass it by). The frame is the one drawn before the first mouse read.
const char* const title = "polls 0\nsnap screen.png\nkey Space\nkey Esc\n";
const ScreenCase screens[] = {
    {"title_vga", "vga", "cube", title},
    {"title_mcga", "mcga", "cube", title},
    {"title_ega", "ega", "cube", title},
    {"title_ega64", "ega64", "cube", title},
    {"title_egamono", "egamono", "cube", title},
    {"title_cga", "cga", "cube", title},
    {"title_herc", "herc", "cube", title},
    {"help_page", "vga", "cube", "key Space\nkey h\nsnap screen.png\nkey x\nkey Esc\n"},
    {"cube_first_frame", "vga", "cube", "key Space\nsnap screen.png\nkey Esc\n"},
    {"hide_triangles", "vga", "triangles", "key Space\nkey w\nsnap screen.png\nkey x\nkey Esc\n"},
};

}  // namespace

TEST(ViewerScreens, EachScreenIsItsGoldenPicture) {
    for (const ScreenCase& c : screens) {
        SCOPED_TRACE(c.golden);
        const std::string dir = makeTempDir(std::string("screen-") + c.golden);
        writeFile(dir + "/object.xxx", readFile(std::string(SOURCE_DIR "/examples/") + c.example + "/object.xxx"));
        writeFile(dir + "/script", c.script);
        const RunResult run = runProgram(MORVEX_BIN, {}, dir,
                                         {{"PC_VIDEO", "none"},
                                          {"PC_ADAPTER", c.adapter},
                                          {"PC_SCRIPT", dir + "/script"},
                                          {"PC_DISPLAY", dir + "/display"}});
        EXPECT_EQ(run.status, 0) << run.err;
        expectGoldenFile(dir + "/screen.png", c.golden);
    }
}
