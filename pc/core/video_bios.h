#pragma once
// The video BIOS as a program outside the graphics layer sees it: the mode in display
// memory, mode selection by what the adapter can show, teletype text drawn into display
// memory, and the Graphics Controller's Read Map Select register behind ports 3CEh/3CFh.
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/core/display_memory.h"
#include "pc/core/settings.h"

constexpr uint16_t graphicsControllerIndexPort = 0x3CE;
constexpr uint16_t graphicsControllerDataPort = 0x3CF;
constexpr uint8_t readMapSelectIndex = 0x04;

struct GraphicsController {
    uint8_t index = 0;          // register chosen through 3CEh
    uint8_t readMapSelect = 0;  // plane that a read at A000h returns, 0 to 3
};

// A byte written to an I/O port; ports other than the Graphics Controller's are not wired.
void portWrite(GraphicsController& controller, uint16_t port, uint8_t value);
// A read of display memory at A000h:offset through the Read Map Select register.
uint8_t readPlanarMemory(const DisplayMemory& display, const GraphicsController& controller, uint32_t offset);
// A read at B000h:offset, Hercules page 0.
uint8_t readHerculesMemory(const DisplayMemory& display, uint32_t offset);

// Interrupt 10h, function 0Fh: the current mode.
uint8_t videoMode(const DisplayMemory& display);
bool adapterHasMode(Adapter adapter, uint8_t mode);
// Interrupt 10h, function 00h: selects a mode, which clears the screen. False with the
// reason when the adapter cannot show it.
bool videoSetMode(DisplayMemory& display, Adapter adapter, uint8_t mode, std::string& error);

// The screen printer's mode numbers, the display memory modes they print and their names:
// as volmark names the mode, and as pc-display names its screen.
struct PrinterMode {
    int number;
    uint8_t displayMode;
    const char* name;
    const char* screenName;
};
// number  display memory  name              screen
constexpr PrinterMode printerModes[] = {
    {3,      modeHercules,   "Hercules",       "Hercules"},
    {9,      modeEga,        "EGA colour",     "EGA"},
    {10,     modeEgaMono,    "EGA monochrome", "EGA monochrome"},
    {12,     modeVga,        "VGA",            "VGA"},
};
// The entry of a printer mode number; null when it names none.
const PrinterMode* printerModeNumbered(int number);
// The display mode of a printer mode number; 0 when it names none.
uint8_t printerDisplayMode(int number);

// Height in pixels of the BIOS character cell of a mode (8 pixels wide in every mode).
int videoCellHeight(uint8_t mode);
// Teletype output from text row 1, column 1: characters drawn in their cells white on black,
// 0Ah to the start of the next row, 07h only rings; the same text echoed on standard error.
void videoWriteAtTop(DisplayMemory& display, std::string_view text);
// The drawing part alone, without the echo.
void videoDrawAtTop(DisplayMemory& display, std::string_view text);
