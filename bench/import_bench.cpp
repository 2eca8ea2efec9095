// The importer on big meshes. A wavy sphere of 10^6 triangles is written as a binary STL
// (every triangle with corners of its own, as STL has them), then read alone (Assimp and the
// gathering of its scene) and opened whole as `morvex MESH` does (read in the box, counted,
// welded, simplified to the limits); the opening's ratio to the reading of the same run says
// what the importer adds. Times are processor time, the reading box's with the opening's. The
// fit of an indexed mesh, from 8,000 to 500,000 triangles, should grow as n log n (one
// simplification of the whole mesh, then trials on a small one). The program's reading of the
// binary STL, which needs no Assimp, is set against Assimp's reading of it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/scratch_dir.h"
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

// A sphere of rings x segments quads, its radius waving, as a binary STL of
// 2 x rings x segments triangles (those at the poles have two corners in one point).
std::string writeWavySphere(int rings, int segments) {
    const std::string path = benchScratchDir("import-bench") + "/sphere.stl";
    auto point = [&](int r, int s, float* out) {
        double theta = M_PI * r / rings, phi = 2 * M_PI * (s % segments) / segments;
        double radius = 1 + 0.05 * std::sin(7 * theta) * std::cos(9 * phi);
        out[0] = float(radius * std::sin(theta) * std::cos(phi));
        out[1] = float(radius * std::sin(theta) * std::sin(phi));
        out[2] = float(radius * std::cos(theta));
    };
    const uint32_t triangles = uint32_t(2 * rings * segments);
    std::vector<unsigned char> file(84 + 50 * size_t(triangles), 0);
    std::memcpy(file.data(), "binary wavy sphere", 18);
    std::memcpy(file.data() + 80, &triangles, 4);
    unsigned char* at = file.data() + 84;
    auto facet = [&](int r0, int s0, int r1, int s1, int r2, int s2) {
        float corners[9];
        point(r0, s0, corners);
        point(r1, s1, corners + 3);
        point(r2, s2, corners + 6);
        std::memcpy(at + 12, corners, sizeof corners);  // after the normal, left at zero
        at += 50;
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            facet(r, s, r + 1, s, r, s + 1);
            facet(r, s + 1, r + 1, s, r + 1, s + 1);
        }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size()) return "";
    std::fclose(out);
    return path;
}

const std::string& millionTriangles() {
    static const std::string path = writeWavySphere(500, 1000);
    return path;
}

// This process's processor time and that of its children that ended (the reading box).
double processorSeconds() {
    auto seconds = [](int who) {
        rusage usage{};
        getrusage(who, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    };
    return seconds(RUSAGE_SELF) + seconds(RUSAGE_CHILDREN);
}

// A time summed over the iterations, in seconds, and its counter's name.
struct SummedTime {
    const char* name;
    double seconds;
};

// Both as milliseconds an iteration, and the measured one's ratio to the reference.
void countTimes(benchmark::State& state, SummedTime reference, SummedTime measured, const char* ratio) {
    const double n = double(state.iterations());
    state.counters[reference.name] = 1e3 * reference.seconds / n;
    state.counters[measured.name] = 1e3 * measured.seconds / n;
    state.counters[ratio] = measured.seconds / reference.seconds;
}

// The processor time of Assimp's reading of the big mesh in this process and the gathering
// of its scene, or -1 when it fails.
double assimpReadingSeconds() {
    double start = processorSeconds();
    Mesh mesh;
    std::string error;
    if (!readMesh(millionTriangles(), mesh, error)) return -1;
    benchmark::DoNotOptimize(mesh.points.data());
    mesh = Mesh{};
    return processorSeconds() - start;
}

// The reading alone and the whole opening, in turn in every iteration; the time reported is
// the opening's, the counters give both and their ratio.
void openAgainstReading(benchmark::State& state) {
    if (millionTriangles().empty()) return state.SkipWithError("the mesh could not be written");
    double reading = 0, opening = 0;
    ImportOptions options;
    options.fit = true;
    for (auto _ : state) {
        double read = assimpReadingSeconds();
        if (read < 0) return state.SkipWithError("Assimp did not read the mesh");
        double start = processorSeconds();
        ImportResult result = importMesh(millionTriangles(), options);
        if (!result.ok || !result.fit.fitted) return state.SkipWithError("no fit");
        double opened = processorSeconds() - start;
        reading += read;
        opening += opened;
        state.SetIterationTime(opened);
    }
    countTimes(state, {"read_ms", reading}, {"open_ms", opening}, "open_over_read");
}

// The program's reading (readMeshInBox: a binary STL read without Assimp) against Assimp's
// reading in this process, the same mesh from both.
void readingAgainstAssimp(benchmark::State& state) {
    if (millionTriangles().empty()) return state.SkipWithError("the mesh could not be written");
    double assimp = 0, reading = 0;
    for (auto _ : state) {
        double byAssimp = assimpReadingSeconds();
        if (byAssimp < 0) return state.SkipWithError("Assimp did not read the mesh");
        double start = processorSeconds();
        Mesh mesh;
        std::string error;
        if (!readMeshInBox(millionTriangles(), {}, mesh, error)) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(mesh.points.data());
        mesh = Mesh{};
        double read = processorSeconds() - start;
        assimp += byAssimp;
        reading += read;
        state.SetIterationTime(read);
    }
    countTimes(state, {"assimp_ms", assimp}, {"read_ms", reading}, "read_over_assimp");
}

}  // namespace

BENCHMARK(readingAgainstAssimp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(fitOverTheLimits)->RangeMultiplier(2)->Range(64, 512)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
BENCHMARK(openAgainstReading)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
