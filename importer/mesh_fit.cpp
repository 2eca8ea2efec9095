#include "importer/mesh_fit.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A simplification in steps: first once to a few thousand triangles, then a search for the
// largest count that fits, each trial on the small mesh; so the whole fit stays O(n log n).
constexpr size_t firstStepTriangles = 4000;
constexpr float anyError = 1.0f;      // the whole size of the mesh: the count alone decides
constexpr double flatSine = 0.01;     // normals closer than about half a degree: one plane

using Vector = std::array<double, 3>;

Vector minus(const MeshPoint& a, const MeshPoint& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vector normal(const std::vector<uint32_t>& triangles, size_t t, const std::vector<MeshPoint>& points) {
    const MeshPoint& a = points[triangles[3 * t]];
    return cross(minus(points[triangles[3 * t + 1]], a), minus(points[triangles[3 * t + 2]], a));
}

bool onePlane(const Vector& n, const Vector& m) {
    Vector c = cross(n, m);
    double size = std::sqrt(dot(n, n) * dot(m, m));
    return dot(n, m) > 0 && std::sqrt(dot(c, c)) <= flatSine * size;
}

// The welded mesh the simplifier works on: coincident points made one, coordinates as floats.
struct Welded {
    std::vector<float> positions;  // x, y, z a point
    std::vector<MeshPoint> points;
    std::vector<uint32_t> triangles;
    std::vector<MeshEdge> lines;
};

Welded weld(const Mesh& mesh) {
    Welded welded;
    std::vector<float> all;
    all.reserve(mesh.points.size() * 3);
    for (const MeshPoint& p : mesh.points) {
        all.push_back(static_cast<float>(p.x));
        all.push_back(static_cast<float>(p.y));
        all.push_back(static_cast<float>(p.z));
    }
    std::vector<unsigned> remap(mesh.points.size());
    size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, mesh.points.size(), all.data(),
                                                mesh.points.size(), 3 * sizeof(float));
    welded.positions.resize(unique * 3);
    meshopt_remapVertexBuffer(welded.positions.data(), all.data(), mesh.points.size(), 3 * sizeof(float), remap.data());
    welded.points.resize(unique);
    for (size_t i = 0; i < mesh.points.size(); ++i) welded.points[remap[i]] = mesh.points[i];
    const std::vector<uint32_t> corners = meshTriangles(mesh);
    welded.triangles.reserve(corners.size());
    for (size_t t = 0; t + 2 < corners.size(); t += 3) {
        // degenerate triangles give the simplifier nothing
        uint32_t a = remap[corners[t]], b = remap[corners[t + 1]], c = remap[corners[t + 2]];
        if (a != b && b != c && c != a) welded.triangles.insert(welded.triangles.end(), {a, b, c});
    }
    for (const MeshEdge& line : mesh.lines) welded.lines.push_back({remap[line.a], remap[line.b]});
    return welded;
}

// The sloppy simplifier ignores the mesh's topology: the fallback for a mesh whose winding or
// seams keep the careful one from taking it apart far enough (its triangles stay triangles).
std::vector<uint32_t> simplified(const Welded& welded, const std::vector<uint32_t>& triangles, size_t target,
                                 bool sloppy, float& error) {
    std::vector<uint32_t> out(triangles.size());
    size_t n = sloppy ? meshopt_simplifySloppy(out.data(), triangles.data(), triangles.size(), welded.positions.data(),
                                               welded.points.size(), 3 * sizeof(float), target * 3, anyError, &error)
                      : meshopt_simplify(out.data(), triangles.data(), triangles.size(), welded.positions.data(),
                                         welded.points.size(), 3 * sizeof(float), target * 3, anyError, 0, &error);
    out.resize(n);
    return out;
}

WireModel modelOf(const Welded& welded, const std::vector<uint32_t>& triangles, bool dropFlat) {
    std::vector<MeshEdge> edges;
    addTriangleSides(triangles, welded.points, dropFlat, edges);
    edges.insert(edges.end(), welded.lines.begin(), welded.lines.end());
    return buildWireModel(welded.points, edges, 1);
}

}  // namespace

std::vector<uint32_t> meshTriangles(const Mesh& mesh) {
    std::vector<uint32_t> triangles;
    size_t count = 0;
    for (uint32_t n : mesh.faceSizes) count += n - 2;
    triangles.reserve(3 * count);
    size_t at = 0;
    for (uint32_t n : mesh.faceSizes) {
        for (uint32_t c = 1; c + 1 < n; ++c)
            triangles.insert(triangles.end(), {mesh.faceCorners[at], mesh.faceCorners[at + c], mesh.faceCorners[at + c + 1]});
        at += n;
    }
    return triangles;
}

void addTriangleSides(const std::vector<uint32_t>& triangles, const std::vector<MeshPoint>& points, bool dropFlat,
                      std::vector<MeshEdge>& edges) {
    struct Side {
        uint32_t low, high;
        size_t triangle;
    };
    std::vector<Side> sides;
    sides.reserve(triangles.size());
    for (size_t t = 0; t < triangles.size() / 3; ++t)
        for (int k = 0; k < 3; ++k) {
            uint32_t a = triangles[3 * t + k], b = triangles[3 * t + (k + 1) % 3];
            sides.push_back({std::min(a, b), std::max(a, b), t});
        }
    std::sort(sides.begin(), sides.end(),
              [](const Side& p, const Side& q) { return p.low != q.low ? p.low < q.low : p.high < q.high; });
    for (size_t i = 0; i < sides.size();) {
        size_t j = i;
        while (j < sides.size() && sides[j].low == sides[i].low && sides[j].high == sides[i].high) ++j;
        bool flat = dropFlat && j - i == 2 &&
                    onePlane(normal(triangles, sides[i].triangle, points), normal(triangles, sides[i + 1].triangle, points));
        if (!flat) edges.push_back({sides[i].low, sides[i].high});
        i = j;
    }
}

namespace {

// The most triangles that fit the viewer's limits with one simplifier; false when none do.
bool largestFit(const Welded& welded, bool dropFlat, bool sloppy, std::vector<uint32_t>& best, float& error) {
    float firstError = 0;
    std::vector<uint32_t> working = welded.triangles;
    if (working.size() / 3 > firstStepTriangles)
        working = simplified(welded, working, firstStepTriangles, sloppy, firstError);

    // The largest target whose result fits; a smaller target never keeps more triangles.
    size_t low = 0, high = working.size() / 3;
    bool found = false;
    while (low <= high) {
        size_t middle = low + (high - low) / 2;
        float trialError = 0;
        std::vector<uint32_t> trial = simplified(welded, working, middle, sloppy, trialError);
        if (!trial.empty() && fitsViewerLimits(modelOf(welded, trial, dropFlat))) {
            if (!found || trial.size() > best.size()) best = std::move(trial), error = firstError + trialError;
            found = true;
            low = middle + 1;
        } else {
            if (middle == 0) break;
            high = middle - 1;
        }
    }
    return found;
}

}  // namespace

WireModel fitMesh(const Mesh& mesh, bool dropFlat, FitReport& report) {
    Welded welded = weld(mesh);
    report.trianglesBefore = welded.triangles.size() / 3;
    std::vector<uint32_t> best;
    float error = 0;
    if (!largestFit(welded, dropFlat, false, best, error) && !largestFit(welded, dropFlat, true, best, error)) {
        // the lines alone are over the limits: merge on a grid
        MeshEdges edges = meshOutlines(mesh);
        WireModel model = buildWireModel(edges, 1);
        report.grid = fitWireModel(edges, model);
        return model;
    }
    report.trianglesKept = best.size() / 3;
    report.error = static_cast<double>(error);
    return modelOf(welded, best, dropFlat);
}
