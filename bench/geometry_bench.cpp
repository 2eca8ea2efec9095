// One frame's transform of the full-limits truss, and the shared-vertex build at 800 members
// by sorting and by the direct search.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "tests/reference/dos_text.h"
#include "tests/reference/reference_sort.h"
#include "tests/reference/reference_searches.h"
#include "viewer/model/model_text.h"
#include "viewer/view/frame_drawing.h"
#include "viewer/view/projection.h"
#include "viewer/view/vertex_build.h"

namespace {

// Parses a shipped example into a model before any timing starts, so neither benchmark below
// measures file reading. One benchmark builds the trig and vertex tables once and then times only
// the step of the view and the projection that uses it. The other times the vertex matching
// itself, with the matcher chosen at compile time.
Model loadExample(const char* name) {
    std::ifstream in(std::string(SOURCE_DIR "/examples/") + name + "/object.xxx", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return parseModel(dosText(text.str())).model;
}

// The truss in the default view, its tables built; false when there is no vertex storage.
struct TrussInView {
    TrigTables trig;
    VertexTables vertices;
    Model model;
    ViewState view;
};

bool startTruss(TrussInView& truss) {
    truss.model = loadExample("truss");
    if (!allocateVertexStorage(truss.model, truss.vertices)) return false;
    buildTrigTables(truss.trig);
    buildVertexTables(truss.model, truss.vertices);
    resetView(truss.view, Screen{.maxX = 639, .maxY = 479});
    return true;
}

void frameTransformOfTruss(benchmark::State& state) {
    static TrussInView truss;
    if (!startTruss(truss)) return state.SkipWithError("no vertex storage");
    for (auto _ : state) {
        projectVertices(truss.view, advanceView(truss.view, truss.trig), truss.vertices);
        benchmark::DoNotOptimize(truss.vertices.projected.data());
    }
    state.counters["points"] = truss.vertices.activeCount;
}
BENCHMARK(frameTransformOfTruss);

// The depth sort of the truss's draw lists (its first 64 frames from the default view, in
// turn) against the sort as first written, a swap at every step, in the same iterations; the
// time reported is the viewer's sort, the counters give both and their ratio.
void depthSortOfTruss(benchmark::State& state) {
    static TrussInView truss;
    if (!startTruss(truss)) return state.SkipWithError("no vertex storage");
    static DrawState frames[64], sorting;
    for (DrawState& frame : frames) {
        projectVertices(truss.view, advanceView(truss.view, truss.trig), truss.vertices);
        buildDrawList(truss.model, truss.vertices, frame);
    }
    auto timedSort = [](const DrawState& frame, void (*sort)(DrawState&)) {
        std::copy(frame.drawList, frame.drawList + frame.drawCount, sorting.drawList);
        std::copy(frame.depthKey, frame.depthKey + memberLimit, sorting.depthKey);
        sorting.drawCount = frame.drawCount;
        auto start = std::chrono::steady_clock::now();
        sort(sorting);
        benchmark::DoNotOptimize(sorting.drawList);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double viewer = 0, swaps = 0;
    size_t next = 0;
    for (auto _ : state) {
        const DrawState& frame = frames[next++ % 64];
        const double seconds = timedSort(frame, sortDrawList);
        swaps += timedSort(frame, sortDrawListBySwaps);
        viewer += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["lines"] = frames[0].drawCount;
    state.counters["swaps_us"] = 1e6 * swaps / double(state.iterations());
    state.counters["ratio"] = viewer / swaps;
}
BENCHMARK(depthSortOfTruss)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Each matcher gets its own instantiation, and with it its own static tables.
template <void (*match)(const Model&, VertexTables&)>
void vertexTablesOfTruss(benchmark::State& state) {
    static VertexTables tables;
    Model model = loadExample("truss");
    // Two endpoints a member, so 800 members take 1600 entries, sized here to keep this allocation
    // out of the timing.
    tables.endpointTable.assign(2 * model.members.size(), Endpoint{});
    for (auto _ : state) {
        match(model, tables);
        benchmark::DoNotOptimize(tables.activeCount);
    }
    state.counters["members"] = model.memberCount;
}
BENCHMARK(vertexTablesOfTruss<buildVertexTables>)->Name("vertexTablesSorted/truss800");
BENCHMARK(vertexTablesOfTruss<matchVerticesDirect>)->Name("vertexTablesDirect/truss800");

}  // namespace
