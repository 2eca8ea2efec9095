#pragma once
// Graphics start-up, the screen layout and the frame around the drawing viewport.
#include "viewer/shell/viewer.h"

// 0 when the screen is ready; ends the program when no graphics mode can be set.
int startGraphics(Viewer& viewer);
void drawFrame(Viewer& viewer);
