#pragma once
// Two meshes alike to the bit: the same points in the same order (a -0 against a +0 is a
// difference), the same faces, lines and lone points.
#include <cstring>

#include "importer/mesh_fit.h"
#include "importer/mesh_reader.h"

inline bool sameMeshBits(const Mesh& a, const Mesh& b) {
    bool points = a.points.size() == b.points.size() &&
                  (a.points.empty() ||
                   std::memcmp(a.points.data(), b.points.data(), a.points.size() * sizeof(MeshPoint)) == 0);
    return points && a.faceCorners == b.faceCorners && a.faceSizes == b.faceSizes && a.lines.size() == b.lines.size() &&
           (a.lines.empty() || std::memcmp(a.lines.data(), b.lines.data(), a.lines.size() * sizeof(MeshEdge)) == 0) &&
           a.pointPrimitives == b.pointPrimitives;
}

// Two meshes that weld alike: the same points, positions, triangles, fan diagonals and lines.
inline bool sameWeldBits(const Mesh& a, const Mesh& b) {
    const Welded x = weldMesh(a), y = weldMesh(b);
    auto sameBytes = [](const auto& u, const auto& v) {
        return u.size() == v.size() && (u.empty() || std::memcmp(u.data(), v.data(), u.size() * sizeof(u[0])) == 0);
    };
    return sameBytes(x.points, y.points) && sameBytes(x.positions, y.positions) && x.triangles == y.triangles &&
           sameBytes(x.diagonals, y.diagonals) && sameBytes(x.lines, y.lines);
}
