#include "viewer/shell/program.h"

#include <cfenv>
#include <cstdlib>

#include "pc/graphics.h"
#include "viewer/shell/model_loader.h"
#include "viewer/ui/button_bar.h"
#include "viewer/ui/commands.h"
#include "viewer/ui/graphics_startup.h"
#include "viewer/view/frame_drawing.h"
#include "viewer/view/projection.h"
#include "viewer/view/vertex_build.h"

namespace {

constexpr int failureStatus = 1;

// Floating point only builds the tables and skips model fields; nothing of it may trap.
void maskFloatingPointExceptions() {
    std::fenv_t environment;
    std::feholdexcept(&environment);
    fedisableexcept(FE_ALL_EXCEPT);
}

void warnWhenUnderWindows(Viewer& viewer) {
    if (!std::getenv("windir") && !std::getenv("WINDIR")) return;
    Pc& pc = *viewer.pc;
    consoleWrite(pc, "\n\n  Windows detected - this program must be run full screen, it will");
    consoleWrite(pc, "\n  not run in a windowed DOS box, the DOS session must also have");
    consoleWrite(pc, "\n  graphics support enabled - press a key\n");
    consoleKeyReadWhole(pc);
}

void drawFrameOfModel(Viewer& viewer) {
    FrameRotation rotation = advanceView(viewer);
    projectVertices(viewer, rotation);
    buildDrawList(viewer);
    if (!viewer.view.smooth) sortDrawList(viewer);
    drawModel(viewer);
}

// A press on a button gives its command once; the loop waits for the release.
void readMouse(Viewer& viewer) {
    Pc& pc = *viewer.pc;
    if (!viewer.mousePresent || mouseButtons(pc) == 0) return;
    int16_t code = buttonAtPointer(viewer);
    if (code < 0) return;
    viewer.command = code;
    while (mouseButtons(pc) != 0) {
    }
}

// At most one key a pass; a mapped key overrides a click of the same pass.
void readKeyboard(Viewer& viewer) {
    Pc& pc = *viewer.pc;
    if (!consoleKeyTest(pc)) return;
    int code = consoleKeyRead(pc);
    int16_t found;
    if (code == 0) {
        found = commandForExtendedKey(consoleKeyRead(pc));
    } else {
        if (code >= 'a' && code <= 'z') code = code - 'a' + 'A';
        found = commandForKey(code);
    }
    if (found != cmdNone) viewer.command = found;
}

[[noreturn]] void shutDown(Viewer& viewer) {
    closegraph();
    printBanner(viewer);
    consoleWaitSeconds(*viewer.pc, 1);
    consoleExit(*viewer.pc, 0);
}

}  // namespace

void printBanner(Viewer& viewer) { consoleWrite(*viewer.pc, "\n  Morvex version " MORVEX_VERSION "\n"); }

void waitKeyAndExit(Viewer& viewer) {
    consoleWrite(*viewer.pc, "\n\n  Press a key to exit\n");
    consoleKeyReadWhole(*viewer.pc);
    consoleExit(*viewer.pc, failureStatus);
}

void reportLimitsAndExit(Viewer& viewer) {
    consoleWrite(*viewer.pc, "\n  Total Nodes & Members exceeds the programs limits or");
    consoleWrite(*viewer.pc, "\n  not enough memory");
    waitKeyAndExit(viewer);
}

void runPass(Viewer& viewer) {
    if (viewer.resetPending) resetView(viewer);
    if (viewer.redraw) drawFrameOfModel(viewer);
    readMouse(viewer);
    readKeyboard(viewer);
    if (viewer.command != cmdNone) {
        runCommand(viewer, viewer.command);
        if (viewer.command != cmdQuit) viewer.command = cmdNone;
    }
}

void runViewer(Pc& pc) {
    static Viewer viewer;  // large fixed tables: kept off the stack
    viewer.pc = &pc;
    viewer.resetPending = 1;
    viewer.command = cmdNone;
    maskFloatingPointExceptions();
    consoleClear(pc);
    printBanner(viewer);
    warnWhenUnderWindows(viewer);
    loadModel(viewer);
    viewer.mousePresent = mouseReset(pc);
    if (viewer.mousePresent) mouseButtons(pc);
    startGraphics(viewer);
    allocateVertexStorage(viewer);
    buildTrigTables(viewer.trig);
    buildVertexTables(viewer);
    while (viewer.command != cmdQuit) runPass(viewer);
    shutDown(viewer);
}
