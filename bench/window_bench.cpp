// The share of a core (the window thread included) that a viewer polling the window uses,
// at rest and while it draws.
// Needs a display (DISPLAY, e.g. under xvfb-run); without one SDL's offscreen driver stands in,
// which leaves out what the X server's side costs.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <unistd.h>

#include "pc/machine/console.h"
#include "pc/machine/graphics.h"
#include "pc/machine/mouse_driver.h"
#include "pc/machine/pc.h"

namespace {

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A person's key at the end of the measuring time: a program polling at rest sleeps until input.
void typeKeyAt(std::chrono::steady_clock::time_point when) {
    std::this_thread::sleep_until(when);
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strcpy(event.text.text, "x");
    SDL_PushEvent(&event);
}

// The viewer's idle pass, as its main loop makes it: a button read, then a key test.
// range(0): 0 draws nothing (at rest: the title, after Stop), 1 changes a pixel before every pass.
void pollingWithTheWindowOpen(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Pc pc;
    pc.programName = "window_bench";
    pc.kind = ProgramKind::viewer;
    pc.settings.video = VideoOut::window;
    pc.settings.adapter = Adapter::vga;
    std::string error;
    const std::string path = "/tmp/window-bench-display-" + std::to_string(getpid());
    if (!displayOpen(pc.display, path, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    graphicsAttach(pc);
    registerbgidriver(EGAVGA_driver);
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    if (graphresult() != grOk || !graphicsModeOn()) {
        state.SkipWithError("no window");
        displayClose(pc.display);
        unlink(path.c_str());
        return;
    }
    const bool drawing = state.range(0) != 0;
    uint32_t passes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processSeconds();
        std::thread typist(typeKeyAt, start + std::chrono::seconds(2));
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
            if (drawing) {
                setcolor(int(passes % 15) + 1);
                line(0, int(passes % 480), 639, int(passes % 480));
            }
            mouseButtons(pc);
            consoleKeyTest(pc);
            ++passes;
        }
        typist.join();
        while (keyboardWaiting(pc.keyboard)) keyboardRead(pc.keyboard);  // the typed keys, taken without a wait
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["core_share_percent"] = 100.0 * (processSeconds() - cpuStart) / wall;
        state.counters["passes_per_second"] = double(passes) / wall;
        passes = 0;
    }
    closegraph();
    displayClose(pc.display);
    unlink(path.c_str());
}

}  // namespace

BENCHMARK(pollingWithTheWindowOpen)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
