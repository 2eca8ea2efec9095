#pragma once
// The interrupt 33h mouse driver, and the five mouse operations a program makes through it.
// Each operation writes its trace line; function 3 (buttons) asks the console, which runs the
// input script or takes the window's mouse.
#include <cstdint>

#include "pc/machine/pc.h"

int16_t mouseReset(Pc& pc);     // function 0: -1 present, 0 absent   trace: mousereset RESULT
void mouseHide(Pc& pc);         // function 2                          trace: mousehide
int16_t mouseButtons(Pc& pc);   // function 3, then 1 (show pointer)   trace: mousebuttons STATE
int16_t mouseX(Pc& pc);         // function 3, no script lines run     trace: mousex X
int16_t mouseY(Pc& pc);         // function 3, no script lines run     trace: mousey Y
