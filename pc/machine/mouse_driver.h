#pragma once
// The interrupt 33h mouse driver, and the five mouse operations a program makes through it.
// Each operation writes its trace line; function 3 (buttons) feeds the input script.
#include <cstdint>

#include "pc/core/keys.h"  // the button bits

struct Pc;

struct Mouse {
    bool installed = true;  // false: PC_MOUSE=0, or always in the printer
    int16_t x = 0, y = 0;   // mode pixels, clamped to the adapter's graphics screen
    uint16_t buttons = 0;   // bit 0 left, bit 1 right, bit 2 middle
    uint16_t pressed = 0;   // went down since the last button read, which reports them once (quick clicks)
    bool pointerShown = false;
    int16_t maxX = 639, maxY = 479;  // clamp range of the adapter's graphics screen
};

int16_t mouseReset(Pc& pc);     // function 0: -1 present, 0 absent   trace: mousereset RESULT
void mouseHide(Pc& pc);         // function 2                          trace: mousehide
int16_t mouseButtons(Pc& pc);   // function 3, then 1 (show pointer)   trace: mousebuttons STATE
int16_t mouseX(Pc& pc);         // function 3, no script lines run     trace: mousex X
int16_t mouseY(Pc& pc);         // function 3, no script lines run     trace: mousey Y

// Moves the pointer, clamped as a mouse driver does (the window and the script use it).
void mouseMoveTo(Mouse& mouse, int x, int y);
