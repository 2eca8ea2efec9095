// The raster room's lines: the fast path (solid, both ends inside the clip), the clipped
// path and the general path draw exactly the pixels of the line rule, on a table of lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pc/core/raster.h"

namespace {

constexpr int canvasWidth = 64, canvasHeight = 48;
constexpr ClipRect clip = {5, 4, 58, 43};
constexpr uint8_t untouched = 0xA0;  // high bits no drawing ever writes

// The small canvas unless told another size and clip.
struct Picture {
    int width = canvasWidth, height = canvasHeight;
    ClipRect clip = ::clip;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(width) * size_t(height), untouched);
    Canvas canvas() { return {pixels.data(), width, height, clip}; }
};

// The rule written out step by step: every step t of the major axis, its minor offset
// floor((2tm + n) / 2n), drawn when its pattern bit is set and it lies inside the clip.
void ruleLine(Picture& picture, int64_t ax, int64_t ay, int64_t bx, int64_t by, uint16_t pattern, int colour) {
    bool xMajor = std::llabs(bx - ax) >= std::llabs(by - ay);
    int64_t majorA = xMajor ? ax : ay, minorA = xMajor ? ay : ax, majorB = xMajor ? bx : by, minorB = xMajor ? by : bx;
    if (majorB < majorA) {
        std::swap(majorA, majorB);
        std::swap(minorA, minorB);
    }
    int64_t n = majorB - majorA, m = minorB - minorA, sign = m < 0 ? -1 : 1;
    for (int64_t t = 0; t <= n; ++t) {
        int64_t offset = n == 0 ? 0 : (2 * t * (m * sign) + n) / (2 * n);
        int64_t major = majorA + t, minor = minorA + sign * offset;
        int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
        if ((pattern & (0x8000 >> (t & 15))) && clipContains(picture.clip, x, y))
            picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)] = uint8_t(colour & 0x0F);
    }
}

void ruleStyledLine(Picture& picture, int64_t ax, int64_t ay, int64_t bx, int64_t by, const LineStyle& style) {
    ruleLine(picture, ax, ay, bx, by, style.pattern, style.colour);
    if (style.thickness != 3) return;
    bool xMajor = std::llabs(bx - ax) >= std::llabs(by - ay);
    for (int side : {-1, 1}) {
        if (xMajor) ruleLine(picture, ax, ay + side, bx, by + side, style.pattern, style.colour);
        else ruleLine(picture, ax + side, ay, bx + side, by, style.pattern, style.colour);
    }
}

struct TableLine {
    int64_t ax, ay, bx, by;
    const char* what;
};

// Centre (31, 23): ends within the clip unless said otherwise.
const TableLine lines[] = {
    {31, 23, 50, 30, "octant 1: x-major, down-right"},
    {31, 23, 38, 40, "octant 2: y-major, down-right"},
    {31, 23, 25, 41, "octant 3: y-major, down-left"},
    {31, 23, 8, 31, "octant 4: x-major, down-left"},
    {31, 23, 9, 14, "octant 5: x-major, up-left"},
    {31, 23, 24, 5, "octant 6: y-major, up-left"},
    {31, 23, 40, 6, "octant 7: y-major, up-right"},
    {31, 23, 57, 10, "octant 8: x-major, up-right"},
    {10, 10, 30, 30, "diagonal"},
    {30, 10, 10, 30, "anti-diagonal"},
    {12, 20, 27, 27, "half steps (odd minor travel)"},
    {27, 27, 12, 20, "the same, drawn backwards"},
    {5, 17, 58, 17, "horizontal, clip edge to clip edge"},
    {40, 4, 40, 43, "vertical, clip edge to clip edge"},
    {20, 30, 20, 30, "single point"},
    {5, 4, 5, 4, "single point on the clip corner"},
    {58, 43, 58, 43, "single point on the far clip corner"},
    {5, 4, 58, 43, "corner to corner"},
    {58, 4, 5, 43, "the other corners"},
    {4, 20, 40, 25, "start one pixel left of the clip"},
    {20, 3, 26, 40, "start one pixel above the clip"},
    {10, 10, 59, 20, "end one pixel right of the clip"},
    {30, 10, 36, 44, "end one pixel below the clip"},
    {4, 3, 4, 3, "single point one pixel outside"},
    {2, 17, 61, 17, "horizontal across the whole clip"},
    {0, 0, 63, 47, "canvas corner to corner"},
    {-50, 30, 120, -10, "across from far outside"},
    {-20000, -9000, 20000, 9000, "far off on both sides, through the clip"},
    {-2147483648LL, 23, 2147483647LL, 23, "widest horizontal"},
    {-2147483648LL, -2147483648LL, 2147483647LL, 2147483647LL, "widest diagonal"},
    {-32768, -32768, -30000, 32767, "far off screen, never visible"},
    {70, 10, 90, 40, "outside on the right"},
    {59, 10, 59, 40, "vertical one column right of the clip"},
    {10, 44, 50, 44, "horizontal one row below the clip"},
};

// Far-away lines have too many steps for the rule written out; they meet only the general path.
bool ruleCanWalk(const TableLine& l) { return std::llabs(l.bx - l.ax) < 100000 && std::llabs(l.by - l.ay) < 100000; }

const LineStyle styles[] = {
    {0xFFFF, 1, 15},  // solid
    {0xFFFF, 3, 9},   // solid, thick
    {0xAAAA, 1, 7},   // dotted
    {0xFE38, 3, 12},  // centre, thick
    {0xFFC0, 1, 2},   // dashed
    {0x1234, 1, 31},  // user pattern; colour keeps its low bits
};

std::string describe(const TableLine& l, const LineStyle& style) {
    return std::string(l.what) + " (" + std::to_string(l.ax) + "," + std::to_string(l.ay) + ")-(" +
           std::to_string(l.bx) + "," + std::to_string(l.by) + ") pattern " + std::to_string(style.pattern) +
           " thickness " + std::to_string(style.thickness);
}

TEST(RasterLine, FastClippedAndGeneralPathsDrawTheRulesPixels) {
    for (const TableLine& l : lines) {
        for (const LineStyle& style : styles) {
            SCOPED_TRACE(describe(l, style));
            Picture fast, general;
            rasterLine(fast.canvas(), l.ax, l.ay, l.bx, l.by, style);
            rasterLineGeneral(general.canvas(), l.ax, l.ay, l.bx, l.by, style);
            EXPECT_EQ(fast.pixels, general.pixels);
            // The reverse direction gives the same pixels.
            Picture reversed;
            rasterLine(reversed.canvas(), l.bx, l.by, l.ax, l.ay, style);
            EXPECT_EQ(fast.pixels, reversed.pixels);
            if (ruleCanWalk(l)) {
                Picture rule;
                ruleStyledLine(rule, l.ax, l.ay, l.bx, l.by, style);
                EXPECT_EQ(fast.pixels, rule.pixels);
            }
        }
    }
}

// Every length and slope, odd and even step counts alike: the solid fast path (two steps a
// turn), as the graphics layer's line and rasterLine take it, against the rule.
TEST(RasterLine, SolidLinesOfEveryLengthAndSlopeFollowTheRule) {
    std::mt19937 random(29);
    std::uniform_int_distribution<int> x(clip.left, clip.right), y(clip.top, clip.bottom), colour(0, 15);
    for (int i = 0; i < 4000; ++i) {
        const int64_t ax = x(random), ay = y(random), bx = x(random), by = y(random);
        const int c = colour(random);
        Picture solid, styled, rule;
        rasterSolidLine(solid.canvas(), ax, ay, bx, by, c);
        rasterLine(styled.canvas(), ax, ay, bx, by, {0xFFFF, 1, c});
        ruleLine(rule, ax, ay, bx, by, 0xFFFF, c);
        ASSERT_EQ(solid.pixels, rule.pixels) << "(" << ax << "," << ay << ")-(" << bx << "," << by << ")";
        ASSERT_EQ(styled.pixels, rule.pixels) << "(" << ax << "," << ay << ")-(" << bx << "," << by << ")";
    }
}

// Every line of up to seven steps from a point, in every direction: the shortest lines, where
// the last steps of the solid path overlap its turns.
TEST(RasterLine, EveryShortSolidLineFollowsTheRule) {
    for (int dx = -7; dx <= 7; ++dx)
        for (int dy = -7; dy <= 7; ++dy) {
            Picture solid, rule;
            rasterSolidLine(solid.canvas(), 30, 20, 30 + dx, 20 + dy, 9);
            ruleLine(rule, 30, 20, 30 + dx, 20 + dy, 0xFFFF, 9);
            ASSERT_EQ(solid.pixels, rule.pixels) << "(30,20)-(" << 30 + dx << "," << 20 + dy << ")";
        }
}

// Around a thousand steps the solid path's minor offsets come from a reciprocal that is exact
// only so far; longer lines step by remainder. Both sides of that length in every octant, and
// 1057 steps of 1051, where the reciprocal would put step 969 one row off.
TEST(RasterLine, LongSolidLinesFollowTheRuleOnBothSidesOfTheReciprocalsReach) {
    std::mt19937 random(31);
    std::vector<std::pair<int, int>> spans = {{1023, 0}, {1023, 1}, {1023, 1022}, {1023, 1023}, {1024, 1023}, {1057, 1051}};
    for (int n : {1000, 1022, 1023, 1024, 1025, 1100})
        for (int i = 0; i < 8; ++i) spans.push_back({n, int(random() % uint32_t(n + 1))});
    for (const auto& [n, m] : spans) {
        for (int octant = 0; octant < 8; ++octant) {
            const bool xMajor = octant & 1, backwards = octant & 2, minorBack = octant & 4;
            Picture solid{.width = xMajor ? n + 3 : m + 3, .height = xMajor ? m + 3 : n + 3};
            solid.clip = canvasBounds(solid.canvas());
            solid.pixels.assign(size_t(solid.width) * size_t(solid.height), untouched);
            Picture rule = solid;
            int64_t ax = 1, ay = 1, bx = 1 + (xMajor ? n : m), by = 1 + (xMajor ? m : n);
            if (minorBack) std::swap(xMajor ? ay : ax, xMajor ? by : bx);
            if (backwards) {
                std::swap(ax, bx);
                std::swap(ay, by);
            }
            rasterSolidLine(solid.canvas(), ax, ay, bx, by, 5);
            ruleLine(rule, ax, ay, bx, by, 0xFFFF, 5);
            ASSERT_EQ(solid.pixels, rule.pixels) << "(" << ax << "," << ay << ")-(" << bx << "," << by << ")";
        }
    }
}

// A run of lines in one call, moved by an origin, some inside the clip, some across or beyond
// it: the pixels of each line drawn alone, in turn.
TEST(RasterLine, ARunOfLinesDrawsEachAsASolidLineInTurn) {
    std::mt19937 random(37);
    std::uniform_int_distribution<int> coordinate(-20, 80), colour(0, 255);
    std::vector<ColouredLine> lines;
    for (int i = 0; i < 3000; ++i) {
        const int16_t x = int16_t(coordinate(random)), y = int16_t(coordinate(random));
        const bool shortLine = i % 3 == 0;
        lines.push_back({x, y, int16_t(shortLine ? x + i % 7 - 3 : coordinate(random)),
                         int16_t(shortLine ? y + i % 5 - 2 : coordinate(random)), uint8_t(colour(random))});
    }
    lines.push_back({-32768, -32768, 32767, 32767, 3});
    lines.push_back({32767, -32768, -32768, 32767, 4});
    Picture run, oneByOne;
    rasterSolidLines(run.canvas(), -7, 3, lines.data(), int(lines.size()));
    for (const ColouredLine& l : lines) rasterSolidLine(oneByOne.canvas(), l.x1 - 7, l.y1 + 3, l.x2 - 7, l.y2 + 3, l.colour);
    EXPECT_EQ(run.pixels, oneByOne.pixels);
}

TEST(RasterLine, NothingLandsOutsideTheClip) {
    for (const TableLine& l : lines) {
        SCOPED_TRACE(l.what);
        Picture picture;
        rasterLine(picture.canvas(), l.ax, l.ay, l.bx, l.by, {0xFFFF, 3, 15});
        for (int y = 0; y < canvasHeight; ++y)
            for (int x = 0; x < canvasWidth; ++x)
                if (!clipContains(clip, x, y)) {
                    ASSERT_EQ(picture.pixels[size_t(y) * canvasWidth + x], untouched);
                }
    }
}

TEST(RasterLine, AnEmptyClipDrawsNothing) {
    Picture picture;
    Canvas canvas = picture.canvas();
    canvas.clip = {10, 10, 9, 10};
    rasterLine(canvas, 0, 0, 63, 47, {});
    rasterLineGeneral(canvas, 0, 0, 63, 47, {});
    EXPECT_EQ(picture.pixels, Picture().pixels);
}

}  // namespace
