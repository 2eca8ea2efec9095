#pragma once
// The picture: display memory copied into a frame, and a frame presented in the window.
#include "pc/host/window_geometry.h"
#include "pc/host/window_record.h"

// Display memory as it is now.
void readFrame(const DisplayMemory& display, Frame& frame);
bool sameFrame(const Frame& a, const Frame& b);
// Where the picture goes in an area of the window, by the scaling chosen.
WindowRect shownRect(const WindowScreen& screen, int areaWidth, int areaHeight);
// Draws screen.shown into the window, scaled to its 4:3 rectangle, and presents it.
void presentFrame(WindowScreen& screen);
