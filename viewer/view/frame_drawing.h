#pragma once
// Which members a frame draws, in which order, and the slot-by-slot drawing.
#include "viewer/shell/viewer.h"

// The members whose two ends are both projected, with their mean depths.
void buildDrawList(Viewer& viewer);
// Far to near by depth key: a Shell sort whose order for equal keys is part of the picture.
void sortDrawList(Viewer& viewer);
// The frame delay, then each slot's old line erased just before its new line is drawn.
void drawModel(Viewer& viewer);
