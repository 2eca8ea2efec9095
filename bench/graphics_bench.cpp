// The drawing primitives on a VGA screen in a real display file: lines (on the screen and
// far off it), a flood fill of the whole cleared viewport, a triangle fill and a line of text.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "pc/graphics.h"
#include "pc/pc.h"

namespace {

Pc& vgaMachine() {
    static Pc pc;
    static bool started = false;
    if (!started) {
        started = true;
        pc.programName = "graphics-bench";
        pc.settings.video = VideoOut::none;
        pc.settings.adapter = Adapter::vga;
        std::string error, path = "/tmp/graphics-bench-display-" + std::to_string(getpid());
        if (!displayOpen(pc.display, path, error)) return pc;
        unlink(path.c_str());
        graphicsAttach(pc);
        registerbgidriver(EGAVGA_driver);
        int driver = 0, mode = 0;
        detectgraph(&driver, &mode);
        initgraph(&driver, &mode, "");
        graphresult();
    }
    setviewport(1, 48, 638, 478, 1);
    return pc;
}

void screenLines(benchmark::State& state) {
    vgaMachine();
    int i = 0;
    for (auto _ : state) {
        line(0, i % 430, 637, 430 - i % 430);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(screenLines);

void farOffScreenLines(benchmark::State& state) {
    vgaMachine();
    for (auto _ : state) line(-32768, -20000, 32767, 20000);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(farOffScreenLines);

void wholeViewportFloodfill(benchmark::State& state) {
    vgaMachine();
    int colour = 0;
    for (auto _ : state) {
        clearviewport();
        setfillstyle(1, colour = (colour + 1) % 15);
        floodfill(300, 200, 15);
    }
    state.SetItemsProcessed(state.iterations() * 638 * 431);
}
BENCHMARK(wholeViewportFloodfill);

void triangleFill(benchmark::State& state) {
    vgaMachine();
    const int face[] = {20, 20, 600, 100, 200, 420};
    setfillstyle(1, 0);
    for (auto _ : state) fillpoly(3, face);
}
BENCHMARK(triangleFill);

void titleText(benchmark::State& state) {
    vgaMachine();
    for (auto _ : state) outtextxy(127, 119, "Morvex - Press H for Help - Display is ");
}
BENCHMARK(titleText);

}  // namespace
