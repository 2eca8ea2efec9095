#pragma once
// F12 and PrtSc: the screen as it is in display memory, to a PNG file in the current directory.
#include "pc/host/window_record.h"

// Says on standard error where the screen went, or why it could not.
void saveScreen(HostWindow& host);
