#include "tools/escp_page.h"

#include <algorithm>
#include <cstdio>

#include "pc/font8x8.h"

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

struct Head {
    int64_t x = 0;  // 1/720 inch from the left end of the print line
    int64_t y = 0;  // 1/216 inch from where the stream began
    int64_t lineSpacing = defaultLineSpacing;
};

struct Renderer {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t at = 0;
    size_t commandStart = 0;
    Head head;
    EscpPage page;
    int rowsWithDots = 0;
};

// Stops the stream when fewer than n bytes are left for the command that began at commandStart.
bool have(Renderer& r, size_t n, uint8_t letter) {
    if (r.size - r.at >= n) return true;
    r.page.cutShort = true;
    r.page.cutShortAt = r.commandStart;
    r.page.cutShortCommand = commandName(letter);
    r.at = r.size;
    return false;
}

unsigned word(const Renderer& r, size_t offset) { return r.bytes[offset] + 256u * r.bytes[offset + 1]; }

void fireDot(Renderer& r, int64_t x, int64_t row, int64_t dotWidth) {
    int64_t column = x / xUnitsPerColumn;
    if (column >= r.page.width || row >= escpMaxPageRows) {
        r.page.dotsOffPage++;
        return;
    }
    if (row >= r.rowsWithDots) {
        r.rowsWithDots = int(row) + 1;
        r.page.cells.resize(size_t(r.rowsWithDots) * r.page.width, 0);
    }
    uint8_t* line = &r.page.cells[size_t(row) * r.page.width];
    line[column] |= escpDotCentre | escpDotInk;
    int64_t lastColumn = std::min<int64_t>((x + dotWidth - 1) / xUnitsPerColumn, r.page.width - 1);
    for (int64_t c = column + 1; c <= lastColumn; ++c) line[c] |= escpDotInk;
}

// One column of 8 dots, bit 7 the top pin.
void fireColumn(Renderer& r, int64_t x, uint8_t pins, int64_t dotWidth) {
    int64_t topRow = r.head.y / yUnitsPerRow;
    for (int pin = 0; pin < headPins; ++pin)
        if (pins & (0x80 >> pin)) fireDot(r, x, topRow + pin, dotWidth);
}

// The columns that follow a bit-image header; a stream cut short prints the columns it holds.
void printBitImage(Renderer& r, uint8_t letter, size_t columns, int dotsPerInch) {
    size_t available = std::min(columns, r.size - r.at);
    int64_t step = xUnitsPerInch / dotsPerInch;
    for (size_t j = 0; j < available; ++j) fireColumn(r, r.head.x + int64_t(j) * step, r.bytes[r.at + j], step);
    r.head.x += int64_t(available) * step;
    r.at += available;
    if (available < columns) have(r, columns - available, letter);
}

void printCharacter(Renderer& r, uint8_t character) {
    if (character != ' ') {
        const uint8_t* glyph = fontGlyph(character);
        for (int row = 0; row < 8; ++row)
            for (int bit = 0; bit < 8; ++bit)
                if (glyph[row] & (0x80 >> bit))
                    fireDot(r, r.head.x + bit * xUnitsPerColumn, r.head.y / yUnitsPerRow + row, xUnitsPerColumn);
    }
    r.head.x += characterWidth;
}

void lineFeed(Renderer& r, int64_t distance) {
    r.head.y = std::max<int64_t>(0, r.head.y + distance);
    r.head.x = 0;
}

void skipUntilNul(Renderer& r, uint8_t letter) {
    while (r.at < r.size && r.bytes[r.at] != 0) ++r.at;
    if (have(r, 1, letter)) ++r.at;
}

// One ESC command; r.at is just past the ESC byte.
void runEscape(Renderer& r) {
    if (!have(r, 1, esc)) {
        r.page.cutShortCommand = "ESC";
        return;
    }
    uint8_t letter = r.bytes[r.at++];
    switch (letter) {
    case '@':
        r.head.x = 0;
        r.head.lineSpacing = defaultLineSpacing;
        return;
    case 'A':
        if (have(r, 1, letter)) r.head.lineSpacing = r.bytes[r.at++] * (yUnitsPerInch / 72);
        return;
    case '0': r.head.lineSpacing = yUnitsPerInch / 8; return;
    case '1': r.head.lineSpacing = 7 * (yUnitsPerInch / 72); return;
    case '2': r.head.lineSpacing = defaultLineSpacing; return;
    case '3':
        if (have(r, 1, letter)) r.head.lineSpacing = r.bytes[r.at++];
        return;
    case 'J':
        if (have(r, 1, letter)) r.head.y += r.bytes[r.at++];
        return;
    case 'j':
        if (have(r, 1, letter)) r.head.y = std::max<int64_t>(0, r.head.y - r.bytes[r.at++]);
        return;
    case '$':
        if (have(r, 2, letter)) {
            r.head.x = int64_t(word(r, r.at)) * (xUnitsPerInch / 60);
            r.at += 2;
        }
        return;
    case '\\':
        if (have(r, 2, letter)) {
            int64_t move = int16_t(uint16_t(word(r, r.at)));
            r.head.x = std::max<int64_t>(0, r.head.x + move * (xUnitsPerInch / 120));
            r.at += 2;
        }
        return;
    case 'K': case 'L': case 'Y': case 'Z':
        if (have(r, 2, letter)) {
            size_t columns = word(r, r.at);
            r.at += 2;
            int density = letter == 'K' ? 60 : letter == 'Z' ? 240 : 120;
            printBitImage(r, letter, columns, density);
        }
        return;
    case '*':
        if (have(r, 3, letter)) {
            uint8_t m = r.bytes[r.at];
            size_t columns = word(r, r.at + 1);
            r.at += 3;
            if (m < 8) {
                printBitImage(r, letter, columns, starDensity[m]);
                return;
            }
            // The 24-pin densities send 3 bytes a column (m = 32 to 63), the 48-pin ones 6.
            size_t bytesPerColumn = m >= 64 ? 6 : m >= 32 ? 3 : 1;
            r.page.skippedCommands++;
            if (have(r, columns * bytesPerColumn, letter)) r.at += columns * bytesPerColumn;
        }
        return;
    case '^':  // 9-pin graphics: two bytes a column, the ninth pin is not ours
        if (have(r, 3, letter)) {
            size_t columns = word(r, r.at + 1);
            r.at += 3;
            r.page.skippedCommands++;
            if (have(r, 2 * columns, letter)) r.at += 2 * columns;
        }
        return;
    case '(':  // ESC ( c nL nH, then nL + 256 nH parameter bytes
        if (have(r, 3, letter)) {
            size_t count = word(r, r.at + 1);
            r.at += 3;
            r.page.skippedCommands++;
            if (have(r, count, letter)) r.at += count;
        }
        return;
    case '&':  // user characters: ESC & 0 n m, then an attribute and 11 columns each
        if (have(r, 3, letter)) {
            int first = r.bytes[r.at + 1], last = r.bytes[r.at + 2];
            r.at += 3;
            size_t count = last >= first ? size_t(last - first + 1) * 12 : 0;
            r.page.skippedCommands++;
            if (have(r, count, letter)) r.at += count;
        }
        return;
    case 'C':  // page length: ESC C n in lines, ESC C 0 n in inches
        if (have(r, 1, letter) && have(r, r.bytes[r.at] == 0 ? 2 : 1, letter)) r.at += r.bytes[r.at] == 0 ? 2 : 1;
        r.page.skippedCommands++;
        return;
    case 'B': case 'D':  // tab stops, ended by NUL
        r.page.skippedCommands++;
        skipUntilNul(r, letter);
        return;
    case 'b':  // channel tab stops: the channel, then stops ended by NUL
        r.page.skippedCommands++;
        if (have(r, 1, letter)) {
            ++r.at;
            skipUntilNul(r, letter);
        }
        return;
    default: {
        // A known command is passed over with its parameters, an unknown one with its letter only.
        r.page.skippedCommands++;
        int count = skippedParameterBytes(letter);
        if (count > 0 && have(r, size_t(count), letter)) r.at += size_t(count);
        return;
    }
    }
}

void runByte(Renderer& r) {
    r.commandStart = r.at;
    uint8_t byte = r.bytes[r.at++];
    switch (byte) {
    case esc: runEscape(r); return;
    case 0x0D: r.head.x = 0; return;
    case 0x0A: case 0x0B: lineFeed(r, r.head.lineSpacing); return;  // LF returns the carriage too
    case 0x0C: r.head.y = (r.head.y / formLength + 1) * formLength; r.head.x = 0; return;
    case 0x08: r.head.x = std::max<int64_t>(0, r.head.x - characterWidth); return;
    case 0x09: r.head.x = (r.head.x / tabWidth + 1) * tabWidth; return;
    default:
        if (byte >= 0x20 && byte != 0x7F) printCharacter(r, byte);
        return;  // the other control bytes change nothing on the page
    }
}

}  // namespace

EscpPage escpRender(const uint8_t* bytes, size_t size) {
    Renderer r;
    r.bytes = bytes;
    r.size = size;
    while (r.at < r.size) runByte(r);
    int64_t headRow = std::min<int64_t>(r.head.y / yUnitsPerRow, escpMaxPageRows);
    r.page.height = std::max<int>({1, r.rowsWithDots, int(headRow)});  // never an empty picture
    r.page.cells.resize(size_t(r.page.height) * r.page.width, 0);
    return r.page;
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
