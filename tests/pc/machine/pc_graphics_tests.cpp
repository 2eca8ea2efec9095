// The BGI-like graphics layer, drawn into a real display file in a temporary directory.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>

#include "pc/core/display_memory.h"
#include "pc/core/font8x8.h"
#include "pc/machine/graphics.h"
#include "pc/machine/pc.h"
#include "pc/core/png.h"
#include "tests/golden_image.h"
#include "tests/test_support.h"

namespace {

using PixelSet = std::set<std::pair<int, int>>;

class Graphics : public testing::Test {
protected:
    Pc pc;
    std::string dir;

    void SetUp() override {
        dir = makeTempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        pc.programName = "graphics-test";
        pc.settings.video = VideoOut::none;
        std::string error;
        ASSERT_TRUE(displayOpen(pc.display, dir + "/display", error)) << error;
        graphicsAttach(pc);
    }
    void TearDown() override {
        if (graphicsModeOn()) closegraph();
        traceClose(pc.trace);
        displayClose(pc.display);
    }

    // The start-up sequence of a program: register, detect, initialise, read the result.
    int start(Adapter adapter, int* driverOut = nullptr, int* modeOut = nullptr) {
        pc.settings.adapter = adapter;
        registerbgidriver(CGA_driver);
        registerbgidriver(EGAVGA_driver);
        registerbgidriver(HERC_driver);
        int driver = 0, mode = 0;
        detectgraph(&driver, &mode);
        initgraph(&driver, &mode, "");
        if (driverOut) *driverOut = driver;
        if (modeOut) *modeOut = mode;
        return graphresult();
    }

    int pixel(int x, int y) { return displayPixel(pc.display, x, y); }

    // Pixels of one colour, or of any but 0 (colour -1), straight from display memory.
    PixelSet pixelsOf(int colour) {
        PixelSet set;
        int width = displayWidth(pc.display), height = displayHeight(pc.display);
        const uint8_t* pixels = pc.display.pixels;
        for (int i = 0; i < width * height; ++i)
            if (colour < 0 ? pixels[i] != 0 : pixels[i] == colour) set.insert({i % width, i / width});
        return set;
    }
    PixelSet lit() { return pixelsOf(-1); }
    void clearScreen() {
        setviewport(0, 0, getmaxx(), getmaxy(), 1);
        cleardevice();
    }
};

TEST_F(Graphics, AdapterTableGivesDriversModesAndResults) {
    struct Case {
        Adapter adapter;
        int driver, mode, result;
        uint8_t biosMode;
        int maxX, maxY;
    };
    const Case cases[] = {
        {Adapter::cga,     1,  4, 0,  modeCga,      639, 199},
        {Adapter::mcga,    2,  5, 0,  modeMcga,     639, 479},
        {Adapter::ega,     3,  1, 0,  modeEga,      639, 349},
        {Adapter::ega64,   4,  1, 0,  modeEga,      639, 349},
        {Adapter::egamono, 5,  3, 0,  modeEgaMono,  639, 349},
        {Adapter::ibm8514, 6,  1, -3, modeText,     0,   0},
        {Adapter::herc,    7,  0, 0,  modeHercules, 719, 347},
        {Adapter::att400,  8,  5, -3, modeText,     0,   0},
        {Adapter::vga,     9,  2, 0,  modeVga,      639, 479},
        {Adapter::pc3270,  10, 0, -3, modeText,     0,   0},
        {Adapter::none,    -2, 0, -2, modeText,     0,   0},
    };
    for (const Case& c : cases) {
        graphicsAttach(pc);
        displaySetMode(pc.display, modeText);
        pc.settings.adapter = c.adapter;
        int driver = 99, mode = 99;
        detectgraph(&driver, &mode);
        EXPECT_EQ(driver, c.driver);
        EXPECT_EQ(mode, c.mode) << c.driver;
        EXPECT_EQ(start(c.adapter), c.result) << c.driver;
        EXPECT_EQ(graphresult(), 0) << "the result resets once read";
        EXPECT_EQ(graphicsModeOn(), c.result == 0) << c.driver;
        EXPECT_EQ(displayMode(pc.display), c.biosMode) << c.driver;
        if (c.result == 0) {
            EXPECT_EQ(getmaxx(), c.maxX) << c.driver;
            EXPECT_EQ(getmaxy(), c.maxY) << c.driver;
            closegraph();
            EXPECT_FALSE(graphicsModeOn());
            EXPECT_EQ(displayMode(pc.display), modeText);
        }
    }
}

TEST_F(Graphics, InitialisationFailsWithoutTheRegisteredDriverOrWithAnotherAdapter) {
    pc.settings.adapter = Adapter::vga;
    registerbgidriver(CGA_driver);
    registerbgidriver(HERC_driver);
    int driver = 0, mode = 0;
    detectgraph(&driver, &mode);
    initgraph(&driver, &mode, "");
    EXPECT_EQ(graphresult(), grFileNotFound);
    EXPECT_FALSE(graphicsModeOn());

    int cga = CGA, cgaMode = 4;  // a driver for an adapter that is not there
    registerbgidriver(EGAVGA_driver);
    initgraph(&cga, &cgaMode, "");
    EXPECT_EQ(graphresult(), grNotDetected);
    EXPECT_EQ(displayMode(pc.display), modeText);

    int detect = DETECT, anyMode = 0;  // detection inside initgraph
    initgraph(&detect, &anyMode, "");
    EXPECT_EQ(graphresult(), grOk);
    EXPECT_EQ(detect, VGA);
    EXPECT_EQ(anyMode, 2);
}

TEST_F(Graphics, DefaultsAfterInitialisation) {
    ASSERT_EQ(start(Adapter::vga), 0);
    EXPECT_TRUE(lit().empty());
    line(0, 0, 639, 479);  // whole screen viewport, colour 15, solid
    EXPECT_EQ(pixel(0, 0), 15);
    EXPECT_EQ(pixel(639, 479), 15);
    line(-5, 10, 700, 10);  // clipped at the screen's edges
    EXPECT_EQ(pixel(0, 10), 15);
    EXPECT_EQ(pixel(639, 10), 15);
    outtextxy(100, 100, "H");  // left and top: the glyph's top-left pixel at (100, 100)
    const uint8_t* glyph = fontGlyph('H');
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            EXPECT_EQ(pixel(100 + column, 100 + row), (glyph[row] & (0x80 >> column)) ? 15 : 0);
    rectangle(200, 200, 210, 210);
    floodfill(205, 205, 15);  // solid fill in colour 15
    EXPECT_EQ(pixelsOf(15).count({205, 205}), 1u);
}

TEST_F(Graphics, LineIsTheSameWhicheverWayItIsDrawnAndHugsTheIdealLine) {
    ASSERT_EQ(start(Adapter::vga), 0);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> xs(0, 639), ys(0, 479);
    for (int i = 0; i < 300; ++i) {
        int x1 = xs(random), y1 = ys(random), x2 = xs(random), y2 = ys(random);
        if (i % 10 == 0) y2 = y1 + (x2 - x1) / 2 * (i % 20 == 0 ? 1 : -1);  // exact half slopes: ties
        if (y2 < 0 || y2 > 479) y2 = y1;
        cleardevice();
        line(x1, y1, x2, y2);
        PixelSet forward = lit();
        cleardevice();
        line(x2, y2, x1, y1);
        PixelSet backward = lit();
        ASSERT_EQ(forward, backward) << x1 << "," << y1 << " " << x2 << "," << y2;
        ASSERT_TRUE(forward.count({x1, y1}) && forward.count({x2, y2}));
        bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
        int major = xMajor ? std::abs(x2 - x1) : std::abs(y2 - y1);
        ASSERT_EQ(forward.size(), size_t(major + 1));  // one pixel for each step of the major axis
        for (auto [x, y] : forward) {
            double ideal = xMajor ? (x1 == x2 ? y1 : y1 + double(x - x1) * (y2 - y1) / (x2 - x1))
                                  : (y1 == y2 ? x1 : x1 + double(y - y1) * (x2 - x1) / (y2 - y1));
            ASSERT_LE(std::abs((xMajor ? y : x) - ideal), 0.5 + 1e-9) << x1 << "," << y1 << " " << x2 << "," << y2;
        }
    }
}

TEST_F(Graphics, ShortLinesHaveTheirExactPixels) {
    ASSERT_EQ(start(Adapter::vga), 0);
    struct Case {
        int x1, y1, x2, y2;
        PixelSet pixels;
    };
    const Case cases[] = {
        {5, 5, 5, 5, {{5, 5}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {10, 10, 12, 4, {{10, 10}, {10, 9}, {11, 8}, {11, 7}, {11, 6}, {12, 5}, {12, 4}}},
        {3, 3, 6, 6, {{3, 3}, {4, 4}, {5, 5}, {6, 6}}},
    };
    for (const Case& c : cases) {
        cleardevice();
        line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(lit(), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

// A line drawn in a clipping viewport lights exactly the pixels of the whole line that fall
// inside it, at every edge: clipping never moves a pixel.
TEST_F(Graphics, ClippingAtEachViewportEdgeKeepsTheLinesPixels) {
    ASSERT_EQ(start(Adapter::vga), 0);
    const int left = 100, top = 80, right = 300, bottom = 200;
    struct Case {
        int x1, y1, x2, y2;  // absolute
    };
    const Case cases[] = {
        {50, 137, 400, 151},   // through the left and right edges
        {173, 10, 190, 300},   // top and bottom
        {20, 20, 380, 260},    // corner to corner
        {350, 90, 90, 190},    // right to left, shallow
        {99, 50, 99, 250},     // just outside the left edge
        {100, 50, 100, 250},   // on it
        {30, 200, 500, 200},   // on the bottom edge
        {30, 201, 500, 201},   // just below it
        {299, 79, 301, 81},    // grazing the top-right corner
    };
    for (const Case& c : cases) {
        clearScreen();
        line(c.x1, c.y1, c.x2, c.y2);
        PixelSet expected;
        for (auto p : lit())
            if (p.first >= left && p.first <= right && p.second >= top && p.second <= bottom) expected.insert(p);
        clearScreen();
        setviewport(left, top, right, bottom, 1);
        line(c.x1 - left, c.y1 - top, c.x2 - left, c.y2 - top);
        EXPECT_EQ(lit(), expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(Graphics, WithoutClippingDrawingLeavesTheViewportButNeverTheScreen) {
    ASSERT_EQ(start(Adapter::cga), 0);
    setviewport(100, 50, 200, 100, 0);
    line(-200, 10, 1000, 10);
    EXPECT_EQ(pixel(0, 60), 15);
    EXPECT_EQ(pixel(639, 60), 15);
    EXPECT_EQ(pc.display.pixels[640 * 200], 0);  // the row after the screen is untouched
    outtextxy(-150, 0, "far left");             // starts off the screen
    outtextxy(0, 160, "gone");                  // entirely below it
    // Rectangles, text and fills obey the viewport once clipping is on.
    clearScreen();
    setviewport(100, 50, 200, 100, 1);
    rectangle(-10, -10, 300, 300);
    outtextxy(101, 20, "clipped");
    PixelSet all = lit();
    EXPECT_TRUE(all.empty()) << all.size();
    rectangle(0, 0, 100, 50);  // exactly the viewport's edges
    EXPECT_EQ(lit().size(), size_t(2 * 101 + 2 * 49));
}

TEST_F(Graphics, FarOffScreenLinesClipWithoutOverflow) {
    ASSERT_EQ(start(Adapter::vga), 0);
    struct Case {
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {-30000, -20000, 30000, 20000}, {32767, -32768, -32768, 32767}, {-30000, 240, 30000, 241},
        {320, -30000, 321, 30000},      {INT_MIN, 100, INT_MAX, 101},   {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {INT_MAX, INT_MIN, INT_MIN, INT_MAX},
    };
    for (const Case& c : cases) {
        clearScreen();
        line(c.x1, c.y1, c.x2, c.y2);
        PixelSet drawn = lit();
        bool xMajor = std::llabs((long long)c.x2 - c.x1) >= std::llabs((long long)c.y2 - c.y1);
        // In each screen column (row) where the ideal line is well inside the screen there is
        // exactly one pixel, within half a pixel of it.
        long double dx = (long double)c.x2 - c.x1, dy = (long double)c.y2 - c.y1;
        for (int major = 0; major < (xMajor ? 640 : 480); ++major) {
            long double ideal = xMajor ? c.y1 + (major - (long double)c.x1) * dy / dx
                                       : c.x1 + (major - (long double)c.y1) * dx / dy;
            if (ideal < 1 || ideal > (xMajor ? 478 : 638)) continue;
            int count = 0;
            for (auto [x, y] : drawn)
                if ((xMajor ? x : y) == major) {
                    ++count;
                    EXPECT_LE(std::fabs((long double)(xMajor ? y : x) - ideal), 0.5L + 1e-6L);
                }
            EXPECT_EQ(count, 1) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " at " << major;
        }
    }
}

TEST_F(Graphics, FloodfillStaysInsideItsBorderAndTheViewport) {
    ASSERT_EQ(start(Adapter::vga), 0);
    setcolor(7);
    rectangle(10, 10, 30, 20);
    setfillstyle(1, 1);
    floodfill(11, 11, 7);
    for (int y = 5; y <= 25; ++y)
        for (int x = 5; x <= 35; ++x) {
            bool border = (x == 10 || x == 30) && y >= 10 && y <= 20;
            border = border || ((y == 10 || y == 20) && x >= 10 && x <= 30);
            bool inner = x > 10 && x < 30 && y > 10 && y < 20;
            EXPECT_EQ(pixel(x, y), border ? 7 : inner ? 1 : 0) << x << "," << y;
        }
    // On the border colour, or outside the viewport: nothing happens.
    uint32_t before = displayGeneration(pc.display);
    floodfill(10, 10, 7);
    floodfill(-1, 15, 7);
    floodfill(640, 15, 7);
    EXPECT_EQ(displayGeneration(pc.display), before);

    // An open region ends at the viewport's edges, even with clipping off.
    setviewport(100, 100, 149, 139, 0);
    setfillstyle(1, 4);
    floodfill(5, 5, 15);
    EXPECT_EQ(pixelsOf(4).size(), size_t(50 * 40));
    EXPECT_EQ(pixel(99, 100), 0);
    EXPECT_EQ(pixel(150, 139), 0);

    // Filling with the border's own colour ends too, and a fill over a fill repaints it.
    clearScreen();
    setcolor(7);
    rectangle(0, 0, 20, 20);
    setfillstyle(1, 7);
    floodfill(5, 5, 7);
    EXPECT_EQ(pixelsOf(7).size(), size_t(21 * 21));
    setfillstyle(0, 0);  // empty: colour 0
    floodfill(5, 5, 15);
    EXPECT_TRUE(lit().empty());
}

TEST_F(Graphics, FloodfillDoesNotLeakThroughDiagonalGaps) {
    ASSERT_EQ(start(Adapter::ega), 0);
    setcolor(2);
    line(0, 10, 10, 0);  // a diagonal wall from the top edge to the left edge
    setfillstyle(1, 5);
    floodfill(1, 1, 2);
    PixelSet filled = pixelsOf(5);
    EXPECT_FALSE(filled.empty());
    for (auto [x, y] : filled) EXPECT_LT(x + y, 10) << x << "," << y;
}

TEST_F(Graphics, FillpolyFillsTheTriangleAndOutlinesIt) {
    ASSERT_EQ(start(Adapter::vga), 0);
    setviewport(10, 20, 600, 400, 1);
    setcolor(7);
    setfillstyle(1, 9);
    const int triangle[] = {10, 10, 110, 10, 10, 60};  // right angle at (10, 10)
    fillpoly(3, triangle);
    // Outline: the three lines in colour 7, so the drawn lines are exactly those pixels.
    PixelSet outline = pixelsOf(7);
    clearScreen();
    setcolor(7);
    line(20, 30, 120, 30);
    line(120, 30, 20, 80);
    line(20, 80, 20, 30);
    EXPECT_EQ(outline, pixelsOf(7));
    // Inside: every pixel strictly within the edges is filled; nothing outside the outline is.
    clearScreen();
    setviewport(10, 20, 600, 400, 1);
    fillpoly(3, triangle);
    for (int y = 25; y <= 85; ++y)
        for (int x = 15; x <= 125; ++x) {
            int colour = pixel(x, y);
            double lx = x - 20, ly = y - 30;  // relative to the right angle
            bool strictlyInside = lx > 0.5 && ly > 0.5 && lx / 100 + ly / 50 < 1 - 0.02;
            bool outside = lx < 0 || ly < 0 || lx / 100 + ly / 50 > 1 + 0.02;
            if (strictlyInside) {
                EXPECT_EQ(colour, 9) << x << "," << y;
            } else if (outside) {
                EXPECT_EQ(colour, 0) << x << "," << y;
            }
        }
    // No gap between the fill and the slanted edge: down each column, fill meets outline.
    for (int x = 21; x < 119; ++x) {
        int y = 31;
        while (pixel(x, y) == 9) ++y;
        EXPECT_EQ(pixel(x, y), 7) << x;
        EXPECT_LE(std::abs(y - (30 + (120 - x) / 2.0)), 1.0) << x;
    }
    // Empty fill paints the inside with colour 0; a polygon crossing the viewport is clipped.
    setfillstyle(0, 9);
    fillpoly(3, triangle);
    EXPECT_EQ(pixel(30, 35), 0);
    EXPECT_EQ(pixel(20, 30), 7);
    clearScreen();
    setviewport(100, 100, 199, 199, 1);
    setfillstyle(1, 9);
    const int big[] = {-5000, -5000, 5000, -5000, 0, 30000};
    fillpoly(3, big);
    EXPECT_EQ(pixelsOf(9).size(), size_t(100 * 100));
    EXPECT_EQ(pixel(99, 150), 0);
}

TEST_F(Graphics, TextIsJustifiedAroundItsPointAndLeavesTheBackground) {
    ASSERT_EQ(start(Adapter::vga), 0);
    EXPECT_EQ(textwidth("Speed+"), 48);
    EXPECT_EQ(textwidth(""), 0);
    // The lit pixels of a full box glyph (7Fh is drawn for characters outside the font) mark
    // the 8x8 cell exactly: the box fills columns 1 to 5 and rows 0 to 6 of it.
    struct Case {
        int horizontal, vertical;
        int cellLeft, cellTop;  // for text "\x7f\x7f" (16 x 8) at (100, 100)
    };
    const Case cases[] = {
        {0, 2, 100, 100}, {1, 2, 92, 100}, {2, 2, 85, 100},
        {0, 1, 100, 96},  {1, 1, 92, 96},  {0, 0, 100, 93},
    };
    for (const Case& c : cases) {
        clearScreen();
        settextjustify(c.horizontal, c.vertical);
        outtextxy(100, 100, "\x7f\x7f");
        PixelSet drawn = lit();
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.begin()->first, c.cellLeft + 1) << c.horizontal << " " << c.vertical;
        EXPECT_EQ(drawn.rbegin()->first, c.cellLeft + 8 + 5) << c.horizontal << " " << c.vertical;
        int topRow = 1000, bottomRow = -1;
        for (auto p : drawn) topRow = std::min(topRow, p.second), bottomRow = std::max(bottomRow, p.second);
        EXPECT_EQ(topRow, c.cellTop) << c.horizontal << " " << c.vertical;
        EXPECT_EQ(bottomRow, c.cellTop + 6) << c.horizontal << " " << c.vertical;
    }
    // Text over a picture changes only its lit pixels; clipped, it keeps its partial glyphs.
    clearScreen();
    setfillstyle(1, 1);
    setcolor(15);
    settextjustify(0, 2);
    rectangle(0, 0, 20, 20);
    floodfill(5, 5, 15);
    setcolor(14);
    outtextxy(2, 2, "\x7f");
    EXPECT_EQ(pixel(2, 2), 1);  // column 0 of the glyph is dark: the fill shows through
    EXPECT_EQ(pixel(3, 2), 14);
    clearScreen();
    setviewport(0, 0, 103, 300, 1);
    outtextxy(100, 0, "\x7f");
    PixelSet clipped = lit();
    EXPECT_EQ(clipped.rbegin()->first, 103);
    EXPECT_EQ(clipped.size(), size_t(3 + 3 + 5));  // the top and bottom bars, and the left side
}

TEST_F(Graphics, ClearingAndTheChangeCounter) {
    ASSERT_EQ(start(Adapter::ega), 0);
    setfillstyle(1, 5);
    floodfill(300, 10, 15);  // the whole screen in colour 5
    uint32_t generation = displayGeneration(pc.display);
    auto changed = [&] {
        uint32_t now = displayGeneration(pc.display);
        bool different = now != generation;
        generation = now;
        return different;
    };
    const int triangle[] = {0, 0, 9, 0, 0, 9};
    line(0, 0, 639, 349);
    EXPECT_TRUE(changed());
    rectangle(1, 1, 5, 5);
    EXPECT_TRUE(changed());
    fillpoly(3, triangle);
    EXPECT_TRUE(changed());
    outtextxy(50, 50, "x");
    EXPECT_TRUE(changed());
    floodfill(300, 10, 15);
    EXPECT_TRUE(changed());
    setviewport(10, 10, 19, 19, 1);
    clearviewport();
    EXPECT_TRUE(changed());
    EXPECT_EQ(pixel(10, 10), 0);
    EXPECT_EQ(pixel(19, 19), 0);
    EXPECT_EQ(pixel(9, 9), 5);
    EXPECT_EQ(pixel(20, 20), 5);
    cleardevice();
    EXPECT_TRUE(changed());
    EXPECT_TRUE(lit().empty());
    setcolor(3);  // a setting changes nothing on the screen
    EXPECT_FALSE(changed());
}

TEST_F(Graphics, BadArgumentsAreErrorsThatChangeNothing) {
    ASSERT_EQ(start(Adapter::vga), 0);
    setviewport(10, 10, 5, 20, 1);  // right of left
    EXPECT_EQ(graphresult(), -11);
    setviewport(0, 0, 640, 479, 1);  // past the screen
    EXPECT_EQ(graphresult(), -11);
    setcolor(16);
    EXPECT_EQ(graphresult(), -11);
    setfillstyle(13, 1);
    EXPECT_EQ(graphresult(), -11);
    setlinestyle(0, 0, 2);
    EXPECT_EQ(graphresult(), -11);
    settextjustify(3, 0);
    EXPECT_EQ(graphresult(), -11);
    line(0, 0, 639, 0);  // still colour 15, whole screen, solid, one pixel wide
    EXPECT_EQ(pixelsOf(15).size(), 640u);
    fillpoly(0, nullptr);
    outtextxy(0, 0, nullptr);
    EXPECT_EQ(graphresult(), 0);
}

TEST_F(Graphics, LineStylesAndThickLines) {
    ASSERT_EQ(start(Adapter::vga), 0);
    setlinestyle(1, 0, 1);  // dotted: every other pixel
    line(0, 0, 15, 0);
    EXPECT_EQ(lit().size(), 8u);
    cleardevice();
    setlinestyle(4, 0xF000, 1);  // the caller's pattern: four on, twelve off
    line(31, 5, 0, 5);
    EXPECT_EQ(lit(), (PixelSet{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {16, 5}, {17, 5}, {18, 5}, {19, 5}}));
    cleardevice();
    setlinestyle(0, 0, 3);
    line(10, 10, 20, 10);
    EXPECT_EQ(lit().size(), 33u);
    EXPECT_EQ(pixel(15, 9), 15);
    EXPECT_EQ(pixel(15, 11), 15);
}

// colouredLines against setcolor and line call by call, from the same state: the screen, the
// change counter, the result, the colour left set (a line drawn after shows it) and the trace.
TEST_F(Graphics, ColouredLinesAreSetcolorAndLineCallByCall) {
    std::mt19937 random(41);
    std::uniform_int_distribution<int> x(-60, 700), y(-60, 540), colour(0, 15);
    std::vector<ColouredLine> lines;
    for (int i = 0; i < 400; ++i) {
        const int16_t x1 = int16_t(x(random)), y1 = int16_t(y(random));
        const bool shortLine = i % 2 == 0;
        lines.push_back({x1, y1, int16_t(shortLine ? x1 + i % 9 - 4 : x(random)), int16_t(shortLine ? y1 + i % 7 - 3 : y(random)),
                         uint8_t(colour(random))});
    }
    lines.push_back({-32768, 5, 32767, 300, 14});
    struct Case {
        const char* what;
        int style, thickness, viewportClip;
        bool traced, graphics;
        uint8_t badColour;  // given to one line, 0 for none
    };
    const Case cases[] = {
        {"solid, clipped to the viewport", 0, 1, 1, false, true, 0},
        {"solid, unclipped", 0, 1, 0, false, true, 0},
        {"dashed", 3, 1, 1, false, true, 0},
        {"thick", 0, 3, 1, false, true, 0},
        {"traced", 0, 1, 1, true, true, 0},
        {"a colour out of range", 0, 1, 1, false, true, 16},
        {"no graphics mode", 0, 1, 1, false, false, 0},
    };
    struct Left {
        std::vector<uint8_t> screen;
        uint32_t changes;
        int result;
        std::string trace;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ColouredLine> given = lines;
        if (c.badColour) given[200].colour = c.badColour;
        auto draw = [&](bool oneCall) {
            if (graphicsModeOn()) closegraph();
            EXPECT_EQ(start(Adapter::vga), 0);
            setlinestyle(c.style, 0, c.thickness);
            setviewport(20, 30, 600, 420, c.viewportClip);
            if (!c.graphics) closegraph();
            std::string error, path = dir + "/trace-" + std::to_string(oneCall);
            if (c.traced) {
                EXPECT_TRUE(traceOpen(pc.trace, path, error)) << error;
            }
            const uint32_t before = displayGeneration(pc.display);
            if (oneCall) {
                colouredLines(given.data(), int(given.size()));
            } else {
                for (const ColouredLine& l : given) {
                    setcolor(l.colour);
                    line(l.x1, l.y1, l.x2, l.y2);
                }
            }
            const uint32_t changes = displayGeneration(pc.display) - before;
            line(0, 0, 30, 0);
            Left left{std::vector<uint8_t>(pc.display.pixels, pc.display.pixels + 640 * 480), changes, graphresult(), ""};
            traceClose(pc.trace);
            if (c.traced) left.trace = readFile(path);
            return left;
        };
        const Left callByCall = draw(false), oneCall = draw(true);
        EXPECT_TRUE(oneCall.screen == callByCall.screen);
        EXPECT_EQ(oneCall.changes, callByCall.changes);
        EXPECT_EQ(oneCall.result, callByCall.result);
        EXPECT_EQ(oneCall.trace, callByCall.trace);
        EXPECT_EQ(callByCall.changes, c.graphics ? given.size() : 0u);
    }
}

TEST_F(Graphics, DrawingBeforeInitialisationOrAfterCloseLeavesTheTextScreen) {
    displayPutPixel(pc.display, 0, 0, 7);  // what the text screen shows
    line(0, 0, 100, 0);
    cleardevice();
    EXPECT_EQ(displayPixel(pc.display, 0, 0), 7);
    EXPECT_EQ(displayPixel(pc.display, 50, 0), 0);
    ASSERT_EQ(start(Adapter::vga), 0);
    closegraph();
    line(0, 0, 100, 0);
    EXPECT_TRUE(lit().empty());
    closegraph();  // a second close is harmless
    EXPECT_EQ(displayMode(pc.display), modeText);
}

TEST_F(Graphics, EveryCallWritesItsTraceLine) {
    std::string path = dir + "/trace", error;
    ASSERT_TRUE(traceOpen(pc.trace, path, error)) << error;
    ASSERT_EQ(start(Adapter::vga), 0);
    getmaxx();
    getmaxy();
    textwidth("abc");
    cleardevice();
    setviewport(1, 48, 638, 478, 1);
    clearviewport();
    setcolor(15);
    setlinestyle(0, 0, 1);
    setfillstyle(1, 0);
    settextjustify(1, 1);
    rectangle(-1, 2, 3, 4);
    line(5, 6, 7, 8);
    floodfill(9, 10, 7);
    const int points[] = {1, 2, 3, 4, -5, 6};
    fillpoly(3, points);
    outtextxy(128, 167, "Say \"hi\" \\ now");
    closegraph();
    traceClose(pc.trace);
    EXPECT_EQ(readFile(path),
              "registerbgidriver CGA\n"
              "registerbgidriver EGAVGA\n"
              "registerbgidriver HERC\n"
              "detectgraph 9 2\n"
              "initgraph 9 2\n"
              "graphresult 0\n"
              "cleardevice\n"
              "setviewport 1 48 638 478 1\n"
              "clearviewport\n"
              "setcolor 15\n"
              "setlinestyle 0 0 1\n"
              "setfillstyle 1 0\n"
              "settextjustify 1 1\n"
              "rectangle -1 2 3 4\n"
              "line 5 6 7 8\n"
              "floodfill 9 10 7\n"
              "fillpoly 3 1 2 3 4 -5 6\n"
              "outtextxy 128 167 \"Say \\\"hi\\\" \\\\ now\"\n"
              "closegraph\n");
}

TEST_F(Graphics, FailedInitialisationTraces) {
    std::string path = dir + "/trace", error;
    ASSERT_TRUE(traceOpen(pc.trace, path, error)) << error;
    EXPECT_EQ(start(Adapter::none), -2);
    graphicsAttach(pc);
    EXPECT_EQ(start(Adapter::att400), -3);
    traceClose(pc.trace);
    const std::string registrations = "registerbgidriver CGA\nregisterbgidriver EGAVGA\nregisterbgidriver HERC\n";
    EXPECT_EQ(readFile(path), registrations + "detectgraph -2 0\ninitgraph -2 0\ngraphresult -2\n" +
                                  registrations + "detectgraph 8 5\ninitgraph 8 5\ngraphresult -3\n");
}

// A screen like the viewer's: buttons with labels, a frame, a filled triangle and lines.
void drawScene() {
    int maxX = getmaxx(), maxY = getmaxy(), width = maxX / 10;
    setfillstyle(1, 1);
    for (int i = 0; i < 10; ++i) {
        int left = i * width + i, right = (i + 1) * width + i;
        setcolor(15);
        rectangle(left, 1, right, maxY / 20 - 2);
        setcolor(7);
        rectangle(left + 2, 3, right - 2, maxY / 20 - 4);
        floodfill(left + 3, 4, 7);
    }
    setcolor(15);
    settextjustify(1, 1);
    const char* labels[] = {" Left  ", "Right ", "  Up  ", "Down  ", " Stop ",
                            "Zoom+ ",  "Zoom- ", "Speed+", "Speed-", " Help "};
    for (int i = 0; i < 10; ++i) outtextxy((i + 1) * width - textwidth(labels[i]) / 2, maxY / 40, labels[i]);
    rectangle(0, maxY / 10, maxX, maxY);
    setviewport(1, maxY / 10 + 1, maxX - 1, maxY - 1, 1);
    settextjustify(0, 2);
    outtextxy(maxX / 5, maxY / 4, "Morvex !\"#$%&'()*+,-./0123456789:;<=>?@");
    outtextxy(maxX / 5, maxY / 4 + 10, "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`");
    outtextxy(maxX / 5, maxY / 4 + 20, "abcdefghijklmnopqrstuvwxyz{|}~");
    const int face[] = {60, 200, 250, 120, 300, 280};
    setcolor(7);
    setfillstyle(1, 0);
    for (int i = 0; i < 40; ++i) {
        setcolor(8 + i % 8);
        line(20 + 15 * i, 100, 400 - 7 * i, 300);
    }
    setcolor(7);
    fillpoly(3, face);
    setcolor(14);
    line(-100, -100, maxX + 100, maxY + 100);
}

TEST_F(Graphics, SixteenColourSceneMatchesItsGoldenPicture) {
    ASSERT_EQ(start(Adapter::vga), 0);
    drawScene();
    expectGolden(pc.display, "scene_vga");
}

TEST_F(Graphics, TwoColourSceneMatchesItsGoldenPicture) {
    ASSERT_EQ(start(Adapter::herc), 0);
    drawScene();
    expectGolden(pc.display, "scene_hercules");
}

}  // namespace
