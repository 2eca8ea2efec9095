#pragma once
// The lines on standard error that point the way when a print cannot go as asked: the
// printer setting, the adapter that has a mode, a page that will come out blank, and usage.
#include <string>

#include "printer/printer_run.h"

// volmark --help.
std::string volmarkUsage();
// "the modes are 3 (Hercules), ... and 12 (VGA)", for the lines that say a mode is missing.
std::string printerModesText();

// Said once, the first time the printer is not ready: the setting, for the default port; for a
// PC_LPT1 that cannot be written at all, why (empty for a device that is there but not ready).
std::string printerHint(const PrinterPort& port);
// The adapters that have the display mode of screenMode, as PC_ADAPTER settings.
std::string adapterHint(int16_t screenMode, Adapter adapter);
// Empty when the display holds a picture in the mode wanted; otherwise why the page will be blank.
std::string blankPageHint(const PrinterRun& run);
