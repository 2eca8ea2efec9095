/*
 * Reading and writing both report failure and leave the error text unset.
 */
#include "pc/png.h"
// STUB
const Rgb standardPalette[16] = {};
bool pngWriteIndexed(const std::string&, const uint8_t*, int, int, bool, std::string&) { return false; }
bool pngRead(const std::string&, Picture&, std::string&) { return false; }
