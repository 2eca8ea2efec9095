// Depth ordering and the slot-by-slot frame drawing of the viewer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/reference/reference_sort.h"
#include "tests/traced_viewer.h"
#include "viewer/shell/program.h"
#include "viewer/view/frame_drawing.h"

namespace {

// A model of `count` members whose ends are endpoint entries 2m (start) and 2m + 1 (end).
void setMembers(Viewer& viewer, int count) {
    viewer.model.memberCount = static_cast<int16_t>(count);
    // Assigning replaces the whole array, so positions and clip marks set by an earlier call are
    // gone. Each end starts at a drawable point with depth 0.
    viewer.vertices.projected.assign(2 * static_cast<size_t>(count), ProjectedPoint{10, 10, 0});
    for (int m = 0; m < count; ++m) {
        // No two members share an endpoint entry, so changing one member's ends never moves
        // another's.
        viewer.vertices.startVertex[m] = static_cast<int16_t>(2 * m);
        viewer.vertices.endVertex[m] = static_cast<int16_t>(2 * m + 1);
    }
}

// Writes by the 2m and 2m + 1 layout rather than through startVertex and endVertex, so setMembers
// must have run first with a count above m.
void setMember(Viewer& viewer, int m, ProjectedPoint start, ProjectedPoint end) {
    viewer.vertices.projected[2 * m] = start;
    viewer.vertices.projected[2 * m + 1] = end;
}

// Member m as a distinct visible line, so the trace tells the slots apart.
void setDistinctMembers(Viewer& viewer, int count, int16_t shift = 0) {
    setMembers(viewer, count);
    for (int m = 0; m < count; ++m) {
        // The row identifies the member: with shift 0 member 3 lies at y 13, with shift 100 at y
        // 113, so an old and a new frame of up to 100 members share no line.
        const int16_t y = static_cast<int16_t>(10 + m + shift);
        setMember(viewer, m, {20, y, 0}, {300, y, 0});
    }
}

// The members in the order a sort leaves them, for keys by member.
std::vector<int16_t> sortedMembers(const std::vector<int16_t>& keys, void (*sort)(DrawState&) = sortDrawList) {
    Viewer viewer;
    viewer.draw.drawCount = static_cast<int16_t>(keys.size());
    for (size_t m = 0; m < keys.size(); ++m) {
        // The list starts in member order and the keys are indexed by member, not by list
        // position. The order of equal keys in the result therefore comes from the sort alone.
        viewer.draw.drawList[m] = static_cast<int16_t>(m);
        viewer.draw.depthKey[m] = keys[m];
    }
    sort(viewer.draw);
    return std::vector<int16_t>(viewer.draw.drawList, viewer.draw.drawList + keys.size());
}

// Searching backwards from position 0 can only match at the very start, so the rest of the text is
// not scanned.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The colour of every line drawn (not erased) in a stretch of trace, in order.
std::vector<int> drawnLineColours(const std::vector<std::string>& trace) {
    std::vector<int> colours;
    // Until a setcolor is seen the colour is -1, so a line drawn before one is reported as -1 and
    // fails the comparison instead of passing as a real colour.
    int colour = -1;
    for (const std::string& line : trace) {
        // The last setcolor before a line decides: 0, 7, 8 and then a line gives 8. The number
        // starts after the nine characters of the prefix.
        if (startsWith(line, "setcolor ")) colour = std::stoi(line.substr(9));
        if (startsWith(line, "line ") && colour != 0) colours.push_back(colour);
    }
    return colours;
}

// Asking for colour 0 gives the erased lines, which drawnLineColours leaves out.
std::vector<std::string> linesWithColour(const std::vector<std::string>& trace, int wanted) {
    std::vector<std::string> lines;
    int colour = -1;
    for (const std::string& line : trace) {
        if (startsWith(line, "setcolor ")) colour = std::stoi(line.substr(9));
        if (startsWith(line, "line ") && colour == wanted) lines.push_back(line);
    }
    return lines;
}

}  // namespace

TEST(DrawOrder, ShellSortGivesTheRequiredOrderForEqualKeys) {
    struct Case {
        std::vector<int16_t> keys, members;
    };
    // Keys must ascend, and the order of ties is fixed too. Keys 5, 3, 5, 1, 3 put member 4 before
    // 1 for the 3s but 0 before 2 for the 5s; a stable sort would give 3, 1, 4, 0, 2 and fail.
    const Case cases[] = {
        {{7, 7, 7, 1}, {3, 0, 2, 1}},           // equal keys end reversed
        {{5, 3, 5, 1, 3}, {3, 4, 1, 0, 2}},     // the first pass's walk back reaches position 0
        {{4, 5, 2, 1, 0}, {4, 3, 2, 0, 1}},     // fully ascending
        {{-5, 32000, -32000, 0}, {2, 0, 3, 1}},  // signed keys
        {{}, {}},
        {{9}, {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(sortedMembers(c.keys), c.members) << "keys of size " << c.keys.size();
}

TEST(DrawOrder, ShellSortKeepsTheOrderOfASwapAtEveryStep) {
    // A fixed seed gives the same keys on each run, so a failure can be repeated.
    std::mt19937 random(16);
    for (int spread : {1, 3, 40, 65536}) {  // from all keys equal to hardly any two equal
        for (int size : {2, 7, 64, 511, int(memberLimit)}) {
            std::vector<int16_t> keys(static_cast<size_t>(size));
            // Centres the keys on zero: spread 3 gives -1 to 1, and spread 65536 gives -32768 to
            // 32767, exactly the range of int16_t.
            for (int16_t& k : keys) k = static_cast<int16_t>(int(random() % uint32_t(spread)) - spread / 2);
            // Members are compared, not keys, so ties must agree as well. With spread 1 all keys
            // are 0 and only the tie order is tested.
            EXPECT_EQ(sortedMembers(keys), sortedMembers(keys, sortDrawListBySwaps)) << size << " keys spread over " << spread;
        }
    }
}

TEST(DrawOrder, MembersWithAClippedEndAreLeftOutAndKeysAreHalved16BitSums) {
    Viewer viewer;
    setMembers(viewer, 5);
    setMember(viewer, 0, {5, 5, -3}, {5, 5, 0});          // -3 / 2 truncates toward zero
    setMember(viewer, 1, {clippedMark, 0, 4}, {5, 5, 4});  // clipped start
    setMember(viewer, 2, {5, 5, 30000}, {5, 5, 30000});   // the sum wraps to -5536
    setMember(viewer, 3, {5, 5, 8}, {clippedMark, 0, 8});  // clipped end
    setMember(viewer, 4, {0, 5, 7}, {5, 5, 8});           // x 0 is no clip mark
    buildDrawList(viewer.model, viewer.vertices, viewer.draw);
    ASSERT_EQ(viewer.draw.drawCount, 3);
    // Ordered by key this would be 2, 0, 4, so the check also shows that building the list does
    // not sort it.
    EXPECT_EQ(std::vector<int16_t>(viewer.draw.drawList, viewer.draw.drawList + 3), (std::vector<int16_t>{0, 2, 4}));
    // A right shift of -3 would usually give -2, so this tells division from shifting.
    EXPECT_EQ(viewer.draw.depthKey[0], -1);
    // 60000 - 65536 is -5536, and half of that is -2768; a sum kept in 32 bits would give 30000.
    EXPECT_EQ(viewer.draw.depthKey[2], -2768);
    EXPECT_EQ(viewer.draw.depthKey[4], 7);
}

TEST(FrameDrawing, DepthBandsFollowTheDrawingOrder) {
    struct Band {
        int count, dark, light, white;
    };
    // In these rows the dark part is count / 2, the light part count / 3 + 1, and white takes what
    // is left: 100 lines give 50, 34 and 16.
    const Band bands[] = {{1, 0, 1, 0}, {2, 1, 1, 0}, {4, 2, 2, 0}, {5, 2, 2, 1},
                          {6, 3, 3, 0}, {10, 5, 4, 1}, {100, 50, 34, 16}};
    auto machine = startTracedViewer("bands");
    for (const Band& band : bands) {
        Viewer& viewer = *machine->viewer;
        // The rows share one viewer, so the slots filled by the row before are dropped first.
        viewer.draw = DrawState{};
        setDistinctMembers(viewer, band.count);
        buildDrawList(viewer.model, viewer.vertices, viewer.draw);
        markTrace(*machine);
        drawModel(viewer.screen, viewer.view, viewer.vertices, viewer.draw);
        std::vector<int> expected(band.dark, 8);
        expected.insert(expected.end(), band.light, 7);
        expected.insert(expected.end(), band.white, 15);
        EXPECT_EQ(drawnLineColours(traceSinceMark(*machine)), expected) << band.count << " lines";
    }
}

TEST(FrameDrawing, FirstFrameCallsInOrderAndSmoothDrawsAllLightGrey) {
    auto machine = startTracedViewer("first-frame");
    Viewer& viewer = *machine->viewer;
    // A delay other than 0 shows that the traced value comes from the view's setting.
    viewer.view.frameDelay = 5;
    setMembers(viewer, 5);
    for (int m = 0; m < 5; ++m) setMember(viewer, m, {10, 20, 0}, {static_cast<int16_t>(30 + m), 40, 0});
    buildDrawList(viewer.model, viewer.vertices, viewer.draw);
    showFrame(viewer);  // as the main loop shows a frame: the delay and the pointer first
    // Each slot selects colour 0 for erasing although a first frame has nothing to erase, then 7,
    // which 8 or 15 replaces in the dark and white bands. Five lines split into 2, 2 and 1.
    const std::vector<std::string> expected = {
        "delay 5", "mousehide",
        "setcolor 0", "setcolor 7", "setcolor 8", "line 30 40 10 20",  // end point first
        "setcolor 0", "setcolor 7", "setcolor 8", "line 31 40 10 20",
        "setcolor 0", "setcolor 7", "line 32 40 10 20",
        "setcolor 0", "setcolor 7", "line 33 40 10 20",
        "setcolor 0", "setcolor 7", "setcolor 15", "line 34 40 10 20",
    };
    EXPECT_EQ(traceSinceMark(*machine), expected);

    viewer.view.smooth = 1;
    viewer.screen.mousePresent = 0;
    markTrace(*machine);
    showFrame(viewer);
    const std::vector<std::string> trace = traceSinceMark(*machine);
    EXPECT_EQ(trace.front(), "delay 5");
    // The parentheses make five elements of value 7. The first frame's lines are erased in this
    // trace too, but the helper skips colour 0.
    EXPECT_EQ(drawnLineColours(trace), std::vector<int>(5, 7));
    for (const std::string& line : trace) EXPECT_NE(line, "mousehide");
}

TEST(FrameDrawing, BoundsTestIsStrictOnBothEnds) {
    struct Case {
        int16_t x1, y1, x2, y2;  // end point, start point
        bool drawn;
    };
    // maxX 639, maxY 479: x in 1..738 and y in 1..528 are drawn.
    const Case cases[] = {
        {1, 1, 738, 528, true},   {0, 10, 50, 10, false},  {10, 10, 0, 10, false},
        {10, 0, 50, 10, false},   {10, 10, 50, 0, false},  {739, 10, 50, 10, false},
        {10, 529, 50, 10, false}, {10, 10, -5, 10, false}, {10, 10, 50, 600, false},
    };
    auto machine = startTracedViewer("bounds");
    for (const Case& c : cases) {
        Viewer& viewer = *machine->viewer;
        // Without this reset the slot would still hold the previous row's line, and the holdsLine
        // check below would prove nothing.
        viewer.draw = DrawState{};
        setMembers(viewer, 1);
        // The ends are swapped here because a case lists the end point first while setMember takes
        // the start first.
        setMember(viewer, 0, {c.x2, c.y2, 0}, {c.x1, c.y1, 0});
        buildDrawList(viewer.model, viewer.vertices, viewer.draw);
        markTrace(*machine);
        drawModel(viewer.screen, viewer.view, viewer.vertices, viewer.draw);
        EXPECT_EQ(drawnLineColours(traceSinceMark(*machine)).size(), c.drawn ? 1u : 0u)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        // A line outside the bounds is still stored in its slot, drawn or not.
        EXPECT_TRUE(viewer.draw.slots[0].holdsLine);
    }
}

TEST(FrameDrawing, AnEndAtXZeroIsStoredNotDrawnAndErasedNextFrame) {
    auto machine = startTracedViewer("x-zero");
    Viewer& viewer = *machine->viewer;
    setMembers(viewer, 1);
    setMember(viewer, 0, {40, 50, 0}, {0, 60, 0});
    buildDrawList(viewer.model, viewer.vertices, viewer.draw);
    drawModel(viewer.screen, viewer.view, viewer.vertices, viewer.draw);
    EXPECT_TRUE(drawnLineColours(traceSinceMark(*machine)).empty());

    setMember(viewer, 0, {40, 50, 0}, {8, 60, 0});
    buildDrawList(viewer.model, viewer.vertices, viewer.draw);
    markTrace(*machine);
    drawModel(viewer.screen, viewer.view, viewer.vertices, viewer.draw);
    // The stored line is erased though it was never drawn, so the bounds test does not hold back
    // this erasing. Reading the trace leaves the mark in place, which lets the next check read it
    // again.
    EXPECT_EQ(linesWithColour(traceSinceMark(*machine), 0), (std::vector<std::string>{"line 0 60 40 50"}));
    EXPECT_EQ(linesWithColour(traceSinceMark(*machine), 7), (std::vector<std::string>{"line 8 60 40 50"}));
}

TEST(FrameDrawing, SlotsBeyondAShorterFrameKeepTheirLines) {
    auto machine = startTracedViewer("fewer");
    Viewer& viewer = *machine->viewer;
    setDistinctMembers(viewer, 10);
    buildDrawList(viewer.model, viewer.vertices, viewer.draw);
    drawModel(viewer.screen, viewer.view, viewer.vertices, viewer.draw);
    const std::vector<std::string> firstFrame = allTraceLines(*machine);

    // Three members now have an end too near the eye: seven lines are drawn.
    setDistinctMembers(viewer, 10, 100);
    // Must follow setDistinctMembers, which rewrites the endpoint entries and would remove the
    // marks.
    for (int m = 7; m < 10; ++m) viewer.vertices.projected[2 * m].x = clippedMark;
    buildDrawList(viewer.model, viewer.vertices, viewer.draw);
    markTrace(*machine);
    drawModel(viewer.screen, viewer.view, viewer.vertices, viewer.draw);
    const std::vector<std::string> trace = traceSinceMark(*machine);

    std::vector<std::string> erased = linesWithColour(trace, 0);
    ASSERT_EQ(erased.size(), 7u);
    // Slots 0 to 6 erase their old rows, 10 to 16; the new lines lie at 110 to 116, so the two
    // frames cannot be mistaken for each other.
    for (int s = 0; s < 7; ++s) EXPECT_EQ(erased[s], "line 300 " + std::to_string(10 + s) + " 20 " + std::to_string(10 + s));
    EXPECT_EQ(drawnLineColours(trace).size(), 7u);
    for (int s = 7; s < 10; ++s) {
        EXPECT_EQ(viewer.draw.slots[s].y1, 10 + s);  // still the first frame's line
        EXPECT_TRUE(viewer.draw.slots[s].holdsLine);
    }
}

TEST(FrameDrawing, NoDrawableMemberLeavesThePictureAlone) {
    auto machine = startTracedViewer("all-clipped");
    Viewer& viewer = *machine->viewer;
    setDistinctMembers(viewer, 3);
    buildDrawList(viewer.model, viewer.vertices, viewer.draw);
    drawModel(viewer.screen, viewer.view, viewer.vertices, viewer.draw);
    // Marks the end entries, where the test above marks the start entries; either one drops a
    // member.
    for (int m = 0; m < 3; ++m) viewer.vertices.projected[2 * m + 1].x = clippedMark;
    buildDrawList(viewer.model, viewer.vertices, viewer.draw);
    markTrace(*machine);
    drawModel(viewer.screen, viewer.view, viewer.vertices, viewer.draw);
    EXPECT_TRUE(traceSinceMark(*machine).empty());  // the view only draws: it waits for nothing
    showFrame(viewer);
    // No new mark is needed, as the trace was still empty: showFrame adds its delay and pointer
    // calls, and the three old lines stay unerased.
    EXPECT_EQ(traceSinceMark(*machine), (std::vector<std::string>{"delay 0", "mousehide"}));
}
