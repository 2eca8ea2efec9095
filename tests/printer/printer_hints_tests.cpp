// volmark's lines on standard error that point the way: usage, the printer setting, the
// adapter that has a mode, and a page that will be blank.
#include <gtest/gtest.h>

#include <filesystem>

#include "pc/core/display_memory.h"
#include "tests/test_support.h"

namespace {

// A display file in the given mode, its pixels all of one colour.
void prepareDisplay(const std::string& path, uint8_t mode, uint8_t colour) {
    DisplayMemory display;
    std::string error;
    // A fatal assertion returns from this helper only. The test is marked as failed, but its
    // caller goes on and still starts the program.
    ASSERT_TRUE(displayOpen(display, path, error)) << error;
    // The mode comes before the loops because their bounds are read from the display, and the
    // pixels belong to the mode that is set.
    displaySetMode(display, mode);
    for (int y = 0; y < displayHeight(display); ++y)
        for (int x = 0; x < displayWidth(display); ++x) displayPutPixel(display, x, y, colour);
    // The file is finished and closed here, before the caller starts the program that opens it by
    // the same path.
    displayTouch(display);
    displayClose(display);
}

// Counts line ends, so a last line without one is not counted: "a\nb" gives 1.
size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

TEST(VolmarkHints, HelpIsUsageOnlyAsTheOneWord) {
    std::string dir = makeTempDir("volmark-help");
    RunResult help = runProgram(VOLMARK_BIN, {"--help"}, dir, {{"PC_VIDEO", "none"}});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: volmark MODE\n", 0), 0u) << help.out;
    // The display of a second viewer, and the one-step print, are told there.
    EXPECT_NE(help.out.find("PC_DISPLAY=2"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("PC_LPT1=page.pdf volmark 12"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir + "/display"));  // the machine was never started
}

TEST(VolmarkHints, VersionIsTheVersionOnlyAsTheOneWord) {
    std::string dir = makeTempDir("volmark-version");
    RunResult version = runProgram(VOLMARK_BIN, {"--version"}, dir, {{"PC_VIDEO", "none"}});
    EXPECT_EQ(version.status, 0);
    // The version macro is joined to its neighbours as a string literal when the test is compiled.
    // Full equality leaves no room for further output.
    EXPECT_EQ(version.out, "volmark " MORVEX_VERSION "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir + "/display"));  // the machine was never started
}

TEST(VolmarkHints, TheDefaultPrinterMissingNamesTheSettingOnce) {
    // PC_LPT1 stays unset below, so the program falls back to /dev/lp0. Where that port exists the
    // outcome would depend on the real device, hence the skip.
    if (std::filesystem::exists("/dev/lp0")) GTEST_SKIP() << "this machine has a printer port at /dev/lp0";
    std::string dir = makeTempDir("volmark-no-printer");
    RunResult run = runProgram(VOLMARK_BIN, {"12"}, dir, {{"PC_VIDEO", "none"}, {"PC_DISPLAY", dir + "/display"}},
                               "x\x1b");  // a retry, then Escape
    EXPECT_EQ(run.status, 1);
    const std::string hint =
        "volmark: no printer ready at /dev/lp0; set PC_LPT1 to the printer device, or to a file that receives the "
        "print (PC_LPT1=page.prn)\n";
    EXPECT_EQ(run.err.find(hint), 0u) << run.err;
    // The hint itself contains PC_LPT1 twice, so the search starts behind it. The retry fails as
    // the first attempt did, and must not name the setting again.
    EXPECT_EQ(run.err.find("PC_LPT1", hint.size()), std::string::npos) << run.err;
}

TEST(VolmarkHints, APrinterSettingThatCannotBeWrittenSaysWhyOnce) {
    std::string dir = makeTempDir("volmark-named-printer");
    std::filesystem::create_directory(dir + "/folder");
    // The members are strings, not pointers as in the other tables, because the paths and one of
    // the messages are built from the directory made at run time. The three cases fail for
    // different reasons: the parent folder is absent, the path is itself a folder, or the name is
    // absent under /dev.
    struct Case {
        std::string setting, line;
    } cases[] = {
        {dir + "/missing/page.prn", "the folder " + dir + "/missing does not exist"},
        {dir + "/folder", "is a directory"},
        {"/dev/no-such-printer", "there is no such device"},
    };
    for (const Case& c : cases) {
        RunResult run = runProgram(VOLMARK_BIN, {"12"}, dir,
                                   {{"PC_VIDEO", "none"}, {"PC_DISPLAY", dir + "/display"}, {"PC_LPT1", c.setting}},
                                   "x\x1b");  // a retry, then Escape
        EXPECT_EQ(run.status, 1);
        const std::string hint = "volmark: cannot print to PC_LPT1=" + c.setting + ": " + c.line + "\n";
        EXPECT_EQ(run.err.find(hint), 0u) << run.err;
        // Looks for the program's prefix behind the hint, so a second message in any wording
        // fails, not just a repeat of the same one.
        EXPECT_EQ(run.err.find("volmark:", hint.size()), std::string::npos) << run.err;
    }
}

TEST(VolmarkHints, AModeTheAdapterLacksNamesTheAdapterThatHasIt) {
    std::string dir = makeTempDir("volmark-adapter");
    // One case has a single adapter to suggest and the other has four, which covers the plain name
    // as well as the list with its commas and "or".
    struct Case {
        const char* mode;
        const char* adapter;
        const char* line;
    } cases[] = {
        {"3", "vga",
         "volmark: mode 3 (Hercules, video mode 48h) is not a mode of the vga display adapter; it is a mode of "
         "PC_ADAPTER=herc\n"},
        {"9", "cga",
         "volmark: mode 9 (EGA colour, video mode 10h) is not a mode of the cga display adapter; it is a mode of "
         "PC_ADAPTER=vga, ega, ega64 or ibm8514\n"},
    };
    for (const Case& c : cases) {
        RunResult run = runProgram(VOLMARK_BIN, {c.mode}, dir,
                                   {{"PC_VIDEO", "none"}, {"PC_DISPLAY", dir + "/display"}, {"PC_ADAPTER", c.adapter},
                                    {"PC_LPT1", dir + "/page.prn"}},
                                   "\r");
        EXPECT_EQ(run.status, 1) << c.mode;
        // The whole of standard error is compared, so the refusal has to be the only thing said.
        // No print file may appear either, as the check below shows.
        EXPECT_EQ(run.err, c.line);
        EXPECT_FALSE(std::filesystem::exists(dir + "/page.prn"));
    }
}

TEST(VolmarkHints, ADisplayWithoutAPictureWarnsThatThePageWillBeBlank) {
    std::string dir = makeTempDir("volmark-blank");
    // The print asks for mode 12 each time, and only the state of the display varies. The ega case
    // does have coloured pixels, yet still expects the warning, because a picture in another mode
    // does not count. The black and picture cases share a mode and differ only in colour, 0
    // against 9.
    struct Case {
        const char* name;
        uint8_t mode, colour;
        const char* reason;  // empty: a picture, no warning
    } cases[] = {
        {"text", modeText, 0, "it is in text mode"},
        {"black", modeVga, 0, "nothing is drawn on it"},
        {"ega", modeEga, 3, "it is in another mode, 10h, and the switch clears it"},
        {"picture", modeVga, 9, ""},
    };
    for (const Case& c : cases) {
        // Each case has a display file of its own, so the mode and pixels left by one run cannot
        // reach the next.
        std::string display = dir + "/" + c.name + ".display";
        prepareDisplay(display, c.mode, c.colour);
        RunResult run = runProgram(VOLMARK_BIN, {"12"}, dir,
                                   {{"PC_VIDEO", "none"}, {"PC_DISPLAY", display}, {"PC_LPT1", dir + "/page.prn"}},
                                   "\r");
        // The warning does not stop the print: blank page or not, the run ends with status 0.
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        std::string warning = std::string("volmark: the display holds no picture in mode 12 (") + c.reason +
                              "); the page will be blank. Draw one first: pc-display load PICTURE.png --mode 12, or "
                              "morvex\n";
        // An empty reason marks the case with a picture. The text built above then has empty
        // brackets and is not used; the check is that "blank" occurs nowhere.
        if (*c.reason) {
            EXPECT_EQ(run.err.find(warning), 0u) << c.name << ": " << run.err;
        } else {
            EXPECT_EQ(run.err.find("blank"), std::string::npos) << run.err;
        }
        // Holds for the picture case too: a run without the warning still writes at least one line
        // to standard error.
        EXPECT_GE(lines(run.err), 1u);
    }
}
