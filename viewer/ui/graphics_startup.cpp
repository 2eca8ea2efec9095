/*
 * Takes the screen from text mode to an empty drawing viewport below a finished button bar. The
 * bar comes before the frame because it needs the whole screen as viewport, and drawFrame switches
 * to the smaller one.
 */
#include "viewer/ui/graphics_startup.h"

#include <string>

#include "pc/core/adapters.h"
#include "pc/machine/graphics.h"
#include "viewer/ui/button_bar.h"
#include "viewer/ui/commands.h"
#include "viewer/ui/screen_layout.h"

namespace {

constexpr const char* titleText = "Morvex - Press H for Help - Display is ";
constexpr int frameColour = 15;

}  // namespace

void drawFrame(const Screen& screen) {
    const ScreenLayout layout = screenLayout(screen);
    setcolor(frameColour);
    setViewportTo(layout.whole);
    rectangle(layout.frame.left, layout.frame.top, layout.frame.right, layout.frame.bottom);
    // This viewport lies one pixel inside the outline, so clearing it leaves the frame standing.
    setViewportTo(layout.drawing);
    clearviewport();
}

GraphicsOutcome startGraphics(Pc& pc, Screen& screen) {
    // A failed registration shows up as the initialisation error below.
    registerbgidriver(CGA_driver);
    registerbgidriver(EGAVGA_driver);
    registerbgidriver(HERC_driver);

    int driver = DETECT;
    int mode = 0;
    detectgraph(&driver, &mode);
    const int detected = driver;  // names the adapter in the title
    initgraph(&driver, &mode, "");
    if (graphresult() != grOk) return GraphicsOutcome::noGraphics;

    // The size must be stored before any drawing, as every layout is computed from it.
    screen.maxX = static_cast<int16_t>(getmaxx());
    screen.maxY = static_cast<int16_t>(getmaxy());
    cleardevice();
    drawButtonBar(screen);
    // Undoes the centring left by the bar: later text is placed by its top left corner.
    settextjustify(0, 2);
    setlinestyle(0, 0, 1);
    drawFrame(screen);

    const ScreenLayout layout = screenLayout(screen);
    outtextxy(layout.titleX, layout.titleY, titleText);
    outtextxy(layout.titleX + textwidth(titleText), layout.titleY, adapterDisplayName(detected));
    waitKeyOrClick(pc, screen);
    drawFrame(screen);
    return GraphicsOutcome::ready;
}
