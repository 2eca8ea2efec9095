// The machine's start and the ends of a run, on the real programs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine/pc.h"
#include "tests/test_support.h"

namespace {

// Gives a run a directory that already holds the cube example as object.xxx. Runs start in it, so
// relative settings such as PC_SCRIPT=s.txt and PC_TRACE=trace.txt name files that the test writes
// or reads there by full path.
std::string viewerDir(const std::string& name) {
    std::string dir = makeTempDir(name);
    writeFile(dir + "/object.xxx", readFile(std::string(SOURCE_DIR) + "/examples/cube/object.xxx"));
    return dir;
}

// A script written on DOS or Windows ends its lines in CR LF: the runs are those of its LF
// lines, trace for trace and byte for byte of the print, for the viewer and the printer.
TEST(Start, AScriptWithCrLfLineEndsRunsAsItsLfLines) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* script;
    };
    const Case cases[] = {
        {MORVEX_BIN, {}, "key Space\npolls 3\nmouse 30 10\npress left\nrelease\ntype h\nkey Right\npolls 2\nsnap shot.png\nkey Esc\n"},
        {VOLMARK_BIN, {"12"}, "key 7\npolls 1000\n"},
    };
    for (const Case& c : cases) {
        // Index 0 keeps the LF run and index 1 the CR LF run, so the loop variable serves both as
        // the choice of line end and as the slot.
        std::string traces[2];
        for (int crlf = 0; crlf < 2; ++crlf) {
            std::string dir = viewerDir(crlf ? "crlf" : "lf");
            std::string text = c.script;
            // After the insert the LF has moved to at + 1, so the search goes on from at + 2. In
            // "a\nb" the LF is at 1, the text becomes "a\r\nb" and the search resumes at 3, on the
            // b. A step of 1 would find the same LF again and never end.
            if (crlf)
                for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
            writeFile(dir + "/s.txt", text);
            RunResult run = runProgram(c.program, c.args, dir,
                                       {{"PC_VIDEO", "none"}, {"PC_SCRIPT", "s.txt"}, {"PC_TRACE", "trace.txt"},
                                        {"PC_DISPLAY", dir + "/display"}, {"PC_LPT1", dir + "/capture"}});
            // Status 0 and 1 both pass, as the test is about equal runs. Status 2 is what a bad
            // setting, an unusable file or an ended input gives in the tests below, and would mean
            // the script was not run through.
            EXPECT_LT(run.status, 2) << c.program << (crlf ? " CR LF: " : " LF: ") << run.err;
            traces[crlf] = readFile(dir + "/trace.txt") + readFile(dir + "/capture") + run.out;
        }
        // Two empty strings would be equal, so without this check a pair of runs that recorded
        // nothing would pass the comparison.
        EXPECT_FALSE(traces[0].empty()) << c.program;
        EXPECT_EQ(traces[1], traces[0]) << c.program;
    }
}

TEST(Start, BadSettingEndsBeforeAnythingIsWritten) {
    struct Bad {
        const char* variable;
        const char* value;
    };
    const Bad bads[] = {{"PC_ADAPTER", "svga"}, {"PC_VIDEO", "x11"}, {"PC_MOUSE", "yes"},
                        {"PC_LPT1_STATUS", "zz"}, {"PC_LPT1_FAULTS", "1:99"}};
    for (const char* program : {MORVEX_BIN, VOLMARK_BIN}) {
        // Both programs meet the same five settings, ten runs in all, so a setting has to be
        // refused alike by the viewer and the printer.
        for (const Bad& bad : bads) {
            std::string dir = viewerDir("bad-setting");
            // The first of two equal names is the one a program sees.
            RunResult run = runProgram(program, {"12"}, dir,
                                       {{bad.variable, bad.value}, {"PC_VIDEO", "none"},
                                        {"PC_TRACE", dir + "/trace.txt"}, {"PC_DISPLAY", dir + "/display"}});
            EXPECT_EQ(run.status, 2) << bad.variable;
            EXPECT_EQ(run.out, "") << bad.variable;
            EXPECT_NE(run.err.find(bad.variable), std::string::npos) << run.err;
            // Exactly one line end means one message: neither a second complaint nor a usage text
            // may follow it.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_FALSE(std::filesystem::exists(dir + "/trace.txt")) << bad.variable;
        }
    }
}

TEST(Start, UnusableFilesEndWithStatusTwo) {
    struct Case {
        const char* what;
        const char* variable;
        const char* value;    // DIR stands for the run's directory
        const char* script;   // written to DIR/s.txt when not null
        const char* message;  // expected in the error line
    };
    const Case cases[] = {
        {"unreadable script line", "PC_SCRIPT", "s.txt", "key Enter\n# fine\njump 3\n", "s.txt:3:"},
        {"missing script", "PC_SCRIPT", "missing.txt", nullptr, "missing.txt"},
        {"unwritable trace", "PC_TRACE", "/nonexistent-dir/trace.txt", nullptr, "/nonexistent-dir/trace.txt"},
        {"unusable display memory", "PC_DISPLAY", "/nonexistent-dir/display", nullptr, "/nonexistent-dir/display"},
    };
    for (const Case& c : cases) {
        std::string dir = viewerDir("unusable");
        if (c.script) writeFile(dir + "/s.txt", c.script);
        // The variable under test leads the list for the same reason as above: in the display case
        // PC_DISPLAY occurs twice, and the usable path must be the one that is hidden.
        std::vector<std::pair<std::string, std::string>> env = {
            {c.variable, c.value}, {"PC_VIDEO", "none"}, {"PC_DISPLAY", dir + "/display"}};
        RunResult run = runProgram(MORVEX_BIN, {}, dir, env);
        EXPECT_EQ(run.status, 2) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        // A backward search that starts at position 0 can match only there, so this asks whether
        // the error begins with the program's name.
        EXPECT_EQ(run.err.rfind("morvex: ", 0), 0u) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    }
}

TEST(Start, RunsEndWhenInputCanNeverCome) {
    std::string dir = viewerDir("input-ends");
    writeFile(dir + "/s.txt", "key Enter\nkey d\n");
    // The script holds no Esc, the key that ends the scripted run with status 0 in the snapshot
    // test, so the viewer still wants input when the lines are used up.
    RunResult scripted = runProgram(MORVEX_BIN, {}, dir,
                                    {{"PC_VIDEO", "none"}, {"PC_SCRIPT", "s.txt"}, {"PC_TRACE", "trace.txt"},
                                     {"PC_DISPLAY", dir + "/display"}});
    EXPECT_EQ(scripted.status, 2);
    EXPECT_NE(scripted.err.find("input script ended"), std::string::npos) << scripted.err;
    std::string trace = readFile(dir + "/trace.txt");
    EXPECT_EQ(trace.rfind("mousereset -1\n", 0), 0u);
    EXPECT_EQ(trace.back(), '\n');  // complete to the last call

    // Without a script the console's keys run out: the title's wait drops the typed-ahead Enter,
    // and its key test in graphics mode then finds the end of input.
    RunResult console = runProgram(MORVEX_BIN, {}, dir, {{"PC_VIDEO", "none"}, {"PC_DISPLAY", dir + "/display"}}, "\r");
    EXPECT_EQ(console.status, 2);
    EXPECT_NE(console.err.find("morvex: input ended"), std::string::npos) << console.err;
}

TEST(Start, SnapWritesThePictureOrEndsTheRun) {
    std::string dir = viewerDir("snap");
    writeFile(dir + "/s.txt", "key Enter\nsnap title.png\nkey Esc\n");
    RunResult run = runProgram(MORVEX_BIN, {}, dir,
                               {{"PC_VIDEO", "none"}, {"PC_SCRIPT", "s.txt"}, {"PC_DISPLAY", dir + "/display"}});
    EXPECT_EQ(run.status, 0) << run.err;
    // A PNG file opens with a fixed signature of eight bytes, so this tells a real picture from an
    // empty or foreign file without decoding it.
    EXPECT_EQ(readFile(dir + "/title.png").substr(0, 8), "\x89PNG\r\n\x1a\n");

    writeFile(dir + "/s.txt", "key Enter\nsnap /nonexistent-dir/a.png\nkey Esc\n");
    run = runProgram(MORVEX_BIN, {}, dir,
                     {{"PC_VIDEO", "none"}, {"PC_SCRIPT", "s.txt"}, {"PC_DISPLAY", dir + "/display"}});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("s.txt:2: cannot write the snapshot \"/nonexistent-dir/a.png\""), std::string::npos)
        << run.err;
}

}  // namespace
