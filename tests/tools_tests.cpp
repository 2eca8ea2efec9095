// The companion tools: the ESC/P page interpreter, and pc-display and escp-render run as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/font8x8.h"
#include "tests/test_support.h"
#include "tools/escp_page.h"

namespace {

// Feeds hand-built ESC/P byte streams to the page interpreter and checks the page that comes back:
// where the ink lies, how high the paper is, which dots fell off it and where a cut stream broke
// off. inkRows shows a window of the page and inkCount totals all of it, so a test can pin a dot's
// place and also rule out stray ones. Many streams end in a one-dot bit image, whose place tells
// where the head stood.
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

int inkCount(const EscpPage& page) {
    int count = 0;
    for (uint8_t cell : page.cells) count += (cell & escpDotInk) != 0;
    return count;
}

// Kept as a string of its own because a hexadecimal escape takes in every hex digit after it:
// "\x1BA" would be one escape, not ESC and A.
const std::string esc = "\x1B";

// ---- the interpreter ----

TEST(EscpPage, BitImageColumnsFireBit7AtTheTopAndAdvanceByTheirDensity) {
    // Two columns of each density, then one more byte that must land right after them.
    std::string singleDensity = esc + "K" + std::string("\x02\x00", 2) + "\x81\x7E" + esc + "K" +
                                std::string("\x01\x00", 2) + "\xFF";
    // A single-density column is two places wide: 81h inks columns 0 and 1 of the top and bottom
    // rows, 7Eh columns 2 and 3 of the six rows between, FFh columns 4 and 5 of all eight.
    EXPECT_EQ(inkRows(render(singleDensity), 0, 8, 0, 7),
              (std::vector<std::string>{"##..##.", "..####.", "..####.", "..####.",
                                        "..####.", "..####.", "..####.", "##..##."}));
    std::string doubleDensity = esc + "L" + std::string("\x02\x00", 2) + "\x81\x7E" + esc + "L" +
                                std::string("\x01\x00", 2) + "\xFF";
    // Double density advances one place a byte, so the same three bytes fill columns 0 to 2.
    EXPECT_EQ(inkRows(render(doubleDensity), 0, 8, 0, 4),
              (std::vector<std::string>{"#.#.", ".##.", ".##.", ".##.", ".##.", ".##.", ".##.", "#.#."}));
}

TEST(EscpPage, ControlBytesInsideABitImageAreDots) {
    std::string data("\x1B\x0D\x0A\x1A\x00\x40", 6);
    EscpPage page = render(esc + "L" + std::string("\x06\x00", 2) + data);
    // 1Bh = 00011011: pins 3, 4, 6 and 7 of the first column.
    EXPECT_EQ(inkRows(page, 0, 8, 0, 1), (std::vector<std::string>{".", ".", ".", "#", "#", ".", "#", "#"}));
    // The bits set in each data byte in turn; a double-density dot inks one place.
    EXPECT_EQ(inkCount(page), 4 + 3 + 2 + 3 + 0 + 1);
    EXPECT_EQ(page.height, 8);  // nothing fed the paper
    EXPECT_FALSE(page.cutShort);
}

TEST(EscpPage, LineFeedsBlanksAndResetMoveTheHead) {
    const std::string dot = esc + "L" + std::string("\x01\x00", 2) + "\x80";
    struct Case {
        const char* what;
        std::string stream;
        int column, row;  // where the last dot lands
    };
    // Rows are 1/72 inch and columns 1/120 inch, so 1/6 inch is 12 rows and a blank 12 columns.
    // Three feeds of 6/216 inch make 6 rows. Fifteen blanks and eight empty image columns put the
    // dot at 180 + 8 = 188.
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
        ASSERT_GT(page.height, c.row) << c.what;
        EXPECT_TRUE(escpInked(page, c.column, c.row)) << c.what;
        // Each 80h byte in these streams prints one dot, so their number is the ink expected.
        EXPECT_EQ(inkCount(page), int(std::count(c.stream.begin(), c.stream.end(), '\x80'))) << c.what;
    }
}

TEST(EscpPage, TheHeightReachesTheHeadsLastStop) {
    // No dot is printed here: two feeds of 8 rows alone make the height 16.
    EXPECT_EQ(render(esc + "A\x08" + "\r\n\r\n").height, 16);
    EXPECT_EQ(render("").height, 1);
    // Paper past the longest page kept is not allocated: a flood of line feeds stays bounded.
    EscpPage long_ = render(esc + "A\x55" + std::string(200000, '\n') + esc + "L" + std::string("\x01\x00", 2) + "\xFF");
    // 200000 feeds of 85 rows would put the head at row 17,000,000; the eight dots of the FFh
    // column are counted as off the page instead.
    EXPECT_EQ(long_.height, escpMaxPageRows);
    EXPECT_EQ(long_.dotsOffPage, 8u);
}

TEST(EscpPage, DotsBeyondThePrintLineAreCountedNotDrawn) {
    // 961 double-density columns: the last one is past the 8-inch line.
    std::string stream = esc + "L" + std::string("\xC1\x03", 2) + std::string(961, '\x80');
    EscpPage page = render(stream);
    EXPECT_EQ(inkCount(page), escpPageColumns);
    EXPECT_EQ(page.dotsOffPage, 1u);
}

TEST(EscpPage, OtherCommandsArePassedOverWithTheirParameters) {
    const std::string dot = esc + "L" + std::string("\x01\x00", 2) + "\x80";
    struct Case {
        const char* what;
        std::string stream;
    };
    // The dot must still land at the origin, which exposes a parameter taken for text or a
    // command: the 0Ah in the counted body would feed 12 rows, the 41h after ESC ! would print an
    // A and move the dot 12 columns.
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
    EscpPage page = render("AB");
    // B is compared at column 12, where it stands only if A advanced the head by 1/10 inch. The
    // high bit of a glyph row is its leftmost column.
    const uint8_t* glyph = fontGlyph('B');
    for (int row = 0; row < 8; ++row)
        for (int bit = 0; bit < 8; ++bit)
            EXPECT_EQ(escpInked(page, 12 + bit, row), (glyph[row] & (0x80 >> bit)) != 0) << row << "," << bit;
}

TEST(EscpPage, AStreamCutShortRendersWhatItHolds) {
    struct Case {
        std::string stream;
        const char* command;
        // Offset of the ESC that starts the unfinished command, not of the stream's end.
        size_t at;
        int ink;
    };
    // Columns that did arrive are drawn: FFh and 01h hold 8 + 1 dots, each two places wide in
    // single density, which makes 18.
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

TEST(EscpPage, ThePaperPictureHasRoundDots) {
    EscpPage page = render(esc + "L" + std::string("\x01\x00", 2) + "\x80");
    std::vector<uint8_t> paper = escpPaperPicture(page);
    int width = page.width * escpPaperScaleX;
    ASSERT_EQ(paper.size(), size_t(width) * page.height * escpPaperScaleY);
    std::vector<std::string> rows;
    for (int y = 0; y < escpPaperScaleY; ++y) {
        std::string line;
        for (int x = 0; x < 6; ++x) line += paper[size_t(y) * width + x] == 0 ? '#' : '.';
        rows.push_back(line);
    }
    // These are the pixel rows of page row 0: three pixels of ink in the first and last, four in
    // those between, so the dot's right-hand corners are cut.
    EXPECT_EQ(rows, (std::vector<std::string>{"###...", "####..", "####..", "####..", "###..."}));
}

}  // namespace
