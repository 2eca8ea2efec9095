#pragma once
// Alt+Enter: full screen at the desktop's resolution, and back.
#include "pc/host/window_record.h"

// Leaving full screen gives the window back as it was before, maximized included.
void toggleFullScreen(WindowScreen& screen);
