// The companion tools: the ESC/P page interpreter, and pc-display and escp-render run as a user runs them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "pc/core/display_memory.h"
#include "pc/core/font8x8.h"
#include "pc/core/png.h"
#include "tests/test_support.h"
#include "paper/escp.h"

namespace {

// The stream may hold NUL bytes, so the length goes along with the pointer and nothing here relies
// on a terminating zero. For the same reason the tests build such strings with an explicit length:
// std::string("\x02\x00", 2) keeps both bytes, while the bare literal would end at the NUL.
EscpPage render(const std::string& bytes) {
    return escpRender(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The inked places of a window of the page, one string a row: '#' ink, '.' paper.
std::vector<std::string> inkRows(const EscpPage& page, int top, int rows, int left, int columns) {
    std::vector<std::string> picture;
    for (int row = top; row < top + rows; ++row) {
        std::string line;
        for (int column = left; column < left + columns; ++column)
            line += escpInked(page, column, row) ? '#' : '.';
        picture.push_back(line);
    }
    return picture;
}

// Counts inked places of the grid, not pins fired. A 120-dpi dot inks one place, but a 60-dpi dot
// inks two side by side, so the same byte gives twice the count after ESC K as after ESC L.
int inkCount(const EscpPage& page) {
    int count = 0;
    for (uint8_t cell : page.cells) count += (cell & escpDotInk) != 0;
    return count;
}

const std::string esc = "\x1B";

// ---- the interpreter ----

TEST(EscpPage, BitImageColumnsFireBit7AtTheTopAndAdvanceByTheirDensity) {
    // Two columns of each density, then one more byte that must land right after them.
    std::string singleDensity = esc + "K" + std::string("\x02\x00", 2) + "\x81\x7E" + esc + "K" +
                                std::string("\x01\x00", 2) + "\xFF";
    // At 60 dpi a column is two places wide. 81h fires the top and bottom pins in places 0 and 1,
    // 7Eh the six pins between them in places 2 and 3, and FFh fills 4 and 5. Place 6 stays blank,
    // which shows where the second command stopped.
    EXPECT_EQ(inkRows(render(singleDensity), 0, 8, 0, 7),
              (std::vector<std::string>{"##..##.", "..####.", "..####.", "..####.",
                                        "..####.", "..####.", "..####.", "##..##."}));
    std::string doubleDensity = esc + "L" + std::string("\x02\x00", 2) + "\x81\x7E" + esc + "L" +
                                std::string("\x01\x00", 2) + "\xFF";
    // The same three bytes at 120 dpi take one place each: 81h in place 0, 7Eh in 1, FFh in 2, and
    // 3 stays blank.
    EXPECT_EQ(inkRows(render(doubleDensity), 0, 8, 0, 4),
              (std::vector<std::string>{"#.#.", ".##.", ".##.", ".##.", ".##.", ".##.", ".##.", "#.#."}));
}

TEST(EscpPage, ControlBytesInsideABitImageAreDots) {
    // ESC, CR, LF, SUB and NUL would each mean something outside a bit image. Here the count of 6
    // covers them, so they must come out as pin patterns.
    std::string data("\x1B\x0D\x0A\x1A\x00\x40", 6);
    EscpPage page = render(esc + "L" + std::string("\x06\x00", 2) + data);
    // 1Bh = 00011011: pins 3, 4, 6 and 7 of the first column.
    EXPECT_EQ(inkRows(page, 0, 8, 0, 1), (std::vector<std::string>{".", ".", ".", "#", "#", ".", "#", "#"}));
    // One term a data byte, the number of its set bits: 1Bh has 4, 0Dh 3, 0Ah 2, 1Ah 3, 00h none
    // and 40h 1, so 13 places at 120 dpi.
    EXPECT_EQ(inkCount(page), 4 + 3 + 2 + 3 + 0 + 1);
    EXPECT_EQ(page.height, 8);  // nothing fed the paper
    EXPECT_FALSE(page.cutShort);
}

TEST(EscpPage, LineFeedsBlanksAndResetMoveTheHead) {
    // One 120-dpi column with the top pin fired. It marks a single place, the one where the head
    // stands, so the tests read the head's position from the ink.
    const std::string dot = esc + "L" + std::string("\x01\x00", 2) + "\x80";
    struct Case {
        const char* what;
        std::string stream;
        int column, row;  // where the last dot lands
    };
    // Rows are 1/72 inch and columns 1/120 inch. Three feeds of 6/216 inch make 18/216 = 6/72, so
    // row 6; ESC J 9 is 9/216 = 3/72, so row 3. A blank moves 12 columns: 15 of them reach 180,
    // and the 8 empty image columns after them bring the dot to 188.
    const Case cases[] = {
        {"ESC A 8 and LF: down 8 rows, back to the left end", dot + esc + "A\x08" + "\n" + dot, 0, 8},
        {"ESC A 9: bands 9 rows apart", esc + "A\x09\n\n" + dot, 0, 18},
        {"default spacing is 1/6 inch", "\n" + dot, 0, 12},
        {"CR returns without feeding", "  \r" + dot, 0, 0},
        {"a blank is 1/10 inch", "   " + dot, 36, 0},
        {"15 blanks then the fill of a 350-row band", std::string(15, ' ') + esc + "L" +
                                                           std::string("\x09\x00", 2) + std::string(8, '\0') + "\x80",
         188, 0},
        {"ESC @ restores 1/6 inch and the left end", esc + "A\x04" + "  " + esc + "@" + "\n" + dot, 0, 12},
        {"ESC 3 n feeds n/216 inch", esc + "3\x06\n\n\n" + dot, 0, 6},
        {"ESC J n feeds once", esc + "J\x09" + dot, 0, 3},
    };
    for (const Case& c : cases) {
        EscpPage page = render(c.stream);
        // Checked first and fatally, so that the row looked up next lies on the page.
        ASSERT_GT(page.height, c.row) << c.what;
        EXPECT_TRUE(escpInked(page, c.column, c.row)) << c.what;
        // The byte 80h appears in these streams just as the data of a dot, one inked place each.
        // Counting it in the stream gives the expected ink, so a stray character or a dot drawn
        // twice fails the case even when the last dot is in place.
        EXPECT_EQ(inkCount(page), int(std::count(c.stream.begin(), c.stream.end(), '\x80'))) << c.what;
    }
}

TEST(EscpPage, TheHeightReachesTheHeadsLastStop) {
    // Two feeds of 8 rows with nothing printed still make 16 rows: the head's travel counts
    // towards the height, not just the ink.
    EXPECT_EQ(render(esc + "A\x08" + "\r\n\r\n").height, 16);
    // An empty stream gives a page of one row, so a caller does not get a picture of height zero.
    EXPECT_EQ(render("").height, 1);
    // Paper past the longest page kept is not allocated: a flood of line feeds stays bounded.
    EscpPage long_ = render(esc + "A\x55" + std::string(200000, '\n') + esc + "L" + std::string("\x01\x00", 2) + "\xFF");
    EXPECT_EQ(long_.height, escpMaxPageRows);
    EXPECT_EQ(long_.dotsOffPage, 8u);
}

TEST(EscpPage, DotsBeyondThePrintLineAreCountedNotDrawn) {
    // 961 double-density columns: the last one is past the 8-inch line.
    std::string stream = esc + "L" + std::string("\xC1\x03", 2) + std::string(961, '\x80');
    EscpPage page = render(stream);
    // Columns 0 to 959 each hold the one dot of 80h. Dot 961 adds to dotsOffPage and does not wrap
    // round to the next row, which would raise the ink count or hit a place already inked.
    EXPECT_EQ(inkCount(page), escpPageColumns);
    EXPECT_EQ(page.dotsOffPage, 1u);
}

// Commands that volmark never sends, each followed by one dot: where the head stands after it,
// and whether it counts as passed over. The bit images' data is blank, so a byte that is read
// as a character instead (0xFF) would show as ink.
TEST(EscpPage, CommandsVolmarkNeverSendsMoveTheHeadOrPassOverTheirData) {
    const std::string dot = esc + "L" + std::string("\x01\x00", 2) + "\x80";
    // Builds ESC * m with its count worked out from the data, so the two agree: a column takes 1
    // byte below m = 32, 3 bytes from 32 and 6 from 64. Twelve bytes at m = 64 announce 2 columns.
    // The high count byte is fixed at 0, so keep the data under 256 columns.
    auto star = [](int m, const std::string& data) {
        return esc + "*" + std::string(1, char(m)) + std::string(1, char(data.size() / (m >= 64 ? 6 : m >= 32 ? 3 : 1))) +
               std::string(1, '\0') + data;
    };
    struct Case {
        const char* what;
        std::string stream;
        int column;        // of the dot after it
        uint64_t skipped;  // commands passed over
    };
    const Case cases[] = {
        {"ESC * 0: 60 dpi", star(0, std::string(2, '\0')), 4, 0},
        {"ESC * 1: 120 dpi", star(1, std::string(2, '\0')), 2, 0},
        {"ESC * 2: 120 dpi", star(2, std::string(2, '\0')), 2, 0},
        {"ESC * 3: 240 dpi", star(3, std::string(2, '\0')), 1, 0},
        {"ESC * 4: 80 dpi", star(4, std::string(2, '\0')), 3, 0},
        {"ESC * 5: 72 dpi", star(5, std::string(2, '\0')), 3, 0},
        {"ESC * 6: 90 dpi", star(6, std::string(2, '\0')), 2, 0},
        {"ESC * 7: 144 dpi", star(7, std::string(2, '\0')), 1, 0},
        {"ESC * 8: no 8-pin density, one byte a column", star(8, std::string(2, '\xFF')), 0, 1},
        {"ESC * 31: one byte a column", star(31, std::string(2, '\xFF')), 0, 1},
        {"ESC * 32: 24 pins, three bytes a column", star(32, std::string(6, '\xFF')), 0, 1},
        {"ESC * 63: three bytes a column", star(63, std::string(6, '\xFF')), 0, 1},
        {"ESC * 64: 48 pins, six bytes a column", star(64, std::string(12, '\xFF')), 0, 1},
        {"ESC Y: 120 dpi", esc + "Y" + std::string("\x02\x00", 2) + std::string(2, '\0'), 2, 0},
        {"ESC Z: 240 dpi", esc + "Z" + std::string("\x04\x00", 2) + std::string(4, '\0'), 2, 0},
        {"ESC ^: two bytes a column", esc + "^" + std::string("\x00\x02\x00", 3) + std::string(4, '\xFF'), 0, 1},
        {"ESC &: 12 bytes a character", esc + "&" + std::string("\x00\x41\x42", 3) + std::string(24, '\xFF'), 0, 1},
        {"ESC C n: lines", esc + "C" + "\x42", 0, 1},
        {"ESC C 0 n: inches", esc + "C" + std::string("\x00\x0B", 2), 0, 1},
        {"ESC b: a channel, then stops to NUL", esc + "b" + "\x01\x08\x10" + std::string(1, '\0'), 0, 1},
        {"ESC $: absolute, 1/60 inch", esc + "$" + std::string("\x02\x00", 2), 4, 0},
        {"ESC \\: relative, 1/120 inch, back", esc + "$" + std::string("\x02\x00", 2) + esc + "\\" + "\xFE\xFF", 2, 0},
        {"ESC \\: never left of the line's start", esc + "\\" + std::string("\x00\x80", 2), 0, 0},
        {"BS: back one character", "  \b", 12, 0},
        {"BS at the left end stays", "\b", 0, 0},
        {"TAB: to the next 8-character stop", "\t", 96, 0},
        {"TAB from a stop goes on to the next", "\t\t", 192, 0},
    };
    for (const Case& c : cases) {
        EscpPage page = render(c.stream + dot);
        // Counts the places where a pin struck, marked by escpDotCentre, apart from the ink round
        // them. With blank image data and passed-over bytes, the final dot must be the single one.
        int fired = 0;
        for (uint8_t cell : page.cells) fired += (cell & escpDotCentre) != 0;
        EXPECT_EQ(fired, 1) << c.what;
        // The closing dot fires the top pin on the first line, so it lies in row 0, and there the
        // index into cells is the column itself.
        EXPECT_TRUE(page.cells[size_t(c.column)] & escpDotCentre) << c.what;
        EXPECT_EQ(page.skippedCommands, c.skipped) << c.what;
        EXPECT_FALSE(page.cutShort) << c.what;
    }
}

// A command cut short names itself and where it began; the columns it holds are printed.
TEST(EscpPage, CommandsCutShortSayWhichAndWhere) {
    struct Case {
        std::string stream;
        const char* command;
        size_t at;
    };
    // The offset is that of the ESC byte, counted from 0: in "ab" ESC it is 2. The cuts fall at
    // different depths: after the ESC alone, inside the two count bytes, inside the data (20h is
    // mode 32, so 2 columns need 6 bytes and 2 are there), and in a list of tab stops whose
    // closing NUL is absent.
    const Case cases[] = {
        {"ab" + esc, "ESC", 2},
        {esc + "*" + std::string("\x00\x03", 2), "ESC *", 0},
        {esc + "*" + std::string("\x00\x03\x00", 3) + "\xFF", "ESC *", 0},
        {esc + "*" + std::string("\x20\x02\x00", 3) + "\xFF\xFF", "ESC *", 0},
        {esc + "K" + std::string("\x01", 1), "ESC K", 0},
        {"x" + esc + "D" + "\x08", "ESC D", 1},
    };
    for (const Case& c : cases) {
        EscpPage page = render(c.stream);
        EXPECT_TRUE(page.cutShort) << c.command;
        EXPECT_EQ(page.cutShortCommand, c.command);
        EXPECT_EQ(page.cutShortAt, c.at) << c.command;
    }
}

TEST(EscpPage, OtherCommandsArePassedOverWithTheirParameters) {
    // If a parameter were taken for a character, it would print and move the head 12 columns. The
    // dot at (0, 0) as the only ink therefore shows that the whole command was consumed.
    const std::string dot = esc + "L" + std::string("\x01\x00", 2) + "\x80";
    struct Case {
        const char* what;
        std::string stream;
    };
    // The length comes from the command in different ways: a fixed number of bytes, a list up to
    // NUL, columns times 3 bytes for mode 21h, or for ESC ( a letter and a 16-bit count, here 1,
    // then that many bytes. An unknown letter takes no parameters with it.
    const Case cases[] = {
        {"known, one parameter", esc + "!" + "\x41"},
        {"known, two parameters", esc + "e" + std::string("\x00\x42", 2)},
        {"tab stops ended by NUL", esc + "D" + "\x08\x10\x18" + std::string(1, '\0')},
        {"24-pin bit image", esc + "*" + std::string("\x21\x01\x00", 3) + "\xFF\xFF\xFF"},
        {"an extended command with a counted body", esc + "(" + std::string("U\x01\x00", 3) + "\x0A"},
        {"unknown: the letter only", esc + "~"},
        {"control bytes that move nothing", std::string("\x00\x07\x0E\x0F\x11\x12\x13\x14\x18\x7F", 10)},
    };
    for (const Case& c : cases) {
        EscpPage page = render(c.stream + dot);
        EXPECT_EQ(inkCount(page), 1) << c.what;
        EXPECT_TRUE(escpInked(page, 0, 0)) << c.what;
        EXPECT_FALSE(page.cutShort) << c.what;
    }
}

TEST(EscpPage, TextPrintsTheMachineFontOneCharacterEvery10thInch) {
    // Two characters, because the second also shows the pitch: A starts at column 0 and B at 12.
    // The 8-column glyph is compared with the font itself, its bit 80h being the leftmost place
    // and one glyph row falling on one page row.
    EscpPage page = render("AB");
    const uint8_t* glyph = fontGlyph('B');
    for (int row = 0; row < 8; ++row)
        for (int bit = 0; bit < 8; ++bit)
            EXPECT_EQ(escpInked(page, 12 + bit, row), (glyph[row] & (0x80 >> bit)) != 0) << row << "," << bit;
}

TEST(EscpPage, AStreamCutShortRendersWhatItHolds) {
    struct Case {
        std::string stream;
        const char* command;
        size_t at;
        int ink;
    };
    // A cut inside the data still prints the columns that arrived: FFh and 01h have 8 + 1 = 9
    // dots, and at 60 dpi each inks two places, so 18. A cut before the data, in the count or the
    // parameters, leaves no ink.
    const Case cases[] = {
        {"\n" + esc, "ESC", 1, 0},
        {esc + "A", "ESC A", 0, 0},
        {esc + "K\x05", "ESC K", 0, 0},
        {" " + esc + "K" + std::string("\x05\x00", 2) + "\xFF\x01", "ESC K", 1, 2 * 9},  // 2 of 5 columns there
        {esc + "L" + std::string("\x00\x01", 2) + "\x80", "ESC L", 0, 1},  // 256 announced
        {esc + "*" + std::string("\x00\x10", 2), "ESC *", 0, 0},
        {esc + "D\x08\x10", "ESC D", 0, 0},
    };
    for (const Case& c : cases) {
        EscpPage page = render(c.stream);
        EXPECT_TRUE(page.cutShort) << c.command;
        EXPECT_EQ(page.cutShortCommand, c.command);
        EXPECT_EQ(page.cutShortAt, c.at) << c.command;
        EXPECT_EQ(inkCount(page), c.ink) << c.command;
    }
}

TEST(EscpPage, ArbitraryBytesGiveAPageOfTheirSizeAndNothingWorse) {
    // Streams rich in ESC and the bit-image letters, so the interpreter meets every command cut
    // anywhere; the sanitizers watch the memory.
    const std::string alphabet = std::string("\x1B\x1B\x1BKLYZ*A3Jj$\\@(^&CDBb\r\n\x0C\x08\x09 x", 29) + '\0';
    // A fixed start value makes the streams the same on each run, so a failure can be repeated.
    // The unsigned arithmetic wraps round by definition.
    uint32_t state = 12345;
    for (int stream = 0; stream < 200; ++stream) {
        std::string bytes;
        for (int i = 0; i < 400; ++i) {
            state = state * 1664525u + 1013904223u;
            // The top byte of the state decides: below 160, in 160 of 256 cases, the byte comes
            // from the alphabet, otherwise it is an arbitrary one. ESC stands three times among
            // the 30 entries to make commands frequent.
            bytes += (state >> 24) < 160 ? alphabet[(state >> 8) % alphabet.size()] : char(state >> 16);
        }
        EscpPage page = render(bytes);
        ASSERT_GE(page.height, 1);
        ASSERT_LE(page.height, escpMaxPageRows);
        // The grid is one cell a place, row after row without gaps. The tests index cells on that
        // basis, so the size must match however the stream ended.
        ASSERT_EQ(page.cells.size(), size_t(page.width) * page.height);
    }
}

TEST(EscpPage, ThePaperPictureHasRoundDots) {
    EscpPage page = render(esc + "L" + std::string("\x01\x00", 2) + "\x80");
    std::vector<uint8_t> paper = escpPaperPicture(page);
    // A place of the grid becomes 3 x 5 pixels. Places are 1/120 inch wide and 1/72 inch high, so
    // both directions come to 360 pixels an inch and a dot can look round.
    int width = page.width * escpPaperScaleX;
    ASSERT_EQ(paper.size(), size_t(width) * page.height * escpPaperScaleY);
    std::vector<std::string> rows;
    for (int y = 0; y < escpPaperScaleY; ++y) {
        std::string line;
        // Six pixels cover two grid places. The dot is 4 pixels wide in its middle rows, one more
        // than its own place, so neighbouring dots overlap.
        for (int x = 0; x < 6; ++x) line += paper[size_t(y) * width + x] == 0 ? '#' : '.';
        rows.push_back(line);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"###...", "####..", "####..", "####..", "###..."}));
}

// ---- the tools as a person runs them ----

const std::string pcDisplay = std::string(TOOLS_DIR) + "/pc-display";
const std::string escpRenderTool = std::string(TOOLS_DIR) + "/escp-render";

using Environment = std::vector<std::pair<std::string, std::string>>;

// Gives a program its display and printer capture as files inside the test's own directory, so
// programs run one after another there share them and tests do not meet. PC_VIDEO none keeps
// windows away; pc-display show refuses to run under it, which the error test relies on.
Environment machine(const std::string& dir) {
    return {{"PC_DISPLAY", dir + "/display"}, {"PC_VIDEO", "none"}, {"PC_LPT1", dir + "/capture"}};
}

// The colour numbers on the display, row after row, and its mode.
struct Screen {
    // The values stay at zero when the display could not be opened, so a failed read compares as
    // mode 0 with no pixels.
    uint8_t mode = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Reads the state a finished program left in the display file. A failure to open is recorded
// without ending the test, since a function that returns a value cannot use ASSERT.
Screen readScreen(const std::string& dir) {
    DisplayMemory display;
    std::string error;
    Screen screen;
    if (!displayOpen(display, dir + "/display", error)) {
        ADD_FAILURE() << error;
        return screen;
    }
    screen.mode = displayMode(display);
    screen.width = displayWidth(display);
    screen.height = displayHeight(display);
    // Copied before displayClose, so that the Screen owns its pixels and does not point into
    // display memory that has been let go.
    screen.pixels.assign(display.pixels, display.pixels + size_t(screen.width) * screen.height);
    displayClose(display);
    return screen;
}

// Takes one colour number a pixel, row after row, width * height of them. It returns void because
// ASSERT needs that; a failed assertion leaves this function but not the test that called it.
void writePicture(const std::string& path, const std::vector<uint8_t>& colours, int width, int height) {
    std::string error;
    ASSERT_TRUE(pngWriteIndexed(path, colours.data(), width, height, false, error)) << error;
}

// A picture that cannot be read is a recorded failure and comes back as it stands, so check its
// size before indexing the pixels.
Picture readPicture(const std::string& path) {
    Picture picture;
    std::string error;
    EXPECT_TRUE(pngRead(path, picture, error)) << error;
    return picture;
}

// Pure black alone counts as ink; a grey pixel would be taken for paper. The place must lie on the
// page, as no bounds are checked.
bool isInk(const Picture& page, int column, int row) {
    const Rgb& pixel = page.pixels[size_t(row) * page.width + column];
    return pixel.r == 0 && pixel.g == 0 && pixel.b == 0;
}

TEST(PcDisplay, LoadMapsColoursToTheNearestOfTheSixteenOrToBlackAndWhite) {
    const std::string dir = makeTempDir("pc-display-colours");
    const std::string picture = std::string(TEST_DATA_DIR) + "/tools-off-palette.png";
    struct Case {
        std::vector<std::string> args;
        uint8_t mode;
        std::vector<uint8_t> colours;  // of the 4 x 2 picture, row after row
    };
    // Without --mode a load selects VGA. Modes 10 and 3 reduce to black and white on their own, as
    // --mono does on VGA: 7 becomes 15, while 6, 9, 4, 8 and 3 fall to 0. The cases share one
    // display file, so each load must also replace the mode and picture of the one before.
    const Case cases[] = {
        {{"load", picture}, modeVga, {15, 0, 6, 9, 4, 8, 7, 3}},
        {{"load", picture, "--mode", "9"}, modeEga, {15, 0, 6, 9, 4, 8, 7, 3}},
        {{"load", picture, "--mode", "12", "--mono"}, modeVga, {15, 0, 0, 0, 0, 0, 15, 0}},
        {{"load", picture, "--mode", "10"}, modeEgaMono, {15, 0, 0, 0, 0, 0, 15, 0}},
        {{"load", picture, "--mode", "3"}, modeHercules, {15, 0, 0, 0, 0, 0, 15, 0}},
    };
    for (const Case& c : cases) {
        RunResult run = runProgram(pcDisplay, c.args, dir, machine(dir));
        ASSERT_EQ(run.status, 0) << run.err;
        Screen screen = readScreen(dir);
        EXPECT_EQ(screen.mode, c.mode);
        std::vector<uint8_t> corner;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) corner.push_back(screen.pixels[size_t(y) * screen.width + x]);
        EXPECT_EQ(corner, c.colours) << c.args.back();
        // Padded with black: the rest of the screen is colour 0.
        EXPECT_EQ(std::count(screen.pixels.begin(), screen.pixels.end(), 0),
                  long(screen.pixels.size()) - std::count_if(c.colours.begin(), c.colours.end(), [](uint8_t v) { return v != 0; }));
    }
}

TEST(PcDisplay, LoadCropsALargePictureOrScalesItToFit) {
    const std::string dir = makeTempDir("pc-display-crop");
    const int width = 800, height = 600;
    std::vector<uint8_t> colours(size_t(width) * height);
    // The pattern steps every 3 pixels across and every 5 down, so a crop that starts one pixel
    // off or scales the picture shows up as a mismatch.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) colours[size_t(y) * width + x] = uint8_t((x / 3 + y / 5) % 16);
    writePicture(dir + "/big.png", colours, width, height);

    ASSERT_EQ(runProgram(pcDisplay, {"load", "big.png", "--mode", "9"}, dir, machine(dir)).status, 0);
    Screen screen = readScreen(dir);
    ASSERT_EQ(screen.width, 640);
    ASSERT_EQ(screen.height, 350);
    // The 800 x 600 picture must keep its top left 640 x 350 unscaled. The two arrays have
    // different row lengths, so the same (x, y) is indexed with 640 on the screen and 800 in the
    // picture.
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            ASSERT_EQ(screen.pixels[size_t(y) * screen.width + x], colours[size_t(y) * width + x]) << x << "," << y;

    // 4 x 2 fitted to 640 x 480 is 640 x 320, each picture pixel a block of 160 x 160.
    RunResult fit = runProgram(pcDisplay, {"load", std::string(TEST_DATA_DIR) + "/tools-off-palette.png", "--fit"}, dir,
                               machine(dir));
    ASSERT_EQ(fit.status, 0) << fit.err;
    screen = readScreen(dir);
    // The scale is the smaller of 640 / 4 = 160 and 480 / 2 = 240. The points below sit on both
    // sides of the edges: (159, 159) is the last pixel of the first block, (160, 0) starts the
    // second, and (639, 320) is the first row under the picture.
    auto at = [&](int x, int y) { return screen.pixels[size_t(y) * screen.width + x]; };
    EXPECT_EQ(at(0, 0), 15);
    EXPECT_EQ(at(159, 159), 15);
    EXPECT_EQ(at(160, 0), 0);
    EXPECT_EQ(at(639, 319), 3);
    EXPECT_EQ(at(639, 320), 0);
    EXPECT_EQ(at(0, 479), 0);
}

// --fit keeps the proportions whichever side is the longer: the picture fills the screen's
// height or its width, the rest is black.
TEST(PcDisplay, FitKeepsTheProportionsOfSquarePortraitAndWidePictures) {
    const std::string dir = makeTempDir("pc-display-fit");
    struct Case {
        const char* what;
        int width, height;  // of the picture, one colour a pixel (1, 2, 3, ... row after row)
        const char* mode;
        int shownWidth, shownHeight;
    };
    // The smaller of the two ratios sets the size. For 2 x 4 on VGA they are 320 and 120, giving
    // 240 x 480; for 8 x 2 they are 80 and 240, giving 640 x 160. Proportions count in pixels, so
    // a square on the 640 x 350 EGA screen is 350 x 350.
    const Case cases[] = {
        {"square on VGA", 2, 2, "12", 480, 480},
        {"portrait on VGA", 2, 4, "12", 240, 480},
        {"wide on VGA", 8, 2, "12", 640, 160},
        {"square on EGA", 2, 2, "9", 350, 350},
        {"portrait on EGA", 1, 5, "9", 70, 350},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> colours(size_t(c.width) * c.height);
        // Colours run from 1 to 15 and leave out 0, so the picture cannot be mistaken for the
        // black beside it.
        for (size_t i = 0; i < colours.size(); ++i) colours[i] = uint8_t(1 + i % 15);
        writePicture(dir + "/picture.png", colours, c.width, c.height);
        RunResult fit = runProgram(pcDisplay, {"load", "picture.png", "--mode", c.mode, "--fit"}, dir, machine(dir));
        ASSERT_EQ(fit.status, 0) << c.what << ": " << fit.err;
        Screen screen = readScreen(dir);
        auto at = [&](int x, int y) { return int(screen.pixels[size_t(y) * screen.width + x]); };
        // The sizes in the table divide evenly, as in 640 / 8 = 80 and 350 / 5 = 70. Keep that for
        // new cases, or the block corners tested below will be off.
        const int blockWidth = c.shownWidth / c.width, blockHeight = c.shownHeight / c.height;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int colour = colours[size_t(y) * c.width + x];
                // The first and last pixel of a block fix its edges: a block one pixel short or
                // shifted puts a neighbour's colour or black at one of them.
                EXPECT_EQ(at(x * blockWidth, y * blockHeight), colour) << c.what << " " << x << "," << y;
                EXPECT_EQ(at((x + 1) * blockWidth - 1, (y + 1) * blockHeight - 1), colour) << c.what << " " << x << "," << y;
            }
        // Looked at only when there is a margin. With the full width shown, x = 640 would land on
        // the next row; with the full height, the row below would lie past the end of the pixels.
        if (c.shownWidth < screen.width) {
            EXPECT_EQ(at(c.shownWidth, 0), 0) << c.what;
        }
        if (c.shownHeight < screen.height) {
            EXPECT_EQ(at(0, c.shownHeight), 0) << c.what;
        }
    }
}

TEST(PcDisplay, SaveWritesTheDisplayAsItIsShown) {
    const std::string dir = makeTempDir("pc-display-save");
    std::vector<uint8_t> colours(16 * 4);
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = uint8_t(i % 16);
    writePicture(dir + "/in.png", colours, 16, 4);
    for (const char* mode : {"12", "3"}) {
        ASSERT_EQ(runProgram(pcDisplay, {"load", "in.png", "--mode", mode}, dir, machine(dir)).status, 0);
        RunResult save = runProgram(pcDisplay, {"save", "out.png"}, dir, machine(dir));
        ASSERT_EQ(save.status, 0) << save.err;
        Picture saved = readPicture(dir + "/out.png");
        // The saved file is compared with the display, not with in.png, because loading into mode
        // 3 has already turned the 16 colours into black and white.
        Screen screen = readScreen(dir);
        ASSERT_EQ(saved.width, screen.width);
        ASSERT_EQ(saved.height, screen.height);
        // The picture is 16 pixels wide with colours 0 to 15 in its first row, so these pixels
        // take in the whole palette.
        for (int i = 0; i < 16; ++i) {
            const Rgb& pixel = saved.pixels[size_t(i)];
            Rgb expected = standardPalette[screen.pixels[size_t(i)]];
            // The Hercules screen does not go through the palette: here numbers from 2 up are
            // expected as white, 0 and 1 as black. A load in this mode stores 15 or 0, so both
            // outcomes occur.
            if (std::string(mode) == "3") expected = screen.pixels[size_t(i)] >= 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
            EXPECT_EQ(pixel.r, expected.r) << mode << " " << i;
            EXPECT_EQ(pixel.g, expected.g) << mode << " " << i;
            EXPECT_EQ(pixel.b, expected.b) << mode << " " << i;
        }
    }
}

TEST(PcDisplay, BadInputIsAClearErrorAndLeavesTheDisplayAlone) {
    const std::string dir = makeTempDir("pc-display-errors");
    writeFile(dir + "/not.png", "this is not a picture\n");
    // A PNG opens with an 8-byte signature and a 25-byte header chunk. Forty bytes therefore keep
    // a valid start and break off in the chunk after it, unlike not.png, which fails at the
    // signature.
    writeFile(dir + "/short.png", readFile(std::string(TEST_DATA_DIR) + "/tools-off-palette.png").substr(0, 40));
    std::vector<uint8_t> colours(4, 15);
    writePicture(dir + "/good.png", colours, 2, 2);
    // Puts a known state on the display, in a mode other than the default, for the check after the
    // failing runs.
    ASSERT_EQ(runProgram(pcDisplay, {"load", "good.png", "--mode", "9"}, dir, machine(dir)).status, 0);

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // The status tells the two kinds of failure apart: 2 for a command line that is wrong, 1 for a
    // sound one that could not be carried out, such as a missing file or show without a window.
    // The message must name the argument or the choices at fault.
    const Case cases[] = {
        {{"load", "not.png"}, 1, "not.png"},
        {{"load", "short.png"}, 1, "short.png"},
        {{"load", "missing.png"}, 1, "missing.png"},
        {{"load", "good.png", "--mode", "7"}, 2, "3, 9, 10 or 12"},
        {{"load", "good.png", "--mode"}, 2, "3, 9, 10 or 12"},
        {{"load"}, 2, "load"},
        {{"paint", "good.png"}, 2, "paint"},
        {{}, 2, "load, save, show or record"},
        {{"save"}, 2, "save"},
        {{"save", dir + "/no/such/dir/out.png"}, 1, "out.png"},
        {{"show", "extra"}, 2, "show"},
        {{"show"}, 1, "PC_VIDEO"},
        {{"load", "good.png", "--sharp"}, 2, "--sharp"},
    };
    for (const Case& c : cases) {
        RunResult run = runProgram(pcDisplay, c.args, dir, machine(dir));
        std::string what = c.args.empty() ? "(nothing)" : c.args[0] + " " + c.args.back();
        EXPECT_EQ(run.status, c.status) << what << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << what << ": " << run.err;
        EXPECT_NE(run.err.find("pc-display: "), std::string::npos) << what;
        EXPECT_EQ(run.out, "") << what;
    }
    // Still EGA after the failures. A rejected load without --mode that got as far as the display
    // would have switched it to VGA, so the mode shows it even where the picture is the same.
    Screen screen = readScreen(dir);
    EXPECT_EQ(screen.mode, modeEga);
    EXPECT_EQ(screen.pixels[0], 15);

    RunResult help = runProgram(pcDisplay, {"--help"}, dir, machine(dir));
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: pc-display load"), std::string::npos);
}

TEST(EscpRender, WritesTheGridOrThePaperPicture) {
    const std::string dir = makeTempDir("escp-render-pictures");
    // ESC A 8 makes the one line feed 8 rows, which sets the page height. 80h is the top pin in
    // column 0, row 0, and 01h the bottom pin in column 1, row 7. The closing ESC @ adds nothing
    // to the page.
    writeFile(dir + "/capture", esc + "A\x08" + esc + "L" + std::string("\x02\x00", 2) + "\x80\x01\r\n" + esc + "@");
    RunResult grid = runProgram(escpRenderTool, {"capture", "grid.png"}, dir, {});
    ASSERT_EQ(grid.status, 0) << grid.err;
    EXPECT_EQ(grid.err, "");
    Picture page = readPicture(dir + "/grid.png");
    ASSERT_EQ(page.width, 960);
    ASSERT_EQ(page.height, 8);
    EXPECT_TRUE(isInk(page, 0, 0));
    EXPECT_TRUE(isInk(page, 1, 7));
    EXPECT_FALSE(isInk(page, 1, 0));

    // The input name - makes the tool read the capture from standard input, which is the last
    // argument here.
    RunResult paper = runProgram(escpRenderTool, {"--paper", "-", "paper.png"}, dir, {}, readFile(dir + "/capture"));
    ASSERT_EQ(paper.status, 0) << paper.err;
    Picture sheet = readPicture(dir + "/paper.png");
    EXPECT_EQ(sheet.width, 960 * 3);
    EXPECT_EQ(sheet.height, 8 * 5);
    // The middle pixel of a place is (3 * column + 1, 5 * row + 2): column 0, row 0 gives (1, 2),
    // and column 1, row 7 gives (4, 37).
    EXPECT_TRUE(isInk(sheet, 1, 2));
    EXPECT_TRUE(isInk(sheet, 4, 37));
}

TEST(EscpRender, BadInputIsAClearErrorOrARenderOfWhatIsThere) {
    const std::string dir = makeTempDir("escp-render-errors");
    // volmark stopped in the middle of a band: 100 of the 960 columns arrived.
    writeFile(dir + "/cut", esc + "A\x08" + esc + "L" + std::string("\xC0\x03", 2) + std::string(100, '\xFF'));
    RunResult cut = runProgram(escpRenderTool, {"cut", "cut.png"}, dir, {});
    // A capture that breaks off is still a success with a page; the warning on standard error is
    // the one sign of it. The offset is 3 because ESC A 8 takes bytes 0 to 2.
    EXPECT_EQ(cut.status, 0);
    EXPECT_NE(cut.err.find("ends inside ESC L (at byte 3)"), std::string::npos) << cut.err;
    Picture page = readPicture(dir + "/cut.png");
    ASSERT_EQ(page.height, 8);
    // The 100 columns that arrived fill 0 to 99 over the full 8 pins, so column 99 is inked down
    // to row 7 and column 100 is blank.
    EXPECT_TRUE(isInk(page, 99, 7));
    EXPECT_FALSE(isInk(page, 100, 0));

    writeFile(dir + "/header", esc + "K\x10");
    RunResult header = runProgram(escpRenderTool, {"header", "header.png"}, dir, {});
    EXPECT_EQ(header.status, 0);
    EXPECT_NE(header.err.find("ends inside ESC K (at byte 0)"), std::string::npos) << header.err;

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"missing", "out.png"}, 1, "missing"},
        {{"cut", dir + "/no/such/dir/out.png"}, 1, "out.png"},
        {{"cut"}, 2, "capture file and an output PNG"},
        {{"--dense", "cut", "out.png"}, 2, "--dense"},
    };
    for (const Case& c : cases) {
        RunResult run = runProgram(escpRenderTool, c.args, dir, {});
        EXPECT_EQ(run.status, c.status) << c.args[0] << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args[0] << ": " << run.err;
    }
    RunResult help = runProgram(escpRenderTool, {"--help"}, dir, {});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: escp-render"), std::string::npos);
}

// ---- a picture put on the display, printed by volmark and rendered back ----

struct PrintedPage {
    Picture page;
    // Empty on success; otherwise the program that failed and what it wrote to standard error.
    // Test it before looking at the page, which is then empty.
    std::string failure;
};

// Runs the whole chain in one directory: pc-display puts picture.png on the display file, volmark
// prints that display into the capture file, and escp-render turns the capture into page.png. The
// caller must have written picture.png. The first step that fails ends the chain.
PrintedPage printAndRender(const std::string& dir, const std::string& mode) {
    PrintedPage printed;
    RunResult load = runProgram(pcDisplay, {"load", "picture.png", "--mode", mode}, dir, machine(dir));
    if (load.status != 0) return {{}, "pc-display: " + load.err};
    // Enter at the spacing prompt: 8/72 inch, so the bands just touch; the key tests between
    // bands find nothing.
    writeFile(dir + "/keys", "key Enter\npolls 100\n");
    Environment env = machine(dir);
    env.push_back({"PC_SCRIPT", dir + "/keys"});
    RunResult print = runProgram(VOLMARK_BIN, {mode}, dir, env);
    if (print.status != 0) return {{}, "volmark: " + print.err};
    RunResult render = runProgram(escpRenderTool, {"capture", "page.png"}, dir, {});
    // The status alone is not enough: escp-render ends with 0 for a capture cut short and says so
    // on standard error, so any text there counts as a failure.
    if (render.status != 0 || !render.err.empty()) return {{}, "escp-render: " + render.err};
    printed.page = readPicture(dir + "/page.png");
    return printed;
}

// Compares every dot place of the page with what the screen's pixel (x, y) there should print.
template <typename DotRule>
std::string compareTurned(const Picture& page, int screenWidth, int screenHeight, int columnsPerRow, DotRule dot) {
    // The picture is printed on its side: one page row for each screen column, so the page is as
    // high as the screen is wide. The fixed width also keeps the loops below inside the pixels.
    if (page.width != escpPageColumns || page.height != screenWidth)
        return "page of " + std::to_string(page.width) + "x" + std::to_string(page.height);
    int mismatches = 0;
    std::string first;
    for (int row = 0; row < page.height; ++row)
        for (int column = 0; column < page.width; ++column) {
            // Page rows go along the screen's x, and columns go up the screen from its bottom row.
            // On VGA with two columns a pixel row, columns 0 and 1 show y = 479, and 958 and 959
            // show y = 0. The index j tells the columns of one pixel row apart.
            int x = row, y = screenHeight - 1 - column / columnsPerRow, j = column % columnsPerRow;
            // On a Hercules screen y runs out before the page does: column 695 is y = 0 and column
            // 696 gives y = -1. Those places must be blank, and the test for y comes first so that
            // the rule is not asked about a row that does not exist.
            bool expected = y >= 0 && dot(x, y, j);
            if (isInk(page, column, row) == expected) continue;
            // Goes on counting but keeps the first place, since the total tells a shifted page
            // from a few stray dots.
            if (mismatches++ == 0)
                first = "first at page column " + std::to_string(column) + " row " + std::to_string(row);
        }
    return mismatches ? std::to_string(mismatches) + " dots differ, " + first : "";
}

TEST(RoundTrip, AVgaPicturePrintsTurnedAQuarterTurnClockwise) {
    const std::string dir = makeTempDir("round-trip-vga");
    const int width = 640, height = 480, wiped = 16;  // volmark blanks the first text row
    // Rows 0 to 15 stay colour 0, matching what volmark leaves of them. Below, the formula depends
    // on x and y in different ways, so a mirrored page or one turned the other way does not match.
    std::vector<uint8_t> colours(size_t(width) * height, 0);
    for (int y = wiped; y < height; ++y)
        for (int x = 0; x < width; ++x) colours[size_t(y) * width + x] = uint8_t((x / 8 + y / 4 + (x * y) % 7) % 16);
    writePicture(dir + "/picture.png", colours, width, height);
    PrintedPage printed = printAndRender(dir, "12");
    ASSERT_EQ(printed.failure, "");
    // The first column of a pair has a dot for planes 0 or 2, the second for planes 1 or 3.
    EXPECT_EQ(compareTurned(printed.page, width, height, 2, [&](int x, int y, int j) {
                  // Colour 4 is plane 2, so it prints in the first column alone; colour 8 is plane
                  // 3, in the second alone. Colour 6, planes 1 and 2, prints in both.
                  uint8_t colour = colours[size_t(y) * width + x];
                  return (colour & (j == 0 ? 0x5 : 0xA)) != 0;
              }),
              "");
}

TEST(RoundTrip, AHerculesPicturePrintsTurnedAQuarterTurnClockwise) {
    const std::string dir = makeTempDir("round-trip-hercules");
    // Two places for each of the 348 pixel rows use 696 of the 960 columns; the page is 720 rows
    // high.
    const int width = 720, height = 348, wiped = 16;
    std::vector<uint8_t> colours(size_t(width) * height, 0);
    for (int y = wiped; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colours[size_t(y) * width + x] = (x / 3 + y / 5 + (x * y) % 5) % 3 == 0 ? 15 : 0;
    writePicture(dir + "/picture.png", colours, width, height);
    PrintedPage printed = printAndRender(dir, "3");
    ASSERT_EQ(printed.failure, "");
    // One 60-dpi column a pixel row, two dot places wide; nothing right of its 348 columns.
    EXPECT_EQ(compareTurned(printed.page, width, height, 2, [&](int x, int y, int) {
                  return colours[size_t(y) * width + x] != 0;
              }),
              "");
}

// ---- pc-display show, in a real window on a virtual X server ----

class ShowWindow : public ::testing::Test {
protected:
    // Each test gets its own X server and directory. A failed assertion here skips the test body,
    // while TearDown still runs.
    void SetUp() override {
        dir = makeTempDir("pc-display-show");
        display = startXServer(dir, {"-screen", "0", "1024x768x24"}, xServer);
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    }
    // The program is stopped before the X server it draws on, so it does not lose its display
    // while running.
    void TearDown() override {
        stopProgram(show);
        stopProgram(xServer);
    }

    // Runs one xdotool command through the shell, so quote patterns in the arguments for it. The
    // time limit keeps a stuck call from hanging the test. The first line of output is returned;
    // no match and a failed call both give an empty string, which is why startShow simply asks
    // again.
    std::string xdotool(const std::string& arguments) {
        std::string command = "DISPLAY=" + display + " timeout 10 xdotool " + arguments + " 2>/dev/null";
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
            pclose(pipe);
        }
        return output.substr(0, output.find('\n'));
    }

    // Sets its own environment instead of machine(), whose PC_VIDEO none would forbid the window.
    // The display file is the same one that pc-display load writes in this directory, so later
    // loads reach the open window.
    void startShow() {
        show = startProgram({pcDisplay, "show"}, dir,
                            {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}, {"PC_DISPLAY", dir + "/display"}},
                            "show");
        // The window appears some time after the start, so it is looked for up to 200 times, 100
        // ms apart: at least 20 seconds before giving up.
        for (int attempt = 0; attempt < 200 && window.empty(); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            window = xdotool("search --name '^pc-display$'");
        }
        ASSERT_FALSE(window.empty()) << "no window: " << readFile(dir + "/show-stderr.txt");
        xdotool("windowfocus " + window);
    }

    // PrtSc in the window, and the picture it saved.
    Picture saveScreen() {
        // Taken before the key is sent: the new file is known by not being in this set, so its
        // name need not be known and earlier saves are not returned again.
        std::set<std::string> before = pictures();
        xdotool("key --window " + window + " Print");
        for (int attempt = 0; attempt < 100; ++attempt) {
            for (const std::string& name : pictures()) {
                Picture picture;
                std::string error;
                // A file can be listed while it is still being written. A read that fails is not
                // an error here; the next round, 50 ms later, tries the file again, 100 rounds in
                // all.
                if (!before.count(name) && pngRead(dir + "/" + name, picture, error)) return picture;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "no screen saved: " << readFile(dir + "/show-stderr.txt");
        return {};
    }

    // Names of the PNG files in the directory apart from picture.png, which the tests write
    // themselves as input and may replace between two saves.
    std::set<std::string> pictures() {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".png" && entry.path().filename() != "picture.png")
                names.insert(entry.path().filename().string());
        return names;
    }

    std::string dir, display, window;
    // -1 stands for a program that is not running. A test that has waited for the end of show puts
    // it back, so TearDown does not act on a process number the system may have given to another
    // program.
    pid_t xServer = -1, show = -1;
};

TEST_F(ShowWindow, FollowsTheDisplayAndEndsWithQ) {
    std::vector<uint8_t> colours(640 * 480, 1);
    writePicture(dir + "/picture.png", colours, 640, 480);
    ASSERT_EQ(runProgram(pcDisplay, {"load", "picture.png"}, dir, machine(dir)).status, 0);
    startShow();
    Picture first = saveScreen();
    ASSERT_EQ(first.width, 640);
    // Pixel 1000 is row 1, column 360, inside the picture, which fills the screen with colour 1.
    EXPECT_EQ(first.pixels[1000].b, 0xAA);  // blue

    // Another program changes the display: the open window shows the new mode and picture.
    std::fill(colours.begin(), colours.end(), 15);
    writePicture(dir + "/picture.png", colours, 640, 480);
    ASSERT_EQ(runProgram(pcDisplay, {"load", "picture.png", "--mode", "3"}, dir, machine(dir)).status, 0);
    // The size proves that the open window took up the new mode: 640 x 480 before, 720 x 348 now.
    // The first pixel then shows the new picture, white where it was blue.
    Picture second = saveScreen();
    EXPECT_EQ(second.width, 720);
    EXPECT_EQ(second.height, 348);
    ASSERT_FALSE(second.pixels.empty());
    EXPECT_EQ(second.pixels[0].r, 255);

    xdotool("key --window " + window + " q");
    // Status 0 within 10 seconds means that q ended the program in an orderly way, not that it was
    // killed or crashed.
    EXPECT_EQ(waitForEnd(show, std::chrono::milliseconds(10000)), 0) << readFile(dir + "/show-stderr.txt");
    show = -1;
}

TEST_F(ShowWindow, EndsWhenTheWindowIsClosed) {
    // No picture was loaded first, so show must also open its window in a directory where no
    // program has set up a display yet.
    startShow();
    xdotool("key --window " + window + " alt+F4");
    EXPECT_EQ(waitForEnd(show, std::chrono::milliseconds(10000)), 0) << readFile(dir + "/show-stderr.txt");
    show = -1;
}

}  // namespace
