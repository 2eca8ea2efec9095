#pragma once
// The edges drawn of a mesh's triangles, and the fit: simplification by geometric error
// (meshoptimizer) down to the largest mesh whose drawn nodes and members fit the viewer's
// limits; lines are kept as they are.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "importer/mesh_import.h"
#include "importer/mesh_sides.h"

// Which sides are drawn: a side that exactly two triangles share is left out when their
// planes meet at no more than foldDegrees (below 0: every side is drawn).
struct EdgeRule {
    double foldDegrees = -1;
    bool triangulate = false;  // add back left-out sides between drawn nodes while the limits allow
};

// The rule of the import's options: the flat sides only with --keep-flat, the creases only with
// --edges features.
EdgeRule edgeRuleOf(const ImportOptions& options);

// The mesh with coincident points made one, as the simplifier and the side test take it.
struct Welded {
    std::vector<float> positions;  // x, y, z a point
    std::vector<MeshPoint> points;
    std::vector<uint32_t> triangles;  // the polygons split as fans from their first corner
    std::vector<MeshEdge> diagonals;  // the inner sides of those fans: never drawn as edges
    std::vector<MeshEdge> lines;
};

Welded weldMesh(const Mesh& mesh);

// The fit simplifies in steps: first once to a few thousand triangles, then a search for the
// largest count that fits, each trial on the small mesh; so the whole fit stays O(n log n).
constexpr size_t firstStepTriangles = 4000;
// The drawn edges of the mesh as read: its triangles' sides by the rule and its lines, then
// straight chains through points that join nothing else made one edge each.
// sides: sortedSides of its triangles.
std::vector<MeshEdge> drawnEdges(const Welded& welded, const SideList& sides, const EdgeRule& rule);
// The model of those edges; with rule.triangulate the left-out sides between its nodes are
// added while the limits allow.
WireModel modelOfMesh(const Welded& welded, const SideList& sides, const EdgeRule& rule);
// The fitted model; report says what was kept.
WireModel fitMesh(const Welded& welded, const EdgeRule& rule, FitReport& report);
