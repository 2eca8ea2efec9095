#pragma once
// Graphics start-up, the screen layout and the frame around the drawing viewport.
#include "viewer/shell/viewer.h"

// 0 when the screen is ready; ends the program when no graphics mode can be set.
int startGraphics(Viewer& viewer);
// The frame below the bar; leaves the drawing viewport current and cleared, colour 15.
void drawFrame(Viewer& viewer);
// The drawing viewport made current again, without clearing it.
void setDrawingViewport(const Viewer& viewer);
// The adapter's name for a driver number as detection gives it; "" outside the table.
const char* adapterName(int driver);
