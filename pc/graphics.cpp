#include "pc/graphics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pc/font8x8.h"
#include "pc/host/host.h"
#include "pc/pc.h"

namespace {

// Products of two 32-bit spans need more than 64 bits; only the line and polygon
// arithmetic uses this type.
__extension__ typedef __int128 Wide;

constexpr int grInvalidMode = -10;
constexpr int grError = -11;
constexpr int grNoWindow = -12;  // the window could not be opened

struct Rect {
    int left, top, right, bottom;  // inclusive, absolute screen pixels
};

struct GraphicsContext {
    Pc* pc = nullptr;
    bool modeOn = false;
    int result = grOk;
    bool registered[3] = {};  // by BgiDriver
    int maxX = 639, maxY = 479;
    Rect viewport = {0, 0, 639, 479};
    bool clip = true;
    int colour = 15;
    uint16_t linePattern = 0xFFFF;
    int lineStyle = 0, thickness = 1;
    int fillPattern = 1, fillColour = 15;
    int justifyH = 0, justifyV = 2;
};

// The one graphics context of the program, as the library it stands for has.
GraphicsContext context;

struct AdapterEntry {
    Adapter adapter;
    int driver, mode;
    int builtIn;  // the BgiDriver that serves it, -1: a driver file this machine cannot load
    uint8_t biosMode;
    int width, height;
};

// adapter            driver    mode  built-in        BIOS mode     width height
constexpr AdapterEntry adapterTable[] = {
    {Adapter::cga,     CGA,      4,    CGA_driver,     modeCga,      640,  200},
    {Adapter::mcga,    MCGA,     5,    CGA_driver,     modeMcga,     640,  480},
    {Adapter::ega,     EGA,      1,    EGAVGA_driver,  modeEga,      640,  350},
    {Adapter::ega64,   EGA64,    1,    EGAVGA_driver,  modeEga,      640,  350},
    {Adapter::egamono, EGAMONO,  3,    EGAVGA_driver,  modeEgaMono,  640,  350},
    {Adapter::ibm8514, IBM8514,  1,    -1,             modeText,     0,    0},
    {Adapter::herc,    HERCMONO, 0,    HERC_driver,    modeHercules, 720,  348},
    {Adapter::att400,  ATT400,   5,    -1,             modeText,     0,    0},
    {Adapter::vga,     VGA,      2,    EGAVGA_driver,  modeVga,      640,  480},
    {Adapter::pc3270,  PC3270,   0,    -1,             modeText,     0,    0},
};

const AdapterEntry* detectedAdapter() {
    for (const AdapterEntry& entry : adapterTable)
        if (entry.adapter == context.pc->settings.adapter) return &entry;
    return nullptr;  // Adapter::none
}

// Line styles 0 to 3; 4 takes the caller's pattern. Bit 15 is the first pixel.
// solid   dotted  centre  dashed
constexpr uint16_t linePatterns[4] = {0xFFFF, 0xAAAA, 0xFE38, 0xFFC0};

// Fill patterns 2 to 11, rows top first, bit 7 leftmost, anchored at the screen origin;
// a clear bit paints colour 0. 0 is all colour 0, 1 all the fill colour.
constexpr uint8_t fillPatterns[12][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // empty
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // solid
    {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // horizontal lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // light slashes
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},  // thick slashes
    {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81},  // thick backslashes
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // light backslashes
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // cross hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // interleave
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // close dots
};

constexpr int fontSize = 8;

Trace& trace() { return context.pc->trace; }

// Where drawing may land: the current mode's pixels, and the clip rectangle inside them.
struct Surface {
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    Rect clip = {0, 0, -1, -1};  // empty unless drawing is possible
};

Rect intersect(Rect a, Rect b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool isEmpty(Rect r) { return r.left > r.right || r.top > r.bottom; }

// The display's own size bounds every write, whatever another program did to its mode.
Surface surfaceWithin(bool viewportOnly) {
    Surface surface;
    if (!context.pc || !context.modeOn || !context.pc->display.pixels) return surface;
    DisplayMemory& display = context.pc->display;
    surface.pixels = display.pixels;
    surface.width = displayWidth(display);
    surface.height = displayHeight(display);
    Rect screen = {0, 0, surface.width - 1, surface.height - 1};
    surface.clip = viewportOnly ? intersect(screen, context.viewport) : screen;
    return surface;
}

Surface drawingSurface() { return surfaceWithin(context.clip); }

void put(const Surface& surface, int x, int y, int colour) {
    surface.pixels[size_t(y) * size_t(surface.width) + size_t(x)] = uint8_t(colour & 0x0F);
}

uint8_t get(const Surface& surface, int x, int y) {
    return surface.pixels[size_t(y) * size_t(surface.width) + size_t(x)] & 0x0F;
}

bool inside(const Rect& r, int64_t x, int64_t y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

void touched() { displayTouch(context.pc->display); }

int fillColourAt(int x, int y) {
    uint8_t row = fillPatterns[context.fillPattern][y & 7];
    return (row & (0x80 >> (x & 7))) ? context.fillColour : 0;
}

void fillRect(const Surface& surface, Rect r, int colour) {
    r = intersect(r, surface.clip);
    for (int y = r.top; y <= r.bottom; ++y)
        std::memset(surface.pixels + size_t(y) * size_t(surface.width) + size_t(r.left), colour & 0x0F,
                    size_t(r.right - r.left + 1));
}

// Floor and ceiling of a / b for b > 0.
Wide floorDiv(Wide a, Wide b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
Wide ceilDiv(Wide a, Wide b) { return -floorDiv(-a, b); }

Wide clampWide(Wide value, Wide low, Wide high) { return value < low ? low : (value > high ? high : value); }

// One pixel-wide line between absolute points, both ends included. It is drawn from the
// end with the smaller major coordinate, so both directions give the same pixels. Step t
// along the major axis moves the minor axis by round(t * minor / major), halves rounding
// away from the start; only the steps that fall inside the clip rectangle are visited.
void drawLineAbsolute(const Surface& surface, int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    const Rect& c = surface.clip;
    if (isEmpty(c)) return;
    bool xMajor = (bx > ax ? bx - ax : ax - bx) >= (by > ay ? by - ay : ay - by);
    // Work in (major, minor) coordinates.
    int64_t majorStart = xMajor ? ax : ay, minorStart = xMajor ? ay : ax;
    int64_t majorEnd = xMajor ? bx : by, minorEnd = xMajor ? by : bx;
    if (majorEnd < majorStart) {
        std::swap(majorStart, majorEnd);
        std::swap(minorStart, minorEnd);
    }
    int64_t majorLow = xMajor ? c.left : c.top, majorHigh = xMajor ? c.right : c.bottom;
    int64_t minorLow = xMajor ? c.top : c.left, minorHigh = xMajor ? c.bottom : c.right;

    Wide n = Wide(majorEnd) - majorStart;                     // steps
    Wide m = Wide(minorEnd) - minorStart;                     // minor travel
    int direction = m < 0 ? -1 : 1;
    if (m < 0) m = -m;

    Wide tFirst = std::max<Wide>(0, Wide(majorLow) - majorStart);
    Wide tLast = std::min<Wide>(n, Wide(majorHigh) - majorStart);
    // The minor offset f(t) = floor((2tm + n) / 2n) must stay within the clip's minor range.
    Wide offsetLow = direction > 0 ? Wide(minorLow) - minorStart : Wide(minorStart) - minorHigh;
    Wide offsetHigh = direction > 0 ? Wide(minorHigh) - minorStart : Wide(minorStart) - minorLow;
    if (n == 0 || m == 0) {
        if (offsetLow > 0 || offsetHigh < 0) return;
    } else {
        // f(t) >= k  exactly when  t >= ceil((2k - 1) n / 2m);  f(t) <= k  when  t < (2k + 1) n / 2m.
        if (offsetLow > 0) tFirst = std::max(tFirst, ceilDiv((2 * offsetLow - 1) * n, 2 * m));
        if (offsetHigh < 0) return;
        tLast = std::min(tLast, ceilDiv((2 * offsetHigh + 1) * n, 2 * m) - 1);
    }
    if (tFirst > tLast) return;

    uint16_t pattern = context.linePattern;
    // Incremental form from the first visible step: offset = quotient, remainder of (2tm + n) / 2n.
    Wide twoN = n == 0 ? 2 : 2 * n;
    Wide numerator = 2 * tFirst * m + (n == 0 ? 1 : n);
    int64_t offset = int64_t(numerator / twoN);
    int64_t remainder = int64_t(numerator % twoN);
    int64_t step = int64_t(2 * m), limit = int64_t(twoN);
    for (int64_t t = int64_t(tFirst), last = int64_t(tLast); t <= last; ++t) {
        int64_t major = majorStart + t;
        int64_t minor = minorStart + direction * offset;
        if (pattern & (0x8000 >> int(t & 15))) {
            int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
            if (inside(c, x, y)) put(surface, int(x), int(y), context.colour);
        }
        remainder += step;
        if (remainder >= limit) {
            remainder -= limit;
            ++offset;
        }
    }
}

// A line in the current style: three pixels thick lines add the neighbours across the
// major axis.
void drawStyledLine(const Surface& surface, int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    drawLineAbsolute(surface, ax, ay, bx, by);
    if (context.thickness != 3) return;
    bool xMajor = (bx > ax ? bx - ax : ax - bx) >= (by > ay ? by - ay : ay - by);
    for (int side : {-1, 1}) {
        if (xMajor) drawLineAbsolute(surface, ax, ay + side, bx, by + side);
        else drawLineAbsolute(surface, ax + side, ay, bx + side, by);
    }
}

// The sum is made in 64 bits because a caller may pass any int: 2147483647 with a left edge of 10
// would overflow 32 bits.
int64_t absoluteX(int x) { return int64_t(context.viewport.left) + x; }
int64_t absoluteY(int y) { return int64_t(context.viewport.top) + y; }

void drawViewportLine(const Surface& surface, int x1, int y1, int x2, int y2) {
    drawStyledLine(surface, absoluteX(x1), absoluteY(y1), absoluteX(x2), absoluteY(y2));
}

// Even-odd fill of the pixels whose centres lie inside the polygon or on its left and
// right boundary; an edge covers its rows from its upper end up to, not including, its lower end.
void fillPolygonInterior(const Surface& surface, int count, const int* points) {
    const Rect& c = surface.clip;
    if (isEmpty(c) || count < 3) return;
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (int i = 0; i < count; ++i) {
        top = std::min(top, absoluteY(points[2 * i + 1]));
        bottom = std::max(bottom, absoluteY(points[2 * i + 1]));
    }
    struct Crossing {
        int64_t floorX, ceilX;  // clamped to just outside the clip columns
    };
    std::vector<Crossing> crossings;
    for (int64_t y = std::max<int64_t>(top, c.top); y <= std::min<int64_t>(bottom, c.bottom); ++y) {
        crossings.clear();
        for (int i = 0; i < count; ++i) {
            int j = (i + 1) % count;
            int64_t x1 = absoluteX(points[2 * i]), y1 = absoluteY(points[2 * i + 1]);
            int64_t x2 = absoluteX(points[2 * j]), y2 = absoluteY(points[2 * j + 1]);
            if (y1 == y2) continue;
            if (y1 > y2) {
                std::swap(x1, x2);
                std::swap(y1, y2);
            }
            if (y < y1 || y >= y2) continue;
            // x = x1 + (y - y1)(x2 - x1) / (y2 - y1), as an exact fraction
            Wide dy = Wide(y2) - y1;
            Wide numerator = Wide(x1) * dy + (Wide(y) - y1) * (Wide(x2) - x1);
            Wide low = Wide(c.left) - 1, high = Wide(c.right) + 1;
            crossings.push_back({int64_t(clampWide(floorDiv(numerator, dy), low, high)),
                                 int64_t(clampWide(ceilDiv(numerator, dy), low, high))});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
            return a.floorX != b.floorX ? a.floorX < b.floorX : a.ceilX < b.ceilX;
        });
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            int64_t from = std::max<int64_t>(crossings[k].ceilX, c.left);
            int64_t to = std::min<int64_t>(crossings[k + 1].floorX, c.right);
            for (int64_t x = from; x <= to; ++x) put(surface, int(x), int(y), fillColourAt(int(x), int(y)));
        }
    }
}

// Scanline flood fill with an explicit stack: every pixel 4-connected to the seed through
// pixels not of the border colour, inside the clip rectangle, is painted once.
void floodRegion(const Surface& surface, int seedX, int seedY, int border) {
    const Rect& c = surface.clip;
    int width = c.right - c.left + 1, height = c.bottom - c.top + 1;
    std::vector<uint8_t> visited(size_t(width) * size_t(height), 0);
    auto open = [&](int x, int y) {
        return !visited[size_t(y - c.top) * size_t(width) + size_t(x - c.left)] && get(surface, x, y) != border;
    };
    struct Seed {
        int x, y;
    };
    std::vector<Seed> stack{{seedX, seedY}};
    while (!stack.empty()) {
        Seed seed = stack.back();
        stack.pop_back();
        if (!open(seed.x, seed.y)) continue;
        int left = seed.x, right = seed.x;
        while (left > c.left && open(left - 1, seed.y)) --left;
        while (right < c.right && open(right + 1, seed.y)) ++right;
        for (int x = left; x <= right; ++x) {
            visited[size_t(seed.y - c.top) * size_t(width) + size_t(x - c.left)] = 1;
            put(surface, x, seed.y, fillColourAt(x, seed.y));
        }
        for (int y : {seed.y - 1, seed.y + 1}) {
            if (y < c.top || y > c.bottom) continue;
            bool inRun = false;
            for (int x = left; x <= right; ++x) {
                bool fillable = open(x, y);
                if (fillable && !inRun) stack.push_back({x, y});
                inRun = fillable;
            }
        }
    }
}

void drawText(const Surface& surface, int x, int y, const char* text) {
    const Rect& c = surface.clip;
    int64_t width = int64_t(std::strlen(text)) * fontSize;
    int64_t left = absoluteX(x), top = absoluteY(y);
    if (context.justifyH == 1) left -= width / 2;
    if (context.justifyH == 2) left -= width - 1;
    if (context.justifyV == 1) top -= fontSize / 2;
    if (context.justifyV == 0) top -= fontSize - 1;
    if (isEmpty(c) || top > c.bottom || top + fontSize - 1 < c.top) return;
    for (size_t i = 0; text[i]; ++i) {
        int64_t cellLeft = left + int64_t(i) * fontSize;
        if (cellLeft > c.right) break;
        if (cellLeft + fontSize - 1 < c.left) continue;
        const uint8_t* glyph = fontGlyph(static_cast<unsigned char>(text[i]));
        for (int row = 0; row < fontSize; ++row)
            for (int column = 0; column < fontSize; ++column)
                if ((glyph[row] & (0x80 >> column)) && inside(c, cellLeft + column, top + row))
                    put(surface, int(cellLeft + column), int(top + row), context.colour);
    }
}

// The trace writer takes a fixed list of arguments; a polygon's points are as many as it has.
void traceFillpoly(int count, const int* points) {
    // Tested first, so that no string is built while tracing is off.
    if (!traceOn(trace())) return;
    std::string line = "fillpoly " + std::to_string(count);
    // Points are x,y pairs, hence twice the count. With null points only the count is written.
    for (int i = 0; points && i < 2 * count; ++i) {
        line += ' ';
        line += std::to_string(points[i]);
    }
    line += '\n';
    std::fputs(line.c_str(), trace().file);
}

void resetState() {
    context.viewport = {0, 0, context.maxX, context.maxY};
    context.clip = true;
    context.colour = 15;
    context.lineStyle = 0;
    context.linePattern = linePatterns[0];
    context.thickness = 1;
    context.fillPattern = 1;
    context.fillColour = 15;
    context.justifyH = 0;
    context.justifyV = 2;
}

// Chooses the outcome of initgraph without changing anything.
int initResult(int driver, int mode, const AdapterEntry*& entry) {
    entry = detectedAdapter();
    if (!entry || driver < 0) return grNotDetected;
    if (driver != DETECT && driver != entry->driver) return grNotDetected;
    if (entry->builtIn < 0 || !context.registered[entry->builtIn]) return grFileNotFound;
    if (driver != DETECT && mode != entry->mode) return grInvalidMode;
    return grOk;
}

}  // namespace

void graphicsAttach(Pc& pc) {
    context = GraphicsContext{};
    context.pc = &pc;
}

int registerbgidriver(BgiDriver driver) {
    static const char* const names[] = {"CGA", "EGAVGA", "HERC"};
    static const int numbers[] = {CGA, EGA, HERCMONO};
    // An enum parameter can carry a number outside its names, and this one indexes two arrays
    // below.
    if (driver < CGA_driver || driver > HERC_driver) {
        if (context.pc) traceWord(trace(), "registerbgidriver", "?");
        context.result = grError;
        return grError;
    }
    if (!context.pc) return grError;
    traceWord(trace(), "registerbgidriver", names[driver]);
    context.registered[driver] = true;
    return numbers[driver];
}

void detectgraph(int* driver, int* mode) {
    if (!context.pc) return;
    const AdapterEntry* entry = detectedAdapter();
    int foundDriver = entry ? entry->driver : grNotDetected;
    int foundMode = entry ? entry->mode : 0;
    if (!entry) context.result = grNotDetected;
    if (driver) *driver = foundDriver;
    if (mode) *mode = foundMode;
    traceCall(trace(), "detectgraph", {foundDriver, foundMode});
}

void initgraph(int* driver, int* mode, const char*) {
    if (!context.pc || !driver || !mode) return;
    traceCall(trace(), "initgraph", {*driver, *mode});
    const AdapterEntry* entry = nullptr;
    int result = initResult(*driver, *mode, entry);
    if (result == grOk && !context.modeOn && context.pc->settings.video == VideoOut::window) {
        std::string error;
        if (!hostOpen(*context.pc, context.pc->programName, error)) {
            context.pc->host.whyNoWindow = error;  // said after the program's own message
            result = grNoWindow;
        }
    }
    context.result = result;
    if (result != grOk) {
        if (*driver == DETECT) *driver = result;
        return;
    }
    *driver = entry->driver;
    *mode = entry->mode;
    displaySetMode(context.pc->display, entry->biosMode);
    context.maxX = entry->width - 1;
    context.maxY = entry->height - 1;
    context.modeOn = true;
    resetState();
}

int graphresult() {
    if (!context.pc) return grOk;
    int result = context.result;
    // Reading the result clears it, so a second call straight after gives grOk.
    context.result = grOk;
    traceCall(trace(), "graphresult", {result});
    return result;
}

int getmaxx() { return context.maxX; }
int getmaxy() { return context.maxY; }

void cleardevice() {
    if (!context.pc) return;
    traceCall(trace(), "cleardevice");
    Surface surface = surfaceWithin(false);
    if (!surface.pixels) return;
    fillRect(surface, surface.clip, 0);
    touched();
}

void setviewport(int left, int top, int right, int bottom, int clip) {
    if (!context.pc) return;
    traceCall(trace(), "setviewport", {left, top, right, bottom, clip});
    if (left < 0 || top < 0 || left > right || top > bottom || right > context.maxX || bottom > context.maxY) {
        context.result = grError;
        return;
    }
    context.viewport = {left, top, right, bottom};
    context.clip = clip != 0;
}

void clearviewport() {
    if (!context.pc) return;
    traceCall(trace(), "clearviewport");
    Surface surface = surfaceWithin(true);
    if (!surface.pixels) return;
    fillRect(surface, surface.clip, 0);
    touched();
}

void setcolor(int colour) {
    if (!context.pc) return;
    traceCall(trace(), "setcolor", {colour});
    if (colour < 0 || colour > 15) {
        context.result = grError;
        return;
    }
    context.colour = colour;
}

void setlinestyle(int style, unsigned pattern, int thickness) {
    if (!context.pc) return;
    traceCall(trace(), "setlinestyle", {style, int32_t(pattern), thickness});
    if (style < 0 || style > 4 || (thickness != 1 && thickness != 3)) {
        context.result = grError;
        return;
    }
    context.lineStyle = style;
    // The caller's pattern counts only for style 4 and keeps its low 16 bits: 0x1F0F0 becomes
    // 0xF0F0.
    context.linePattern = style == 4 ? uint16_t(pattern) : linePatterns[style];
    context.thickness = thickness;
}

void setfillstyle(int pattern, int colour) {
    if (!context.pc) return;
    traceCall(trace(), "setfillstyle", {pattern, colour});
    if (pattern < 0 || pattern > 11 || colour < 0 || colour > 15) {
        context.result = grError;
        return;
    }
    context.fillPattern = pattern;
    context.fillColour = colour;
}

void settextjustify(int horizontal, int vertical) {
    if (!context.pc) return;
    traceCall(trace(), "settextjustify", {horizontal, vertical});
    if (horizontal < 0 || horizontal > 2 || vertical < 0 || vertical > 2) {
        context.result = grError;
        return;
    }
    context.justifyH = horizontal;
    context.justifyV = vertical;
}

void rectangle(int left, int top, int right, int bottom) {
    if (!context.pc) return;
    traceCall(trace(), "rectangle", {left, top, right, bottom});
    Surface surface = drawingSurface();
    if (!surface.pixels) return;
    drawViewportLine(surface, left, top, right, top);
    drawViewportLine(surface, right, top, right, bottom);
    drawViewportLine(surface, right, bottom, left, bottom);
    drawViewportLine(surface, left, bottom, left, top);
    touched();
}

void line(int x1, int y1, int x2, int y2) {
    if (!context.pc) return;
    traceCall(trace(), "line", {x1, y1, x2, y2});
    Surface surface = drawingSurface();
    if (!surface.pixels) return;
    drawViewportLine(surface, x1, y1, x2, y2);
    touched();
}

void floodfill(int x, int y, int border) {
    if (!context.pc) return;
    traceCall(trace(), "floodfill", {x, y, border});
    Surface surface = surfaceWithin(true);
    if (!surface.pixels) return;
    int64_t seedX = absoluteX(x), seedY = absoluteY(y);
    if (!inside(surface.clip, seedX, seedY)) return;
    if (get(surface, int(seedX), int(seedY)) == border) return;
    floodRegion(surface, int(seedX), int(seedY), border);
    touched();
}

void fillpoly(int count, const int* points) {
    if (!context.pc) return;
    traceFillpoly(count, points);
    Surface surface = drawingSurface();
    if (!surface.pixels || !points || count < 1) return;
    fillPolygonInterior(surface, count, points);
    for (int i = 0; i < count; ++i) {
        int j = (i + 1) % count;
        drawViewportLine(surface, points[2 * i], points[2 * i + 1], points[2 * j], points[2 * j + 1]);
    }
    touched();
}

void outtextxy(int x, int y, const char* text) {
    if (!context.pc) return;
    traceText(trace(), "outtextxy", {x, y}, text ? text : "");
    Surface surface = drawingSurface();
    if (!surface.pixels || !text) return;
    drawText(surface, x, y, text);
    touched();
}

int textwidth(const char* text) { return text ? int(std::strlen(text)) * fontSize : 0; }

void closegraph() {
    if (!context.pc) return;
    traceCall(trace(), "closegraph");
    if (!context.modeOn) return;
    context.modeOn = false;
    displaySetMode(context.pc->display, modeText);
    hostClose(*context.pc);
}

bool graphicsModeOn() { return context.modeOn; }
