// What the reading box costs: a binary STL of a million triangles read here and read in the
// child process that hands the mesh back through a pipe.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "importer/mesh_box.h"

namespace {

// A wavy square of triangles as a binary STL, written once into a folder removed at exit.
const std::string& wavyStl() {
    static char folder[] = "/tmp/mesh-box-bench-XXXXXX";
    static const std::string path = [] {
        if (!mkdtemp(folder)) std::abort();
        std::string file = std::string(folder) + "/wavy.stl";
        std::atexit([] {
            unlink((std::string(folder) + "/wavy.stl").c_str());
            rmdir(folder);
        });
        constexpr uint32_t side = 707, triangles = 2 * side * side;  // 999,698
        std::FILE* out = std::fopen(file.c_str(), "wb");
        char header[80] = {};
        std::fwrite(header, 1, sizeof header, out);
        std::fwrite(&triangles, 4, 1, out);
        auto height = [](uint32_t i, uint32_t j) { return static_cast<float>(std::sin(i * 0.05) * std::cos(j * 0.04) * 70); };
        for (uint32_t i = 0; i < side; ++i)
            for (uint32_t j = 0; j < side; ++j) {
                float a[3] = {float(i), float(j), height(i, j)}, b[3] = {float(i + 1), float(j), height(i + 1, j)};
                float c[3] = {float(i + 1), float(j + 1), height(i + 1, j + 1)}, d[3] = {float(i), float(j + 1), height(i, j + 1)};
                const float* corners[2][3] = {{a, b, c}, {a, c, d}};
                for (auto& triangle : corners) {
                    float normal[3] = {0, 0, 1};
                    std::fwrite(normal, 4, 3, out);
                    for (const float* corner : triangle) std::fwrite(corner, 4, 3, out);
                    std::fwrite("\0\0", 1, 2, out);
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
        if (!readMesh(wavyStl(), mesh, error)) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(mesh.points.size());
    }
}

void readInTheBox(benchmark::State& state) {
    for (auto _ : state) {
        Mesh mesh;
        std::string error;
        if (!readMeshInBox(wavyStl(), {}, mesh, error)) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(mesh.points.size());
    }
}

}  // namespace

BENCHMARK(readHere)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(readInTheBox)->Unit(benchmark::kMillisecond)->UseRealTime();
