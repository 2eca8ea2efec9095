#pragma once
// A headless machine in VGA graphics mode over a display file of the benchmark's own, for
// benchmarks that draw through the graphics layer.
#include <cstdio>
#include <string>

#include "pc/machine/graphics.h"
#include "pc/machine/pc.h"

// False when the display file cannot be had (the reason on standard error).
inline bool startVgaMachine(Pc& pc, const char* programName, const std::string& displayPath) {
    pc.programName = programName;
    pc.settings.video = VideoOut::none;
    pc.settings.adapter = Adapter::vga;
    std::string error;
    if (!displayOpen(pc.display, displayPath, error)) {
        std::fprintf(stderr, "%s: %s\n", programName, error.c_str());
        return false;
    }
    graphicsAttach(pc);
    registerbgidriver(EGAVGA_driver);
    int driver = 0, mode = 0;
    detectgraph(&driver, &mode);
    initgraph(&driver, &mode, "");
    graphresult();
    return true;
}
