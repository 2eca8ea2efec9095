#include "pc/font8x8.h"
// STUB
const uint8_t* fontGlyph(unsigned char) { static const uint8_t blank[8] = {}; return blank; }
