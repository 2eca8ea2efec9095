// The importer's fit of a mesh over the limits, for meshes from 8,000 to 500,000 triangles:
// it should grow as n log n (one simplification of the whole mesh, then trials on a small one).
#include <benchmark/benchmark.h>

#include <cmath>

#include "importer/mesh_import.h"

namespace {

// A wavy square of side x side quads, each split into two triangles.
Mesh wavySquare(uint32_t side) {
    Mesh mesh;
    const uint32_t n = side + 1;
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j)
            mesh.points.push_back({double(i), double(j), std::sin(i * 0.05) * std::cos(j * 0.04) * side / 10});
    for (uint32_t i = 0; i < side; ++i)
        for (uint32_t j = 0; j < side; ++j) {
            uint32_t a = i * n + j;
            mesh.faceCorners.insert(mesh.faceCorners.end(), {a, a + 1, a + n + 1, a, a + n + 1, a + n});
            mesh.faceSizes.insert(mesh.faceSizes.end(), {3, 3});
        }
    return mesh;
}

void fitOverTheLimits(benchmark::State& state) {
    const Mesh mesh = wavySquare(static_cast<uint32_t>(state.range(0)));
    ImportOptions options;
    options.fit = true;
    for (auto _ : state) {
        ImportResult result = wireMesh(mesh, "square", options);
        if (!result.ok || !result.fit.fitted) return state.SkipWithError("no fit");
        benchmark::DoNotOptimize(result.model.members.size());
    }
    state.SetComplexityN(static_cast<int64_t>(mesh.faceSizes.size()));
}

}  // namespace

BENCHMARK(fitOverTheLimits)->RangeMultiplier(2)->Range(64, 512)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
