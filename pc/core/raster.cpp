#include "pc/core/raster.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/core/font8x8.h"

namespace {

// Products of two 32-bit spans need more than 64 bits; only the clip and polygon
// arithmetic uses this type.
__extension__ typedef __int128 Wide;

// Rows top first, bit 7 leftmost, anchored at the canvas origin.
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

constexpr uint16_t solidPattern = 0xFFFF;

uint8_t colourNumber(int colour) { return uint8_t(colour & 0x0F); }

void put(const Canvas& canvas, int x, int y, int colour) { *canvasAt(canvas, x, y) = colourNumber(colour); }
uint8_t get(const Canvas& canvas, int x, int y) { return *canvasAt(canvas, x, y) & 0x0F; }

int fillColourAt(const FillStyle& fill, int x, int y) {
    uint8_t row = fillPatterns[fill.pattern][y & 7];
    return (row & (0x80 >> (x & 7))) ? fill.colour : 0;
}

// Floor and ceiling of a / b for b > 0.
Wide floorDiv(Wide a, Wide b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
Wide ceilDiv(Wide a, Wide b) { return -floorDiv(-a, b); }

Wide clampWide(Wide value, Wide low, Wide high) { return value < low ? low : (value > high ? high : value); }

// The visible steps of a line and the stepper's state at the first of them: every step
// from first to last lands inside the clip rectangle.
struct LineSteps {
    uint8_t* start = nullptr;  // the pixel of the first visible step
    ptrdiff_t majorStride = 0, minorStride = 0;
    int64_t first = 0, count = 0;  // no steps: count 0
    int64_t remainder = 0, step = 0, limit = 0;
};

// One pixel after another along the line: the major axis every step, the minor axis
// whenever the remainder of (2tm + n) / 2n comes round.
template <typename Paint>
inline __attribute__((always_inline)) void walk(const LineSteps& steps, Paint paint) {
    uint8_t* p = steps.start;
    int64_t remainder = steps.remainder;
    paint(p, steps.first);
    // Without a branch on the minor step: it comes round at no rhythm the processor can guess.
    for (int64_t t = steps.first + 1, end = steps.first + steps.count; t < end; ++t) {
        remainder += steps.step;
        bool minorStep = remainder >= steps.limit;
        remainder -= minorStep ? steps.limit : 0;
        p += steps.majorStride + (minorStep ? steps.minorStride : 0);
        paint(p, t);
    }
}

// walk for a solid line, two steps a turn. The remainder stays below the limit and a step is
// at most the limit, so two steps take 0, 1 or 2 minor steps, told by comparing the sum of
// both with one and two limits, and the first of them takes one when the first step reaches
// the limit: the same pixels, with half as many turns of the remainder's chain.
inline __attribute__((always_inline)) void walkSolid(const LineSteps& steps, uint8_t value) {
    uint8_t* p = steps.start;
    int64_t remainder = steps.remainder;
    const int64_t step = steps.step, limit = steps.limit, twoLimits = 2 * steps.limit;
    const ptrdiff_t major = steps.majorStride, minor = steps.minorStride;
    *p = value;
    int64_t left = steps.count - 1;
    for (; left >= 2; left -= 2) {
        const int64_t one = remainder + step, two = one + step;
        const bool firstMinor = one >= limit, anyMinor = two >= limit, bothMinor = two >= twoLimits;
        p[major + (firstMinor ? minor : 0)] = value;
        remainder = two - (anyMinor ? limit : 0) - (bothMinor ? limit : 0);
        p += 2 * major + (anyMinor ? minor : 0) + (bothMinor ? minor : 0);
        *p = value;
    }
    if (left > 0) {
        remainder += step;
        p += major + (remainder >= limit ? minor : 0);
        *p = value;
    }
}

struct MajorMinor {
    bool xMajor;
    int64_t majorStart, minorStart, majorEnd, minorEnd;
};

inline __attribute__((always_inline)) MajorMinor majorMinorOf(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    bool xMajor = (bx > ax ? bx - ax : ax - bx) >= (by > ay ? by - ay : ay - by);
    MajorMinor line = {xMajor, xMajor ? ax : ay, xMajor ? ay : ax, xMajor ? bx : by, xMajor ? by : bx};
    if (line.majorEnd < line.majorStart) {
        std::swap(line.majorStart, line.majorEnd);
        std::swap(line.minorStart, line.minorEnd);
    }
    return line;
}

ptrdiff_t strideOf(const Canvas& canvas, bool x) { return x ? 1 : ptrdiff_t(canvas.width); }

// Both ends inside the clip: the whole line is visible, no division is needed.
inline __attribute__((always_inline)) LineSteps stepsInside(const Canvas& canvas, int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    MajorMinor line = majorMinorOf(ax, ay, bx, by);
    int64_t n = line.majorEnd - line.majorStart, m = line.minorEnd - line.minorStart;
    int direction = m < 0 ? -1 : 1;
    LineSteps steps;
    int x = int(line.xMajor ? line.majorStart : line.minorStart);
    int y = int(line.xMajor ? line.minorStart : line.majorStart);
    steps.start = canvasAt(canvas, x, y);
    steps.majorStride = strideOf(canvas, line.xMajor);
    steps.minorStride = direction * strideOf(canvas, !line.xMajor);
    steps.count = n + 1;
    steps.remainder = n == 0 ? 1 : n;
    steps.step = 2 * (m < 0 ? -m : m);
    steps.limit = n == 0 ? 2 : 2 * n;
    return steps;
}

// a when the condition holds, else b, by a mask: the compiler would branch on a plain choice.
inline int64_t pick(bool condition, int64_t a, int64_t b) {
    return int64_t(uint64_t(b) + ((uint64_t(a) - uint64_t(b)) & (0 - uint64_t(condition))));
}

// Majors below this draw by reciprocal: a x (2n - 1) < 2^32 for every numerator a <= 2tm + n.
constexpr int64_t reciprocalMajorLimit = 1024;

// A solid thin line with both ends inside the clip, drawn from its first end A whichever way it
// runs, its strides signed. Seen from the end with the smaller major coordinate, step t moves
// the minor axis by floor((2tm + n) / 2n); seen from the other end the same pixels are
// floor((2tm + n - 1) / 2n) from it, the halves still rounding away from the first. That offset
// is the top half of the numerator times ceil(2^32 / 2n), exact below reciprocalMajorLimit: a
// step adds 2m x ceil(2^32 / 2n) and carries nothing else, and nothing of it needs a branch.
// Four steps a turn; then the last three steps, painted again where the turns reached them,
// which leaves them as they were.
inline __attribute__((always_inline)) void solidLineInside(const Canvas& canvas, int64_t ax, int64_t ay, int64_t bx, int64_t by,
                                                           uint8_t value) {
    const int64_t dx = bx - ax, dy = by - ay;
    const int64_t signX = dx >> 63, signY = dy >> 63;  // 0 or -1
    const int64_t spanX = (dx ^ signX) - signX, spanY = (dy ^ signY) - signY;
    const bool xMajor = spanX >= spanY;
    const int64_t n = pick(xMajor, spanX, spanY), m = spanX + spanY - n;
    if (n >= reciprocalMajorLimit) [[unlikely]] {
        walkSolid(stepsInside(canvas, ax, ay, bx, by), value);
        return;
    }
    const int64_t width = canvas.width;
    const int64_t strideX = signX | 1, strideY = (width ^ signY) - signY;
    const int64_t major = pick(xMajor, strideX, strideY), minor = strideX + strideY - major;  // 64 bits on every target
    const uint64_t reciprocal = uint64_t(0xFFFFFFFFu / uint32_t(2 * std::max<int64_t>(n, 1))) + 1;
    const uint64_t increment = uint64_t(2 * m) * reciprocal;
    const uint64_t firstFraction = uint64_t(n + (major >> 63)) * reciprocal;  // n - 1 from the end with the larger major
    uint8_t* const start = canvasAt(canvas, int(ax), int(ay));
    auto offsetOf = [major, minor](int64_t t, uint64_t fraction) {
        return ptrdiff_t(t * major + int64_t(fraction >> 32) * minor);
    };
    *start = value;
    uint64_t fraction = firstFraction;
    int64_t along = 0;  // t x major
    for (int64_t left = n; left >= 4; left -= 4) {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            along += major;
            fraction += increment;
            start[ptrdiff_t(along + int64_t(fraction >> 32) * minor)] = value;
        }
    }
    const int64_t third = std::max<int64_t>(n - 2, 0), second = std::max<int64_t>(n - 1, 0);
    start[offsetOf(third, firstFraction + uint64_t(third) * increment)] = value;
    start[offsetOf(second, firstFraction + uint64_t(second) * increment)] = value;
    start[ptrdiff_t(dx + dy * width)] = value;
}

// Any line: one exact computation of the steps that fall inside the clip rectangle.
LineSteps stepsClipped(const Canvas& canvas, int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    LineSteps none;
    const ClipRect& c = canvas.clip;
    if (clipEmpty(c)) return none;
    MajorMinor line = majorMinorOf(ax, ay, bx, by);
    int64_t majorLow = line.xMajor ? c.left : c.top, majorHigh = line.xMajor ? c.right : c.bottom;
    int64_t minorLow = line.xMajor ? c.top : c.left, minorHigh = line.xMajor ? c.bottom : c.right;

    Wide n = Wide(line.majorEnd) - line.majorStart;  // steps
    Wide m = Wide(line.minorEnd) - line.minorStart;  // minor travel
    int direction = m < 0 ? -1 : 1;
    if (m < 0) m = -m;

    Wide tFirst = std::max<Wide>(0, Wide(majorLow) - line.majorStart);
    Wide tLast = std::min<Wide>(n, Wide(majorHigh) - line.majorStart);
    // The minor offset f(t) = floor((2tm + n) / 2n) must stay within the clip's minor range.
    Wide offsetLow = direction > 0 ? Wide(minorLow) - line.minorStart : Wide(line.minorStart) - minorHigh;
    Wide offsetHigh = direction > 0 ? Wide(minorHigh) - line.minorStart : Wide(line.minorStart) - minorLow;
    if (n == 0 || m == 0) {
        if (offsetLow > 0 || offsetHigh < 0) return none;
    } else {
        // f(t) >= k  exactly when  t >= ceil((2k - 1) n / 2m);  f(t) <= k  when  t < (2k + 1) n / 2m.
        if (offsetLow > 0) tFirst = std::max(tFirst, ceilDiv((2 * offsetLow - 1) * n, 2 * m));
        if (offsetHigh < 0) return none;
        tLast = std::min(tLast, ceilDiv((2 * offsetHigh + 1) * n, 2 * m) - 1);
    }
    if (tFirst > tLast) return none;

    Wide twoN = n == 0 ? 2 : 2 * n;
    Wide numerator = 2 * tFirst * m + (n == 0 ? 1 : n);
    int64_t offset = int64_t(numerator / twoN);
    int64_t major = line.majorStart + int64_t(tFirst), minor = line.minorStart + direction * offset;
    LineSteps steps;
    steps.start = canvasAt(canvas, int(line.xMajor ? major : minor), int(line.xMajor ? minor : major));
    steps.majorStride = strideOf(canvas, line.xMajor);
    steps.minorStride = direction * strideOf(canvas, !line.xMajor);
    steps.first = int64_t(tFirst);
    steps.count = int64_t(tLast - tFirst) + 1;
    steps.remainder = int64_t(numerator % twoN);
    steps.step = int64_t(2 * m);
    steps.limit = int64_t(twoN);
    return steps;
}

void paintSteps(const LineSteps& steps, uint16_t pattern, int colour) {
    if (steps.count == 0) return;
    uint8_t value = colourNumber(colour);
    if (pattern == solidPattern) {
        walk(steps, [value](uint8_t* p, int64_t) { *p = value; });
        return;
    }
    walk(steps, [value, pattern](uint8_t* p, int64_t t) {
        if (pattern & (0x8000 >> int(t & 15))) *p = value;
    });
}

bool endsInside(const ClipRect& c, int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    return clipContains(c, ax, ay) && clipContains(c, bx, by);
}

void thinLine(const Canvas& canvas, int64_t ax, int64_t ay, int64_t bx, int64_t by, const LineStyle& style) {
    if (endsInside(canvas.clip, ax, ay, bx, by)) paintSteps(stepsInside(canvas, ax, ay, bx, by), style.pattern, style.colour);
    else paintSteps(stepsClipped(canvas, ax, ay, bx, by), style.pattern, style.colour);
}

// The common line: thickness 1, solid, both ends inside the clip.
bool takesFastPath(const Canvas& canvas, int64_t ax, int64_t ay, int64_t bx, int64_t by, const LineStyle& style) {
    return style.thickness == 1 && style.pattern == solidPattern && endsInside(canvas.clip, ax, ay, bx, by);
}

void thinLineGeneral(const Canvas& canvas, int64_t ax, int64_t ay, int64_t bx, int64_t by, const LineStyle& style) {
    LineSteps steps = stepsClipped(canvas, ax, ay, bx, by);
    if (steps.count == 0) return;
    uint8_t value = colourNumber(style.colour);
    uint16_t pattern = style.pattern;
    walk(steps, [value, pattern](uint8_t* p, int64_t t) {
        if (pattern & (0x8000 >> int(t & 15))) *p = value;
    });
}

// Three pixels thick lines add the neighbours across the major axis.
template <typename Thin>
void styledLine(const Canvas& canvas, int64_t ax, int64_t ay, int64_t bx, int64_t by, const LineStyle& style, Thin thin) {
    thin(canvas, ax, ay, bx, by, style);
    if (style.thickness != 3) return;
    bool xMajor = (bx > ax ? bx - ax : ax - bx) >= (by > ay ? by - ay : ay - by);
    for (int side : {-1, 1}) {
        if (xMajor) thin(canvas, ax, ay + side, bx, by + side, style);
        else thin(canvas, ax + side, ay, bx + side, by, style);
    }
}

}  // namespace

ClipRect clipIntersect(ClipRect a, ClipRect b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool clipEmpty(ClipRect r) { return r.left > r.right || r.top > r.bottom; }

bool clipContains(ClipRect r, int64_t x, int64_t y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

ClipRect canvasBounds(const Canvas& canvas) { return {0, 0, canvas.width - 1, canvas.height - 1}; }

void rasterLine(const Canvas& canvas, int64_t ax, int64_t ay, int64_t bx, int64_t by, const LineStyle& style) {
    if (takesFastPath(canvas, ax, ay, bx, by, style)) {
        solidLineInside(canvas, ax, ay, bx, by, colourNumber(style.colour));
        return;
    }
    styledLine(canvas, ax, ay, bx, by, style, thinLine);
}

void rasterSolidLine(const Canvas& canvas, int64_t ax, int64_t ay, int64_t bx, int64_t by, int colour) {
    if (endsInside(canvas.clip, ax, ay, bx, by)) [[likely]] {
        solidLineInside(canvas, ax, ay, bx, by, colourNumber(colour));
        return;
    }
    thinLine(canvas, ax, ay, bx, by, LineStyle{solidPattern, 1, colour});
}

void rasterSolidLines(const Canvas& canvas, int64_t originX, int64_t originY, const ColouredLine* lines, int count) {
    for (const ColouredLine* line = lines; line < lines + count; ++line)
        rasterSolidLine(canvas, originX + line->x1, originY + line->y1, originX + line->x2, originY + line->y2, line->colour);
}

void rasterLineGeneral(const Canvas& canvas, int64_t ax, int64_t ay, int64_t bx, int64_t by,
                       const LineStyle& style) {
    styledLine(canvas, ax, ay, bx, by, style, thinLineGeneral);
}

void rasterFillRect(const Canvas& canvas, ClipRect r, int colour) {
    r = clipIntersect(r, canvas.clip);
    if (clipEmpty(r)) return;
    for (int y = r.top; y <= r.bottom; ++y)
        std::memset(canvasAt(canvas, r.left, y), colourNumber(colour), size_t(r.right - r.left + 1));
}

// An edge covers its rows from its upper end up to, not including, its lower end.
void rasterFillPolygon(const Canvas& canvas, int64_t originX, int64_t originY, int count, const int* points,
                       const FillStyle& fill) {
    const ClipRect& c = canvas.clip;
    if (clipEmpty(c) || count < 3) return;
    auto pointX = [&](int i) { return originX + points[2 * i]; };
    auto pointY = [&](int i) { return originY + points[2 * i + 1]; };
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (int i = 0; i < count; ++i) {
        top = std::min(top, pointY(i));
        bottom = std::max(bottom, pointY(i));
    }
    struct Crossing {
        int64_t floorX, ceilX;  // clamped to just outside the clip columns
    };
    std::vector<Crossing> crossings;
    for (int64_t y = std::max<int64_t>(top, c.top); y <= std::min<int64_t>(bottom, c.bottom); ++y) {
        crossings.clear();
        for (int i = 0; i < count; ++i) {
            int j = (i + 1) % count;
            int64_t x1 = pointX(i), y1 = pointY(i), x2 = pointX(j), y2 = pointY(j);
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
            for (int64_t x = from; x <= to; ++x) put(canvas, int(x), int(y), fillColourAt(fill, int(x), int(y)));
        }
    }
}

// Scanlines with an explicit stack: each pixel is painted once.
void rasterFloodFill(const Canvas& canvas, int seedX, int seedY, int border, const FillStyle& fill) {
    const ClipRect& c = canvas.clip;
    if (!clipContains(c, seedX, seedY) || get(canvas, seedX, seedY) == border) return;
    int width = c.right - c.left + 1, height = c.bottom - c.top + 1;
    std::vector<uint8_t> visited(size_t(width) * size_t(height), 0);
    auto seen = [&](int x, int y) -> uint8_t& { return visited[canvasOffset(width, x - c.left, y - c.top)]; };
    auto open = [&](int x, int y) { return !seen(x, y) && get(canvas, x, y) != border; };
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
            seen(x, seed.y) = 1;
            put(canvas, x, seed.y, fillColourAt(fill, x, seed.y));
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

void rasterText(const Canvas& canvas, int64_t left, int64_t top, const char* text, int colour) {
    const ClipRect& c = canvas.clip;
    if (clipEmpty(c) || top > c.bottom || top + rasterFontSize - 1 < c.top) return;
    for (size_t i = 0; text[i]; ++i) {
        int64_t cellLeft = left + int64_t(i) * rasterFontSize;
        if (cellLeft > c.right) break;
        if (cellLeft + rasterFontSize - 1 < c.left) continue;
        const uint8_t* glyph = fontGlyph(static_cast<unsigned char>(text[i]));
        for (int row = 0; row < rasterFontSize; ++row)
            for (int column = 0; column < rasterFontSize; ++column)
                if ((glyph[row] & (0x80 >> column)) && clipContains(c, cellLeft + column, top + row))
                    put(canvas, int(cellLeft + column), int(top + row), colour);
    }
}
