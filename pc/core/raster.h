#pragma once
// Pure drawing on a plain canvas: lines, rectangle fills, polygon and flood fills and the
// 8x8 text. No state and no trace: the caller says where, in what colour and in what style.
// Every pixel lands inside the canvas's clip rectangle, whatever the coordinates.
#include <cstddef>
#include <cstdint>

#include "pc/core/coloured_line.h"

struct ClipRect {
    int left, top, right, bottom;  // inclusive, canvas pixels
};

struct Canvas {
    uint8_t* pixels = nullptr;  // width x height colour numbers (low 4 bits), row after row
    int width = 0, height = 0;
    ClipRect clip = {0, 0, -1, -1};  // within the canvas; empty: nothing is drawn
};

// The one place a pixel's address is computed.
inline size_t canvasOffset(int width, int x, int y) { return size_t(y) * size_t(width) + size_t(x); }
inline uint8_t* canvasAt(const Canvas& canvas, int x, int y) { return canvas.pixels + canvasOffset(canvas.width, x, y); }

ClipRect clipIntersect(ClipRect a, ClipRect b);
bool clipEmpty(ClipRect r);
bool clipContains(ClipRect r, int64_t x, int64_t y);
// The whole canvas as a clip rectangle.
ClipRect canvasBounds(const Canvas& canvas);

// How a line is drawn: bit 15 of the pattern is its first pixel; thickness 1 or 3.
struct LineStyle {
    uint16_t pattern = 0xFFFF;
    int thickness = 1;
    int colour = 15;
};

// The line between two points, both ends included: drawn from the end with the smaller
// major coordinate, step t moving the minor axis by round(t * minor / major), halves
// rounding away from the start. Thickness 3 adds the lines beside it across the major axis.
void rasterLine(const Canvas& canvas, int64_t ax, int64_t ay, int64_t bx, int64_t by, const LineStyle& style);
// rasterLine for a solid line of thickness 1.
void rasterSolidLine(const Canvas& canvas, int64_t ax, int64_t ay, int64_t bx, int64_t by, int colour);
// rasterSolidLine for each line in turn, its ends moved by (originX, originY).
void rasterSolidLines(const Canvas& canvas, int64_t originX, int64_t originY, const ColouredLine* lines, int count);
// The same pixels, always by the exact clip computation and a pattern test a step.
void rasterLineGeneral(const Canvas& canvas, int64_t ax, int64_t ay, int64_t bx, int64_t by,
                       const LineStyle& style);

// Fill patterns 0 to 11 anchored at the canvas origin; a clear bit paints colour 0.
struct FillStyle {
    int pattern = 1;
    int colour = 15;
};

void rasterFillRect(const Canvas& canvas, ClipRect r, int colour);
// Even-odd fill of the pixels whose centres lie inside the polygon of count (x, y) pairs,
// each point moved by (originX, originY), or on its left and right boundary.
void rasterFillPolygon(const Canvas& canvas, int64_t originX, int64_t originY, int count, const int* points,
                       const FillStyle& fill);
// Every pixel 4-connected to the seed (inside the clip) through pixels not of the border colour.
void rasterFloodFill(const Canvas& canvas, int seedX, int seedY, int border, const FillStyle& fill);
// The text's 8x8 cells from (left, top) on, the glyphs' set bits in the colour.
void rasterText(const Canvas& canvas, int64_t left, int64_t top, const char* text, int colour);

constexpr int rasterFontSize = 8;
