#pragma once
// Start-up, main loop and shutdown of the viewer, and its two ways of giving up.
#include "viewer/shell/viewer.h"

// The whole program; returns only through consoleExit: 0 after Quit, 1 after a failure.
[[noreturn]] void runViewer(Pc& pc);

void printBanner(Viewer& viewer);
// "Press a key to exit", a key, then the failure status 1.
[[noreturn]] void waitKeyAndExit(Viewer& viewer);
// The limits message, then waitKeyAndExit.
[[noreturn]] void reportLimitsAndExit(Viewer& viewer);

// One pass of the main loop: the reset, a frame when redraw is set, the input, the command.
void runPass(Viewer& viewer);
