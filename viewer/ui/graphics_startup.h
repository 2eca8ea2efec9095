#pragma once
// Graphics start-up: the mode, the bar, the frame and the title.
#include <cstdint>

#include "pc/machine/pc.h"
#include "viewer/view/screen.h"

enum class GraphicsOutcome : uint8_t {
    ready,       // the screen is drawn and the title was acknowledged
    noGraphics,  // no graphics mode could be set: the screen is still in text mode
};

// Sets the detected adapter's graphics mode and fills in the screen's size; then the bar,
// the frame and the title until a key or click, and the frame again.
GraphicsOutcome startGraphics(Pc& pc, Screen& screen);
// The frame below the bar; leaves the drawing viewport current and cleared, colour 15.
void drawFrame(const Screen& screen);
