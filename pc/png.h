#pragma once
// PNG out and in, and the standard 16-colour palette.
#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r, g, b;
};

extern const Rgb standardPalette[16];

// Colour numbers to a palette PNG; twoColour shows 0,1 black and 2..15 white.
bool pngWriteIndexed(const std::string& path, const uint8_t* pixels, int width, int height, bool twoColour,
                     std::string& error);

struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
};
bool pngRead(const std::string& path, Picture& picture, std::string& error);
