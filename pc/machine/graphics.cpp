/*
 * Turns BGI-style calls into raster work on the machine's display memory. Setters check their
 * arguments and store them in one shared context; drawing calls read that context, take a canvas
 * from canvasWithin, draw and then mark the display as touched. A canvas without pixels ends a
 * drawing call early, so nothing is drawn outside graphics mode. graphicsAttach has to come first,
 * since drawing calls and setters return at once without a machine. Failures are kept in the
 * context until graphresult reads and clears them.
 */
#include "pc/machine/graphics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pc/core/adapters.h"
#include "pc/core/raster.h"
#include "pc/host/host.h"
#include "pc/machine/pc.h"

namespace {


// Edges are inclusive, so 0 to 639 is 640 pixels. The registered flags outlive closegraph and
// resetState, and a later initgraph needs no new registration; only graphicsAttach clears them.
struct GraphicsContext {
    Pc* pc = nullptr;
    bool modeOn = false;
    // A failing setter overwrites this, while a successful one leaves it alone, so an earlier
    // error stays readable until graphresult or the next initgraph.
    int result = grOk;
    bool registered[3] = {};  // by BgiDriver
    int maxX = 639, maxY = 479;
    ClipRect viewport = {0, 0, 639, 479};
    bool clip = true;
    int colour = 15;
    uint16_t linePattern = 0xFFFF;
    int lineStyle = 0, thickness = 1;
    int fillPattern = 1, fillColour = 15;
    int justifyH = 0, justifyV = 2;
};

// The one graphics context of the program, as the library it stands for has.
GraphicsContext context;

// The adapter that detection finds; null for none.
const AdapterInfo* detectedAdapter() {
    // Reads through context.pc without a test, so callers check for a machine first.
    const AdapterInfo& entry = adapterInfo(context.pc->settings.adapter);
    return entry.adapter == Adapter::none ? nullptr : &entry;
}

// Line styles 0 to 3; 4 takes the caller's pattern. Bit 15 is the first pixel.
// solid   dotted  centre  dashed
constexpr uint16_t linePatterns[4] = {0xFFFF, 0xAAAA, 0xFE38, 0xFFC0};

Trace& trace() { return context.pc->trace; }

// The canvases that drawing calls use, made again whenever the display's mode (which
// another program may change) or the viewport differs from when they were made.
struct Canvases {
    bool valid = false;
    uint8_t mode = 0;
    Canvas screen, viewport;
};

Canvases canvases;
const Canvas noCanvas;

// Must follow every change of context.viewport: canvasWithin compares only the mode and the pixel
// address, and would otherwise go on drawing with the old clip.
void canvasesStale() { canvases.valid = false; }

// Rare: only after a mode or viewport change; kept out of the drawing calls' own code.
__attribute__((noinline, cold)) void makeCanvases(uint8_t mode) {
    canvases.screen = displayCanvas(context.pc->display);
    canvases.viewport = canvases.screen;
    // Only the clip differs between the two canvases; the origin stays at the screen's corner.
    // That is why drawing code adds the viewport offset itself, through absoluteX and absoluteY.
    canvases.viewport.clip = clipIntersect(canvases.screen.clip, context.viewport);
    canvases.mode = mode;
    canvases.valid = true;
}

// The display's own size bounds every write, whatever another program did to its mode.
inline __attribute__((always_inline)) const Canvas& canvasWithin(bool viewportOnly) {
    if (!context.pc || !context.modeOn || !context.pc->display.pixels) return noCanvas;
    uint8_t mode = displayModeField(context.pc->display);
    if (!canvases.valid || canvases.mode != mode || canvases.screen.pixels != context.pc->display.pixels)
        makeCanvases(mode);
    return viewportOnly ? canvases.viewport : canvases.screen;
}

// With clipping off, drawing may run past the viewport up to the screen's edge. clearviewport and
// floodfill don't use this and stay inside the viewport either way.
const Canvas& drawingCanvas() { return canvasWithin(context.clip); }

void touched() { displayTouch(context.pc->display); }

LineStyle currentLineStyle() { return {context.linePattern, context.thickness, context.colour}; }
FillStyle currentFillStyle() { return {context.fillPattern, context.fillColour}; }

// Widened before the addition, so extreme coordinates cannot overflow int: left 100 and x
// 2147483647 give 2147483747.
int64_t absoluteX(int x) { return int64_t(context.viewport.left) + x; }
int64_t absoluteY(int y) { return int64_t(context.viewport.top) + y; }

void drawViewportLine(const Canvas& canvas, int x1, int y1, int x2, int y2) {
    rasterLine(canvas, absoluteX(x1), absoluteY(y1), absoluteX(x2), absoluteY(y2), currentLineStyle());
}

// The text's cells placed by the justification.
void drawText(const Canvas& canvas, int x, int y, const char* text) {
    int64_t width = int64_t(std::strlen(text)) * rasterFontSize;
    int64_t left = absoluteX(x), top = absoluteY(y);
    // For three characters in 8-pixel cells, width is 24: centring moves the text 12 left, and
    // right justification 23, which puts its last column on x itself. Likewise vertical 0 moves it
    // 7 up, so the bottom row lies on y, and vertical 2 leaves the top row there.
    if (context.justifyH == 1) left -= width / 2;
    if (context.justifyH == 2) left -= width - 1;
    if (context.justifyV == 1) top -= rasterFontSize / 2;
    if (context.justifyV == 0) top -= rasterFontSize - 1;
    rasterText(canvas, left, top, text, context.colour);
}

// The trace writer takes a fixed list of arguments; a polygon's points are as many as it has.
void traceFillpoly(int count, const int* points) {
    if (!traceOn(trace())) return;
    std::string line = "fillpoly " + std::to_string(count);
    // Two numbers a point. Null points or a count below 1 leave just the count on the line.
    for (int i = 0; points && i < 2 * count; ++i) {
        line += ' ';
        line += std::to_string(points[i]);
    }
    line += '\n';
    std::fputs(line.c_str(), trace().file);
}

void resetState() {
    // Takes the size from maxX and maxY, so initgraph stores the new mode's limits before it calls
    // this.
    context.viewport = {0, 0, context.maxX, context.maxY};
    canvasesStale();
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
int initResult(int driver, int mode, const AdapterInfo*& entry) {
    entry = detectedAdapter();
    // The order of these tests decides which error is reported: a driver that does not match comes
    // before one that is not registered, and the mode is judged last. With DETECT the mode passed
    // in is ignored.
    if (!entry || driver < 0) return grNotDetected;
    if (driver != DETECT && driver != entry->driver) return grNotDetected;
    // The sign test comes first because builtIn is then used as an index into registered.
    if (entry->builtIn < 0 || !context.registered[entry->builtIn]) return grFileNotFound;
    if (driver != DETECT && mode != entry->driverMode) return grInvalidMode;
    return grOk;
}

}  // namespace

void graphicsAttach(Pc& pc) {
    context = GraphicsContext{};
    context.pc = &pc;
    canvasesStale();
}

int registerbgidriver(BgiDriver driver) {
    static const char* const names[] = {"CGA", "EGAVGA", "HERC"};
    static const int numbers[] = {CGA, EGA, HERCMONO};
    // The range check guards three arrays indexed by driver: names, numbers and
    // context.registered.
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
    const AdapterInfo* entry = detectedAdapter();
    // With no adapter the caller gets grNotDetected as the driver and 0 as the mode. Either
    // pointer may be null.
    int foundDriver = entry ? entry->driver : grNotDetected;
    int foundMode = entry ? entry->driverMode : 0;
    if (!entry) context.result = grNotDetected;
    if (driver) *driver = foundDriver;
    if (mode) *mode = foundMode;
    traceCall(trace(), "detectgraph", {foundDriver, foundMode});
}

void initgraph(int* driver, int* mode, const char*) {
    if (!context.pc || !driver || !mode) return;
    // Traced before anything is written back, so the line shows the values asked for and not those
    // found.
    traceCall(trace(), "initgraph", {*driver, *mode});
    const AdapterInfo* entry = nullptr;
    int result = initResult(*driver, *mode, entry);
    // Opened only once the other checks have passed, and not again when graphics mode is already
    // on. A failure here returns before the display's mode is changed.
    if (result == grOk && !context.modeOn && context.pc->settings.video == VideoOut::window) {
        std::string error;
        int maxX = 0, maxY = 0;
        adapterScreenMax(context.pc->settings.adapter, maxX, maxY);  // the window is sized for the adapter's graphics mode
        if (!hostOpen(context.pc->host, context.pc->programName, maxX + 1, error)) {
            context.pc->host.whyNoWindow = error;  // said after the program's own message
            result = grNoWindow;
        }
    }
    context.result = result;
    if (result != grOk) {
        // Only a DETECT request has its driver replaced by the error code; a caller that named a
        // driver keeps its number and learns of the failure from graphresult.
        if (*driver == DETECT) *driver = result;
        return;
    }
    *driver = entry->driver;
    *mode = entry->driverMode;
    // Has to run while the display still holds the old mode and picture, so it goes before
    // displaySetMode; closegraph keeps the same order.
    recorderBeforeModeChange(context.pc->recorder, recordingSource(*context.pc));
    displaySetMode(context.pc->display, entry->graphicsMode);
    context.maxX = entry->maxX;
    context.maxY = entry->maxY;
    context.modeOn = true;
    resetState();
}

int graphresult() {
    if (!context.pc) return grOk;
    int result = context.result;
    // Reading clears the error: a second call straight after returns grOk.
    context.result = grOk;
    traceCall(trace(), "graphresult", {result});
    return result;
}

int getmaxx() { return context.maxX; }
int getmaxy() { return context.maxY; }

void cleardevice() {
    if (!context.pc) return;
    traceCall(trace(), "cleardevice");
    // Takes the whole screen whatever the viewport is, and leaves the viewport's settings as they
    // were.
    const Canvas& canvas = canvasWithin(false);
    if (!canvas.pixels) return;
    rasterFillRect(canvas, canvas.clip, 0);
    touched();
}

void setviewport(int left, int top, int right, int bottom, int clip) {
    if (!context.pc) return;
    traceCall(trace(), "setviewport", {left, top, right, bottom, clip});
    // Equal edges are allowed and give a viewport one pixel wide or high. A refused call keeps the
    // previous viewport and clip setting whole.
    if (left < 0 || top < 0 || left > right || top > bottom || right > context.maxX || bottom > context.maxY) {
        context.result = grError;
        return;
    }
    context.viewport = {left, top, right, bottom};
    context.clip = clip != 0;
    canvasesStale();
}

void clearviewport() {
    if (!context.pc) return;
    traceCall(trace(), "clearviewport");
    const Canvas& canvas = canvasWithin(true);
    if (!canvas.pixels) return;
    rasterFillRect(canvas, canvas.clip, 0);
    touched();
}

void setcolor(int colour) {
    if (!context.pc) return;
    if (traceOn(trace())) [[unlikely]]  // the argument list is made only when it is written
        traceWriteCall(trace(), "setcolor", {colour});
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
    // The pattern argument counts only for style 4, and only its low 16 bits: 0x1FFFF becomes
    // 0xFFFF.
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
    const Canvas& canvas = drawingCanvas();
    if (!canvas.pixels) return;
    // The sides run clockwise from the top left corner. Direction matters for patterned lines, as
    // the pattern starts at each line's first point.
    drawViewportLine(canvas, left, top, right, top);
    drawViewportLine(canvas, right, top, right, bottom);
    drawViewportLine(canvas, right, bottom, left, bottom);
    drawViewportLine(canvas, left, bottom, left, top);
    touched();
}

// The most frequent call of all: its canvas is found inline, and a solid thin line goes
// straight to the raster's solid line.
void line(int x1, int y1, int x2, int y2) {
    if (!context.pc) return;
    if (traceOn(trace())) [[unlikely]]
        traceWriteCall(trace(), "line", {x1, y1, x2, y2});
    const Canvas& canvas = canvasWithin(context.clip);
    if (!canvas.pixels) return;
    // Tests the pattern, not the style, so style 4 with 0xFFFF takes the fast path too.
    if (context.thickness == 1 && context.linePattern == linePatterns[0])
        rasterSolidLine(canvas, absoluteX(x1), absoluteY(y1), absoluteX(x2), absoluteY(y2), context.colour);
    else
        drawViewportLine(canvas, x1, y1, x2, y2);
    touched();
}

void colouredLines(const ColouredLine* lines, int count) {
    if (!context.pc || !lines || count <= 0) return;
    const bool thinSolid = context.thickness == 1 && context.linePattern == linePatterns[0];
    // One colour above 15 sends the whole batch to the loop below, where setcolor records grError
    // and the line is drawn in the colour set before it.
    const bool coloursValid = std::all_of(lines, lines + count, [](const ColouredLine& l) { return l.colour <= 15; });
    if (!traceOn(trace()) && thinSolid && coloursValid) {
        const Canvas& canvas = canvasWithin(context.clip);
        if (canvas.pixels) {
            rasterSolidLines(canvas, context.viewport.left, context.viewport.top, lines, count);
            // Leaves the colour that setcolor for the last line would have left.
            context.colour = lines[count - 1].colour;
            displayTouch(context.pc->display, uint32_t(count));
            return;
        }
    }
    for (const ColouredLine* l = lines; l < lines + count; ++l) {  // traced, styled or off the screen: call by call
        setcolor(l->colour);
        line(l->x1, l->y1, l->x2, l->y2);
    }
}

void floodfill(int x, int y, int border) {
    if (!context.pc) return;
    traceCall(trace(), "floodfill", {x, y, border});
    const Canvas& canvas = canvasWithin(true);
    if (!canvas.pixels) return;
    int64_t seedX = absoluteX(x), seedY = absoluteY(y);
    // Tested in 64 bits before the casts to int below, which are exact for a seed inside the clip.
    if (!clipContains(canvas.clip, seedX, seedY)) return;
    // A seed already on the border colour fills nothing. Only the low four bits of the pixel are
    // compared.
    if ((*canvasAt(canvas, int(seedX), int(seedY)) & 0x0F) == border) return;
    rasterFloodFill(canvas, int(seedX), int(seedY), border, currentFillStyle());
    touched();
}

void fillpoly(int count, const int* points) {
    if (!context.pc) return;
    traceFillpoly(count, points);
    const Canvas& canvas = drawingCanvas();
    if (!canvas.pixels || !points || count < 1) return;
    rasterFillPolygon(canvas, context.viewport.left, context.viewport.top, count, points, currentFillStyle());
    // The outline goes over the fill in the current line style. The remainder closes the shape:
    // three points give edges 0-1, 1-2 and 2-0.
    for (int i = 0; i < count; ++i) {
        int j = (i + 1) % count;
        drawViewportLine(canvas, points[2 * i], points[2 * i + 1], points[2 * j], points[2 * j + 1]);
    }
    touched();
}

void outtextxy(int x, int y, const char* text) {
    if (!context.pc) return;
    // Null text is traced as an empty string and draws nothing.
    traceText(trace(), "outtextxy", {x, y}, text ? text : "");
    const Canvas& canvas = drawingCanvas();
    if (!canvas.pixels || !text) return;
    drawText(canvas, x, y, text);
    touched();
}

int textwidth(const char* text) { return text ? int(std::strlen(text)) * rasterFontSize : 0; }

void closegraph() {
    if (!context.pc) return;
    traceCall(trace(), "closegraph");
    // A repeated call writes its trace line but changes neither the display nor the window.
    if (!context.modeOn) return;
    context.modeOn = false;
    recorderBeforeModeChange(context.pc->recorder, recordingSource(*context.pc));
    displaySetMode(context.pc->display, modeText);
    hostClose(context.pc->host);
}

bool graphicsTraced() { return context.pc && traceOn(trace()); }

bool graphicsModeOn() { return context.modeOn; }
