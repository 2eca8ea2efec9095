// The viewer's screen and controls: start-up and layout, the button bar and the mouse,
// the key tables and the commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/machine/console.h"
#include "tests/traced_viewer.h"
#include "tests/viewer_run.h"
#include "viewer/ui/button_bar.h"
#include "viewer/ui/commands.h"

namespace {

// A script without lines: the pointer is set directly, and the flash's waits take no real time.
const std::string virtualTime = "# no input\n";

// Puts text between the quotes that a trace line has around it, as in outtextxy 1 1 "10". Nothing
// inside the text is escaped.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The lines of a trace from the first one equal to `from`, `count` of them.
std::vector<std::string> traceFrom(const std::vector<std::string>& trace, const std::string& from, size_t count) {
    // If the starting line is missing the result is empty, and if the trace ends early it is
    // shorter than count. Either way the caller's comparison fails with a readable difference and
    // nothing past the end is read.
    auto start = std::find(trace.begin(), trace.end(), from);
    if (start == trace.end()) return {};
    return std::vector<std::string>(start, start + static_cast<long>(std::min<size_t>(count, trace.end() - start)));
}

}  // namespace

// ---- key tables -------------------------------------------------------------------------

TEST(KeyTables, EveryListedKeyGivesItsCommandAndOthersNone) {
    // The table knows capital letters only: A has a command and a has none. The main loop takes
    // both cases, so the letter has to be folded before this lookup.
    const std::pair<int, int16_t> keys[] = {
        {13, cmdStop},  {27, cmdQuit},    {'+', cmdSpeedUp}, {'-', cmdSlowDown}, {'=', cmdSpeedUp},
        {'A', cmdZPlus}, {'C', cmdYMinus}, {'D', cmdYPlus},   {'H', cmdHelp},     {'M', cmdSmooth},
        {'Q', cmdQuit}, {'R', cmdReset},  {'S', cmdXPlus},   {'W', cmdHide},     {'X', cmdXMinus},
        {'Z', cmdZMinus}, {'_', cmdSlowDown},
        {'a', cmdNone}, {'B', cmdNone},   {' ', cmdNone},    {0, cmdNone},       {8, cmdNone},
    };
    for (auto [code, command] : keys) EXPECT_EQ(commandForKey(code), command) << "key " << code;

    // Scan codes have a table of their own, because the numbers overlap with characters: 72 is the
    // Up arrow here but the letter H, and so Help, in the table above.
    const std::pair<int, int16_t> extended[] = {
        {72, cmdUp}, {73, cmdZoomIn}, {75, cmdLeft}, {77, cmdRight}, {80, cmdDown}, {81, cmdZoomOut},
        {59, cmdNone} /* F1 */, {71, cmdNone} /* Home */, {79, cmdNone} /* End */, {83, cmdNone} /* Del */,
    };
    for (auto [scan, command] : extended) EXPECT_EQ(commandForExtendedKey(scan), command) << "scan " << scan;
}

// ---- commands ---------------------------------------------------------------------------

// The commands that only change the view touch nothing of the machine: one never started will do.
Pc unstartedPc;

TEST(Commands, EachMotionCommandStepsOneSpeedAndStartsDrawing) {
    struct Step {
        int16_t code;
        // A pointer to the member lets a single loop check all six speeds.
        int16_t ViewState::*speed;
        // The sign is that of the stored speed, not of the button's label: Zoom in lowers moveZ,
        // and Z+ lowers spinZ.
        int delta;
    };
    const Step steps[] = {
        {cmdLeft, &ViewState::moveX, +1},   {cmdRight, &ViewState::moveX, -1},  {cmdUp, &ViewState::moveY, +1},
        {cmdDown, &ViewState::moveY, -1},   {cmdZoomIn, &ViewState::moveZ, -1}, {cmdZoomOut, &ViewState::moveZ, +1},
        {cmdXPlus, &ViewState::spinX, +1},  {cmdXMinus, &ViewState::spinX, -1}, {cmdYPlus, &ViewState::spinY, +1},
        {cmdYMinus, &ViewState::spinY, -1}, {cmdZPlus, &ViewState::spinZ, -1},  {cmdZMinus, &ViewState::spinZ, +1},
    };
    for (const Step& step : steps) {
        // A fresh viewer for each command starts with all speeds at zero, so no step carries over
        // into the next check.
        Viewer viewer;
        viewer.pc = &unstartedPc;
        runViewerCommand(viewer, step.code);
        // The second call shows that a command adds to the speed and does not just set it: Left
        // twice gives 2, Right twice gives -2.
        runViewerCommand(viewer, step.code);
        EXPECT_EQ(viewer.view.*step.speed, 2 * step.delta) << "command " << step.code;
        EXPECT_NE(viewer.redraw, 0) << "command " << step.code;
    }
}

TEST(Commands, SpeedsStopAtTheirBounds) {
    Viewer viewer;
    viewer.pc = &unstartedPc;
    // Both speeds are put on their bound, and each command below pushes outwards: Left would make
    // 32001 and Z+ would make -32001. Neither value may change.
    viewer.view.moveX = 32000;
    viewer.view.spinZ = -32000;
    runViewerCommand(viewer, cmdLeft);
    runViewerCommand(viewer, cmdZPlus);
    EXPECT_EQ(viewer.view.moveX, 32000);
    EXPECT_EQ(viewer.view.spinZ, -32000);
}

TEST(Commands, StopClearsTheSpeedsOnlyAndEndsDrawing) {
    Viewer viewer;
    viewer.pc = &unstartedPc;
    viewer.view.frameDelay = 40;
    viewer.view.smooth = 1;
    for (int16_t code : {cmdLeft, cmdLeft, cmdLeft}) runViewerCommand(viewer, code);
    EXPECT_EQ(viewer.view.moveX, 3);
    // One command for each of the other five speeds. With moveX at 3, all six are now nonzero, so
    // the zeros after Stop prove that each one was cleared.
    for (int16_t code : {cmdXPlus, cmdYMinus, cmdZPlus, cmdUp, cmdZoomIn}) runViewerCommand(viewer, code);
    runViewerCommand(viewer, cmdStop);
    const ViewState& view = viewer.view;
    // The extra parentheses keep the commas in the braces from being taken as separate macro
    // arguments.
    EXPECT_EQ((std::vector<int>{view.spinY, view.spinZ, view.spinX, view.moveX, view.moveY, view.moveZ}),
              std::vector<int>(6, 0));
    // The delay and the Smooth setting belong to the same view state as the speeds but have to
    // survive a Stop.
    EXPECT_EQ(view.frameDelay, 40);
    EXPECT_EQ(view.smooth, 1);
    EXPECT_EQ(viewer.redraw, 0);
}

TEST(Commands, RedrawFollowsTheSpeedsExceptAfterResetHelpAndHide) {
    Viewer viewer;
    viewer.pc = &unstartedPc;
    // Drawing is switched on by hand while every speed is zero, so that Smooth is seen to turn it
    // off and not merely to leave it alone.
    viewer.redraw = 1;
    runViewerCommand(viewer, cmdSmooth);
    EXPECT_EQ(viewer.view.smooth, 1);
    EXPECT_EQ(viewer.redraw, 0);
    runViewerCommand(viewer, cmdReset);
    // Reset is only noted as pending by the command. Drawing has to be on although nothing moves,
    // or the reset view would not be seen.
    EXPECT_EQ(viewer.resetPending, 1);
    EXPECT_NE(viewer.redraw, 0);
    // Another command works out redraw afresh from the speeds, so the one that Reset asked for
    // does not outlast it.
    runViewerCommand(viewer, cmdQuit);
    EXPECT_EQ(viewer.redraw, 0);
    // With one speed set, the second Smooth switches the setting back to 0 and this time leaves
    // drawing on.
    viewer.view.spinY = 1;
    runViewerCommand(viewer, cmdSmooth);
    EXPECT_EQ(viewer.view.smooth, 0);
    EXPECT_NE(viewer.redraw, 0);
}

TEST(Commands, SpeedKeysStepTheFrameDelayWithinItsBoundsAndShowIt) {
    struct Case {
        int16_t code, before, after;
    };
    // A step is 5 and the range is 0 to 1000, both ends included. At an end the value stays as it
    // is.
    const Case cases[] = {
        {cmdSpeedUp, 5, 0}, {cmdSpeedUp, 0, 0}, {cmdSlowDown, 995, 1000}, {cmdSlowDown, 1000, 1000}, {cmdSlowDown, 5, 10},
    };
    // Unlike the motion commands, these draw their number on the screen, so they need a started
    // machine.
    auto machine = startTracedViewer("speed");
    Viewer& viewer = *machine->viewer;
    for (const Case& c : cases) {
        viewer.view.frameDelay = c.before;
        markTrace(*machine);
        runViewerCommand(viewer, c.code);
        EXPECT_EQ(viewer.view.frameDelay, c.after);
        // The number is shown for every case, also when the delay was already at its bound and did
        // not change. The picture is cleared first, so the old number does not show through the
        // new one.
        EXPECT_EQ(traceSinceMark(*machine),
                  (std::vector<std::string>{"clearviewport", "outtextxy 1 1 " + quoted(std::to_string(c.after))}));
        EXPECT_EQ(viewer.redraw, 0);  // nothing moves: the number stays on the screen
    }
    // With a speed set, the same command leaves drawing on, so the next frame replaces the number.
    viewer.view.moveZ = -1;
    runViewerCommand(viewer, cmdSpeedUp);
    EXPECT_NE(viewer.redraw, 0);
}

TEST(Commands, HelpPageEndedByAnArrowKeyConsumesItWhole) {
    auto machine = startTracedViewer("help", {.script = "key Up\n"});
    Viewer& viewer = *machine->viewer;
    // The command returns only when the page has been closed, so the script has to hold the key
    // that does it.
    runViewerCommand(viewer, cmdHelp);
    const std::vector<std::string> expected = {
        "clearviewport",
        "outtextxy 5 10 \"ZXY Axis Rotation   - A+Z S+X D+C    Stop   - CR    Move      - cursor keys\"",
        "outtextxy 5 20 \"Zoom In & Zoom Out  - PgUp & PgDn    Reset  - R     Slow Down - +/-        \"",
        "outtextxy 5 30 \"Hidden Line Removal - W              Smooth - M     Quit      - ESCape     \"",
        "outtextxy 5 50 \"VGA & EGA colour screens simulate picture depth by using 3 colours, brighter\"",
        "outtextxy 5 60 \"colours are nearer to the viewer, darker are further away.  Hold down a key\"",
        "outtextxy 5 70 \"to increase the rate of rotation, movement or zoom.\"",
        "outtextxy 5 90 \"Smooth makes redraws slighter faster although picture depth is unavailable.\"",
        "outtextxy 5 110 \"Hidden Line Removal removes lines that would be out of the viewers sight if\"",
        "outtextxy 5 120 \"the object were real, the algorithm used is not 100 percent successful.\"",
        "outtextxy 5 140 \"Slow Down reduces the movement, rotation, etc., + increases speed, - reduces\"",
        "outtextxy 5 150 \"speed by up to a factor of 1000\"",
        "mousebuttons 0",  // the wait asks the mouse first
        "mousehide",
        "clearviewport",
        "mousebuttons 0",
    };
    EXPECT_EQ(traceSinceMark(*machine), expected);
    // An arrow key reads as 0 followed by its scan code. For Up that is 72, the same number as the
    // letter H, so a half left behind could be taken for a call for help.
    EXPECT_FALSE(keyboardWaiting(machine->pc->keyboard));
    // No speed was set, yet drawing must be on: closing the page cleared the viewport and the
    // model has to come back.
    EXPECT_NE(viewer.redraw, 0);
}

TEST(WaitKeyOrClick, AClickEndsTheWaitAndAKeyThatCameWithItIsTaken) {
    auto machine = startTracedViewer("click-wait", {.script = "mouse 5 5\ntype Right\npress\n"});
    waitKeyOrClick(*machine->pc, machine->viewer->screen);
    // A single question to the mouse already sees the button down, so the wait ends without a
    // second poll.
    EXPECT_EQ(traceSinceMark(*machine), (std::vector<std::string>{"mousebuttons 1"}));
    // The Right key typed together with the press must be gone too, or it would move the model
    // after the click.
    EXPECT_FALSE(keyboardWaiting(machine->pc->keyboard));
}

TEST(WaitKeyOrClick, KeysWaitingBeforeTheWaitAreDropped) {
    auto machine = startTracedViewer("flush-wait", {.mousePresent = false, .script = "key b\nkey c\n"});
    Pc& pc = *machine->pc;
    // These two keys go straight into the keyboard before the wait begins, whereas b and c come
    // from the script while the program asks for input.
    keyboardPut(pc.keyboard, Key{'a', 0x1E});
    keyboardPut(pc.keyboard, Key{0, 81});  // PgDn
    waitKeyOrClick(*machine->pc, machine->viewer->screen);
    EXPECT_EQ(traceSinceMark(*machine), std::vector<std::string>{});  // no mouse: no mouse call
    // a and PgDn were dropped, b ended the wait and was taken: c comes next.
    EXPECT_FALSE(consoleKeyTest(pc));
    // The test before this one finds nothing but lets the script deliver c, which is ready for the
    // second test. Only then is it read.
    ASSERT_TRUE(consoleKeyTest(pc));
    EXPECT_EQ(consoleKeyRead(pc), 'c');
}

// ---- the button bar and the mouse -------------------------------------------------------

TEST(ButtonBar, HitTestOnAVgaScreen) {
    struct Case {
        int x, y;
        // Buttons count from 0 to 9 in the top row and from 10 to 19 in the bottom row; -1 means
        // that none was hit.
        int16_t code;
        bool flashed;
    };
    // The cases sit on the edges. Columns exclude their border, so x 63, 64 and 639 hit nothing
    // while 65 is already button 1. Rows leave no gap: y 23 is the top row and 24 the bottom one.
    // From y 48 down the answer is 4, the place of Stop in the bar, without a flash.
    const Case cases[] = {
        {30, 10, 0, true},    {30, 30, 10, true},   {638, 10, 9, true},  {638, 30, 19, true},
        {63, 10, -1, false},  {64, 10, -1, false},  {639, 10, -1, false}, {64, 30, -1, false},
        {65, 10, 1, true},    {30, 23, 0, true},    {30, 24, 10, true},  {30, 47, 10, true},
        {30, 0, 0, true},     {30, 48, 4, false},   {63, 48, 4, false},  {639, 479, 4, false},
    };
    auto machine = startTracedViewer("hit-test", {.script = virtualTime});
    for (const Case& c : cases) {
        mouseMoveTo(machine->pc->mouse, c.x, c.y);
        markTrace(*machine);
        EXPECT_EQ(buttonAtPointer(*machine->pc, machine->viewer->screen), c.code) << c.x << "," << c.y;
        const std::vector<std::string> trace = traceSinceMark(*machine);
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace[0], "mousey " + std::to_string(c.y));  // y is read first
        EXPECT_EQ(countLines(trace, "delay 50"), c.flashed ? 7 : 0) << c.x << "," << c.y;
        // Below the bar the height alone decides the answer, so the trace holds just the question
        // for y.
        if (c.y > 47) {
            EXPECT_EQ(trace.size(), 1u) << "no x read below the bar";
        }
    }
}

TEST(ButtonBar, FlashCyclesTheOutlineAndRestoresTheDrawingViewport) {
    auto machine = startTracedViewer("flash", {.script = virtualTime});
    mouseMoveTo(machine->pc->mouse, 100, 40);
    // The point lies in column 1, which spans x 64 to 127, and in the bottom row, so the number is
    // 10 + 1 = 11.
    EXPECT_EQ(buttonAtPointer(*machine->pc, machine->viewer->screen), 11);
    std::vector<std::string> expected = {"mousey 40", "mousex 100", "mousehide", "setviewport 0 0 639 479 1"};
    // Seven outlines in colours 9 to 15, 50 each, make up the seven delays counted in other tests.
    // The last colour, 15, is the one the bar draws its outlines with, so the button ends up
    // looking as before.
    for (int colour = 9; colour <= 15; ++colour) {
        expected.push_back("setcolor " + std::to_string(colour));
        expected.push_back("rectangle 64 23 127 45");
        expected.push_back("delay 50");
    }
    // The bar lies outside the drawing viewport, so the flash switches to the full screen and has
    // to switch back, or later frames would be drawn over the bar.
    expected.push_back("setviewport 1 48 638 478 1");
    expected.push_back("mousebuttons 0");
    EXPECT_EQ(traceSinceMark(*machine), expected);

    // Without a mouse driver the flash makes no mouse call.
    machine->viewer->screen.mousePresent = 0;
    markTrace(*machine);
    flashButton(*machine->pc, machine->viewer->screen, 9);
    const std::vector<std::string> trace = traceSinceMark(*machine);
    // In the list above the mouse is hidden before the first viewport call and asked after the
    // last one. With viewport calls at both ends, neither of those mouse calls was made.
    EXPECT_EQ(trace.front(), "setviewport 0 0 639 479 1");
    // Index 2 follows the viewport and the first colour. Button 9 is the last of the top row and
    // starts at x 9 * 64 = 576.
    EXPECT_EQ(trace[2], "rectangle 576 1 639 21");
    EXPECT_EQ(trace.back(), "setviewport 1 48 638 478 1");
}

// ---- the real program -------------------------------------------------------------------

TEST(Startup, LayoutOfEachBuiltInAdapter) {
    struct Layout {
        const char* adapter;
        const char* detect;
        const char* screen;
        const char* frame;
        const char* viewport;
        const char* title;
        const char* name;
    };
    const std::string title = quoted("Morvex - Press H for Help - Display is ");
    // In each row the frame starts at a tenth of the largest y, rounded down: 479 gives 47, 349
    // gives 34, 199 gives 19 and 347 gives 34. The viewport lies one pixel inside the frame. The
    // adapter's name follows the title, whose 39 characters of 8 pixels take 312: 127 + 312 = 439.
    const Layout layouts[] = {
        {"vga", "detectgraph 9 2", "setviewport 0 0 639 479 1", "rectangle 0 47 639 479", "setviewport 1 48 638 478 1", "outtextxy 127 119 ",
         "outtextxy 439 119 \"VGA\""},
        {"ega", "detectgraph 3 1", "setviewport 0 0 639 349 1", "rectangle 0 34 639 349", "setviewport 1 35 638 348 1", "outtextxy 127 87 ",
         "outtextxy 439 87 \"EGA\""},
        {"cga", "detectgraph 1 4", "setviewport 0 0 639 199 1", "rectangle 0 19 639 199", "setviewport 1 20 638 198 1", "outtextxy 127 49 ",
         "outtextxy 439 49 \"CGA\""},
        {"herc", "detectgraph 7 0", "setviewport 0 0 719 347 1", "rectangle 0 34 719 347", "setviewport 1 35 718 346 1", "outtextxy 143 86 ",
         "outtextxy 455 86 \"Hercules\""},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.adapter);
        ViewerRun run = runViewerScript(std::string("layout-") + layout.adapter, "key Space\nkey Esc\n",
                                        {{"PC_ADAPTER", layout.adapter}});
        EXPECT_EQ(run.result.status, 0) << run.result.err;
        // The graphics must be started with the driver and mode that were detected. Cutting the 11
        // letters of detectgraph leaves the numbers, so "detectgraph 9 2" becomes "initgraph 9 2".
        const std::vector<std::string> start = {
            "registerbgidriver CGA", "registerbgidriver EGAVGA", "registerbgidriver HERC", layout.detect,
            "initgraph" + std::string(layout.detect).substr(11), "graphresult 0", "cleardevice", "setfillstyle 1 1",
        };
        const auto first = std::find(run.trace.begin(), run.trace.end(), "registerbgidriver CGA");
        // The eight lines from here are copied next, so the test has to stop if the starting line
        // was not found.
        ASSERT_NE(first, run.trace.end());
        EXPECT_EQ(std::vector<std::string>(first, first + 8), start);
        const std::vector<std::string> frameAndTitle = {
            "setfillstyle 1 0", "settextjustify 0 2", "setlinestyle 0 0 1", "setcolor 15",
            layout.screen, layout.frame, layout.viewport, "clearviewport", layout.title + title, layout.name,
        };
        // This fill style is set once the button bar is done, so the search lands on the first
        // frame and its title.
        EXPECT_EQ(traceFrom(run.trace, "setfillstyle 1 0", frameAndTitle.size()), frameAndTitle);
        // After the key the frame is drawn again, which clears the title.
        const std::vector<std::string> again = {"setcolor 15", layout.screen, layout.frame, layout.viewport,
                                                "clearviewport"};
        const auto name = std::find(run.trace.begin(), run.trace.end(), layout.name);
        ASSERT_NE(name, run.trace.end());
        // The search starts at the adapter's name because the same five lines also occur earlier,
        // in the first frame.
        const auto redrawn = std::search(name, run.trace.end(), again.begin(), again.end());
        EXPECT_NE(redrawn, run.trace.end());
        // The one line counted is the adapter's name itself, where the range begins.
        EXPECT_EQ(std::count_if(name, redrawn, [](const std::string& l) { return !startsWith(l, "mousebuttons"); }), 1)
            << "only the wait's mouse polls between the title and the second frame";
    }
}

TEST(Startup, ButtonBarOnAVgaScreen) {
    ViewerRun run = runViewerScript("bar", "key Space\nkey Esc\n");
    // A column is 64 wide. Each cell has an outer outline in colour 15 and, two pixels further in,
    // an inner one in colour 7. The fill starts one pixel inside that and stops at colour 7.
    const std::vector<std::string> column1 = {
        "setcolor 15", "rectangle 64 1 127 21",  "rectangle 64 23 127 45", "setcolor 7",
        "rectangle 66 3 125 19", "floodfill 67 4 7", "rectangle 66 25 125 43", "floodfill 67 26 7",
    };
    // The slice begins at the last fill of column 0, so it also shows that column 1 follows
    // directly. Nine lines are that fill plus the eight of the column.
    EXPECT_EQ(traceFrom(run.trace, "floodfill 3 26 7", 9), [&] {
        std::vector<std::string> after = {"floodfill 3 26 7"};
        after.insert(after.end(), column1.begin(), column1.end());
        return after;
    }());
    // For the last column the same steps give 9 * 64 = 576 for the outline and 576 + 3 = 579 for
    // the fill.
    EXPECT_TRUE(contains(run.trace, "rectangle 576 1 639 21"));
    EXPECT_TRUE(contains(run.trace, "floodfill 579 26 7"));
    // The labels run in the order of the button numbers, 0 to 9 and then 10 to 19. They are 63
    // apart, not 64 like the cells: the bottom row is at 35 + 63 * n, the top row at 39 + 63 * n
    // except for Left at 35.
    const std::vector<std::string> labels = {
        "settextjustify 1 1",
        "outtextxy 35 11 \" Left  \"", "outtextxy 102 11 \"Right \"", "outtextxy 165 11 \"  Up  \"",
        "outtextxy 228 11 \"Down  \"", "outtextxy 291 11 \" Stop \"", "outtextxy 354 11 \"Zoom+ \"",
        "outtextxy 417 11 \"Zoom- \"", "outtextxy 480 11 \"Speed+\"", "outtextxy 543 11 \"Speed-\"",
        "outtextxy 606 11 \" Help \"",
        "outtextxy 35 36 \"  X +  \"", "outtextxy 98 36 \"  X -  \"", "outtextxy 161 36 \"  Y +  \"",
        "outtextxy 224 36 \"  Y -  \"", "outtextxy 287 36 \"  Z +  \"", "outtextxy 350 36 \"  Z -  \"",
        "outtextxy 413 36 \" Smooth\"", "outtextxy 476 36 \"  Hide \"", "outtextxy 539 36 \" Reset \"",
        "outtextxy 602 36 \"  Quit \"",
        "setfillstyle 1 0",
    };
    EXPECT_EQ(traceFrom(run.trace, "settextjustify 1 1", labels.size()), labels);
}

TEST(Startup, AdaptersWithoutADriverEndWithTheMessageAfterAKey) {
    struct Failure {
        const char* adapter;
        const char* result;
    };
    // The two adapters fail in different ways, -2 for no graphics hardware found and -3 for a
    // missing driver file, but the user sees the same message for both.
    for (const Failure failure : {Failure{"none", "graphresult -2"}, Failure{"ibm8514", "graphresult -3"}}) {
        SCOPED_TRACE(failure.adapter);
        ViewerRun run = runViewerScript(std::string("fail-") + failure.adapter, "key Space\n",
                                        {{"PC_ADAPTER", failure.adapter}});
        EXPECT_EQ(run.result.status, 1) << run.result.err;
        EXPECT_NE(run.result.out.find("\n  Graphics Card not Supported or not enough memory to"
                                      "\n  load the Graphics Driver\n\n  Press a key to exit\n"),
                  std::string::npos)
            << run.result.out;
        EXPECT_TRUE(contains(run.trace, failure.result));
        // The screen is cleared only after a successful start, so this call must be absent after a
        // failure.
        EXPECT_FALSE(contains(run.trace, "cleardevice"));
        EXPECT_EQ(run.result.err.find("input script ended"), std::string::npos) << "the key was read";
    }
}
