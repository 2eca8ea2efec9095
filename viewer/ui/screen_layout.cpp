/*
 * Derives all positions from the screen's largest coordinates by integer division, so the same
 * layout results on every call.
 */
#include "viewer/ui/screen_layout.h"

#include "pc/machine/graphics.h"

// With maxY 479 the upper row is 1 to 21, the lower row 23 to 45, and the frame starts at 47.
ScreenLayout screenLayout(const Screen& screen) {
    const int maxX = screen.maxX, maxY = screen.maxY;
    const int barBottom = maxY / 10;
    const int rowSplit = maxY / 20;
    ScreenLayout layout{};
    layout.whole = {0, 0, maxX, maxY};
    layout.frame = {0, barBottom, maxX, maxY};
    layout.drawing = {1, barBottom + 1, maxX - 1, maxY - 1};
    layout.rowSplit = rowSplit;
    layout.upperRow = {1, rowSplit - 2};
    layout.lowerRow = {rowSplit, barBottom - 2};
    layout.upperLabelY = maxY / 40;
    layout.lowerLabelY = maxY / 13;
    layout.columnWidth = maxX / buttonColumns;
    layout.titleX = maxX / 5;
    layout.titleY = maxY / 4;
    return layout;
}

Span buttonColumn(const ScreenLayout& layout, int column) {
    return Span{column * layout.columnWidth + column, (column + 1) * layout.columnWidth + column};
}

// With columns 63 wide, column 3 gives 252; a label 56 wide is then centred at 224.
int labelX(const ScreenLayout& layout, int column) { return (column + 1) * layout.columnWidth; }

void setViewportTo(const Box& box) { setviewport(box.left, box.top, box.right, box.bottom, 1); }
