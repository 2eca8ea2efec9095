// A frame's cost against the bare floor. The floor is a plain Bresenham loop into a byte
// buffer, written here; the layer is the graphics layer's line into a real display file.
// Both draw the same pixels of the same line sets, in the same run: random lines in the
// middle of the screen, long lines, and the lines of examples/truss spinning, taken from a
// trace of the real viewer. A set is many passes of lines, drawn one pass after another,
// so that the processor cannot learn one pass's branches by heart as it would a single
// pass drawn again and again. The whole headless frame is the viewer itself,
// run spinning for a number of frames. The process is pinned to one core.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/vga_machine.h"
#include "bench/scratch_dir.h"
#include "bench/viewer_run.h"
#include "pc/machine/graphics.h"
#include "pc/machine/pc.h"

namespace {

constexpr int screenWidth = 640, screenHeight = 480;

struct BenchLine {
    int x1, y1, x2, y2;  // absolute screen pixels, both ends on the screen
    int colour;
};

struct Viewport {
    int left, top, right, bottom;  // inclusive
};

bool insideViewport(const Viewport& v, int x, int y) { return x >= v.left && x <= v.right && y >= v.top && y <= v.bottom; }

using Pass = std::vector<BenchLine>;

struct LineSet {
    std::vector<Pass> passes;
    Viewport viewport = {0, 0, screenWidth - 1, screenHeight - 1};  // the layer draws relative to it
    std::string error;
};

// The floor: the line rule as the plainest Bresenham, from the end with the smaller major
// coordinate, the error starting at half a step. One call a line, as the layer's.
__attribute__((noinline)) void floorLine(uint8_t* buffer, const BenchLine& l) {
    int x0 = l.x1, y0 = l.y1, x1 = l.x2, y1 = l.y2;
    int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    uint8_t colour = uint8_t(l.colour);
    if (dx >= dy) {
        if (x1 < x0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        int yStep = y1 >= y0 ? 1 : -1, error = dx == 0 ? 1 : dx, limit = dx == 0 ? 2 : 2 * dx;
        for (int x = x0, y = y0; x <= x1; ++x) {
            buffer[y * screenWidth + x] = colour;
            error += 2 * dy;
            if (error >= limit) {
                error -= limit;
                y += yStep;
            }
        }
    } else {
        if (y1 < y0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        int xStep = x1 >= x0 ? 1 : -1, error = dy, limit = 2 * dy;
        for (int y = y0, x = x0; y <= y1; ++y) {
            buffer[y * screenWidth + x] = colour;
            error += 2 * dx;
            if (error >= limit) {
                error -= limit;
                x += xStep;
            }
        }
    }
}

void pinToOneCore() {
    int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

std::string scratchDir() { return benchScratchDir("frame-bench"); }

Pc& vgaMachine() {
    static Pc pc;
    static bool started = false;
    if (!started) {
        started = true;
        pinToOneCore();
        startVgaMachine(pc, "frame-bench", scratchDir() + "/display");
    }
    return pc;
}

constexpr int passCount = 32;

// 800 lines a pass, their ends anywhere in the middle half of the screen.
LineSet randomLines() {
    LineSet set;
    std::mt19937 random(17);
    std::uniform_int_distribution<int> x(160, 479), y(120, 359), colour(1, 15);
    for (int pass = 0; pass < passCount; ++pass) {
        Pass& lines = set.passes.emplace_back();
        for (int i = 0; i < 800; ++i) lines.push_back({x(random), y(random), x(random), y(random), colour(random)});
    }
    return set;
}

// 800 lines a pass from near one edge of the screen to near the other, across and down.
LineSet longLines() {
    LineSet set;
    std::mt19937 random(17);
    std::uniform_int_distribution<int> edge(0, 40), x(0, 639), y(0, 479), colour(1, 15);
    for (int pass = 0; pass < passCount; ++pass) {
        Pass& lines = set.passes.emplace_back();
        for (int i = 0; i < 800; ++i) {
            if (i % 2) lines.push_back({edge(random), y(random), 639 - edge(random), y(random), colour(random)});
            else lines.push_back({x(random), edge(random), x(random), 479 - edge(random), colour(random)});
        }
    }
    return set;
}

// Runs the viewer headless on examples/truss: Enter, then `frames` passes spinning, then Esc.
// Returns the child's processor time in seconds, or a negative number when it failed.
double runTruss(int frames, const std::string& tracePath) {
    const std::string dir = scratchDir();
    std::filesystem::copy_file(SOURCE_DIR "/examples/truss/object.xxx", dir + "/object.xxx",
                               std::filesystem::copy_options::overwrite_existing);
    {
        std::ofstream script(dir + "/script.txt");
        script << "key Enter\npolls " << frames << "\nkey Esc\n";
    }
    return viewerProcessorSeconds(
        dir, {{"PC_SCRIPT", "script.txt"}, {"PC_VIDEO", "none"}, {"PC_DISPLAY", "display"}, {"PC_TRACE", tracePath}});
}

// The line calls of the spinning frames (each starts with a delay) of a traced run, with
// the colour set before each and the viewport they are drawn in; a pass is a frame.
LineSet trussFrameLines() {
    LineSet set;
    const std::string trace = scratchDir() + "/truss-trace.txt";
    if (runTruss(passCount + 2, trace) < 0) {
        set.error = "the traced viewer run failed";
        return set;
    }
    std::ifstream in(trace);
    std::string text;
    int delays = 0, colour = 15;
    while (std::getline(in, text)) {
        std::istringstream words(text);
        std::string name;
        words >> name;
        if (name == "delay" && ++delays >= 2) set.passes.emplace_back();
        if (name == "setviewport") words >> set.viewport.left >> set.viewport.top >> set.viewport.right >> set.viewport.bottom;
        if (name == "setcolor") words >> colour;
        if (name == "line" && delays >= 2) {
            BenchLine l{};
            words >> l.x1 >> l.y1 >> l.x2 >> l.y2;
            l = {l.x1 + set.viewport.left, l.y1 + set.viewport.top, l.x2 + set.viewport.left, l.y2 + set.viewport.top, colour};
            if (!insideViewport(set.viewport, l.x1, l.y1) || !insideViewport(set.viewport, l.x2, l.y2)) {
                set.error = "a traced line leaves the viewport: " + text;
                return set;
            }
            set.passes.back().push_back(l);
        }
    }
    if (set.passes.empty() || set.passes[0].empty()) set.error = "the trace holds no frame of lines";
    return set;
}

const LineSet& trussLines() {
    static const LineSet set = trussFrameLines();
    return set;
}

void layerLines(const LineSet& set, const Pass& lines) {
    int colour = -1;
    for (const BenchLine& l : lines) {
        if (l.colour != colour) setcolor(colour = l.colour);
        line(l.x1 - set.viewport.left, l.y1 - set.viewport.top, l.x2 - set.viewport.left, l.y2 - set.viewport.top);
    }
}

void floorLines(uint8_t* buffer, const Pass& lines) {
    for (const BenchLine& l : lines) floorLine(buffer, l);
}

double averageLines(const LineSet& set) {
    size_t lines = 0;
    for (const Pass& pass : set.passes) lines += pass.size();
    return double(lines) / double(set.passes.size());
}

double secondsOf(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// This thread's processor time, as the viewer's runs are timed: a busy core slows both alike.
double threadProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The floor's processor seconds a pass, over the passes of the set in turn.
double floorSeconds(const LineSet& set) {
    static std::vector<uint8_t> buffer(size_t(screenWidth) * screenHeight);
    constexpr int rounds = 20;
    const double start = threadProcessorSeconds();
    for (int round = 0; round < rounds; ++round)
        for (const Pass& pass : set.passes) {
            floorLines(buffer.data(), pass);
            benchmark::ClobberMemory();
        }
    return (threadProcessorSeconds() - start) / double(rounds * set.passes.size());
}

// Floor and layer alternate in every iteration; the time reported is the layer's, the
// counters give both per pass and their ratio. Both must leave the same pixels.
void floorAgainstLayer(benchmark::State& state, const LineSet& set) {
    if (!set.error.empty()) {
        state.SkipWithError(set.error.c_str());
        return;
    }
    Pc& pc = vgaMachine();
    if (!pc.display.pixels) {
        state.SkipWithError("no display file");
        return;
    }
    setviewport(set.viewport.left, set.viewport.top, set.viewport.right, set.viewport.bottom, 1);
    std::vector<uint8_t> buffer(size_t(screenWidth) * screenHeight, 0);
    cleardevice();
    for (const Pass& pass : set.passes) {
        floorLines(buffer.data(), pass);
        layerLines(set, pass);
    }
    if (std::memcmp(buffer.data(), pc.display.pixels, buffer.size()) != 0) {
        state.SkipWithError("the floor and the layer drew different pixels");
        return;
    }
    double floorTotal = 0, layerTotal = 0;
    size_t next = 0;
    auto timed = [](auto draw) {
        auto start = std::chrono::steady_clock::now();
        draw();
        benchmark::ClobberMemory();
        return secondsOf(std::chrono::steady_clock::now() - start);
    };
    for (auto _ : state) {
        // Each goes first every other time, so neither finds the caches warmed by the other.
        const bool floorFirst = next % 2 == 0;
        const Pass& pass = set.passes[next++ % set.passes.size()];
        double floor = 0, layer = 0;
        if (floorFirst) floor = timed([&] { floorLines(buffer.data(), pass); });
        layer = timed([&] { layerLines(set, pass); });
        if (!floorFirst) floor = timed([&] { floorLines(buffer.data(), pass); });
        floorTotal += floor;
        layerTotal += layer;
        state.SetIterationTime(layer);
    }
    double passes = double(state.iterations());
    state.counters["lines"] = averageLines(set);
    state.counters["floor_us"] = 1e6 * floorTotal / passes;
    state.counters["layer_us"] = 1e6 * layerTotal / passes;
    state.counters["ratio"] = layerTotal / floorTotal;
}

void randomLineSet(benchmark::State& state) {
    static const LineSet set = randomLines();
    floorAgainstLayer(state, set);
}
BENCHMARK(randomLineSet)->UseManualTime()->Unit(benchmark::kMicrosecond);

void longLineSet(benchmark::State& state) {
    static const LineSet set = longLines();
    floorAgainstLayer(state, set);
}
BENCHMARK(longLineSet)->UseManualTime()->Unit(benchmark::kMicrosecond);

void trussFrameLineSet(benchmark::State& state) { floorAgainstLayer(state, trussLines()); }
BENCHMARK(trussFrameLineSet)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The whole headless frame: the viewer's processor time for many more frames less that
// for a few (start and end cancel out), a frame, against the floor's processor time for the
// lines of one truss frame, measured between the viewer's runs of every iteration.
void wholeHeadlessFrame(benchmark::State& state) {
    const LineSet& set = trussLines();
    if (!set.error.empty()) {
        state.SkipWithError(set.error.c_str());
        return;
    }
    vgaMachine();  // pins this process, and so the viewer runs, to one core
    constexpr int fewFrames = 100, manyFrames = 2100;
    double frameTotal = 0, floorTotal = 0;
    for (auto _ : state) {
        double few = runTruss(fewFrames, "");
        floorTotal += floorSeconds(set);
        double many = runTruss(manyFrames, "");
        if (few < 0 || many < 0) {
            state.SkipWithError("the viewer run failed");
            return;
        }
        const double frameSeconds = (many - few) / (manyFrames - fewFrames);
        frameTotal += frameSeconds;
        state.SetIterationTime(frameSeconds);
    }
    const double runs = double(state.iterations());
    state.counters["frame_us"] = 1e6 * frameTotal / runs;
    state.counters["floor_us"] = 1e6 * floorTotal / runs;
    state.counters["ratio"] = frameTotal / floorTotal;
}
BENCHMARK(wholeHeadlessFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

}  // namespace
