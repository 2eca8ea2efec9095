#pragma once
// A viewer record on an emulated PC in this process, in VGA graphics, headless, with its
// call trace in a temporary folder: the drawing and input code run on it for real.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pc/machine/graphics.h"
#include "pc/machine/pc.h"
#include "tests/test_support.h"
#include "viewer/shell/program.h"
#include "viewer/shell/viewer.h"

struct TracedViewer {
    std::string dir;
    std::unique_ptr<Pc> pc = std::make_unique<Pc>();
    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>();
    size_t mark = 0;  // trace lines before this one are not returned
};

struct TracedViewerOptions {
    bool mousePresent = true;
    std::string script;  // empty: no script (nothing may wait for a key then)
};

inline std::vector<std::string> allTraceLines(TracedViewer& machine) {
    if (machine.pc->trace.file) std::fflush(machine.pc->trace.file);
    std::istringstream text(readFile(machine.dir + "/trace"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// The trace lines since the last markTrace.
inline std::vector<std::string> traceSinceMark(TracedViewer& machine) {
    std::vector<std::string> lines = allTraceLines(machine);
    return std::vector<std::string>(lines.begin() + static_cast<long>(std::min(machine.mark, lines.size())), lines.end());
}

inline void markTrace(TracedViewer& machine) { machine.mark = allTraceLines(machine).size(); }

inline std::unique_ptr<TracedViewer> startTracedViewer(const std::string& name, const TracedViewerOptions& options = {}) {
    auto machine = std::make_unique<TracedViewer>();
    machine->dir = makeTempDir(name);
    setenv("PC_VIDEO", "none", 1);
    setenv("PC_ADAPTER", "vga", 1);
    setenv("PC_TRACE", (machine->dir + "/trace").c_str(), 1);
    setenv("PC_DISPLAY", (machine->dir + "/display").c_str(), 1);
    unsetenv("PC_MOUSE");
    if (options.script.empty()) {
        unsetenv("PC_SCRIPT");
    } else {
        writeFile(machine->dir + "/script", options.script);
        setenv("PC_SCRIPT", (machine->dir + "/script").c_str(), 1);
    }
    pcStart(*machine->pc, "morvex", ProgramKind::viewer);
    int driver = DETECT, mode = 0;
    detectgraph(&driver, &mode);
    initgraph(&driver, &mode, "");
    Viewer& viewer = *machine->viewer;
    viewer.pc = machine->pc.get();
    viewer.screen.mousePresent = options.mousePresent ? -1 : 0;
    viewer.screen.maxX = static_cast<int16_t>(getmaxx());
    viewer.screen.maxY = static_cast<int16_t>(getmaxy());
    markTrace(*machine);
    return machine;
}
