#pragma once
// The machine's own 8x8 bitmap font for the printable ASCII characters.
#include <cstdint>

// Eight rows of a character, top first; bit 7 is the leftmost pixel. Characters outside
// 20h..7Eh give a hollow box.
const uint8_t* fontGlyph(unsigned char character);
