// The face search of the hidden-line picture, without any filling: the indexed search
// beside the plain one, on the examples' first frames, a triangulated grid, a star and a fan.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/first_frame.h"
#include "tests/reference/reference_searches.h"
#include "viewer/view/face_search.h"

namespace {

DrawSlot slotFrom(int x1, int y1, int x2, int y2) { return {int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), true}; }

// A grid of 16 by 16 squares, each cut by a diagonal: 800 lines, 512 triangles.
std::vector<DrawSlot> triangulatedGrid() {
    std::vector<DrawSlot> slots;
    const int cells = 16, size = 25, left = 120, top = 40;
    for (int row = 0; row <= cells; row++) {
        for (int column = 0; column <= cells; column++) {
            const int x = left + column * size, y = top + row * size;
            if (column < cells) slots.push_back(slotFrom(x + size, y, x, y));
            if (row < cells) slots.push_back(slotFrom(x, y, x, y + size));
            if (row < cells && column < cells) slots.push_back(slotFrom(x + size, y + size, x, y));
        }
    }
    return slots;
}

// 800 lines from one common point (the end point of every line) to 800 distinct points.
std::vector<DrawSlot> star() {
    std::vector<DrawSlot> slots;
    for (int n = 0; n < memberLimit; n++) slots.push_back(slotFrom(320, 240, 20 + n % 600, 60 + n / 600 * 300));
    return slots;
}

// 400 spokes from one point and the 400 rim lines between their far ends: 399 triangles,
// every spoke meeting 399 others at the common point.
std::vector<DrawSlot> fan() {
    std::vector<DrawSlot> slots;
    for (int n = 0; n < memberLimit / 2; n++) {
        slots.push_back(slotFrom(320, 240, 20 + n, 60));
        slots.push_back(slotFrom(20 + n, 60, 21 + n, 60));
    }
    return slots;
}

void benchFast(benchmark::State& state, const std::vector<DrawSlot>& slots) {
    auto search = std::make_unique<FastFaceSearch>();
    Face faces[1024];
    int64_t total = 0;
    for (auto _ : state) {
        startFastFaceSearch(*search, slots.data(), int16_t(slots.size()));
        total = 0;
        while (int found = nextFastFaces(*search, faces, 1024)) total += found;
        benchmark::DoNotOptimize(total);
    }
    state.counters["faces"] = double(total);
}

void benchDirect(benchmark::State& state, const std::vector<DrawSlot>& slots) {
    DirectFaceSearch search;
    Face faces[1024];
    int64_t total = 0;
    for (auto _ : state) {
        startDirectFaceSearch(search, slots.data(), int16_t(slots.size()));
        total = 0;
        while (int found = nextDirectFaces(search, faces, 1024)) total += found;
        benchmark::DoNotOptimize(total);
    }
    state.counters["faces"] = double(total);
}

std::vector<DrawSlot> exampleSlots(const char* name) {
    return firstFrameSlots(std::string(SOURCE_DIR) + "/examples/" + name + "/object.xxx");
}

const std::vector<DrawSlot> triangleSlots = exampleSlots("triangles");
const std::vector<DrawSlot> trussSlots = exampleSlots("truss");
const std::vector<DrawSlot> gridSlots = triangulatedGrid();
const std::vector<DrawSlot> starSlots = star();
const std::vector<DrawSlot> fanSlots = fan();

}  // namespace

BENCHMARK_CAPTURE(benchFast, triangles, triangleSlots)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchDirect, triangles, triangleSlots)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchFast, truss, trussSlots)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchDirect, truss, trussSlots)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchFast, grid, gridSlots)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchDirect, grid, gridSlots)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchFast, star, starSlots)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchDirect, star, starSlots)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(benchFast, fan, fanSlots)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchDirect, fan, fanSlots)->Unit(benchmark::kMillisecond);
