#pragma once
// An ESC/P byte stream as the page that an 8-pin dot-matrix printer prints from it.
// The page is a grid of dot places, 1/120 inch across and 1/72 inch down (one pin).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int escpColumnsPerInch = 120;
constexpr int escpRowsPerInch = 72;
constexpr int escpPageColumns = 8 * escpColumnsPerInch;  // the 8-inch print line
constexpr int escpMaxPageRows = 45 * escpRowsPerInch;    // paper beyond 45 inches is not kept

// What a grid cell holds.
enum : uint8_t {
    escpDotCentre = 1,  // a dot was fired at this place
    escpDotInk = 2,     // a dot covers this place (a 60-dpi dot is two places wide)
};

struct EscpPage {
    int width = escpPageColumns;
    int height = 1;              // rows down to the lowest dot or the head's last stop, at least 1
    std::vector<uint8_t> cells;  // width x height, row after row
    // What the stream held that the page does not show.
    bool cutShort = false;         // the stream ended inside a command
    size_t cutShortAt = 0;         // offset of that command's first byte
    std::string cutShortCommand;   // the command, e.g. "ESC K"
    uint64_t dotsOffPage = 0;      // right of the print line, or below the longest page kept
    uint64_t skippedCommands = 0;  // ESC commands known but not rendered, and unknown ones
};

// Interprets the whole stream; never fails: a stream cut short renders what it holds.
EscpPage escpRender(const uint8_t* bytes, size_t size);

// Places outside the page are paper.
inline bool escpInked(const EscpPage& page, int column, int row) {
    if (column < 0 || column >= page.width || row < 0 || row >= page.height) return false;
    return (page.cells[size_t(row) * page.width + column] & escpDotInk) != 0;
}

// Pictures of the page as colour numbers of the standard palette: 0 ink, 15 paper.
// The grid picture is one pixel a dot place (120 x 72 dpi, so it looks squashed).
std::vector<uint8_t> escpGridPicture(const EscpPage& page);
// The paper picture is 360 x 360 dpi with round dots 1/72 inch across, as the page looks.
constexpr int escpPaperScaleX = 3;
constexpr int escpPaperScaleY = 5;
std::vector<uint8_t> escpPaperPicture(const EscpPage& page);
