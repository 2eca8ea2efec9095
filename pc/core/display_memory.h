#pragma once
// Display memory: the mapped PC_DISPLAY file shared by every program of the machine.
// One colour number (0 to 15) a pixel, the current video mode in the header.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/core/raster.h"

// Video BIOS mode numbers as the header names them.
enum : uint8_t {
    modeText = 0x03,
    modeCga = 0x06,
    modeEgaMono = 0x0F,
    modeEga = 0x10,
    modeMcga = 0x11,
    modeVga = 0x12,
    modeHercules = 0x48,  // no BIOS number exists; this value is ours (documented in docs/)
};

constexpr int displayMaxWidth = 720;
constexpr int displayMaxHeight = 480;

struct DisplayMemory {
    int fd = -1;                 // -1 with a base: private memory, not a mapped file
    uint8_t* base = nullptr;     // the whole mapping
    size_t mappedSize = 0;
    uint8_t* pixels = nullptr;   // width x height colour numbers, row after row
    // The header's two live fields, which any program of the machine may change at any time.
    const uint8_t* modeField = nullptr;
    uint32_t* generationField = nullptr;
};

// Maps the file at path, made fresh (its blocks allocated) when missing, under a shared lock
// for as long as it is open. A file without the display header is never removed, and one
// of ours that needs replacing is replaced only when no other program holds it.
// The error reads on after the path: "is a directory", "belongs to another user", ...
bool displayOpen(DisplayMemory& display, const std::string& path, std::string& error);
// The display file's folder when the session has no runtime folder: a private folder of this
// user's own in the temporary folder, TEMP/pc-UID-XXXXXX, made by mkdtemp (mode 0700, a name
// no other user can make first). Every program of the user takes the same one: the first by
// name of the folders of that form that are this user's and of mode 0700.
std::string displayFallbackFolder(const std::string& temporaryFolder);
// Display memory that no other program shares, in ordinary memory: for a host without files (the web page).
bool displayOpenPrivate(DisplayMemory& display, std::string& error);
void displayClose(DisplayMemory& display);
// Marks the display as a viewer's; false when another viewer has it already (the printer
// and the tools share it with one viewer by design, two viewers draw into one picture).
bool displayClaimForViewer(DisplayMemory& display);

// True for the mode numbers above, the only ones the header may hold.
bool displayModeKnown(uint8_t mode);
uint8_t displayMode(const DisplayMemory& display);
// Sets the mode and its size and clears the screen to colour 0; an unknown mode changes nothing.
void displaySetMode(DisplayMemory& display, uint8_t mode);
int displayWidth(const DisplayMemory& display);   // of the current mode; text mode 640x400 cells of pixels
int displayHeight(const DisplayMemory& display);
bool displayTwoColour(const DisplayMemory& display);  // colours 0,1 black and 2..15 white
// The same of a mode before switching to it; 0 x 0 for a mode not known.
int displayModeWidth(uint8_t mode);
int displayModeHeight(uint8_t mode);
bool displayModeTwoColour(uint8_t mode);
// The mode number as the header holds it now, known or not (0 without a display).
inline uint8_t displayModeField(const DisplayMemory& display) { return display.modeField ? *display.modeField : 0; }

// Counts changes, so a window can tell that something was drawn.
inline uint32_t displayGeneration(const DisplayMemory& display) {
    if (!display.generationField) return 0;
    return __atomic_load_n(display.generationField, __ATOMIC_ACQUIRE);  // the builtins: the web's libc++ has no atomic_ref
}
// A plain store, not a locked add: every drawing call touches, and a locked add costs more
// than a short line. Two programs touching at the very same moment may count once; the
// counter has moved all the same, though a window may present the second change late.
// A run of drawing calls made in one touches once for each call.
inline void displayTouch(DisplayMemory& display, uint32_t calls = 1) {
    if (!display.generationField) return;
    __atomic_store_n(display.generationField, __atomic_load_n(display.generationField, __ATOMIC_RELAXED) + calls,
                     __ATOMIC_RELEASE);
}

// The pixels of the current mode as a canvas, clipped to its screen; no display: no pixels.
Canvas displayCanvas(const DisplayMemory& display);

// One pixel's colour number; off the screen of the current mode: 0, and a put does nothing.
uint8_t displayPixel(const DisplayMemory& display, int x, int y);
void displayPutPixel(DisplayMemory& display, int x, int y, uint8_t colour);

// A read of plane k at A000h:offset (80 bytes a row): bit k of 8 pixels, bit 7 the leftmost.
uint8_t displayReadPlane(const DisplayMemory& display, int plane, uint32_t offset);
// A read at B000h:offset in Hercules graphics: four banks of 2000h, 90 bytes a row.
uint8_t displayReadHercules(const DisplayMemory& display, uint32_t offset);
