#pragma once
// One SDL event on the window thread: input for the program, or the window's own keys.
#include "pc/host/window_record.h"

void handleEvent(HostWindow& host, WindowScreen& screen, const SDL_Event& event);
