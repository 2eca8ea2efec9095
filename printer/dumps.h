#pragma once
// The screen turned a quarter turn as ESC/P bit-image bands, read straight out of display
// memory: band 0 is the leftmost byte column, each band's columns run bottom row to top row.
#include "printer/printer_run.h"

// Hercules page 0: 90 single-density bands of 348 columns.
void dumpHercules(PrinterRun& run);
// EGA or VGA planes: 80 double-density bands, two columns a pixel row (planes 0|2, 1|3).
void dumpPlanar(PrinterRun& run);
