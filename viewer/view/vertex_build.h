#pragma once
// Building the shared-vertex tables once at start-up.
#include "viewer/shell/viewer.h"

// Room for 2 x memberCount endpoints and projected points; the limits message when there is none.
void allocateVertexStorage(Viewer& viewer);
void buildVertexTables(Viewer& viewer);

// The two ways of building the same tables from a model, for storage already allocated:
// by sorting the endpoints, and by the direct search of every earlier entry.
void matchVertices(const Model& model, VertexTables& tables);
void matchVerticesDirect(const Model& model, VertexTables& tables);
