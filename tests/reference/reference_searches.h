#pragma once
// The plain searches that the viewer's indexed ones must match, kept for tests, benchmarks
// and the fuzz targets alone: every line against every pair of others, every end point
// against every earlier entry.
#include <cstdint>

#include "viewer/view/face_search.h"
#include "viewer/view/model.h"
#include "viewer/view/vertex_tables.h"

struct DirectFaceSearch {
    const DrawSlot* slots = nullptr;
    int16_t count = 0;
    int16_t i = 0, k = 0, j = 0;  // the next closing line j to try for the lines i and k
    PendingFaces pending;
};

void startDirectFaceSearch(DirectFaceSearch& search, const DrawSlot* slots, int16_t count);
// Writes up to capacity faces; fewer only when the search is complete (0: nothing left).
int nextDirectFaces(DirectFaceSearch& search, Face* out, int capacity);

// The shared-vertex tables by the direct search, for storage already allocated.
void matchVerticesDirect(const Model& model, VertexTables& tables);
