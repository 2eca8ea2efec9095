// The drawing primitives on a VGA screen in a real display file: lines (on the screen and
// far off it), a flood fill of the whole cleared viewport, a triangle fill and a line of text.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "bench/vga_machine.h"

namespace {

Pc& vgaMachine() {
    static Pc pc;
    static bool started = false;
    if (!started) {
        started = true;
        const std::string path = "/tmp/graphics-bench-display-" + std::to_string(getpid());
        if (startVgaMachine(pc, "graphics-bench", path)) unlink(path.c_str());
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
