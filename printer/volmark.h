#pragma once
// volmark: prints the picture on the display to an 8-pin ESC/P printer on "lpt1".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine/pc.h"
#include "pc/core/printer_port.h"
#include "pc/core/video_bios.h"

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

// The whole program; never returns.
[[noreturn]] void runVolmark(PrinterRun& run, int argc, const char* const* argv);

// The display mode that a printable mode number needs; 0 for a number that names none.
uint8_t displayModeFor(int16_t screenMode);
// Text at row 1, column 1 followed by a line end, on the display and standard error.
void writeTopLine(PrinterRun& run, std::string_view text);
// Reads one whole key; its character (0 for an extended key).
int readKey(PrinterRun& run);

// Interrupt 17h until the printer is ready; Escape ends the program.
void waitForPrinter(PrinterRun& run);
// Selects the mode that screenMode needs, when the display is not already in it.
// 0, or an error number with its reason.
int selectScreenMode(PrinterRun& run, std::string& reason);
// The error dialogue: returns when the user asked to try again; otherwise ends the program.
void errorPrompt(PrinterRun& run, int errorNumber);
// Opens "lpt1", through the error dialogue until it opens.
void openChannel(PrinterRun& run);
// One write unit to the printer, tried again whole through the error dialogue.
void printerWrite(PrinterRun& run, const uint8_t* bytes, size_t size);
void printerWriteByte(PrinterRun& run, uint8_t byte);
// A waiting key is read and discarded: true; no key: false. Never waits.
bool keyPressed(PrinterRun& run);
// Closes the channel, sets the start mode again when it was switched, and exits.
[[noreturn]] void endRun(PrinterRun& run, int status);
