#include "viewer/view/projection.h"
// STUB
void resetView(Viewer&) {}
FrameRotation advanceView(Viewer&) { return {}; }
Rotated rotatePoint(const FrameRotation&, int32_t x, int32_t y, int32_t z) { return {x, y, z}; }
void projectVertices(Viewer&, const FrameRotation&) {}
