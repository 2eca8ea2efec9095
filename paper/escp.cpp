#include "paper/escp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/core/font8x8.h"

namespace {

// The head of the printer, in 1/720 inch across from the line's left end and 1/216 inch down
// from where the stream began.
struct EscpHead {
    int64_t x = 0;
    int64_t y = 0;
    int64_t lineSpacing = 216 / 6;
};

}  // namespace

struct EscpStream {
    EscpPaper paper = escpStrip;
    FILE* file = nullptr;           // nullptr: the bytes are all there is
    std::vector<uint8_t> buffer;    // what was read of the file and not yet used
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t at = 0;
    uint64_t offset = 0;            // of bytes[0] in the stream
    uint64_t commandStart = 0;
    bool ended = false;             // nothing more to read
    bool done = false;              // every page handed over or held
    EscpHead head;
    // The page being printed: its rows and, on continuous paper, those of the next page's
    // top that a band across the perforation reaches.
    int64_t pageTop = 0;            // in rows
    int pageIndex = 0;
    std::vector<uint8_t> cells;
    int rowsWithDots = 0;           // of cells
    // Pages finished and not handed out yet: blank ones are held back until a page with dots
    // follows, so a stream that ends with a feed gives no blank page after its print.
    int blankPagesHeld = 0;
    bool readyHeld = false;
    EscpPage ready;
    int pagesGiven = 0;
    EscpReport report;
};

namespace {

// The head moves in 1/720 inch across (every bit-image density divides it) and 1/216 down.
constexpr int64_t xUnitsPerInch = 720;
constexpr int64_t yUnitsPerInch = 216;
constexpr int64_t xUnitsPerColumn = xUnitsPerInch / escpColumnsPerInch;
constexpr int64_t yUnitsPerRow = yUnitsPerInch / escpRowsPerInch;
constexpr int64_t characterWidth = xUnitsPerInch / 10;  // 10 characters an inch
constexpr int64_t tabWidth = 8 * characterWidth;        // the default tab stops
constexpr int64_t defaultLineSpacing = yUnitsPerInch / 6;
constexpr int64_t formLength = 11 * yUnitsPerInch;
constexpr int headPins = 8;

constexpr uint8_t esc = 0x1B;

// Dots per inch of ESC * m for the 8-pin densities m = 0 to 7.
constexpr int starDensity[8] = {60, 120, 120, 240, 80, 72, 90, 144};

// ESC commands that change only what this page does not show (fonts, margins, tabs,
// character sets...), with the count of parameter bytes that follow the letter.
struct SkippedCommand {
    uint8_t letter;
    int parameterBytes;
};
constexpr SkippedCommand skippedCommands[] = {
    // letter  bytes     letter  bytes     letter  bytes     letter  bytes
    {'4', 0},          {'5', 0},          {'6', 0},          {'7', 0},
    {'8', 0},          {'9', 0},          {'<', 0},          {'=', 0},
    {'>', 0},          {'#', 0},          {'E', 0},          {'F', 0},
    {'G', 0},          {'H', 0},          {'M', 0},          {'O', 0},
    {'P', 0},          {'T', 0},          {'g', 0},          {0x0E, 0},
    {0x0F, 0},         {'!', 1},          {'-', 1},          {'/', 1},
    {'I', 1},          {'N', 1},          {'Q', 1},          {'R', 1},
    {'S', 1},          {'U', 1},          {'W', 1},          {'a', 1},
    {'h', 1},          {'i', 1},          {'k', 1},          {'l', 1},
    {'m', 1},          {'p', 1},          {'q', 1},          {'r', 1},
    {'s', 1},          {'t', 1},          {'w', 1},          {'x', 1},
    {'%', 1},          {'+', 1},          {0x19, 1},         {'?', 2},
    {'c', 2},          {'e', 2},          {'f', 2},          {':', 3},
    {'X', 3},
};

int skippedParameterBytes(uint8_t letter) {
    for (const SkippedCommand& command : skippedCommands)
        if (command.letter == letter) return command.parameterBytes;
    return -1;
}

std::string commandName(uint8_t letter) {
    char text[16];
    if (letter > 0x20 && letter < 0x7F) std::snprintf(text, sizeof text, "ESC %c", letter);
    else std::snprintf(text, sizeof text, "ESC %02Xh", letter);
    return text;
}

constexpr size_t readChunk = 1 << 16;
constexpr int carryRows = headPins;  // a band that starts on a page's last row reaches this far below it

// Makes n bytes available from s.at when the stream holds them, reading the file as needed.
bool fill(EscpStream& s, size_t n) {
    if (s.size - s.at >= n) return true;
    if (!s.file || s.ended) return false;
    size_t rest = s.size - s.at;
    if (rest) std::memmove(s.buffer.data(), s.bytes + s.at, rest);
    s.offset += s.at;
    s.at = 0;
    s.size = rest;
    if (s.buffer.size() < std::max(n, readChunk)) s.buffer.resize(std::max(n, readChunk));
    s.bytes = s.buffer.data();
    while (s.size < n) {
        size_t got = std::fread(s.buffer.data() + s.size, 1, s.buffer.size() - s.size, s.file);
        s.size += got;
        if (got == 0) {
            if (std::ferror(s.file)) s.report.readError = errno ? errno : EIO;
            s.ended = true;
            break;
        }
    }
    return s.size - s.at >= n;
}

bool more(EscpStream& s) { return s.at < s.size || fill(s, 1); }

// Stops the stream when fewer than n bytes are left for the command that began at commandStart.
bool have(EscpStream& s, size_t n, uint8_t letter) {
    if (fill(s, n)) return true;
    s.report.cutShort = true;
    s.report.cutShortAt = s.commandStart;
    s.report.cutShortCommand = commandName(letter);
    s.at = s.size;
    return false;
}

// Passes over n bytes of a command's data, without keeping them.
void skip(EscpStream& s, size_t n, uint8_t letter) {
    while (n > 0) {
        if (s.at == s.size && !fill(s, 1)) {
            have(s, n, letter);
            return;
        }
        size_t take = std::min(n, s.size - s.at);
        s.at += take;
        n -= take;
    }
}

unsigned word(const EscpStream& s, size_t at) { return s.bytes[at] + 256u * s.bytes[at + 1]; }

int64_t headRow(const EscpStream& s) { return s.head.y / yUnitsPerRow; }

void fireDot(EscpStream& s, int64_t x, int64_t row, int64_t dotWidth) {
    int64_t column = x / xUnitsPerColumn;
    int64_t pageRow = row - s.pageTop;
    int rowsKept = s.paper.rows + (s.paper.continuous ? carryRows : 0);
    if (column >= escpPageColumns || pageRow < 0 || pageRow >= rowsKept || s.pageIndex >= escpMaxPages) {
        s.report.dotsOffPage++;
        return;
    }
    int width = s.paper.columns;
    if (pageRow >= s.rowsWithDots) {
        s.rowsWithDots = int(pageRow) + 1;
        if (s.cells.size() < size_t(s.rowsWithDots) * width) s.cells.resize(size_t(s.rowsWithDots) * width, 0);
    }
    uint8_t* line = &s.cells[size_t(pageRow) * width + s.paper.leftColumns];
    line[column] |= escpDotCentre | escpDotInk;
    int64_t lastColumn = std::min<int64_t>((x + dotWidth - 1) / xUnitsPerColumn, escpPageColumns - 1);
    for (int64_t c = column + 1; c <= lastColumn; ++c) line[c] |= escpDotInk;
    s.report.dots++;
}

// One column of 8 dots, bit 7 the top pin.
void fireColumn(EscpStream& s, int64_t x, uint8_t pins, int64_t dotWidth) {
    int64_t topRow = headRow(s);
    for (int pin = 0; pin < headPins; ++pin)
        if (pins & (0x80 >> pin)) fireDot(s, x, topRow + pin, dotWidth);
}

// The columns that follow a bit-image header; a stream cut short prints the columns it holds.
void printBitImage(EscpStream& s, uint8_t letter, size_t columns, int dotsPerInch) {
    int64_t step = xUnitsPerInch / dotsPerInch;
    for (size_t j = 0; j < columns; ++j) {
        if (s.at == s.size && !fill(s, 1)) {
            s.head.x += int64_t(j) * step;
            have(s, columns - j, letter);
            return;
        }
        fireColumn(s, s.head.x + int64_t(j) * step, s.bytes[s.at++], step);
    }
    s.head.x += int64_t(columns) * step;
}

void printCharacter(EscpStream& s, uint8_t character) {
    if (character != ' ') {
        const uint8_t* glyph = fontGlyph(character);
        for (int row = 0; row < 8; ++row)
            for (int bit = 0; bit < 8; ++bit)
                if (glyph[row] & (0x80 >> bit))
                    fireDot(s, s.head.x + bit * xUnitsPerColumn, headRow(s) + row, xUnitsPerColumn);
    }
    s.head.x += characterWidth;
}

void lineFeed(EscpStream& s, int64_t distance) {
    s.head.y = std::max<int64_t>(0, s.head.y + distance);
    s.head.x = 0;
}

// A form feed goes to the top of the next page; the strip has forms of 11 inches.
void formFeed(EscpStream& s) {
    if (s.paper.strip) s.head.y = (s.head.y / formLength + 1) * formLength;
    else s.head.y = (s.pageTop + s.paper.rows) * yUnitsPerRow;
    s.head.x = 0;
}

void skipUntilNul(EscpStream& s, uint8_t letter) {
    for (;;) {
        if (s.at == s.size && !fill(s, 1)) {
            have(s, 1, letter);
            return;
        }
        if (s.bytes[s.at++] == 0) return;
    }
}

// One ESC command; s.at is just past the ESC byte.
void runEscape(EscpStream& s) {
    if (!have(s, 1, esc)) {
        s.report.cutShortCommand = "ESC";
        return;
    }
    uint8_t letter = s.bytes[s.at++];
    switch (letter) {
    case '@':
        s.head.x = 0;
        s.head.lineSpacing = defaultLineSpacing;
        return;
    case 'A':
        if (have(s, 1, letter)) s.head.lineSpacing = s.bytes[s.at++] * (yUnitsPerInch / 72);
        return;
    case '0': s.head.lineSpacing = yUnitsPerInch / 8; return;
    case '1': s.head.lineSpacing = 7 * (yUnitsPerInch / 72); return;
    case '2': s.head.lineSpacing = defaultLineSpacing; return;
    case '3':
        if (have(s, 1, letter)) s.head.lineSpacing = s.bytes[s.at++];
        return;
    case 'J':
        if (have(s, 1, letter)) s.head.y += s.bytes[s.at++];
        return;
    case 'j':  // the paper goes back, but never past the top of the page being printed
        if (have(s, 1, letter)) s.head.y = std::max<int64_t>(s.pageTop * yUnitsPerRow, s.head.y - s.bytes[s.at++]);
        return;
    case '$':
        if (have(s, 2, letter)) {
            s.head.x = int64_t(word(s, s.at)) * (xUnitsPerInch / 60);
            s.at += 2;
        }
        return;
    case '\\':
        if (have(s, 2, letter)) {
            int64_t move = int16_t(uint16_t(word(s, s.at)));
            s.head.x = std::max<int64_t>(0, s.head.x + move * (xUnitsPerInch / 120));
            s.at += 2;
        }
        return;
    case 'K': case 'L': case 'Y': case 'Z':
        if (have(s, 2, letter)) {
            size_t columns = word(s, s.at);
            s.at += 2;
            int density = letter == 'K' ? 60 : letter == 'Z' ? 240 : 120;
            printBitImage(s, letter, columns, density);
        }
        return;
    case '*':
        if (have(s, 3, letter)) {
            uint8_t m = s.bytes[s.at];
            size_t columns = word(s, s.at + 1);
            s.at += 3;
            if (m < 8) {
                printBitImage(s, letter, columns, starDensity[m]);
                return;
            }
            // The 24-pin densities send 3 bytes a column (m = 32 to 63), the 48-pin ones 6.
            size_t bytesPerColumn = m >= 64 ? 6 : m >= 32 ? 3 : 1;
            s.report.skippedCommands++;
            skip(s, columns * bytesPerColumn, letter);
        }
        return;
    case '^':  // 9-pin graphics: two bytes a column, the ninth pin is not ours
        if (have(s, 3, letter)) {
            size_t columns = word(s, s.at + 1);
            s.at += 3;
            s.report.skippedCommands++;
            skip(s, 2 * columns, letter);
        }
        return;
    case '(':  // ESC ( c nL nH, then nL + 256 nH parameter bytes
        if (have(s, 3, letter)) {
            size_t count = word(s, s.at + 1);
            s.at += 3;
            s.report.skippedCommands++;
            skip(s, count, letter);
        }
        return;
    case '&':  // user characters: ESC & 0 n m, then an attribute and 11 columns each
        if (have(s, 3, letter)) {
            int first = s.bytes[s.at + 1], last = s.bytes[s.at + 2];
            s.at += 3;
            size_t count = last >= first ? size_t(last - first + 1) * 12 : 0;
            s.report.skippedCommands++;
            skip(s, count, letter);
        }
        return;
    case 'C':  // page length: ESC C n in lines, ESC C 0 n in inches
        if (have(s, 1, letter) && have(s, s.bytes[s.at] == 0 ? 2 : 1, letter)) s.at += s.bytes[s.at] == 0 ? 2 : 1;
        s.report.skippedCommands++;
        return;
    case 'B': case 'D':  // tab stops, ended by NUL
        s.report.skippedCommands++;
        skipUntilNul(s, letter);
        return;
    case 'b':  // channel tab stops: the channel, then stops ended by NUL
        s.report.skippedCommands++;
        if (have(s, 1, letter)) {
            ++s.at;
            skipUntilNul(s, letter);
        }
        return;
    default: {
        // A known command is passed over with its parameters, an unknown one with its letter only.
        s.report.skippedCommands++;
        int count = skippedParameterBytes(letter);
        if (count > 0) skip(s, size_t(count), letter);
        return;
    }
    }
}

void runByte(EscpStream& s) {
    s.commandStart = s.offset + s.at;
    uint8_t byte = s.bytes[s.at++];
    switch (byte) {
    case esc: runEscape(s); return;
    case 0x0D: s.head.x = 0; return;
    case 0x0A: case 0x0B: lineFeed(s, s.head.lineSpacing); return;  // LF returns the carriage too
    case 0x0C: formFeed(s); return;
    case 0x08: s.head.x = std::max<int64_t>(0, s.head.x - characterWidth); return;
    case 0x09: s.head.x = (s.head.x / tabWidth + 1) * tabWidth; return;
    default:
        if (byte >= 0x20 && byte != 0x7F) printCharacter(s, byte);
        return;  // the other control bytes change nothing on the page
    }
}

void blankPage(const EscpPaper& paper, EscpPage& page) {
    std::vector<uint8_t> cells = std::move(page.cells);  // a run of blank sheets keeps one buffer
    page = EscpPage();
    page.cells = std::move(cells);
    page.width = paper.columns;
    page.height = paper.strip ? 1 : paper.rows;
    page.cells.assign(size_t(page.width) * page.height, 0);
}

// The sheet being printed is done: it is held for handing out when it has dots, counted as a
// blank one otherwise; the rows that a band put below it start the next sheet.
void finishSheet(EscpStream& s) {
    size_t width = size_t(s.paper.columns), rows = size_t(s.paper.rows);
    size_t used = std::min(size_t(s.rowsWithDots), rows) * width;
    std::vector<uint8_t> carry;
    if (size_t(s.rowsWithDots) > rows) carry.assign(s.cells.begin() + rows * width, s.cells.begin() + s.rowsWithDots * width);
    bool inked = std::any_of(s.cells.begin(), s.cells.begin() + used, [](uint8_t cell) { return cell != 0; });
    if (inked) {
        s.ready = EscpPage();
        s.ready.width = int(width);
        s.ready.height = int(rows);
        s.ready.cells = std::move(s.cells);
        s.ready.cells.resize(rows * width, 0);
        s.readyHeld = true;
    } else {
        s.blankPagesHeld++;
    }
    s.rowsWithDots = int(carry.size() / width);
    s.cells = std::move(carry);
    s.pageTop += s.paper.rows;
    s.pageIndex++;
}

// The strip is as long as its print: down to its lowest dot or the head's last stop.
void finishStrip(EscpStream& s) {
    int stop = int(std::min<int64_t>(headRow(s), escpMaxPageRows));
    s.ready = EscpPage();
    s.ready.width = s.paper.columns;
    s.ready.height = std::max({1, s.rowsWithDots, stop});  // never an empty picture
    s.ready.cells = std::move(s.cells);
    s.ready.cells.resize(size_t(s.ready.height) * s.ready.width, 0);
    s.readyHeld = true;
}

// Runs the stream until a page is ready to be handed out, or to its end. At the end, sheets
// with dots are finished (a band across the last perforation makes one more); the blank ones
// after the last dot are left out.
void advance(EscpStream& s) {
    while (!s.readyHeld && !s.done) {
        bool sheets = !s.paper.strip && s.pageIndex < escpMaxPages;
        if (sheets && headRow(s) >= s.pageTop + s.paper.rows) {
            finishSheet(s);
        } else if (more(s)) {
            runByte(s);
        } else if (sheets && s.rowsWithDots > 0) {
            finishSheet(s);
        } else {
            if (s.paper.strip) finishStrip(s);
            s.blankPagesHeld = 0;
            s.done = true;
        }
    }
}

void start(EscpStream& s, const EscpPaper& paper) {
    s = EscpStream();
    s.paper = paper;
}

}  // namespace

const EscpPaper* escpFindSheet(const std::string& name) {
    for (const EscpPaper& sheet : escpSheets)
        if (name == sheet.name) return &sheet;
    return nullptr;
}

void EscpStreamEnd::operator()(EscpStream* stream) const { delete stream; }

EscpStreamHandle escpStartFile(FILE* file, const EscpPaper& paper) {
    EscpStreamHandle stream(new EscpStream);
    start(*stream, paper);
    stream->file = file;
    fill(*stream, 1);  // a file that cannot be read says so before any page
    return stream;
}

EscpStreamHandle escpStartBytes(const uint8_t* bytes, size_t size, const EscpPaper& paper) {
    EscpStreamHandle stream(new EscpStream);
    start(*stream, paper);
    stream->bytes = bytes;
    stream->size = size;
    return stream;
}

const EscpReport& escpStreamReport(const EscpStream& stream) { return stream.report; }

bool escpNextPage(EscpStream& s, EscpPage& page) {
    advance(s);
    if (s.readyHeld && s.blankPagesHeld > 0) {
        blankPage(s.paper, page);
        s.blankPagesHeld--;
    } else if (s.readyHeld) {
        page = std::move(s.ready);
        s.readyHeld = false;
    } else if (s.pagesGiven == 0) {
        blankPage(s.paper, page);
    } else {
        return false;
    }
    page.number = ++s.pagesGiven;
    return true;
}

EscpPage escpRender(const uint8_t* bytes, size_t size) {
    EscpStreamHandle stream = escpStartBytes(bytes, size, escpStrip);
    EscpPage page;
    escpNextPage(*stream, page);
    const EscpReport& report = stream->report;
    page.cutShort = report.cutShort;
    page.cutShortAt = size_t(report.cutShortAt);
    page.cutShortCommand = report.cutShortCommand;
    page.dotsOffPage = report.dotsOffPage;
    page.skippedCommands = report.skippedCommands;
    return page;
}

bool escpPageBlank(const EscpPage& page) {
    const std::vector<uint8_t>& cells = page.cells;
    // Every cell equal to the first, and the first empty: one pass of memcmp.
    return cells.empty() || (cells[0] == 0 && std::memcmp(cells.data(), cells.data() + 1, cells.size() - 1) == 0);
}

std::vector<uint8_t> escpGridPicture(const EscpPage& page) {
    std::vector<uint8_t> picture(page.cells.size(), 15);
    for (size_t i = 0; i < page.cells.size(); ++i)
        if (page.cells[i] & escpDotInk) picture[i] = 0;
    return picture;
}

std::vector<uint8_t> escpPaperPicture(const EscpPage& page) {
    // A dot 1/72 inch across: 5 x 5 pixels at 360 dpi with the corners left out.
    constexpr const char* dotShape[5] = {".###.", "#####", "#####", "#####", ".###."};
    int width = page.width * escpPaperScaleX, height = page.height * escpPaperScaleY;
    std::vector<uint8_t> picture(size_t(width) * height, 15);
    for (int row = 0; row < page.height; ++row)
        for (int column = 0; column < page.width; ++column) {
            if (!(page.cells[size_t(row) * page.width + column] & escpDotCentre)) continue;
            int left = column * escpPaperScaleX + 1 - 2, top = row * escpPaperScaleY;
            for (int dy = 0; dy < 5; ++dy)
                for (int dx = 0; dx < 5; ++dx) {
                    int x = left + dx, y = top + dy;
                    if (dotShape[dy][dx] == '#' && x >= 0 && x < width && y < height)
                        picture[size_t(y) * width + x] = 0;
                }
        }
    return picture;
}
