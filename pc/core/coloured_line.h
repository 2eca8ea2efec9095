#pragma once
// A line of a run drawn in one call, as the graphics layer takes it and the raster draws it.
#include <cstdint>

struct ColouredLine {
    int16_t x1, y1, x2, y2;  // its ends, from the origin of the run
    uint8_t colour;
};
