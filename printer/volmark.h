#pragma once
// volmark: prints the picture on the display to an 8-pin ESC/P printer on "lpt1".
#include "printer/printer_run.h"

// The whole program; never returns.
[[noreturn]] void runVolmark(PrinterRun& run, int argc, const char* const* argv);
