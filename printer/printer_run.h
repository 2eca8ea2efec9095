#pragma once
// What volmark keeps for its run: the machine, the printer port, the Graphics Controller, the
// mode it prints and the mode the display started in; the mode switch and the run's end.
#include <cstdint>
#include <string>

#include "pc/core/printer_port.h"
#include "pc/core/video_bios.h"
#include "pc/machine/pc.h"

// Exit statuses: the picture printed (also when a key stopped it after a band), or not.
constexpr int statusPrinted = 0;
constexpr int statusNotPrinted = 1;

constexpr int16_t defaultLineSpacing = 8;

struct PrinterRun {
    Pc pc;
    PrinterPort port;
    GraphicsController controller;
    int16_t screenMode = 0;
    int16_t lineSpacing = defaultLineSpacing;
    uint8_t startMode = modeText;  // the display's mode when the program started
    bool modeSwitched = false;     // the start mode is set again at the end
};

// Selects the mode that screenMode needs, when the display is not already in it.
// 0, or an error number with its reason.
int selectScreenMode(PrinterRun& run, std::string& reason);
// Closes the channel, sets the start mode again when it was switched, and exits.
[[noreturn]] void endRun(PrinterRun& run, int status);
