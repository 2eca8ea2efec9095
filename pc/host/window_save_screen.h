#pragma once
// F12 and PrtSc: the screen as it is in display memory, to a PNG file in the current directory;
// Shift+F12: printed into a PDF there.
#include "pc/host/window_record.h"

// Says on standard error where the screen went, or why it could not.
void saveScreen(HostWindow& host);
void printScreen(HostWindow& host);
// Whether the program's text on standard output ends mid-line; set by the program's thread.
void noteConsoleMidLine(bool midLine);
