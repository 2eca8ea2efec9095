#pragma once
// A printed page as a PNG picture.
#include <string>

#include "paper/escp.h"

// A blank page's PNG, made once for a print: every blank sheet of it is the same picture.
struct BlankPng {
    int width = 0, height = 0;
    std::string bytes;
};

// The page at the printer's resolution, or with paperLook the 360-dpi picture of round dots.
bool pngPageWrite(const std::string& path, const EscpPage& page, bool paperLook, BlankPng& blank, std::string& error);
