#pragma once
// The standard 16-colour palette, shared by every picture the machine shows or writes.
#include <cstdint>

struct Rgb {
    uint8_t r, g, b;
};

extern const Rgb standardPalette[16];
