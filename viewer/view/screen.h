#pragma once
// The screen that the viewer draws on: the graphics mode's size, and whether a mouse pointer
// has to be hidden before drawing.
#include <cstdint>

struct Screen {
    int16_t mousePresent = 0;  // as the mouse reset gave it: 0 without a driver
    int16_t maxX = 0, maxY = 0;  // the largest coordinates of the graphics mode
};
