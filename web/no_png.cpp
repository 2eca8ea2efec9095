#include "pc/core/png.h"

// PNG for the web build, which has no libpng: the page saves screens through its canvas, and
// a script's snapshot, the one other writer, has no file to go to there.

bool pngWriteIndexed(const std::string& path, const uint8_t*, int, int, bool, std::string& error, PixelAspect) {
    error = "cannot write " + path + ": the web build writes no PNG files";
    return false;
}

bool pngRead(const std::string& path, Picture&, std::string& error) {
    error = "cannot read " + path + ": the web build reads no PNG files";
    return false;
}
