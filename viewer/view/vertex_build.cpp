#include "viewer/view/vertex_build.h"
// STUB
void allocateVertexStorage(Viewer&) {}
void buildVertexTables(Viewer&) {}
