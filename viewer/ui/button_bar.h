#pragma once
// The bar of twenty buttons and the mouse hit test.
#include "viewer/shell/viewer.h"

void drawButtonBar(Viewer& viewer);
// A command code 0..19 for the pointer's button (flashed), 4 below the bar, -1 for none.
int16_t buttonAtPointer(Viewer& viewer);
void flashButton(Viewer& viewer, int16_t code);
