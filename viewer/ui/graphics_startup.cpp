#include "viewer/ui/graphics_startup.h"

#include <string>

#include "pc/graphics.h"
#include "viewer/shell/program.h"
#include "viewer/ui/button_bar.h"
#include "viewer/ui/commands.h"

namespace {

// Adapter names, indexed by the driver number that detection gives.
constexpr const char* adapterNames[] = {
    "Detect",     // 0
    "CGA",        // 1
    "MCGA",       // 2
    "EGA",        // 3
    "64K EGA",    // 4
    "Mono EGA",   // 5
    "IBM 8514",   // 6
    "Hercules",   // 7
    "AT&T 6300",  // 8
    "VGA",        // 9
    "IBM 3270",   // 10
};
constexpr int adapterNameCount = sizeof adapterNames / sizeof adapterNames[0];

constexpr const char* titleText = "Morvex - Press H for Help - Display is ";
constexpr int frameColour = 15;

}  // namespace

const char* adapterName(int driver) {
    return driver >= 0 && driver < adapterNameCount ? adapterNames[driver] : "";
}

void setDrawingViewport(const Viewer& viewer) {
    setviewport(1, viewer.maxY / 10 + 1, viewer.maxX - 1, viewer.maxY - 1, 1);
}

void drawFrame(Viewer& viewer) {
    setcolor(frameColour);
    setviewport(0, 0, viewer.maxX, viewer.maxY, 1);
    rectangle(0, viewer.maxY / 10, viewer.maxX, viewer.maxY);
    setDrawingViewport(viewer);
    clearviewport();
}

int startGraphics(Viewer& viewer) {
    Pc& pc = *viewer.pc;
    // A failed registration shows up as the initialisation error below.
    registerbgidriver(CGA_driver);
    registerbgidriver(EGAVGA_driver);
    registerbgidriver(HERC_driver);

    int driver = DETECT;
    int mode = 0;
    detectgraph(&driver, &mode);
    viewer.graphDriver = static_cast<int16_t>(driver);
    initgraph(&driver, &mode, "");
    if (graphresult() != grOk) {
        consoleWrite(pc, "\n  Graphics Card not Supported or not enough memory to");
        consoleWrite(pc, "\n  load the Graphics Driver");
        waitKeyAndExit(viewer);
    }

    viewer.maxX = static_cast<int16_t>(getmaxx());
    viewer.maxY = static_cast<int16_t>(getmaxy());
    cleardevice();
    drawButtonBar(viewer);
    settextjustify(0, 2);
    setlinestyle(0, 0, 1);
    drawFrame(viewer);

    const int titleX = viewer.maxX / 5;
    const int titleY = viewer.maxY / 4;
    outtextxy(titleX, titleY, titleText);
    outtextxy(titleX + textwidth(titleText), titleY, adapterName(viewer.graphDriver));
    waitKeyOrClick(viewer);
    drawFrame(viewer);
    return 0;
}
