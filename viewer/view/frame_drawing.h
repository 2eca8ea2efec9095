#pragma once
// Which members a frame draws, in which order, and the slot-by-slot drawing.
#include "viewer/shell/viewer.h"

void buildDrawList(Viewer& viewer);
void sortDrawList(Viewer& viewer);
void drawModel(Viewer& viewer);
