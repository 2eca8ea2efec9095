#pragma once
// An ESC/P byte stream as the pages that an 8-pin dot-matrix printer prints from it.
// A page is a grid of dot places, 1/120 inch across and 1/72 inch down (one pin).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

constexpr int escpColumnsPerInch = 120;
constexpr int escpRowsPerInch = 72;
constexpr int escpPageColumns = 8 * escpColumnsPerInch;  // the 8-inch print line
constexpr int escpMaxPageRows = 45 * escpRowsPerInch;    // a strip beyond 45 inches is not kept
constexpr int escpMaxPages = 1000;                       // sheets beyond these are not kept

// What a grid cell holds.
enum : uint8_t {
    escpDotCentre = 1,  // a dot was fired at this place
    escpDotInk = 2,     // a dot covers this place (a 60-dpi dot is two places wide)
};

// The paper the stream is printed on. A sheet is cut into pages of its own length; the strip
// is one page as long as the print, up to 45 inches, without margins.
struct EscpPaper {
    const char* name;
    int columns;          // the sheet's width in dot places
    int rows;             // its length in rows: the page length, and where a form feed goes
    int leftColumns;      // from the sheet's left edge to the start of the print line
    double widthPoints;   // the sheet in PDF points (1/72 inch)
    double heightPoints;
    bool continuous;      // fanfold: a band across the perforation goes on at the next page's top
    bool strip;
};

// The sheets: the 8-inch line centred on them, as a printer's paper guide puts it; rows are
// whole 1/72 inches (A4 is 841.89 points, its picture 842 rows).
constexpr EscpPaper escpSheets[] = {
    // name      columns rows left  width pt  height pt  continuous strip
    {"letter",   1020,   792, 30,   612.0,    792.0,     false,     false},
    {"a4",        992,   842, 16,   595.28,   841.89,    false,     false},
    {"fanfold",  1020,   792, 30,   612.0,    792.0,     true,      false},
};
constexpr EscpPaper escpStrip = {"strip", escpPageColumns, escpMaxPageRows, 0, 576.0, 3240.0, false, true};

// The sheet of that name, or nullptr.
const EscpPaper* escpFindSheet(const std::string& name);

struct EscpPage {
    int width = escpPageColumns;
    int height = 1;              // a sheet's rows; a strip down to its lowest dot or the head's last stop
    int number = 1;              // counted from 1
    std::vector<uint8_t> cells;  // width x height, row after row
    // What the stream held that the page does not show (filled by escpRender).
    bool cutShort = false;         // the stream ended inside a command
    size_t cutShortAt = 0;         // offset of that command's first byte
    std::string cutShortCommand;   // the command, e.g. "ESC K"
    uint64_t dotsOffPage = 0;      // right of the print line, or below the paper kept
    uint64_t skippedCommands = 0;  // ESC commands known but not rendered, and unknown ones
};

// What a stream held that its pages do not show, and what it printed.
struct EscpReport {
    uint64_t dots = 0;             // dots on the pages kept
    bool cutShort = false;         // the stream ended inside a command
    uint64_t cutShortAt = 0;       // offset of that command's first byte
    std::string cutShortCommand;   // the command, e.g. "ESC K"
    uint64_t dotsOffPage = 0;      // right of the print line, or below the paper kept
    uint64_t skippedCommands = 0;  // ESC commands known but not rendered, and unknown ones
    int readError = 0;             // errno of a failed read; the stream ends there
};

// A stream being printed, page by page: read from a file as far as the page needs, or from
// bytes in memory. Memory stays within one page and a read buffer, however long the stream.
// Its state is the interpreter's own.
struct EscpStream;
struct EscpStreamEnd {
    void operator()(EscpStream* stream) const;
};
using EscpStreamHandle = std::unique_ptr<EscpStream, EscpStreamEnd>;

// A file that cannot be read says so (escpStreamReport's readError) before any page.
EscpStreamHandle escpStartFile(FILE* file, const EscpPaper& paper);
// The bytes must stay until the stream ends.
EscpStreamHandle escpStartBytes(const uint8_t* bytes, size_t size, const EscpPaper& paper);
// The next page, true while there is one. A stream without a dot gives one blank page.
bool escpNextPage(EscpStream& stream, EscpPage& page);
// What the stream has shown and not shown so far.
const EscpReport& escpStreamReport(const EscpStream& stream);

// Interprets the whole stream as one strip; never fails: a stream cut short renders what it holds.
EscpPage escpRender(const uint8_t* bytes, size_t size);

// Places outside the page are paper.
inline bool escpInked(const EscpPage& page, int column, int row) {
    if (column < 0 || column >= page.width || row < 0 || row >= page.height) return false;
    return (page.cells[size_t(row) * page.width + column] & escpDotInk) != 0;
}

// A page without a dot: its pictures are all paper, so a renderer need not draw them.
bool escpPageBlank(const EscpPage& page);

// Pictures of the page as colour numbers of the standard palette: 0 ink, 15 paper.
// The grid picture is one pixel a dot place (120 x 72 dpi, so it looks squashed).
std::vector<uint8_t> escpGridPicture(const EscpPage& page);
// The paper picture is 360 x 360 dpi with round dots 1/72 inch across, as the page looks.
constexpr int escpPaperScaleX = 3;
constexpr int escpPaperScaleY = 5;
std::vector<uint8_t> escpPaperPicture(const EscpPage& page);
