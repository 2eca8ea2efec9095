#pragma once
// Shared vertices: which member ends are the same point, and the points a frame transforms.
#include <cstdint>
#include <vector>

#include "viewer/view/model.h"

struct Endpoint {
    int16_t x, y, z;
};

// The projected x of a point too near the eye: a member with such an end is not drawn.
constexpr int16_t clippedMark = -1000;

struct ProjectedPoint {
    int16_t x, y, depth;  // x = clippedMark, y = 0: too near the eye
};

struct VertexTables {
    std::vector<Endpoint> endpointTable;     // 2 x memberCount: entry 2i start of member i, 2i + 1 its end
    std::vector<ProjectedPoint> projected;   // one record per endpoint entry
    int16_t startVertex[memberLimit] = {};
    int16_t endVertex[memberLimit] = {};
    // A loaded model has at most nodeLimit distinct points; the room for every endpoint keeps
    // tables built from any member list in bounds.
    int16_t activeVertices[2 * memberLimit] = {};
    int16_t activeCount = 0;
};
