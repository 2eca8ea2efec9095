/*
 * Paints the two rows of buttons and maps a pointer position back to a command code, flashing the
 * button that was hit. Painting, hit test and flash each rebuild the same layout from the screen
 * size, so no geometry is stored here. A button's code is its column, plus 10 in the lower row,
 * and is also its index in the label array.
 */
#include "viewer/ui/button_bar.h"

#include "pc/machine/console.h"
#include "pc/machine/graphics.h"
#include "pc/machine/mouse_driver.h"
#include "viewer/ui/commands.h"
#include "viewer/ui/screen_layout.h"

// The order must follow the command codes, because drawLabels indexes with them: entry 13, the Y
// minus label, belongs to cmdYMinus.
const char* const buttonLabels[20] = {
    " Left  ", "Right ",  "  Up  ",  "Down  ",  " Stop ",  "Zoom+ ", "Zoom- ",  "Speed+",  "Speed-",  " Help ",
    "  X +  ", "  X -  ", "  Y +  ", "  Y -  ", "  Z +  ", "  Z -  ", " Smooth", "  Hide ", " Reset ", "  Quit ",
};

namespace {

constexpr int outerColour = 15;
constexpr int innerColour = 7;
constexpr int insideColour = 1;
constexpr int labelColour = 15;
constexpr int flashFirstColour = 9;
// Equal to outerColour, so the last step of a flash leaves the outline as the bar had it.
constexpr int flashLastColour = 15;
constexpr int flashStepMilliseconds = 50;

void drawLabels(const ScreenLayout& layout, int firstCode, int y) {
    for (int column = 0; column < buttonColumns; ++column) {
        const char* label = buttonLabels[firstCode + column];
        outtextxy(labelX(layout, column) - textwidth(label) / 2, y, label);
    }
}

}  // namespace

void drawButtonBar(const Screen& screen) {
    const ScreenLayout layout = screenLayout(screen);
    const Span upper = layout.upperRow;
    const Span lower = layout.lowerRow;
    setfillstyle(1, insideColour);
    for (int column = 0; column < buttonColumns; ++column) {
        const Span span = buttonColumn(layout, column);
        setcolor(outerColour);
        rectangle(span.first, upper.first, span.last, upper.last);
        rectangle(span.first, lower.first, span.last, lower.last);
        setcolor(innerColour);
        rectangle(span.first + 2, upper.first + 2, span.last - 2, upper.last - 2);
        // The fill stops at innerColour, so the inner outline must be complete before the fill
        // starts one pixel inside it.
        floodfill(span.first + 3, upper.first + 3, innerColour);
        rectangle(span.first + 2, lower.first + 2, span.last - 2, lower.last - 2);
        floodfill(span.first + 3, lower.first + 3, innerColour);
    }
    setcolor(labelColour);
    settextjustify(1, 1);
    drawLabels(layout, 0, layout.upperLabelY);
    drawLabels(layout, buttonColumns, layout.lowerLabelY);
    // The hidden-line fill paints with this style.
    setfillstyle(1, 0);
}

int16_t buttonAtPointer(Pc& pc, const Screen& screen) {
    const ScreenLayout layout = screenLayout(screen);
    const int y = mouseY(pc);
    if (y > layout.frame.top) return cmdStop;  // on the frame or in the picture
    const int x = mouseX(pc);
    for (int column = 0; column < buttonColumns; ++column) {
        const Span span = buttonColumn(layout, column);
        // Both ends are excluded, so a pointer on an outline hits nothing: at maxX 639 column 3
        // spans 192 to 255 and takes x from 193 to 254.
        if (span.first < x && x < span.last) {
            const int16_t code = static_cast<int16_t>(y > layout.rowSplit ? buttonColumns + column : column);
            flashButton(pc, screen, code);
            return code;
        }
    }
    return cmdNone;
}

void flashButton(Pc& pc, const Screen& screen, int16_t code) {
    const ScreenLayout layout = screenLayout(screen);
    if (screen.mousePresent != 0) mouseHide(pc);
    const bool lowerRow = code >= buttonColumns;
    const Span span = buttonColumn(layout, lowerRow ? code - buttonColumns : code);
    const Span row = lowerRow ? layout.lowerRow : layout.upperRow;
    // Button coordinates are absolute and the drawing viewport clips the bar away, so the whole
    // screen has to be current here.
    setViewportTo(layout.whole);
    for (int colour = flashFirstColour; colour <= flashLastColour; ++colour) {
        setcolor(colour);
        rectangle(span.first, row.first, span.last, row.last);
        consoleDelay(pc, flashStepMilliseconds);
    }
    setViewportTo(layout.drawing);
    if (screen.mousePresent != 0) mouseButtons(pc);
}
