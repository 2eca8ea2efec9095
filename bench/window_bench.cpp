// The share of a core that a program polling the window uses, idle and while it draws.
// Needs a display (DISPLAY, e.g. under xvfb-run); without one SDL's offscreen driver stands in,
// which leaves out what the X server's side costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

#include "pc/pc.h"

namespace {

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// range(0): 0 polls without drawing, 1 changes a pixel before every poll.
void pollingWithTheWindowOpen(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Pc pc;
    pc.programName = "window_bench";
    std::string error;
    const std::string path = "/tmp/window-bench-display-" + std::to_string(getpid());
    if (!displayOpen(pc.display, path, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    displaySetMode(pc.display, modeVga);
    if (!hostOpen(pc, "window_bench", error)) {
        state.SkipWithError(error.c_str());
        displayClose(pc.display);
        unlink(path.c_str());
        return;
    }
    const bool drawing = state.range(0) != 0;
    uint32_t polls = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processSeconds();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
            if (drawing) {
                pc.display.pixels[polls % (640 * 480)] ^= 15;
                displayTouch(pc.display);
            }
            hostPoll(pc);
            ++polls;
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["core_share_percent"] = 100.0 * (processSeconds() - cpuStart) / wall;
        state.counters["polls_per_second"] = double(polls) / wall;
        polls = 0;
    }
    hostClose(pc);
    displayClose(pc.display);
    unlink(path.c_str());
}

}  // namespace

BENCHMARK(pollingWithTheWindowOpen)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
