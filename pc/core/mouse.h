#pragma once
// The mouse as its driver keeps it: where the pointer is and which buttons are down. The
// window, the script and the driver fill it.
#include <cstdint>

#include "pc/core/keys.h"  // the button bits

struct Mouse {
    bool installed = true;  // false: PC_MOUSE=0, or always in the printer
    int16_t x = 0, y = 0;   // mode pixels, clamped to the adapter's graphics screen
    uint16_t buttons = 0;   // bit 0 left, bit 1 right, bit 2 middle
    uint16_t pressed = 0;   // went down since the last button read, which reports them once (quick clicks)
    bool pointerShown = false;
    int16_t maxX = 639, maxY = 479;  // clamp range of the adapter's graphics screen
};

// Moves the pointer, clamped as a mouse driver does (the window and the script use it).
void mouseMoveTo(Mouse& mouse, int x, int y);
