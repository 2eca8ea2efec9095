#pragma once
// Building the shared-vertex tables once at start-up.
#include "viewer/shell/viewer.h"

void allocateVertexStorage(Viewer& viewer);
void buildVertexTables(Viewer& viewer);
