#pragma once
// SDL's side of the window: its video started on the display a person sees, the window sized
// for the mode and the desktop, and the cheapest renderer that draws it.
#include <string>

#include "pc/host/window_record.h"

// False, with the reason, when SDL's video cannot start or no window or renderer can be had.
bool openScreen(HostWindow& host, WindowScreen& screen, std::string& error);
void closeScreen(WindowScreen& screen);
