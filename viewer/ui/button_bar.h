#pragma once
// The bar of twenty buttons and the mouse hit test.
#include <cstdint>

#include "pc/machine/pc.h"
#include "viewer/view/screen.h"

// Labels of the twenty buttons, by command code: the upper row 0..9, the lower row 10..19.
extern const char* const buttonLabels[20];

// Drawn once, while the viewport is the whole screen; leaves the fill style solid in colour 0.
void drawButtonBar(const Screen& screen);
// A command code 0..19 for the pointer's button (flashed), 4 below the bar, -1 for none.
int16_t buttonAtPointer(Pc& pc, const Screen& screen);
// The button's outline in colours 9..15, 50 ms each; the drawing viewport is current afterwards.
void flashButton(Pc& pc, const Screen& screen, int16_t code);
