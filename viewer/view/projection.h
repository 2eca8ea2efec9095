#pragma once
// The per-frame update of the view state, the rotation and the perspective projection.
#include "viewer/view/screen.h"
#include "viewer/view/trig_tables.h"
#include "viewer/view/vertex_tables.h"
#include "viewer/view/view_state.h"

struct Rotated {
    int32_t x, y, z;
};

// The view of start-up and of Reset, centred on the screen.
void resetView(ViewState& view, const Screen& screen);
// Advances angles, drift and offsets; returns the frame's six table values.
FrameRotation advanceView(ViewState& view, const TrigTables& trig);
Rotated rotatePoint(const FrameRotation& rotation, int32_t x, int32_t y, int32_t z);
void projectVertices(const ViewState& view, const FrameRotation& rotation, VertexTables& tables);
