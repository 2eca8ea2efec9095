#pragma once
// Which members a frame draws, in which order, and the slot-by-slot drawing.
#include "viewer/view/draw_list.h"
#include "viewer/view/model.h"
#include "viewer/view/screen.h"
#include "viewer/view/trig_tables.h"
#include "viewer/view/vertex_tables.h"
#include "viewer/view/view_state.h"

// The members whose two ends are both projected, with their mean depths.
void buildDrawList(const Model& model, const VertexTables& vertices, DrawState& draw);
// Far to near by depth key: a Shell sort whose order for equal keys is part of the picture.
void sortDrawList(DrawState& draw);
// The next frame's draw list, nothing drawn: the view advanced, the points projected, the
// members listed and, unless Smooth is on, put in depth order.
void computeFrame(const Model& model, const TrigTables& trig, ViewState& view, VertexTables& vertices,
                  DrawState& draw);
// Each slot's old line erased just before its new line is drawn (the frame delay and the
// pointer's hiding come first: the shell's).
void drawModel(const Screen& screen, const ViewState& view, const VertexTables& vertices, DrawState& draw);
