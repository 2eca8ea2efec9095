#pragma once
// A printed page as a PNG picture.
#include <string>

#include "paper/escp.h"

// The page at the printer's resolution, or with paperLook the 360-dpi picture of round dots.
bool pngPageWrite(const std::string& path, const EscpPage& page, bool paperLook, std::string& error);
