#pragma once
// Start-up, main loop and shutdown of the viewer, and its two ways of giving up.
#include <string>

#include "pc/machine/pc.h"
#include "viewer/shell/model_loader.h"
#include "viewer/shell/viewer.h"

// The whole program, on object.xxx of the current directory or the named model file;
// returns only through pcExit: 0 after Quit, 1 after a failure.
[[noreturn]] void runViewer(Pc& pc, const std::string& modelPath, MeshUp up = MeshUp::byFormat);

void printBanner(Pc& pc);
// "Press a key to exit", a key, then the failure status 1.
[[noreturn]] void waitKeyAndExit(Pc& pc);
// The limits message, then waitKeyAndExit.
[[noreturn]] void reportLimitsAndExit(Pc& pc);

// The frame delay, the pointer hidden, then the frame drawn from the draw list.
void showFrame(Viewer& viewer);
// A command carried out, its effect kept for the next passes.
void runViewerCommand(Viewer& viewer, int16_t code);
// One pass of the main loop: the reset, a frame when redraw is set, the input, the command.
void runPass(Viewer& viewer);
