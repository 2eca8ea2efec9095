// What the reading box costs: a binary PLY of a million triangles read here and read in the
// child process that hands the mesh back through a pipe (a binary STL is read without the box).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "importer/mesh_box.h"

namespace {

// A wavy square of triangles as a binary PLY, written once into a folder removed at exit.
const std::string& wavyPly() {
    static char folder[] = "/tmp/mesh-box-bench-XXXXXX";
    static const std::string path = [] {
        if (!mkdtemp(folder)) std::abort();
        std::string file = std::string(folder) + "/wavy.ply";
        std::atexit([] {
            unlink((std::string(folder) + "/wavy.ply").c_str());
            rmdir(folder);
        });
        constexpr uint32_t side = 707, n = side + 1, triangles = 2 * side * side;  // 999,698
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fprintf(out,
                     "ply\nformat binary_little_endian 1.0\nelement vertex %u\nproperty float x\nproperty float y\n"
                     "property float z\nelement face %u\nproperty list uchar int vertex_indices\nend_header\n",
                     n * n, triangles);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j) {
                float p[3] = {float(i), float(j), static_cast<float>(std::sin(i * 0.05) * std::cos(j * 0.04) * 70)};
                std::fwrite(p, 4, 3, out);
            }
        for (uint32_t i = 0; i < side; ++i)
            for (uint32_t j = 0; j < side; ++j) {
                int32_t a = int32_t(i * n + j), b = a + int32_t(n), c = b + 1, d = a + 1;
                const int32_t corners[2][3] = {{a, b, c}, {a, c, d}};
                for (const auto& triangle : corners) {
                    std::fputc(3, out);
                    std::fwrite(triangle, 4, 3, out);
                }
            }
        std::fclose(out);
        return file;
    }();
    return path;
}

void readHere(benchmark::State& state) {
    for (auto _ : state) {
        Mesh mesh;
        std::string error;
        if (!readMesh(wavyPly(), mesh, error)) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(mesh.points.size());
    }
}

void readInTheBox(benchmark::State& state) {
    for (auto _ : state) {
        Mesh mesh;
        std::string error;
        if (!readMeshInBox(wavyPly(), {}, mesh, error)) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(mesh.points.size());
    }
}

}  // namespace

BENCHMARK(readHere)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readInTheBox)->Unit(benchmark::kMillisecond)->UseRealTime();
