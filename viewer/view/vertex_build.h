#pragma once
// Building the shared-vertex tables once at start-up.
#include "viewer/view/model.h"
#include "viewer/view/vertex_tables.h"

// Room for 2 x memberCount endpoints and projected points; false when there is none.
[[nodiscard]] bool allocateVertexStorage(const Model& model, VertexTables& tables);
// The tables of a model, for storage already allocated, by sorting the endpoints.
void buildVertexTables(const Model& model, VertexTables& tables);
// Entry 2i the start of member i, entry 2i + 1 its end.
void fillEndpoints(const Model& model, VertexTables& tables);
// True when some three members join three points in a ring: a face that Hide can paint.
bool membersCloseTriangle(const Model& model, const VertexTables& tables);
