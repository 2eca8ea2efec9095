// One frame's transform of the full-limits truss, and the shared-vertex build at 800 members
// by sorting and by the direct search.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "viewer/shell/model_loader.h"
#include "viewer/view/projection.h"
#include "viewer/view/vertex_build.h"

namespace {

Model loadExample(const char* name) {
    std::ifstream in(std::string(SOURCE_DIR "/examples/") + name + "/object.xxx", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return parseModel(dosText(text.str())).model;
}

Viewer& trussViewer() {
    static Viewer viewer;
    viewer.maxX = 639;
    viewer.maxY = 479;
    viewer.model = loadExample("truss");
    viewer.vertices.endpointTable.assign(2 * viewer.model.members.size(), Endpoint{});
    viewer.vertices.projected.assign(2 * viewer.model.members.size(), ProjectedPoint{});
    buildTrigTables(viewer.trig);
    buildVertexTables(viewer);
    resetView(viewer);
    return viewer;
}

void frameTransformOfTruss(benchmark::State& state) {
    Viewer& viewer = trussViewer();
    for (auto _ : state) {
        projectVertices(viewer, advanceView(viewer));
        benchmark::DoNotOptimize(viewer.vertices.projected.data());
    }
    state.counters["points"] = viewer.vertices.activeCount;
}
BENCHMARK(frameTransformOfTruss);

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
BENCHMARK(vertexTablesOfTruss<matchVertices>)->Name("vertexTablesSorted/truss800");
BENCHMARK(vertexTablesOfTruss<matchVerticesDirect>)->Name("vertexTablesDirect/truss800");

}  // namespace
