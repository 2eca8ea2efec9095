// The viewer's start-up, failures and main loop as a user sees them.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/reference/dos_text.h"
#include "tests/test_support.h"
#include "tests/viewer_run.h"
#include "viewer/model/model_text.h"

namespace {

// Each test adds these pieces together in the order they should appear and compares the sum with
// the whole output, so every line break counts. MORVEX_VERSION has to be a string literal, because
// it is joined to its neighbours at compile time.
const std::string banner = "\n  Morvex version " MORVEX_VERSION "\n";
const std::string pressKey = "\n\n  Press a key to exit\n";
const std::string limitsMessage = "\n  Total Nodes & Members exceeds the programs limits or\n  not enough memory";
const std::string pleaseWait = "\n  Please Wait - Getting Data";

// Runs the viewer headless in a directory with a script of input lines.
RunResult runViewerIn(const std::string& directory, const std::string& script,
                      std::vector<std::pair<std::string, std::string>> env = {}) {
    // The script, the display file and the model share one directory, so a test has to put its
    // model there before this call. env is a copy, so the pairs added below do not reach the
    // caller.
    writeFile(directory + "/input.script", script);
    env.push_back({"PC_VIDEO", "none"});
    env.push_back({"PC_SCRIPT", directory + "/input.script"});
    env.push_back({"PC_DISPLAY", directory + "/display"});
    return runProgram(MORVEX_BIN, {}, directory, env);
}

}  // namespace

TEST(ViewerStartup, MissingModelFileEndsAfterItsMessageAndAKey) {
    std::string dir = makeTempDir("no-model");
    std::filesystem::create_directory(dir + "/Object.xxx");  // a folder of that name is no model
    RunResult run = runViewerIn(dir, "key x\n");
    // The wait message is not part of the expected text: the viewer has to give up before it
    // announces that it reads data.
    EXPECT_EQ(run.out, banner +
                           "\n  Unable to find data file in current directory - change to"
                           "\n  the directory where MORVEX.EXE is located and try again" +
                           pressKey);
    EXPECT_EQ(run.status, 1) << run.err;

    // Both spellings are set, windir to an empty value and WINDIR to a path, and the notice must
    // still appear. The script has two keys because the notice asks for one and the exit prompt
    // for another.
    RunResult windows = runViewerIn(dir, "key x\nkey y\n", {{"windir", ""}, {"WINDIR", "C:\\WINDOWS"}});
    EXPECT_EQ(windows.out, banner +
                               "\n\n  Windows detected - this program must be run full screen, it will"
                               "\n  not run in a windowed DOS box, the DOS session must also have"
                               "\n  graphics support enabled - press a key\n"
                               "\n  Unable to find data file in current directory - change to"
                               "\n  the directory where MORVEX.EXE is located and try again" +
                               pressKey);
    EXPECT_EQ(windows.status, 1) << windows.err;
}

TEST(ViewerStartup, ModelsOverTheLimitsAreRefusedBeforeReading) {
    std::string dir = makeTempDir("over-limits");
    // Each pair goes over one limit by one and keeps the other at its limit: 401 nodes with 800
    // members, then 400 nodes with 801 members. The truss example has exactly 400 and 800 and must
    // load.
    for (const char* counts : {"401, 800\n", "400, 801\n"}) {
        writeFile(dir + "/OBJECT.XXX", counts);
        RunResult run = runViewerIn(dir, "key x\n");
        // Without the wait message here, the refusal is shown to come from the counts line alone;
        // the file holds nothing else.
        EXPECT_EQ(run.out, banner + limitsMessage + pressKey) << counts;
        EXPECT_EQ(run.status, 1) << counts << run.err;
    }
    // A negative count is not over the upper limit, so the run gets as far as the wait message. It
    // then ends with the same limits text, and only the error output names the real cause.
    writeFile(dir + "/OBJECT.XXX", "-3, 2\nnegative\n");
    RunResult negative = runViewerIn(dir, "key x\n");
    EXPECT_EQ(negative.out, banner + pleaseWait + limitsMessage + pressKey);
    EXPECT_EQ(negative.err, "morvex: OBJECT.XXX: negative node count -3\n");
    EXPECT_EQ(negative.status, 1);
}

TEST(ViewerStartup, RunsTheExampleAndQuits) {
    std::string dir = makeTempDir("quit");
    std::filesystem::copy_file(SOURCE_DIR "/examples/truss/object.xxx", dir + "/object.xxx");
    // A key passes the title; two frames, then Quit.
    RunResult run = runViewerIn(dir, "key x\npolls 1\nkey q\n", {{"PC_TRACE", dir + "/trace"}, {"PC_MOUSE", "0"}});
    // A run that reaches the graphics and ends by Quit prints the banner a second time, after the
    // wait message.
    EXPECT_EQ(run.out, banner + pleaseWait + banner);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    std::string trace = readFile(dir + "/trace");
    // rfind with start position 0 can match only at the beginning, so this checks that the mouse
    // reset is the very first call in the trace.
    EXPECT_EQ(trace.rfind("mousereset 0\n", 0), 0u) << trace.substr(0, 200);
    EXPECT_NE(trace.find("closegraph\n"), std::string::npos);
}

TEST(ViewerStartup, ShowsWhatItCanOfABadModelAndSaysWhatWasLeftOut) {
    std::string dir = makeTempDir("bad-model");
    // Three nodes and three members with DOS line ends. The member 2, 7 names a node outside 1..3
    // and must be dropped, while 1, 2 and 3, 1 stay.
    writeFile(dir + "/object.xxx", "3, 3\r\na\r\nb\r\n0, 0, 0\r\n100, 0, 0\r\n0, 100, 0\r\n1, 2\r\n2, 7\r\n3, 1\r\n");
    RunResult run = runViewerIn(dir, "key x\nkey q\n", {{"PC_MOUSE", "0"}, {"PC_TRACE", dir + "/trace"}});
    EXPECT_EQ(run.out, banner + pleaseWait + banner);
    // A dropped member is only a warning: the count goes to the error output, the picture is still
    // shown and the status stays 0.
    EXPECT_EQ(run.err, "morvex: object.xxx: members left out: 1 of 3 (node number missing or outside 1..3)\n");
    EXPECT_EQ(run.status, 0);
    // Both members that stay are drawn in the first frame.
    std::string trace = readFile(dir + "/trace");
    size_t delay = trace.find("delay 5\n");
    ASSERT_NE(delay, std::string::npos);
    // The slice runs from the first frame delay up to the next delay of any length. If there is no
    // next one, find returns npos, the length becomes huge and substr stops at the end of the
    // trace.
    std::string frame = trace.substr(delay, trace.find("delay", delay + 1) - delay);
    int lines = 0;
    // The line break in the pattern ties the match to the start of a trace line, so a call such as
    // setlinestyle is not counted. The slice begins with the delay line, so even the first line
    // call has a break before it.
    for (size_t at = frame.find("\nline "); at != std::string::npos; at = frame.find("\nline ", at + 1)) ++lines;
    EXPECT_EQ(lines, 2) << frame;
}

// Enter sets the speeds to zero, and Smooth decides about drawing from the speeds, so no frame
// follows either of them. Help turns drawing on whatever the speeds are; the Up key in its script
// only closes the help page.
TEST(MainLoop, RedrawStopsAfterStopAndSmoothButGoesOnAfterHelp) {
    // Frames show as the frame delay "delay 5"; passes are counted by the script's key tests.
    struct Case {
        const char* name;
        const char* script;
        long frames;
    };
    const Case cases[] = {
        // two passes before Enter is read, then none
        {"stop", "key Space\nkey Enter\npolls 3\nkey Esc\n", 2},
        {"smooth", "key Space\nkey Enter\nkey m\npolls 2\nkey Esc\n", 2},
        // after Help every pass draws: the three polls, the pass that feeds Esc and the one that reads it
        {"help", "key Space\nkey Enter\nkey h\nkey Up\npolls 3\nkey Esc\n", 2 + 5},
    };
    for (const Case& c : cases) {
        ViewerRun run = runViewerScript(std::string("redraw-") + c.name, c.script);
        EXPECT_EQ(run.result.status, 0) << c.name << ": " << run.result.err;
        EXPECT_EQ(countLines(run.trace, "delay 5"), c.frames) << c.name;
    }
}

TEST(MainLoop, LettersWorkInEitherCaseAndPairedKeysAlike) {
    const std::pair<const char*, const char*> pairs[] = {{"a", "A"}, {"d", "D"}, {"+", "="}, {"-", "_"}};
    for (auto [one, other] : pairs) {
        // Enter stops the model first, so what differs between two traces comes from the tested
        // key and not from the start-up spin.
        const auto script = [](const char* key) { return std::string("key Space\nkey Enter\nkey ") + key + "\npolls 2\nkey Esc\n"; };
        ViewerRun first = runViewerScript(std::string("case-") + one, script(one));
        ViewerRun second = runViewerScript("case-other", script(other));
        // The letter b has no command. Comparing with it shows that the pair does something; two
        // keys that were both ignored would also give equal traces.
        ViewerRun unmapped = runViewerScript("case-unmapped", script("b"));
        EXPECT_EQ(first.trace, second.trace) << one << " and " << other;
        EXPECT_NE(first.trace, unmapped.trace) << one;
    }
}

TEST(MainLoop, AKeyOverridesAClickOfTheSamePassAndAClickGivesOneCommand) {
    // A click on Help together with + : the help page is not shown, the delay number is.
    ViewerRun both = runViewerScript("key-and-click", "key Space\nkey Enter\nmouse 606 10\ntype +\npress\nrelease\npolls 1\nkey Esc\n");
    EXPECT_EQ(both.result.status, 0) << both.result.err;
    EXPECT_EQ(countLines(both.trace, "rectangle 576 1 639 21"), 1 + 7) << "drawn by the bar, then the flash";
    // The frame delay starts at 5 and one step of + takes it to 0, the number looked for here.
    EXPECT_TRUE(contains(both.trace, "outtextxy 1 1 \"0\""));
    // The lines of the help page start at x 5 and the first is at y 10, so no text there means the
    // page was not opened.
    EXPECT_FALSE(std::any_of(both.trace.begin(), both.trace.end(),
                             [](const std::string& l) { return startsWith(l, "outtextxy 5 10 "); }));

    // One click on Speed-: one flash, one step of the delay.
    ViewerRun click = runViewerScript("one-click", "key Space\nkey Enter\nmouse 540 10\npress\nrelease\npolls 2\nkey Esc\n");
    EXPECT_EQ(click.result.status, 0) << click.result.err;
    EXPECT_EQ(countLines(click.trace, "delay 50"), 7);
    // One step takes the delay from 5 to 10. A click that counted twice would go on to 15, which
    // the next check rules out.
    EXPECT_TRUE(contains(click.trace, "outtextxy 1 1 \"10\""));
    EXPECT_FALSE(contains(click.trace, "outtextxy 1 1 \"15\""));

    // A press in the picture stops the model, which spins from start-up, without a flash.
    ViewerRun below = runViewerScript("click-below", "key Space\nmouse 300 300\npress\nrelease\npolls 2\nkey Esc\n");
    EXPECT_EQ(below.result.status, 0) << below.result.err;
    EXPECT_EQ(countLines(below.trace, "delay 50"), 0);
    EXPECT_EQ(countLines(below.trace, "delay 5"), 1) << "only the frame of the pass of the press";
}

// A traced run draws its frames call by call, an untraced one hands each frame's lines to the
// graphics layer in one call: both leave the same display memory (the picture and the change
// counter) and the same saved pictures, spinning, zoomed past the screen's edges, with Smooth
// on and off.
TEST(MainLoop, TracedAndUntracedRunsLeaveTheSameDisplay) {
    // The first Enter only passes the title, so the model goes on spinning. Smooth is switched on
    // for the first picture and off again before three steps of zoom and the second picture.
    const std::string script =
        "key Enter\npolls 12\nkey M\npolls 6\nsnap smooth.png\nkey M\nkey PgUp\nkey PgUp\nkey PgUp\npolls 12\n"
        "snap near.png\nkey Esc\n";
    for (const char* example : {"truss", "cube"}) {
        SCOPED_TRACE(example);
        // The first index is the traced flag, 0 or 1; the second picks the display file, the
        // smooth picture or the near picture. Everything is read into memory within the run's own
        // pass, since both runs ask for a directory of the same name.
        std::string left[2][3];
        for (bool traced : {false, true}) {
            const std::string dir = makeTempDir(std::string("traced-untraced-") + example);
            std::filesystem::copy_file(std::string(SOURCE_DIR "/examples/") + example + "/object.xxx", dir + "/object.xxx");
            std::vector<std::pair<std::string, std::string>> trace;
            if (traced) trace.push_back({"PC_TRACE", dir + "/trace"});
            const RunResult run = runViewerIn(dir, script, trace);
            EXPECT_EQ(run.status, 0) << run.err;
            left[traced][0] = readFile(dir + "/display");
            left[traced][1] = readFile(dir + "/smooth.png");
            left[traced][2] = readFile(dir + "/near.png");
        }
        // Two empty results would compare equal, so the display file is first shown to have
        // content.
        EXPECT_FALSE(left[0][0].empty());
        // The comparison is made inside EXPECT_TRUE so that a failure prints the short message and
        // not the binary contents of both files.
        EXPECT_TRUE(left[0][0] == left[1][0]) << "the display files differ";
        EXPECT_TRUE(left[0][1] == left[1][1] && left[0][2] == left[1][2]) << "the saved pictures differ";
    }
}

TEST(ExampleModels, CommittedFilesAreWhatTheGeneratorWrites) {
    std::string dir = makeTempDir("examples");
    RunResult run = runProgram(TOOLS_DIR "/make-examples", {dir}, "", {});
    ASSERT_EQ(run.status, 0) << run.err;
    struct Expected {
        const char* name;
        int16_t nodes, members, distinctPoints;
    };
    // Only the first entry spells out its type, from which the type of the list is deduced; the
    // other two are converted to it. The truss sits exactly at the limits of 400 nodes and 800
    // members.
    for (Expected e : {Expected{"cube", 8, 12, 8}, {"triangles", 162, 480, 162}, {"truss", 400, 800, 400}}) {
        std::string committed = readFile(std::string(SOURCE_DIR "/examples/") + e.name + "/object.xxx");
        EXPECT_EQ(readFile(dir + "/" + e.name + "/object.xxx"), committed) << e.name;
        ModelParse parse = parseModel(dosText(committed));
        EXPECT_EQ(parse.model.nodeCount, e.nodes) << e.name;
        EXPECT_EQ(parse.model.memberCount, e.members) << e.name;
        EXPECT_EQ(loadWarning(parse, e.name), "");
        // Members carry the coordinates of their two ends, so the distinct points are found again
        // from those. The cube's 12 members give 24 ends, which come down to 8 points.
        std::vector<std::tuple<int16_t, int16_t, int16_t>> points;
        for (const Member& m : parse.model.members) {
            points.emplace_back(m.startX, m.startY, m.startZ);
            points.emplace_back(m.endX, m.endY, m.endZ);
        }
        std::sort(points.begin(), points.end());
        // unique drops only neighbouring duplicates and so needs the sort before it. A result
        // equal to the node count means that no two nodes coincide and that each one is used by a
        // member.
        EXPECT_EQ(std::unique(points.begin(), points.end()) - points.begin(), e.distinctPoints) << e.name;
    }
}
