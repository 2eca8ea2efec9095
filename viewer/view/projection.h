#pragma once
// The per-frame update of the view state, the rotation and the perspective projection.
#include "viewer/shell/viewer.h"

struct Rotated {
    int32_t x, y, z;
};

void resetView(Viewer& viewer);
// Advances angles, drift and offsets; returns the frame's six table values.
FrameRotation advanceView(Viewer& viewer);
Rotated rotatePoint(const FrameRotation& rotation, int32_t x, int32_t y, int32_t z);
void projectVertices(Viewer& viewer, const FrameRotation& rotation);
