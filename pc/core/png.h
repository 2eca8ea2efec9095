#pragma once
// PNG out and in.
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "pc/core/palette.h"

// A pixel's shape, as a PNG's pHYs chunk gives it: pixels per unit across and down; 0, 0: no chunk.
struct PixelAspect {
    uint32_t across = 0, down = 0;
};
// The shape that makes a screen of width x height look as the monitor's 4:3 picture showed it
// (640x200: pixels 2.4 times as tall as wide; 640x480: square). A pixel is 4 / width wide and
// 3 / height tall, so across:down is 3 width : 4 height, in lowest terms.
inline PixelAspect screenPixelAspect(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const uint32_t across = 3 * uint32_t(width), down = 4 * uint32_t(height);
    const uint32_t common = std::gcd(across, down);
    return PixelAspect{across / common, down / common};
}

// Colour numbers to a palette PNG; twoColour shows 0,1 black and 2..15 white; a screen's
// snapshot carries its pixel aspect, the pixels stay as they are.
// The picture is written whole under the rules of pc/file_policy.h: beside the path, then
// renamed over it, so a failure leaves an old picture as it was; links, devices, directories
// and other users' files are refused and left as they were.
bool pngWriteIndexed(const std::string& path, const uint8_t* pixels, int width, int height, bool twoColour,
                     std::string& error, PixelAspect aspect = {});
// The same into a descriptor opened for it, which stays open; name is for messages.
bool pngWriteIndexedTo(int fd, const std::string& name, const uint8_t* pixels, int width, int height, bool twoColour,
                       std::string& error, PixelAspect aspect = {});

// The same PNG as bytes in memory.
bool pngEncodeIndexed(const uint8_t* pixels, int width, int height, bool twoColour, std::string& bytes,
                      std::string& error, PixelAspect aspect = {});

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
