#pragma once
// Simplifies the triangles of a mesh by their geometric error (meshoptimizer) down to the
// largest mesh whose nodes and members fit the viewer's limits; lines are kept as they are.
#include <cstdint>
#include <vector>

#include "importer/mesh_import.h"

// The faces of the mesh split into triangles (a polygon as a fan from its first corner).
std::vector<uint32_t> meshTriangles(const Mesh& mesh);
// The sides of the triangles; with dropFlat, a side that exactly two triangles of one plane share is left out.
void addTriangleSides(const std::vector<uint32_t>& triangles, const std::vector<MeshPoint>& points, bool dropFlat,
                      std::vector<MeshEdge>& edges);
// The fitted model; report says what was kept.
WireModel fitMesh(const Mesh& mesh, bool dropFlat, FitReport& report);
