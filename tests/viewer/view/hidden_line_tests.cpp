#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pc/core/png.h"
#include "tests/first_frame.h"
#include "tests/test_support.h"
#include "tests/reference/reference_searches.h"
#include "tests/traced_viewer.h"
#include "viewer/view/face_search.h"
#include "viewer/view/hidden_line.h"

namespace {

struct Line {
    ScreenPoint a, b;  // a = (x1, y1), the member's end point; b = (x2, y2), its start point
};

std::vector<DrawSlot> slotsOf(const std::vector<Line>& lines) {
    std::vector<DrawSlot> slots;
    for (const Line& line : lines) slots.push_back({line.a.x, line.a.y, line.b.x, line.b.y, true});
    return slots;
}

bool operator==(ScreenPoint p, ScreenPoint q) { return p.x == q.x && p.y == q.y; }
bool operator==(const Face& f, const Face& g) {
    return f.corner[0] == g.corner[0] && f.corner[1] == g.corner[1] && f.corner[2] == g.corner[2];
}

std::string describe(const Face& f) {
    std::string text;
    for (const ScreenPoint& p : f.corner) text += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return text;
}

std::vector<Face> directFaces(const std::vector<DrawSlot>& slots, int16_t count, int capacity = 64) {
    DirectFaceSearch search;
    startDirectFaceSearch(search, slots.data(), count);
    std::vector<Face> faces, buffer(capacity);
    while (int found = nextDirectFaces(search, buffer.data(), capacity)) faces.insert(faces.end(), buffer.begin(), buffer.begin() + found);
    return faces;
}

std::vector<Face> fastFaces(const std::vector<DrawSlot>& slots, int16_t count, int capacity = 64) {
    auto search = std::make_unique<FastFaceSearch>();
    startFastFaceSearch(*search, slots.data(), count);
    std::vector<Face> faces, buffer(capacity);
    while (int found = nextFastFaces(*search, buffer.data(), capacity)) faces.insert(faces.end(), buffer.begin(), buffer.begin() + found);
    return faces;
}

void expectSameFaces(const std::vector<Face>& expected, const std::vector<Face>& actual, const std::string& what) {
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t f = 0; f < expected.size(); f++) {
        ASSERT_TRUE(expected[f] == actual[f]) << what << ": face " << f << " is " << describe(actual[f])
                                              << ", expected " << describe(expected[f]);
    }
}

// The small pictures of a square and a triangle that the cases below are made of.
constexpr ScreenPoint p0{10, 10}, p1{50, 10}, p2{50, 50}, p3{10, 50};
constexpr ScreenPoint tp{100, 20}, tq{140, 20}, tr{120, 60};

struct SearchCase {
    const char* name;
    std::vector<Line> lines;
    std::vector<Face> faces;  // in fill order
};

const SearchCase searchCases[] = {
    {"no lines", {}, {}},
    {"triangle: filled once from each line",
     {{tp, tq}, {tq, tr}, {tr, tp}},
     {{{tp, tq, tr}}, {{tq, tr, tp}}, {{tr, tp, tq}}}},
    {"closing line from C to B(i)",
     {{tp, tq}, {tp, tr}, {tq, tr}},
     {{{tp, tq, tr}}, {{tp, tr, tq}}, {{tq, tr, tp}}}},
    {"closing line from B(i) to C",
     {{tp, tq}, {tp, tr}, {tr, tq}},
     {{{tp, tq, tr}}, {{tp, tr, tq}}, {{tr, tq, tp}}}},
    {"square without diagonal", {{p0, p1}, {p1, p2}, {p2, p3}, {p3, p0}}, {}},
    {"square with diagonal: two faces, six fills, the diagonal finding both",
     {{p0, p1}, {p1, p2}, {p2, p3}, {p3, p0}, {p0, p2}},
     {{{p0, p1, p2}}, {{p1, p2, p0}}, {{p2, p3, p0}}, {{p3, p0, p2}}, {{p0, p2, p1}}, {{p0, p2, p3}}}},
    {"repeated line: six fills",
     {{tp, tq}, {tq, tr}, {tr, tp}, {tp, tq}},
     {{{tp, tq, tr}}, {{tq, tr, tp}}, {{tq, tr, tp}}, {{tr, tp, tq}}, {{tr, tp, tq}}, {{tp, tq, tr}}}},
    {"repeated line reversed: six fills",
     {{tp, tq}, {tq, tr}, {tr, tp}, {tq, tp}},
     {{{tp, tq, tr}}, {{tq, tr, tp}}, {{tq, tr, tp}}, {{tr, tp, tq}}, {{tr, tp, tq}}, {{tq, tp, tr}}}},
    {"lines that cross without sharing a point do not meet", {{p0, p2}, {p1, p3}, {p0, p1}}, {}},
    // The last first line's C is its own B: the zero-length line passes both closing tests.
    {"zero-length line closing twice",
     {{tp, tp}, {tp, tq}, {tq, tp}},
     {{{tp, tp, tq}}, {{tp, tp, tq}}, {{tp, tq, tp}}, {{tq, tp, tp}}, {{tq, tp, tp}}}},
};

}  // namespace

TEST(FaceSearch, SmallPicturesGiveTheirFacesInFillOrder) {
    for (const SearchCase& c : searchCases) {
        std::vector<DrawSlot> slots = slotsOf(c.lines);
        const int16_t count = int16_t(slots.size());
        expectSameFaces(c.faces, directFaces(slots, count), std::string("direct, ") + c.name);
        expectSameFaces(c.faces, fastFaces(slots, count), std::string("fast, ") + c.name);
    }
}

// Every slot order and every direction of a triangle's three lines: each line, as the
// first one, finds the face once; the face starts with that line's A and B.
TEST(FaceSearch, TriangleIsFoundFromEachLineInAnyOrderAndDirection) {
    const ScreenPoint corners[3] = {tp, tq, tr};
    std::array<int, 3> order = {0, 1, 2};
    do {
        for (int directions = 0; directions < 8; directions++) {
            std::vector<Line> lines;
            for (int n = 0; n < 3; n++) {
                ScreenPoint from = corners[order[n]], to = corners[(order[n] + 1) % 3];
                lines.push_back((directions >> n & 1) ? Line{to, from} : Line{from, to});
            }
            std::vector<Face> expected;
            for (const Line& line : lines) {
                for (const ScreenPoint& third : corners) {
                    if (!(third == line.a) && !(third == line.b)) expected.push_back({{line.a, line.b, third}});
                }
            }
            std::vector<DrawSlot> slots = slotsOf(lines);
            const std::string what = "order " + std::to_string(order[0]) + std::to_string(order[1]) +
                                     std::to_string(order[2]) + " directions " + std::to_string(directions);
            expectSameFaces(expected, directFaces(slots, 3), "direct, " + what);
            expectSameFaces(expected, fastFaces(slots, 3), "fast, " + what);
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(FaceSearch, OnlyTheFirstCountLinesTakePart) {
    std::vector<DrawSlot> slots = slotsOf({{tp, tq}, {tq, tr}, {tr, tp}});
    EXPECT_TRUE(fastFaces(slots, 2).empty());
    EXPECT_TRUE(directFaces(slots, 2).empty());
    EXPECT_TRUE(fastFaces(slots, -5).empty());
    EXPECT_TRUE(directFaces(slots, -5).empty());
}

namespace {

struct SlotSet {
    std::string name;
    std::vector<Line> lines;
};

ScreenPoint randomPoint(std::mt19937& random, int range) {
    std::uniform_int_distribution<int> coordinate(0, range - 1);
    return {int16_t(coordinate(random)), int16_t(coordinate(random))};
}

std::vector<SlotSet> comparisonSets() {
    std::vector<SlotSet> sets;
    std::mt19937 random(1234);
    // Random lines on a tiny grid, so that lines meet, repeat and have zero length often.
    for (int round = 0; round < 60; round++) {
        const int range = 2 + round % 4;
        const int count = 1 + int(random() % 70);
        SlotSet set{"random " + std::to_string(round), {}};
        for (int n = 0; n < count; n++) set.lines.push_back({randomPoint(random, range), randomPoint(random, range)});
        sets.push_back(set);
    }
    SlotSet equal{"all lines equal", std::vector<Line>(40, Line{tp, tq})};
    SlotSet zero{"all lines zero length at one point", std::vector<Line>(30, Line{tp, tp})};
    SlotSet thick{"triangle with every line repeated, both ways", {}};
    for (int n = 0; n < 8; n++) {
        thick.lines.insert(thick.lines.end(), {n % 2 ? Line{tp, tq} : Line{tq, tp}, n % 3 ? Line{tq, tr} : Line{tr, tq}, Line{tr, tp}});
    }
    SlotSet starOut{"star, common point as A", {}}, starIn{"star, common point as B", {}}, fan{"fan", {}};
    for (int n = 0; n < 60; n++) {
        const ScreenPoint rim{int16_t(200 + n), int16_t(100 - n)};
        starOut.lines.push_back({tp, rim});
        starIn.lines.push_back({rim, tp});
        // A star whose rim points are joined in turn: a fan of triangles, lines in both directions.
        fan.lines.push_back(n % 2 ? Line{tp, rim} : Line{rim, tp});
        if (n > 0) fan.lines.push_back(n % 3 ? Line{rim, {int16_t(199 + n), int16_t(101 - n)}} : Line{{int16_t(199 + n), int16_t(101 - n)}, rim});
    }
    SlotSet mixed{"zero-length and repeated lines around a triangle", {}};
    for (int n = 0; n < 5; n++) {
        mixed.lines.insert(mixed.lines.end(), {{tp, tq}, {tq, tq}, {tr, tq}, {tp, tp}, {tp, tr}, {tq, tp}, {tr, tr}});
    }
    // Extreme coordinates: points must not be confused through their packing.
    SlotSet extreme{"extreme coordinates", {{{-32768, 32767}, {32767, -32768}}, {{32767, -32768}, {-1, -1}}, {{-1, -1}, {-32768, 32767}}, {{-1, 0}, {0, -1}}}};
    sets.insert(sets.end(), {equal, zero, thick, starOut, starIn, fan, mixed, extreme});
    return sets;
}

}  // namespace

// The indexed search must fill exactly what the plain one fills, face for face, also when
// its output is cut into chunks of any size.
TEST(FaceSearch, FastSearchMatchesTheDirectOne) {
    for (const SlotSet& set : comparisonSets()) {
        std::vector<DrawSlot> slots = slotsOf(set.lines);
        const int16_t count = int16_t(slots.size());
        const std::vector<Face> expected = directFaces(slots, count, 1024);
        for (int capacity : {1, 2, 7, 1024}) {
            expectSameFaces(expected, fastFaces(slots, count, capacity), set.name + ", chunks of " + std::to_string(capacity));
        }
        expectSameFaces(expected, directFaces(slots, count, 3), set.name + ", direct in chunks of 3");
    }
}

// Zero-length lines on one point make a face for every ordered triple of them, twice
// (both closing tests fire): the stream stays within its buffer however many there are.
TEST(FaceSearch, CoincidingLinesStreamAllTheirFaces) {
    const int lines = 200;
    std::vector<DrawSlot> slots = slotsOf(std::vector<Line>(lines, Line{tp, tp}));
    auto search = std::make_unique<FastFaceSearch>();
    startFastFaceSearch(*search, slots.data(), lines);
    Face buffer[1024];
    uint64_t total = 0;
    while (int found = nextFastFaces(*search, buffer, 1024)) {
        total += uint64_t(found);
        ASSERT_TRUE(buffer[found - 1] == (Face{{tp, tp, tp}}));
    }
    EXPECT_EQ(total, uint64_t(lines) * (lines - 1) * (lines - 2) * 2);
}

namespace {

void setSlots(Viewer& viewer, const std::vector<Line>& lines, int16_t drawCount) {
    const std::vector<DrawSlot> slots = slotsOf(lines);
    std::copy(slots.begin(), slots.end(), viewer.draw.slots);
    viewer.draw.drawCount = drawCount;
}

}  // namespace

// The Hide command: the picture is painted in colour 7 over the faces in fill order, then a
// click ends the wait and the viewport is cleared; a line kept in a slot beyond the frame's
// count takes no part.
TEST(HideFill, FillsEachFaceThenWaitsForAKeyOrClick) {
    auto machine = startTracedViewer("hide-fill", {.mousePresent = true, .script = "press\n"});
    setSlots(*machine->viewer, {{tp, tq}, {tq, tr}, {tr, tp}, {tp, tr}}, 3);
    runViewerCommand(*machine->viewer, cmdHide);
    const std::vector<std::string> expected = {
        "setcolor 7",
        "fillpoly 3 100 20 140 20 120 60",
        "fillpoly 3 140 20 120 60 100 20",
        "fillpoly 3 120 60 100 20 140 20",
        "mousebuttons 1",
        "clearviewport",
    };
    EXPECT_EQ(traceSinceMark(*machine), expected);
}

TEST(HideFill, NoLinesPaintNothingButStillWait) {
    auto machine = startTracedViewer("hide-empty", {.mousePresent = true, .script = "press\n"});
    setSlots(*machine->viewer, {{tp, tq}, {tq, tr}, {tr, tp}}, 0);
    runViewerCommand(*machine->viewer, cmdHide);
    const std::vector<std::string> expected = {"setcolor 7", "mousebuttons 1", "clearviewport"};
    EXPECT_EQ(traceSinceMark(*machine), expected);
}

TEST(FaceSearch, FastSearchMatchesTheDirectOneOnTheExamplesFirstFrames) {
    for (const char* example : {"cube", "triangles", "truss"}) {
        const std::vector<DrawSlot> slots = firstFrameSlots(std::string(SOURCE_DIR) + "/examples/" + example + "/object.xxx");
        ASSERT_FALSE(slots.empty()) << example;
        const int16_t count = int16_t(slots.size());
        const std::vector<Face> expected = directFaces(slots, count, 1024);
        if (std::string(example) == "triangles") {
            EXPECT_GT(expected.size(), 100u);
        }
        expectSameFaces(expected, fastFaces(slots, count, 1024), example);
    }
}

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string fillLine(const Face& face) {
    std::string text = "fillpoly 3";
    for (const ScreenPoint& p : face.corner) text += " " + std::to_string(p.x) + " " + std::to_string(p.y);
    return text;
}

// The lines drawn (not erased) in trace lines first..last, as slots in drawing order.
std::vector<DrawSlot> drawnSlots(const std::vector<std::string>& trace, size_t first, size_t last) {
    std::vector<DrawSlot> slots;
    int colour = -1;
    for (size_t n = first; n < last; n++) {
        if (startsWith(trace[n], "setcolor ")) colour = std::stoi(trace[n].substr(9));
        if (!startsWith(trace[n], "line ") || colour == 0) continue;
        std::istringstream fields(trace[n].substr(5));
        int x1, y1, x2, y2;
        fields >> x1 >> y1 >> x2 >> y2;
        slots.push_back({int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), true});
    }
    return slots;
}

}  // namespace

// The whole command in the real viewer: the sphere's last frame is searched, every face
// filled, the picture held (and snapped) until a key, then the viewport cleared and the
// model drawn again, erasing the last frame's lines first.
TEST(HideCommand, PaintsTheLastFrameThenRedrawsAfterAKey) {
    const std::string dir = makeTempDir("hide-command");
    writeFile(dir + "/object.xxx", readFile(std::string(SOURCE_DIR) + "/examples/triangles/object.xxx"));
    writeFile(dir + "/script", "key Space\nkey w\nsnap hide.png\nkey x\nkey q\n");
    const RunResult run = runProgram(MORVEX_BIN, {}, dir,
                                     {{"PC_VIDEO", "none"}, {"PC_ADAPTER", "vga"}, {"PC_SCRIPT", dir + "/script"},
                                      {"PC_TRACE", dir + "/trace"}, {"PC_DISPLAY", dir + "/display"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> trace = linesOf(readFile(dir + "/trace"));

    const size_t firstFill = size_t(std::find_if(trace.begin(), trace.end(), [](const std::string& line) { return startsWith(line, "fillpoly"); }) - trace.begin());
    ASSERT_LT(firstFill, trace.size());
    ASSERT_EQ(trace[firstFill - 1], "setcolor 7");
    size_t frameStart = firstFill;
    while (frameStart > 0 && !startsWith(trace[frameStart], "delay ")) frameStart--;
    const std::vector<DrawSlot> lastFrame = drawnSlots(trace, frameStart, firstFill);
    ASSERT_EQ(lastFrame.size(), 480u);  // the whole sphere is in view: every slot was drawn

    // The fills are exactly the faces of the last frame's lines, in order.
    const std::vector<Face> faces = directFaces(lastFrame, int16_t(lastFrame.size()), 1024);
    ASSERT_EQ(faces.size(), 960u);  // 320 triangles, each from its three lines
    for (size_t f = 0; f < faces.size(); f++) ASSERT_EQ(trace[firstFill + f], fillLine(faces[f])) << "fill " << f;

    // The wait polls the mouse until the key; then the cleared viewport and a new frame.
    size_t next = firstFill + faces.size();
    while (next < trace.size() && startsWith(trace[next], "mousebuttons 0")) next++;
    ASSERT_LT(next + 5, trace.size());
    EXPECT_EQ(trace[next], "clearviewport");
    EXPECT_TRUE(startsWith(trace[next + 1], "delay "));
    EXPECT_EQ(trace[next + 2], "mousehide");
    EXPECT_EQ(trace[next + 3], "setcolor 0");
    const DrawSlot& firstErased = lastFrame[0];
    EXPECT_EQ(trace[next + 4], "line " + std::to_string(firstErased.x1) + " " + std::to_string(firstErased.y1) + " " +
                                   std::to_string(firstErased.x2) + " " + std::to_string(firstErased.y2));
    size_t frameEnd = next + 2;
    while (frameEnd < trace.size() && !startsWith(trace[frameEnd], "delay ")) frameEnd++;
    EXPECT_EQ(drawnSlots(trace, next, frameEnd).size(), 480u);

    // The snap shows the nearest face, filled last: black inside, light grey at its corner.
    Picture picture;
    std::string error;
    ASSERT_TRUE(pngRead(dir + "/hide.png", picture, error)) << error;
    const Face& last = faces.back();
    const int viewportLeft = 1, viewportTop = 480 / 10 + 1;
    const int inX = (last.corner[0].x + last.corner[1].x + last.corner[2].x) / 3 + viewportLeft;
    const int inY = (last.corner[0].y + last.corner[1].y + last.corner[2].y) / 3 + viewportTop;
    const Rgb inside = picture.pixels[size_t(inY * picture.width + inX)];
    const Rgb corner = picture.pixels[size_t((last.corner[0].y + viewportTop) * picture.width + last.corner[0].x + viewportLeft)];
    EXPECT_TRUE(inside.r == 0 && inside.g == 0 && inside.b == 0);
    EXPECT_TRUE(corner.r == 0xaa && corner.g == 0xaa && corner.b == 0xaa);
}
