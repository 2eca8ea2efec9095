#pragma once
// The screen that the viewer draws on and reads its input from.
#include <cstdint>

#include "pc/machine/pc.h"

struct Screen {
    Pc* pc = nullptr;
    int16_t mousePresent = 0;  // as the mouse reset gave it: 0 without a driver
    int16_t maxX = 0, maxY = 0;  // the largest coordinates of the graphics mode
};
