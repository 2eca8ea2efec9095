#include "viewer/ui/button_bar.h"

#include "pc/graphics.h"
#include "viewer/ui/graphics_startup.h"

const char* const buttonLabels[20] = {
    " Left  ", "Right ",  "  Up  ",  "Down  ",  " Stop ",  "Zoom+ ", "Zoom- ",  "Speed+",  "Speed-",  " Help ",
    "  X +  ", "  X -  ", "  Y +  ", "  Y -  ", "  Z +  ", "  Z -  ", " Smooth", "  Hide ", " Reset ", "  Quit ",
};

namespace {

constexpr int columnCount = 10;
constexpr int outerColour = 15;
constexpr int innerColour = 7;
constexpr int insideColour = 1;
constexpr int labelColour = 15;
constexpr int flashFirstColour = 9;
constexpr int flashLastColour = 15;
constexpr int flashStepMilliseconds = 50;

struct ButtonSpan {
    int left, right;  // outer outline, absolute x
};

// Columns are buttonWidth wide with one pixel between neighbours: right of i + 1 is left of i + 1.
ButtonSpan columnSpan(const Viewer& viewer, int column) {
    const int width = viewer.maxX / 10;
    return ButtonSpan{column * width + column, (column + 1) * width + column};
}

struct RowSpan {
    int top, bottom;  // outer outline, absolute y
};

RowSpan rowSpan(const Viewer& viewer, bool lowerRow) {
    if (lowerRow) return RowSpan{viewer.maxY / 20, viewer.maxY / 10 - 2};
    return RowSpan{1, viewer.maxY / 20 - 2};
}

void drawLabels(const Viewer& viewer, int firstCode, int y) {
    const int width = viewer.maxX / 10;
    for (int column = 0; column < columnCount; ++column) {
        const char* label = buttonLabels[firstCode + column];
        outtextxy((column + 1) * width - textwidth(label) / 2, y, label);
    }
}

}  // namespace

void drawButtonBar(Viewer& viewer) {
    const RowSpan upper = rowSpan(viewer, false);
    const RowSpan lower = rowSpan(viewer, true);
    setfillstyle(1, insideColour);
    for (int column = 0; column < columnCount; ++column) {
        const ButtonSpan span = columnSpan(viewer, column);
        setcolor(outerColour);
        rectangle(span.left, upper.top, span.right, upper.bottom);
        rectangle(span.left, lower.top, span.right, lower.bottom);
        setcolor(innerColour);
        rectangle(span.left + 2, upper.top + 2, span.right - 2, upper.bottom - 2);
        floodfill(span.left + 3, upper.top + 3, innerColour);
        rectangle(span.left + 2, lower.top + 2, span.right - 2, lower.bottom - 2);
        floodfill(span.left + 3, lower.top + 3, innerColour);
    }
    setcolor(labelColour);
    settextjustify(1, 1);
    drawLabels(viewer, 0, viewer.maxY / 40);
    drawLabels(viewer, columnCount, viewer.maxY / 13);
    // The hidden-line fill paints with this style.
    setfillstyle(1, 0);
}

int16_t buttonAtPointer(Viewer& viewer) {
    Pc& pc = *viewer.pc;
    const int y = mouseY(pc);
    if (y > viewer.maxY / 10) return cmdStop;  // on the frame or in the picture
    const int x = mouseX(pc);
    for (int column = 0; column < columnCount; ++column) {
        const ButtonSpan span = columnSpan(viewer, column);
        if (span.left < x && x < span.right) {
            const int16_t code = static_cast<int16_t>(y > viewer.maxY / 20 ? columnCount + column : column);
            flashButton(viewer, code);
            return code;
        }
    }
    return cmdNone;
}

void flashButton(Viewer& viewer, int16_t code) {
    Pc& pc = *viewer.pc;
    if (viewer.mousePresent != 0) mouseHide(pc);
    const bool lowerRow = code >= columnCount;
    const ButtonSpan span = columnSpan(viewer, lowerRow ? code - columnCount : code);
    const RowSpan row = rowSpan(viewer, lowerRow);
    setviewport(0, 0, viewer.maxX, viewer.maxY, 1);
    for (int colour = flashFirstColour; colour <= flashLastColour; ++colour) {
        setcolor(colour);
        rectangle(span.left, row.top, span.right, row.bottom);
        consoleDelay(pc, flashStepMilliseconds);
    }
    setDrawingViewport(viewer);
    if (viewer.mousePresent != 0) mouseButtons(pc);
}
