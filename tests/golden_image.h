#pragma once
// Golden pictures: tests/golden/NAME.png holds what a screen must look like. On a mismatch the
// actual picture and a diff (mismatching pixels light red, matching ones that are not black
// dark grey) are written to the test's working directory as NAME-actual.png and
// NAME-diff.png. With UPDATE_GOLDEN=1 in the environment the golden picture is written
// instead; nothing else ever writes it.
#include <cstdint>
#include <string>

#include "pc/core/display_memory.h"

// The display as it is now.
void expectGolden(const DisplayMemory& display, const std::string& name);
// Colour numbers of a picture; twoColour shows 0,1 black and 2..15 white.
void expectGoldenPixels(const uint8_t* pixels, int width, int height, bool twoColour, const std::string& name);
// A PNG that a program wrote (a script's snap, PrtSc, pc-display save).
void expectGoldenFile(const std::string& pngPath, const std::string& name);
