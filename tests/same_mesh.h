#pragma once
// Two meshes alike to the bit: the same points in the same order (a -0 against a +0 is a
// difference), the same faces, lines and lone points.
#include <cstring>

#include "importer/mesh_reader.h"

inline bool sameMeshBits(const Mesh& a, const Mesh& b) {
    bool points = a.points.size() == b.points.size() &&
                  (a.points.empty() ||
                   std::memcmp(a.points.data(), b.points.data(), a.points.size() * sizeof(MeshPoint)) == 0);
    return points && a.faceCorners == b.faceCorners && a.faceSizes == b.faceSizes && a.lines.size() == b.lines.size() &&
           (a.lines.empty() || std::memcmp(a.lines.data(), b.lines.data(), a.lines.size() * sizeof(MeshEdge)) == 0) &&
           a.pointPrimitives == b.pointPrimitives;
}
