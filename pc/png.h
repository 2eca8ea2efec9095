#pragma once
// PNG out and in.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/palette.h"

// Colour numbers to a palette PNG; twoColour shows 0,1 black and 2..15 white.
// The file is opened under the rules of pc/file_policy.h (an existing regular file is
// overwritten; links, devices and directories are refused and left as they were).
bool pngWriteIndexed(const std::string& path, const uint8_t* pixels, int width, int height, bool twoColour,
                     std::string& error);
// The same into a descriptor already opened for it, which is closed; name is for messages.
bool pngWriteIndexedTo(int fd, const std::string& name, const uint8_t* pixels, int width, int height, bool twoColour,
                       std::string& error);

struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
};
// The whole picture, up to pngWholePixels pixels.
bool pngRead(const std::string& path, Picture& picture, std::string& error);

// A picture read one row at a time, so that memory holds one row, not the picture: sides up
// to 16384 pixels; an interlaced picture, which can only be decoded whole, up to pngWholePixels.
constexpr uint64_t pngWholePixels = uint64_t(1) << 25;
struct PngRowReader;
struct PngRows {
    int width = 0, height = 0;
    int nextRow = 0;
    bool interlaced = false;
    std::string name;  // the path as messages show it
    PngRowReader* reader = nullptr;
};
bool pngOpenRows(const std::string& path, PngRows& rows, std::string& error);
// The next row, top to bottom; false with a message when the file is damaged there.
bool pngReadRow(PngRows& rows, std::vector<Rgb>& row, std::string& error);
void pngCloseRows(PngRows& rows);
