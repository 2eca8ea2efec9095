/*
 * Runs the viewer from banner to exit: it loads the model, starts graphics, builds the tables,
 * then repeats passes until the quit command. A pass applies a pending reset, draws if asked,
 * polls mouse and keyboard, and runs at most one command. The passes share one Viewer, whose
 * command, redraw and resetPending fields carry requests from one step or pass to the next.
 * Loading comes before graphics, so its failures are told on the text console.
 */
#include "viewer/shell/program.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>

#include "pc/machine/console.h"
#include "pc/machine/graphics.h"
#include "pc/machine/mouse_driver.h"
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
    // This saves the environment, clears the flags and stops trapping. The saved copy is never put
    // back, so the setting lasts for the rest of the run.
    std::feholdexcept(&environment);
    fedisableexcept(FE_ALL_EXCEPT);
}

void warnWhenUnderWindows(Pc& pc) {
    // Both spellings are asked for, since variable names can be case-sensitive.
    if (!std::getenv("windir") && !std::getenv("WINDIR")) return;
    consoleWrite(pc, "\n\n  Windows detected - this program must be run full screen, it will");
    consoleWrite(pc, "\n  not run in a windowed DOS box, the DOS session must also have");
    consoleWrite(pc, "\n  graphics support enabled - press a key\n");
    consoleKeyReadWhole(pc);
}

// It cannot return, because waitKeyAndExit ends the program; the switch in runViewer relies on
// this to keep its cases from running into each other.
[[noreturn]] void reportMissingModelAndExit(Pc& pc) {
    consoleWrite(pc, "\n  Unable to find data file in current directory - change to");
    consoleWrite(pc, "\n  the directory where MORVEX.EXE is located and try again");
    waitKeyAndExit(pc);
}

[[noreturn]] void reportNoGraphicsAndExit(Pc& pc) {
    consoleWrite(pc, "\n  Graphics Card not Supported or not enough memory to");
    consoleWrite(pc, "\n  load the Graphics Driver");
    waitKeyAndExit(pc);
}

// Called at the start of a pass, before the drawing step, so the redraw it asks for happens in
// that same pass.
void resetViewer(Viewer& viewer) {
    resetView(viewer.view, viewer.screen);
    viewer.redraw = 1;
    viewer.resetPending = 0;
}

// The frame must be computed first: showFrame only paints what is in the vertices and draw data.
void drawFrameOfModel(Viewer& viewer) {
    computeFrame(viewer.model, viewer.trig, viewer.view, viewer.vertices, viewer.draw);
    showFrame(viewer);
}

// A press on a button gives its command once; the loop waits for the release.
void readMouse(Viewer& viewer) {
    Pc& pc = *viewer.pc;
    if (!viewer.screen.mousePresent || mouseButtons(pc) == 0) return;
    int16_t code = buttonAtPointer(pc, viewer.screen);
    // A press outside the buttons returns at once, without waiting for the release.
    if (code < 0) return;
    viewer.command = code;
    // Without this wait a held button would give its command again on every pass. Nothing is drawn
    // and no key is read until the release.
    while (mouseButtons(pc) != 0) {
    }
}

// At most one key a pass; a mapped key overrides a click of the same pass.
void readKeyboard(Viewer& viewer) {
    Pc& pc = *viewer.pc;
    if (!consoleKeyTest(pc)) return;
    int code = consoleKeyRead(pc);
    int16_t found;
    // A first code of 0 announces an extended key, whose own code is the next read. It has to be
    // fetched now, or the next pass would take it for an ordinary key.
    if (code == 0) {
        found = commandForExtendedKey(consoleKeyRead(pc));
    } else {
        // Letters are looked up as capitals: 'h' is 104, and 104 - 97 + 65 gives 72, 'H'.
        if (code >= 'a' && code <= 'z') code = code - 'a' + 'A';
        found = commandForKey(code);
    }
    // A key without a command leaves a click's command from this pass standing.
    if (found != cmdNone) viewer.command = found;
}

// Graphics are closed first, so that the banner is written to the text screen.
[[noreturn]] void shutDown(Pc& pc) {
    closegraph();
    printBanner(pc);
    consoleWaitSeconds(pc, 1);
    pcExit(pc, 0);
}

}  // namespace

void printBanner(Pc& pc) { consoleWrite(pc, "\n  Morvex version " MORVEX_VERSION "\n"); }

void waitKeyAndExit(Pc& pc) {
    consoleWrite(pc, "\n\n  Press a key to exit\n");
    consoleKeyReadWhole(pc);
    pcExit(pc, failureStatus);
}

void reportLimitsAndExit(Pc& pc) {
    consoleWrite(pc, "\n  Total Nodes & Members exceeds the programs limits or");
    consoleWrite(pc, "\n  not enough memory");
    waitKeyAndExit(pc);
}

void showFrame(Viewer& viewer) {
    consoleDelay(*viewer.pc, viewer.view.frameDelay);
    if (viewer.screen.mousePresent != 0) mouseHide(*viewer.pc);
    drawModel(viewer.screen, viewer.view, viewer.vertices, viewer.draw);
}

void runViewerCommand(Viewer& viewer, int16_t code) {
    // Noted before the test, so the search for triangles and its message happen at most once a
    // run. The command itself still runs.
    if (code == cmdHide && !viewer.hideNoted) {
        viewer.hideNoted = 1;
        if (!membersCloseTriangle(viewer.model, viewer.vertices))
            std::fputs("morvex: this model has no triangle faces to hide lines with (Hide paints triangles of "
                       "members; morvex-import --triangulate adds diagonals to a mesh's faces)\n",
                       stderr);
    }
    const CommandEffect effect = runCommand(*viewer.pc, viewer.screen, viewer.view, viewer.draw, code);
    // Assigned, so a command can also stop the drawing. On a pass without a command the value
    // stays, and frames keep coming while it is set. The reset request is only ever raised here;
    // resetViewer clears it.
    viewer.redraw = effect.redraw;
    if (effect.resetView) viewer.resetPending = 1;
}

void runPass(Viewer& viewer) {
    if (viewer.resetPending) resetViewer(viewer);
    if (viewer.redraw) drawFrameOfModel(viewer);
    readMouse(viewer);
    readKeyboard(viewer);
    if (viewer.command != cmdNone) {
        runViewerCommand(viewer, viewer.command);
        // Quit is left in place because the loop in runViewer ends on it.
        if (viewer.command != cmdQuit) viewer.command = cmdNone;
    }
}

void runViewer(Pc& pc, const std::string& modelPath, MeshUp up) {
    static Viewer viewer;  // large fixed tables: kept off the stack
    viewer.pc = &pc;
    // Makes the first pass set up the view and draw, with no command given.
    viewer.resetPending = 1;
    viewer.command = cmdNone;
    maskFloatingPointExceptions();
    consoleClear(pc);
    printBanner(pc);
    warnWhenUnderWindows(pc);
    hostKeepSaidWithoutTerminal(pc.host);
    const LoadOutcome loaded = loadModel(pc, viewer.model, modelPath, up);
    if (loaded != LoadOutcome::loaded) hostShowFailure(pc.host);  // without a terminal, on the desktop
    // Cases without a break end in calls that do not return, so only a loaded model gets past the
    // switch.
    switch (loaded) {
        case LoadOutcome::loaded: break;
        case LoadOutcome::noFile: reportMissingModelAndExit(pc);
        case LoadOutcome::overLimits:
        case LoadOutcome::noStorage: reportLimitsAndExit(pc);
        case LoadOutcome::namedUnreadable:  // the file was named: no directory to change to
        case LoadOutcome::badMesh: waitKeyAndExit(pc);
    }
    viewer.screen.mousePresent = mouseReset(pc);
    if (viewer.screen.mousePresent) mouseButtons(pc);
    if (startGraphics(pc, viewer.screen) != GraphicsOutcome::ready) reportNoGraphicsAndExit(pc);
    // The storage is sized from the loaded model and must exist before buildVertexTables fills it.
    if (!allocateVertexStorage(viewer.model, viewer.vertices)) reportLimitsAndExit(pc);
    buildTrigTables(viewer.trig);
    buildVertexTables(viewer.model, viewer.vertices);
    while (viewer.command != cmdQuit) runPass(viewer);
    shutDown(pc);
}
