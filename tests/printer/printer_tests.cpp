// volmark: the command text, and whole runs of the real program against a prepared display and
// a capture file (its devices' own tests are printer_port_tests and video_bios_tests).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/core/display_memory.h"
#include "pc/core/video_bios.h"
#include "printer/command_text.h"
#include "tests/test_support.h"

namespace {

// lstat looks at the path itself, so a link whose target is gone still counts as existing. A
// failed lstat for whatever reason reads as absent.
bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// ---------------------------------------------------------------------------------------
// Command text

TEST(PrinterCommandText, ModeNumberFromTheFirstTwoCharacters) {
    // One row gives the words after the program name, the joined text they must become, and the
    // mode read from its first two characters. "120" is cut to "12" and gives 12, "9.5" is cut to
    // "9." and gives 9, while ".9" fits whole and rounds up to 1.
    struct Case {
        std::vector<const char*> args;
        const char* text;
        int mode;
    };
    // arguments                 command text  mode
    const Case cases[] = {
        {{},                       "",          0},
        {{"   "},                  "",          0},
        {{"", "", ""},             "",          0},
        {{"12"},                   "12",        12},
        {{"9"},                    "9",         9},
        {{"10"},                   "10",        10},
        {{"3"},                    "3",         3},
        {{"11"},                   "11",        11},
        {{"1"},                    "1",         1},
        {{"13"},                   "13",        13},
        {{"-9"},                   "-9",        -9},
        {{"x"},                    "X",         0},
        {{"120"},                  "120",       12},
        {{"09"},                   "09",        9},
        {{" 9"},                   "9",         9},
        {{"", "9"},                "9",         9},
        {{"3x"},                   "3X",        3},
        {{"9.5"},                  "9.5",       9},
        {{".9"},                   ".9",        1},
        {{"+3"},                   "+3",        3},
        {{"12", "extra words"},    "12 EXTRA WORDS", 12},
    };
    for (const Case& c : cases) {
        // The program name takes slot 0, as in a real argv, and none of the expected texts
        // contains it. The vector has no closing null pointer, so commandText has to stop by the
        // count it is given.
        std::vector<const char*> argv{"volmark"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string text = commandText(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(text, c.text);
        // The mode is read from the text just produced, not from the table's text, so a wrong join
        // can make both checks of a row fail.
        EXPECT_EQ(modeNumber(text), c.mode) << "command text \"" << text << "\"";
    }
}

TEST(PrinterCommandText, NumbersStopAtTheFirstCharacterThatCannotContinueThem) {
    EXPECT_EQ(readRoundedNumber("9"), 9);
    EXPECT_EQ(readRoundedNumber("4.6"), 5);
    // A half rounds away from zero: -2.5 becomes -3, not -2.
    EXPECT_EQ(readRoundedNumber("-2.5"), -3);
    // The second point ends the number, leaving 1.2, which rounds to 1.
    EXPECT_EQ(readRoundedNumber("1.2.3"), 1);
    // A sign or a point without a digit is no number and counts as 0.
    EXPECT_EQ(readRoundedNumber("-"), 0);
    EXPECT_EQ(readRoundedNumber("."), 0);
    // The explicit length puts the zero byte inside the view. Built from the bare literal, the
    // view would end before it and be empty.
    EXPECT_EQ(readRoundedNumber(std::string_view("\0", 1)), 0);
    EXPECT_EQ(readRoundedNumber("99999999999999"), 32767);  // never out of 16 bits
}

// ---------------------------------------------------------------------------------------
// Whole runs of volmark

struct Picture {
    uint8_t mode;
    int width, height;
    std::vector<uint8_t> pixels;  // colour numbers, row after row
    // Rows lie one after another with no padding, so pixel (x, y) is at y * width + x. Neither
    // form of at checks its range, so callers must stay inside width and height.
    uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Takes the mode number as typed on the command line and gives the matching display mode and size,
// all pixels 0. Mode 12 has no case of its own: it and any number not listed get the 640x480 VGA
// picture.
Picture blankPicture(int screenMode) {
    switch (screenMode) {
        case 3: return {modeHercules, 720, 348, std::vector<uint8_t>(720 * 348, 0)};
        case 9: return {modeEga, 640, 350, std::vector<uint8_t>(640 * 350, 0)};
        case 10: return {modeEgaMono, 640, 350, std::vector<uint8_t>(640 * 350, 0)};
        default: return {modeVga, 640, 480, std::vector<uint8_t>(640 * 480, 0)};
    }
}

// Every colour, in an order that repeats nowhere near a band's width.
Picture noisyPicture(int screenMode) {
    Picture picture = blankPicture(screenMode);
    // The seed is fixed, so each run of the tests sees the same noise and a failure can be
    // repeated.
    uint32_t state = 12345;
    for (uint8_t& pixel : picture.pixels) {
        state = state * 1103515245u + 12345u;
        // The colour comes from bits 16 to 19 because the lowest bits of a generator that wraps at
        // a power of two repeat after a few steps. Bit 0 here would simply alternate.
        pixel = static_cast<uint8_t>((state >> 16) & 15);
    }
    return picture;
}

// Returns void because the ASSERT macros need that. A failed ASSERT leaves this helper only; the
// calling test goes on.
void prepareDisplay(const std::string& path, const Picture& picture) {
    DisplayMemory display;
    std::string error;
    ASSERT_TRUE(displayOpen(display, path, error)) << error;
    displaySetMode(display, picture.mode);
    ASSERT_EQ(displayWidth(display), picture.width);
    ASSERT_EQ(displayHeight(display), picture.height);
    // The copy has no bound of its own, so the mode is set and both sizes are compared before it
    // runs.
    std::copy(picture.pixels.begin(), picture.pixels.end(), display.pixels);
    displayTouch(display);
    displayClose(display);
}

Picture readDisplay(const std::string& path) {
    DisplayMemory display;
    std::string error;
    Picture picture{0, 0, 0, {}};
    // A display that cannot be opened comes back as mode 0 with no pixels, so comparing its pixels
    // with a prepared picture fails instead of reading memory that is not there.
    if (!displayOpen(display, path, error)) return picture;
    picture.mode = displayMode(display);
    picture.width = displayWidth(display);
    picture.height = displayHeight(display);
    picture.pixels.assign(display.pixels, display.pixels + picture.width * picture.height);
    displayClose(display);
    return picture;
}

// What the printer must receive for a picture, band by band, as the byte tables describe
// it: the line spacing, `bands` bands of the raster (all when -1), and the initialise command.
std::string expectedStream(int screenMode, const Picture& picture, int spacing, int bands = -1, bool initialise = true) {
    std::string out = {'\x1b', 'A', static_cast<char>(spacing)};
    if (screenMode == 3) {
        // 90 bands of 8 pixels cover the 720 pixel width. A band is a vertical strip of the
        // screen, so the picture comes out on its side.
        for (int a = 0; a < (bands < 0 ? 90 : bands); ++a) {
            // The length is passed explicitly, as in the headers below, which keeps zero bytes
            // from cutting a string short. The last two bytes are the data count, low byte first:
            // 0x5C + 256 * 1 = 348, one byte for each pixel row.
            out += std::string("\x1b\x4b\x5c\x01", 4);
            for (int y = 347; y >= 0; --y) {
                uint8_t b = 0;
                for (int x = 0; x < 8; ++x) {
                    // Colours 0 and 1 leave the paper white in this mode. The leftmost pixel takes
                    // the top bit, so a strip of 0 0 2 15 0 0 0 0 gives 0x30.
                    if (picture.at(8 * a + x, y) >= 2) b |= 0x80 >> x;
                }
                out += static_cast<char>(b);
            }
            // Bands of this mode end in a line feed alone, whereas those of the other modes end in
            // carriage return and line feed.
            out += '\n';
        }
    } else {
        bool tall = screenMode == 12;
        // Each header's count must equal the data that follows. Mode 12 has 0x03C0 = 960 bytes,
        // two for each of 480 rows. The others have 0x02CC = 716: two for each of 350 rows, plus 8
        // fill bytes at either end.
        std::string header = tall ? std::string("\x1b\x4c\xc0\x03", 4) : std::string("\x1b\x4c\xcc\x02", 4);
        std::string margin = tall ? "" : std::string(15, ' ');
        std::string fill = tall ? "" : std::string(8, '\0');
        std::string blankBand = margin + header + std::string(716, '\0') + "\r\n";
        // The 350 line modes print an empty band before and after the picture. These two do not
        // count towards `bands`.
        if (!tall) out += blankBand;
        for (int i = 0; i < (bands < 0 ? 80 : bands); ++i) {
            out += margin + header + fill;
            for (int y = picture.height - 1; y >= 0; --y) {
                uint8_t first = 0, second = 0;
                for (int x = 0; x < 8; ++x) {
                    uint8_t colour = picture.at(8 * i + x, y);
                    // Each pixel row becomes two print columns, chosen by colour bits: 1 and 4
                    // mark the first, 2 and 8 the second. Colour 5 marks the first alone, colour
                    // 10 the second alone, and colour 6 both.
                    if (colour & 0x05) first |= 0x80 >> x;
                    if (colour & 0x0A) second |= 0x80 >> x;
                }
                out += static_cast<char>(first);
                out += static_cast<char>(second);
            }
            out += fill + "\r\n";
        }
        // This band is expected even when `bands` cuts the picture short, because a print stopped
        // by a key still closes with it.
        if (!tall) out += blankBand;
    }
    // A print stopped by a key still ends with this command. One abandoned at the error dialogue
    // does not, and its test compares with a prefix of the full stream instead.
    if (initialise) out += "\x1b@";
    return out;
}

// The picture as the printer sees it: the first text row wiped by the prompt.
Picture wipedTopRow(Picture picture) {
    // The height of a text row: 16 pixel lines on VGA, 14 in the other modes. The wipe is 640
    // wide, 80 characters of 8 pixels, so on the 720 wide Hercules picture the last 80 pixels of
    // these lines keep their content.
    int cell = picture.mode == modeVga ? 16 : 14;
    for (int y = 0; y < cell; ++y) {
        for (int x = 0; x < 640; ++x) picture.at(x, y) = 0;
    }
    return picture;
}

struct Bench {
    std::string dir, display, capture;
};

// Only the folder is made here. The capture file is left for the program to create, which lets a
// test take its absence as proof that nothing was sent.
Bench benchFor(const std::string& name) {
    Bench bench;
    bench.dir = makeTempDir(name);
    bench.display = bench.dir + "/display";
    bench.capture = bench.dir + "/capture.prn";
    return bench;
}

// `keys` must hold an answer for each question the run will ask, in order, followed by a key to
// stop the print if the test wants that. Printer status and faults go in through `env`.
RunResult runVolmark(const Bench& bench, const std::vector<std::string>& args, const std::string& keys,
                     std::vector<std::pair<std::string, std::string>> env = {}) {
    env.push_back({"PC_VIDEO", "none"});
    env.push_back({"PC_DISPLAY", bench.display});
    env.push_back({"PC_LPT1", bench.capture});
    return runProgram(VOLMARK_BIN, args, bench.dir, env, keys);
}

// Compared byte for byte with the program's output, so the two spaces after the number matter, as
// does the space before the line end in the spacing prompt.
const char errorLine27[] = "Error 27  occurred (may be printer ?) Press R to re-try & Continue\n";
const char spacingPrompt[] = "Enter Vertical Line Spacing Ratio - 4 to 9 (Default 8 Epson) \n";
const char notReadyLine[] = "Printer out of paper or not on-line - press any key to retry or Escape cancels\n";

TEST(PrinterRun, EveryModePrintsTheWholeScreenAsTheByteTablesSay) {
    for (int mode : {3, 9, 10, 12}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        Bench bench = benchFor("all-modes-" + std::to_string(mode));
        Picture picture = noisyPicture(mode);
        prepareDisplay(bench.display, picture);
        // Enter keeps the default spacing of 8. No key follows it, so the print runs through to
        // its last band.
        RunResult run = runVolmark(bench, {std::to_string(mode)}, "\r");
        EXPECT_EQ(run.status, 0) << run.err;
        std::string printed = readFile(bench.capture);
        std::string expected = expectedStream(mode, wipedTopRow(picture), 8);
        // The sizes must agree before going on, as std::mismatch below takes the second range to
        // be at least as long as the first. Comparing inside EXPECT_TRUE keeps a failure from
        // dumping both streams.
        ASSERT_EQ(printed.size(), expected.size());
        EXPECT_TRUE(printed == expected) << "first difference at byte "
                                         << std::mismatch(printed.begin(), printed.end(), expected.begin()).first - printed.begin();
        // The spacing prompt and its wipe are all the screen shows.
        EXPECT_EQ(run.err, std::string(spacingPrompt) + std::string(80, ' ') + "\n");
        Picture after = readDisplay(bench.display);
        EXPECT_EQ(after.mode, picture.mode);
        EXPECT_TRUE(after.pixels == wipedTopRow(picture).pixels);
    }
}

TEST(PrinterRun, ColoursBecomeDotsInTwoColumnsAndTheBottomRowComesFirst) {
    Bench bench = benchFor("colours");
    Picture picture = blankPicture(12);
    // Band c: the leftmost pixel of the bottom row has colour c.
    for (int c = 0; c < 16; ++c) picture.at(8 * c, 479) = static_cast<uint8_t>(c);
    // Band 20: bottom rows that read as control bytes, and a mark on the top row of the picture
    // below the text row.
    const uint8_t controls[][2] = {{0x1B, 0x0D}, {0x0A, 0x1A}, {0x00, 0xFF}};
    for (int r = 0; r < 3; ++r) {
        for (int x = 0; x < 8; ++x) {
            // Works back from the wanted bytes to colours: 1 marks the first column, 2 the second,
            // 3 both. For 0x1B and 0x0D, pixels 3, 4 and 5 get colours 1, 3 and 2.
            bool first = controls[r][0] & (0x80 >> x), second = controls[r][1] & (0x80 >> x);
            picture.at(160 + x, 479 - r) = static_cast<uint8_t>((first ? 1 : 0) | (second ? 2 : 0));
        }
    }
    // x 167 is the last pixel of band 20, hence the lowest bit, and row 16 is the first one the
    // prompt's wipe leaves alone.
    picture.at(167, 16) = 15;
    prepareDisplay(bench.display, picture);
    RunResult run = runVolmark(bench, {"12"}, "\r");
    EXPECT_EQ(run.status, 0) << run.err;
    std::string printed = readFile(bench.capture);
    // 3 bytes set the spacing, each of the 80 bands takes 4 header + 960 data + 2 line end bytes,
    // and 2 bytes initialise the printer.
    ASSERT_EQ(printed.size(), 3u + 80 * 966 + 2);
    // Row y has its pair at columns 2 * (479 - y) and the one after. The cast is needed because a
    // plain char may be signed, and 0xFF would then read as -1.
    auto data = [&](int band, int column) { return static_cast<uint8_t>(printed[3 + band * 966 + 4 + column]); };

    // The values are 0, 1, 2 and 3, so `both` has the bits of `first` and `second` and the & tests
    // below work. The table is written out by colour, so it checks the result independently of the
    // masks in expectedStream.
    enum Dots { none, first, second, both };
    // colour: 0     1      2       3     4      5      6     7     8       9     10      11    12    13    14    15
    const Dots dots[16] = {none, first, second, both, first, first, both, both, second, both, second, both, both, both, both, both};
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(data(c, 0), (dots[c] & first) ? 0x80 : 0x00) << "colour " << c;
        EXPECT_EQ(data(c, 1), (dots[c] & second) ? 0x80 : 0x00) << "colour " << c;
    }
    const uint8_t expectedControls[] = {0x1B, 0x0D, 0x0A, 0x1A, 0x00, 0xFF};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(data(20, k), expectedControls[k]) << "column " << k;
    // Pixel row 16 is the 464th pair; rows 15 to 0 (the wiped text row) end the band blank.
    EXPECT_EQ(data(20, 2 * (479 - 16)), 0x01);
    EXPECT_EQ(data(20, 2 * (479 - 16) + 1), 0x01);
    // Rows 15 to 0 fill columns 928 to 959, 16 pairs of zero bytes.
    for (int k = 2 * (479 - 15); k < 960; ++k) EXPECT_EQ(data(20, k), 0x00);
}

TEST(PrinterRun, SpacingKeys) {
    // Digits 4 to 9 set the spacing; every other key leaves 8.
    const std::pair<std::string, int> cases[] = {{"9", 9}, {"4", 4}, {"3", 8}, {"0", 8}, {"\r", 8}, {"a", 8}, {"\x1b[A", 8}};
    for (const auto& [key, spacing] : cases) {
        Bench bench = benchFor("spacing");
        prepareDisplay(bench.display, blankPicture(12));
        // The key after the answer stops the print after band 0.
        RunResult run = runVolmark(bench, {"12"}, key + "x");
        EXPECT_EQ(run.status, 0) << run.err;
        // The picture is blank already, so wiping its top row would change nothing and wipedTopRow
        // is not needed.
        EXPECT_EQ(readFile(bench.capture), expectedStream(12, blankPicture(12), spacing, 1)) << "key " << key;
    }
}

TEST(PrinterRun, KeyPressedDuringTheFirstBandStopsAfterItInEveryMode) {
    for (int mode : {3, 9, 10, 12}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        Bench bench = benchFor("stop-" + std::to_string(mode));
        Picture picture = noisyPicture(mode);
        prepareDisplay(bench.display, picture);
        // Enter answers the prompt; q waits through band 0 and is consumed by the key test,
        // so the end of input behind it is never read.
        RunResult run = runVolmark(bench, {std::to_string(mode)}, "\rq");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(readFile(bench.capture) == expectedStream(mode, wipedTopRow(picture), 8, 1));
    }
}

TEST(PrinterRun, CommandTextsThatNameNoPrintableModeEndAfterThePrinterCheck) {
    const std::vector<std::vector<std::string>> texts = {{}, {"   "}, {"11"}, {"1"}, {"13"}, {"-9"}, {"X"}};
    for (const auto& args : texts) {
        Bench bench = benchFor("no-mode");
        Picture picture = noisyPicture(12);
        prepareDisplay(bench.display, picture);
        RunResult run = runVolmark(bench, args, "\r");
        EXPECT_EQ(run.status, 1);
        // One line that lists the modes there are, and nothing on the display or the printer.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        for (const char* mode : {"3", "9", "10", "12"}) EXPECT_NE(run.err.find(mode), std::string::npos) << run.err;
        // The capture file must not even be created, which is stricter than finding it empty.
        EXPECT_FALSE(exists(bench.capture));
        EXPECT_TRUE(readDisplay(bench.display).pixels == picture.pixels);
    }
}

TEST(PrinterRun, CommandTextsReadOnlyTheirFirstTwoCharacters) {
    const std::pair<std::vector<std::string>, int> cases[] = {{{"120"}, 12}, {{"09"}, 9}, {{" 9"}, 9}, {{"", "9"}, 9}, {{"3x"}, 3}};
    for (const auto& [args, mode] : cases) {
        Bench bench = benchFor("two-characters");
        prepareDisplay(bench.display, blankPicture(mode));
        // One band is enough to tell the modes apart, since their headers and margins differ.
        RunResult run = runVolmark(bench, args, "\rq");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(readFile(bench.capture) == expectedStream(mode, blankPicture(mode), 8, 1)) << args.back();
    }
}

TEST(PrinterRun, AnotherModeIsSelectedClearedPrintedAndTheStartModeSetAgain) {
    Bench bench = benchFor("switch");
    Picture picture = noisyPicture(9);  // an EGA picture, printed as if the display were VGA
    prepareDisplay(bench.display, picture);
    RunResult run = runVolmark(bench, {"12"}, "\rq");
    EXPECT_EQ(run.status, 0) << run.err;
    // The noise of the EGA picture must not reach the paper: selecting another mode clears the
    // screen, so the expected band is blank.
    EXPECT_TRUE(readFile(bench.capture) == expectedStream(12, blankPicture(12), 8, 1));
    // Only the mode is compared. The first picture is not expected back, as the switch cleared it.
    EXPECT_EQ(readDisplay(bench.display).mode, modeEga);
}

TEST(PrinterRun, PrinterNotReadyRingsAsksAgainAndEscapeCancels) {
    Bench bench = benchFor("not-ready");
    Picture picture = noisyPicture(12);
    prepareDisplay(bench.display, picture);
    // Two answers that are not 9000h, any key retries, Escape cancels.
    RunResult run = runVolmark(bench, {"12"}, "a\x1b", {{"PC_LPT1_STATUS", "0100,9001"}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("\a") + notReadyLine + "\a" + notReadyLine);
    EXPECT_FALSE(exists(bench.capture));
    // The message stays on the screen over the picture's first text row.
    Picture after = readDisplay(bench.display);
    EXPECT_EQ(after.mode, modeVga);
    int changed = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // Changes may lie in the top 16 lines alone, and the count below makes sure there are
            // some, so a message that was never drawn fails too.
            if (after.at(x, y) == picture.at(x, y)) continue;
            EXPECT_LT(y, 16);
            changed += 1;
        }
    }
    EXPECT_GT(changed, 0);
}

TEST(PrinterRun, PrinterReadyAfterARetryPrints) {
    Bench bench = benchFor("ready-later");
    prepareDisplay(bench.display, blankPicture(12));
    // One bad status is listed, and the check after it finds the printer ready. The letter a
    // retries, Enter answers the spacing prompt, and q stops after band 0.
    RunResult run = runVolmark(bench, {"12"}, "a\rq", {{"PC_LPT1_STATUS", "B000"}});
    EXPECT_EQ(run.status, 0) << run.err;
    // rfind with position 0 can match at the start alone, so this asks whether the output begins
    // with these lines.
    EXPECT_EQ(run.err.rfind(std::string("\a") + notReadyLine + spacingPrompt, 0), 0u) << run.err;
    EXPECT_TRUE(readFile(bench.capture) == expectedStream(12, blankPicture(12), 8, 1));
}

TEST(PrinterRun, PaperOutMidPrintRetriesTheFailedUnitWithLowerCaseR) {
    // Units: 1 ESC A n, 2 the header of band 0, 3 on its data bytes.
    for (const char* unit : {"2", "500"}) {
        SCOPED_TRACE(std::string("unit ") + unit);
        Bench bench = benchFor("paper-out");
        Picture picture = noisyPicture(12);
        prepareDisplay(bench.display, picture);
        // A fault is written as unit:error. Unit 500 falls among the single data bytes of band 0,
        // so the cases cover a command that fails whole and a byte deep inside a band.
        RunResult run = runVolmark(bench, {"12"}, "\rr", {{"PC_LPT1_FAULTS", std::string(unit) + ":27"}});
        EXPECT_EQ(run.status, 0) << run.err;
        // The whole stream must match, so the retry may neither drop the failed unit nor send
        // anything twice.
        EXPECT_TRUE(readFile(bench.capture) == expectedStream(12, wipedTopRow(picture), 8));
        EXPECT_EQ(run.err, std::string(spacingPrompt) + std::string(80, ' ') + "\n" + errorLine27 + std::string(80, ' ') + "\n");
    }
}

TEST(PrinterRun, PaperOutAndAnyOtherKeyEndsWithoutTheRestOrTheInitialiseCommand) {
    for (const char* key : {"\x1b", "n", " "}) {
        Bench bench = benchFor("paper-out-quit");
        Picture picture = noisyPicture(9);
        prepareDisplay(bench.display, picture);
        // Unit 1 ESC A n, 2 margin, 3 the blank band, 4 margin, 5 header, 6 fill, 7 on data.
        RunResult run = runVolmark(bench, {"9"}, std::string("\r") + key, {{"PC_LPT1_FAULTS", "9:27"}});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(errorLine27), std::string::npos) << run.err;
        std::string full = expectedStream(9, wipedTopRow(picture), 8);
        // Units 1 to 8, all that went out before unit 9 failed. The 722 is the blank band: 4
        // header bytes, 716 zeros and the line end. The final 2 are data units of one byte each.
        size_t sentBefore = 3 + 15 + 722 + 15 + 4 + 8 + 2;
        EXPECT_TRUE(readFile(bench.capture) == full.substr(0, sentBefore));
    }
}

TEST(PrinterRun, RepeatedFailuresBringTheDialogueBackEachTime) {
    Bench bench = benchFor("repeated");
    prepareDisplay(bench.display, blankPicture(3));
    // Unit 3 fails, its retry (unit 4) fails too, the next retry goes through.
    RunResult run = runVolmark(bench, {"3"}, "\rRrq", {{"PC_LPT1_FAULTS", "3:25,4:24"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Error 25  occurred"), std::string::npos);
    EXPECT_NE(run.err.find("Error 24  occurred"), std::string::npos);
    EXPECT_TRUE(readFile(bench.capture) == expectedStream(3, blankPicture(3), 8, 1));
}

TEST(PrinterRun, AFailedOpenIsTriedAgainAsAnOpen) {
    Bench bench = benchFor("open-fails");
    prepareDisplay(bench.display, blankPicture(12));
    // Said to be ready, but the directory does not exist: each retry opens again and fails again.
    RunResult run = runProgram(VOLMARK_BIN, {"12"}, bench.dir,
                               {{"PC_VIDEO", "none"}, {"PC_DISPLAY", bench.display},
                                {"PC_LPT1", bench.dir + "/missing/lp"}, {"PC_LPT1_STATUS", "9000"}},
                               "\rrx");
    EXPECT_EQ(run.status, 1);
    size_t first = run.err.find("Error 2  occurred");
    ASSERT_NE(first, std::string::npos) << run.err;
    // Searching from just past the first match demands a second report, which shows that r led to
    // another attempt.
    EXPECT_NE(run.err.find("Error 2  occurred", first + 1), std::string::npos) << run.err;
    EXPECT_FALSE(exists(bench.dir + "/missing"));
}

TEST(PrinterRun, AModeTheAdapterCannotSelectEndsWithAPlainReport) {
    Bench bench = benchFor("no-such-mode");
    Picture picture = blankPicture(12);
    picture.mode = modeCga;
    picture.height = 200;
    // The pixels are refilled to fit the new height. Colour 1 throughout makes a cleared or
    // overwritten screen show up in the comparison at the end.
    picture.pixels.assign(640 * 200, 1);
    prepareDisplay(bench.display, picture);
    RunResult run = runVolmark(bench, {"12"}, "\rr", {{"PC_ADAPTER", "cga"}});
    EXPECT_EQ(run.status, 1);
    // A single line also means that the spacing prompt was never shown.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("12h"), std::string::npos) << run.err;
    EXPECT_FALSE(exists(bench.capture));
    EXPECT_TRUE(readDisplay(bench.display).pixels == picture.pixels);
}

TEST(PrinterRun, OutOfPaperDeviceReportsErrorTwentySeven) {
    Bench bench = benchFor("dev-full");
    prepareDisplay(bench.display, blankPicture(12));
    // Linux fails each write to /dev/full for lack of space, so error 27 arises here from a real
    // device and not from PC_LPT1_FAULTS. Escape then ends the run.
    RunResult run = runProgram(VOLMARK_BIN, {"12"}, bench.dir,
                               {{"PC_VIDEO", "none"}, {"PC_DISPLAY", bench.display}, {"PC_LPT1", "/dev/full"}}, "\r\x1b");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(errorLine27), std::string::npos) << run.err;
}

TEST(PrinterRun, ScriptedKeysDriveThePromptsToo) {
    Bench bench = benchFor("script");
    prepareDisplay(bench.display, blankPicture(12));
    // The 6 answers the spacing prompt and must turn up in the stream in place of the default 8.
    // The keys passed to the run are empty, so the answers come from this script.
    writeFile(bench.dir + "/keys", "key 6\npolls 1\ntype x\n");
    // The key test after band 0 starts the polls count, the one after band 1 types x ahead,
    // the one after band 2 finds it.
    RunResult run = runVolmark(bench, {"12"}, "", {{"PC_SCRIPT", bench.dir + "/keys"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readFile(bench.capture) == expectedStream(12, blankPicture(12), 6, 3));
}

}  // namespace
