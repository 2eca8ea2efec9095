// The importer on big meshes. A wavy sphere of 10^6 triangles is written as a binary STL
// (every triangle with corners of its own, as STL has them), then read alone (by the importer's
// own binary STL reader, which is also set against Assimp's reading and gathering of it) and
// opened whole as `morvex MESH` does (read, counted, welded, simplified to the limits); the
// opening's ratio to the reading of the same run says what the importer adds. Times are
// processor time, a reading box's (for other formats) with the opening's. The part after the
// reading (welded, oriented, counted, simplified, sized) is also timed alone, against the
// reading of the same run. The
// fit of an indexed mesh, from 8,000 to 500,000 triangles, should grow as n log n (one
// simplification of the whole mesh, then trials on a small one). The checks of an OBJ of 10^6
// triangles are set against Assimp's reading of it. The simplifier's first call on the whole
// mesh, as the fit makes it, is set against the whole opening of the same run: the part of the
// opening that is meshoptimizer's own. The stages between the weld and the fit (sides, turning,
// drawn edges, counts, near weld, tiny parts) are set against that first call in the same run.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <meshoptimizer.h>

#include "bench/scratch_dir.h"
#include "importer/binary_stl.h"
#include "importer/mesh_fit.h"
#include "importer/mesh_import.h"
#include "importer/mesh_parts.h"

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

// Two times summed over the iterations, as milliseconds an iteration, and the ratio of the
// measured one to the reference.
struct SummedTime {
    const char* name;
    double seconds;
};

void countTimes(benchmark::State& state, SummedTime measured, SummedTime reference, const char* ratio) {
    const double n = double(state.iterations());
    state.counters[measured.name] = 1e3 * measured.seconds / n;
    state.counters[reference.name] = 1e3 * reference.seconds / n;
    state.counters[ratio] = measured.seconds / reference.seconds;
}

// The 10^6-triangle mesh as the importer reads it; false, the run skipped, on an error.
bool readMillionTriangles(benchmark::State& state, Mesh& mesh) {
    std::string error;
    if (readMesh(millionTriangles(), mesh, error)) return true;
    state.SkipWithError(error.c_str());
    return false;
}

// What is set against the reading: the whole opening as `morvex MESH` does it (read again, in
// the box where it takes one), or the model of the mesh just read, as wireMesh makes it.
enum class AfterReading { wholeOpening, wireModel };

// The reading alone, then the step, in turn in every iteration; the time reported is the
// step's, the counters give both and their ratio.
void againstReading(benchmark::State& state, AfterReading step) {
    if (millionTriangles().empty()) return state.SkipWithError("the mesh could not be written");
    double reading = 0, stepping = 0;
    ImportOptions options;
    options.fit = true;
    for (auto _ : state) {
        double start = processorSeconds();
        Mesh mesh;
        if (!readMillionTriangles(state, mesh)) return;
        benchmark::DoNotOptimize(mesh.points.data());
        if (step == AfterReading::wholeOpening) mesh = Mesh{};
        else turnToViewerFrame(mesh, UpAxis::z);
        double read = processorSeconds();
        ImportResult result = step == AfterReading::wholeOpening ? importMesh(millionTriangles(), options)
                                                                 : wireMesh(mesh, "sphere.stl", options);
        if (!result.ok || !result.fit.fitted) return state.SkipWithError("no fit");
        double done = processorSeconds();
        reading += read - start;
        stepping += done - read;
        state.SetIterationTime(done - read);
    }
    if (step == AfterReading::wholeOpening) countTimes(state, {"open_ms", stepping}, {"read_ms", reading}, "open_over_read");
    else countTimes(state, {"wire_ms", stepping}, {"read_ms", reading}, "wire_over_read");
}

// The processor time of Assimp's reading and gathering of a checked file in this process, or
// -1 when it fails.
double assimpSeconds(const std::string& path) {
    double start = processorSeconds();
    Mesh mesh;
    std::string error;
    if (!readCheckedMesh(path, mesh, error)) return -1;
    benchmark::DoNotOptimize(mesh.points.data());
    mesh = Mesh{};
    return processorSeconds() - start;
}

// The wavy square of 999,698 triangles as an OBJ, written once.
const std::string& wavyObj() {
    static const std::string path = [] {
        const std::string file = benchScratchDir("import-bench") + "/square.obj";
        const Mesh mesh = wavySquare(707);
        std::FILE* out = std::fopen(file.c_str(), "w");
        if (!out) return std::string();
        for (const MeshPoint& p : mesh.points) std::fprintf(out, "v %g %g %.6f\n", p.x, p.y, p.z);
        for (size_t f = 0; f < mesh.faceCorners.size(); f += 3)
            std::fprintf(out, "f %u %u %u\n", mesh.faceCorners[f] + 1, mesh.faceCorners[f + 1] + 1, mesh.faceCorners[f + 2] + 1);
        return std::fclose(out) == 0 ? file : std::string();
    }();
    return path;
}

// What the importer does itself on a big file, set against Assimp's reading and gathering of
// the same file in this process: its reading of the binary STL (what the reading box's child did
// for it, before the hand-over), or its checks of the OBJ before Assimp reads it (the lines
// counted, the coordinates checked for numbers that are not finite).
enum class OwnStep { binaryStlReading, objChecks };

const std::string& ownStepFile(OwnStep step) { return step == OwnStep::objChecks ? wavyObj() : millionTriangles(); }

bool runOwnStep(OwnStep step) {
    std::string error;
    if (step == OwnStep::objChecks) return checkMeshFile(wavyObj(), error);
    Mesh mesh;
    bool read = readBinaryStl(millionTriangles(), mesh, error) == BinaryStlReading::read;
    benchmark::DoNotOptimize(mesh.points.data());
    return read;
}

void ownAgainstAssimp(benchmark::State& state, OwnStep step) {
    if (ownStepFile(step).empty()) return state.SkipWithError("the mesh could not be written");
    double own = 0, assimp = 0;
    for (auto _ : state) {
        double start = processorSeconds();
        if (!runOwnStep(step)) return state.SkipWithError("the importer's own step failed");
        double ownDone = processorSeconds();
        double assimpRead = assimpSeconds(ownStepFile(step));
        if (assimpRead < 0) return state.SkipWithError("Assimp did not read the mesh");
        own += ownDone - start;
        assimp += assimpRead;
        state.SetIterationTime(ownDone - start);
    }
    countTimes(state, {"own_ms", own}, {"assimp_ms", assimp}, "own_over_assimp");
}

// The 10^6-triangle mesh read a point a place, turned and welded, as importMesh has it before
// the stages that follow.
bool readWelded(benchmark::State& state, Welded& welded) {
    Mesh mesh;
    std::string error;
    if (!readMesh(millionTriangles(), mesh, error, CornerPoints::shared)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    turnToViewerFrame(mesh, UpAxis::z);
    welded = weldMesh(mesh);
    return true;
}

// The stages that wireMesh runs on a mesh over the limits between the weld and the fit: the
// counts, the near weld and the tiny parts. False, the run skipped, for a mesh that fits.
bool runStagesBeforeTheFit(benchmark::State& state, Welded& welded) {
    ImportOptions options;
    options.fit = true;
    SideList sides = sortedSides(welded.triangles, welded.points.size());
    const Turning turning = orientTriangles(welded.triangles, sides);
    const WireCounts counts = countWireModel(welded.points, drawnEdges(welded, sides, edgeRuleOf(options)));
    if (fitsViewerLimits(counts)) {
        state.SkipWithError("the mesh fits as it is");
        return false;
    }
    weldNearPoints(welded, sides, turning);
    sides = {};
    dropTinyParts(welded);
    return true;
}

// The processor time of the simplifier's first call on the whole mesh, as the fit makes it.
double firstSimplificationSeconds(const Welded& welded) {
    std::vector<uint32_t> out = welded.triangles;
    float error = 0;
    double start = processorSeconds();
    out.resize(meshopt_simplify(out.data(), out.data(), out.size(), welded.positions.data(), welded.points.size(),
                                3 * sizeof(float), firstStepTriangles * 3, 1.0f, 0, &error));
    benchmark::DoNotOptimize(out.data());
    return processorSeconds() - start;
}

void simplifierInOpening(benchmark::State& state) {
    if (millionTriangles().empty()) return state.SkipWithError("the mesh could not be written");
    double opening = 0, simplifying = 0;
    ImportOptions options;
    options.fit = true;
    for (auto _ : state) {
        double start = processorSeconds();
        if (!importMesh(millionTriangles(), options).ok) return state.SkipWithError("no fit");
        opening += processorSeconds() - start;
        Welded welded;
        if (!readWelded(state, welded) || !runStagesBeforeTheFit(state, welded)) return;
        const double simplified = firstSimplificationSeconds(welded);
        simplifying += simplified;
        state.SetIterationTime(simplified);
    }
    countTimes(state, {"simplify_ms", simplifying}, {"open_ms", opening}, "simplify_over_open");
}

// The stages between the weld and the fit, then the simplifier's first call on what they leave.
void stagesAgainstSimplifier(benchmark::State& state) {
    if (millionTriangles().empty()) return state.SkipWithError("the mesh could not be written");
    double staging = 0, simplifying = 0;
    for (auto _ : state) {
        Welded welded;
        if (!readWelded(state, welded)) return;
        double start = processorSeconds();
        if (!runStagesBeforeTheFit(state, welded)) return;
        const double staged = processorSeconds() - start;
        staging += staged;
        simplifying += firstSimplificationSeconds(welded);
        state.SetIterationTime(staged);
    }
    countTimes(state, {"stages_ms", staging}, {"simplify_ms", simplifying}, "stages_over_simplify");
}

}  // namespace

BENCHMARK(fitOverTheLimits)->RangeMultiplier(2)->Range(64, 512)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
BENCHMARK_CAPTURE(againstReading, openAgainstReading, AfterReading::wholeOpening)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(againstReading, wireAgainstReading, AfterReading::wireModel)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(ownAgainstAssimp, binaryStl, OwnStep::binaryStlReading)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(ownAgainstAssimp, objChecks, OwnStep::objChecks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(simplifierInOpening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(stagesAgainstSimplifier)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
