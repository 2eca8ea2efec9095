// One frame's transform of the full-limits truss, and the shared-vertex build at 800 members
// by sorting and by the direct search.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/reference/dos_text.h"
#include "tests/reference/reference_searches.h"
#include "viewer/model/model_text.h"
#include "viewer/view/frame_drawing.h"
#include "viewer/view/projection.h"
#include "viewer/view/vertex_build.h"

namespace {

Model loadExample(const char* name) {
    std::ifstream in(std::string(SOURCE_DIR "/examples/") + name + "/object.xxx", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return parseModel(dosText(text.str())).model;
}

void frameTransformOfTruss(benchmark::State& state) {
    static TrigTables trig;
    static VertexTables vertices;
    const Model model = loadExample("truss");
    ViewState view;
    if (!allocateVertexStorage(model, vertices)) return state.SkipWithError("no vertex storage");
    buildTrigTables(trig);
    buildVertexTables(model, vertices);
    resetView(view, Screen{.maxX = 639, .maxY = 479});
    for (auto _ : state) {
        projectVertices(view, advanceView(view, trig), vertices);
        benchmark::DoNotOptimize(vertices.projected.data());
    }
    state.counters["points"] = vertices.activeCount;
}
BENCHMARK(frameTransformOfTruss);

// The depth sort of the truss's draw lists, 64 frames of it in turn (most of its keys tie).
void depthSortOfTruss(benchmark::State& state) {
    static TrigTables trig;
    static VertexTables vertices;
    const Model model = loadExample("truss");
    ViewState view;
    if (!allocateVertexStorage(model, vertices)) return state.SkipWithError("no vertex storage");
    buildTrigTables(trig);
    buildVertexTables(model, vertices);
    resetView(view, Screen{.maxX = 639, .maxY = 479});
    static DrawState frames[64], sorting;
    for (DrawState& frame : frames) {
        projectVertices(view, advanceView(view, trig), vertices);
        buildDrawList(model, vertices, frame);
    }
    size_t next = 0;
    for (auto _ : state) {
        const DrawState& frame = frames[next++ % 64];
        std::copy(frame.drawList, frame.drawList + frame.drawCount, sorting.drawList);
        std::copy(frame.depthKey, frame.depthKey + memberLimit, sorting.depthKey);
        sorting.drawCount = frame.drawCount;
        sortDrawList(sorting);
        benchmark::DoNotOptimize(sorting.drawList);
    }
    state.counters["lines"] = frames[0].drawCount;
}
BENCHMARK(depthSortOfTruss);

template <void (*match)(const Model&, VertexTables&)>
void vertexTablesOfTruss(benchmark::State& state) {
    static VertexTables tables;
    Model model = loadExample("truss");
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
