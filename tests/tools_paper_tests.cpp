// Printed pages: escp-render's sheets as PDF and PNG, checked by rendering the PDF back with
// poppler; pictures loaded in negative; large inputs within a memory limit.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/display_memory.h"
#include "pc/png.h"
#include "tests/test_support.h"

namespace {

const std::string escpRender = std::string(TOOLS_DIR) + "/escp-render";
const std::string pcDisplay = std::string(TOOLS_DIR) + "/pc-display";
// Kept apart from the letter that follows it: a hex escape swallows all hex digits after it, so a
// single literal "\x1BA" would be read as the number 1BA and not as ESC and then A.
const std::string esc = "\x1B";

using Environment = std::vector<std::pair<std::string, std::string>>;

// Each program of a test gets the same three settings, so what pc-display leaves in dir/display is
// what volmark finds there, and what volmark prints lands in dir/capture, the file escp-render is
// then given.
Environment machine(const std::string& dir) {
    return {{"PC_DISPLAY", dir + "/display"}, {"PC_VIDEO", "none"}, {"PC_LPT1", dir + "/capture"}};
}

// A picture as ink and paper, one string a row: '#' ink (black), '.' anything else.
struct Ink {
    // A width of 0 with no rows stands for a picture that could not be read; compareInk relies on
    // that.
    int width = 0, height = 0;
    std::vector<std::string> rows;
};

Ink readInk(const std::string& path) {
    Picture picture;
    std::string error;
    Ink ink;
    // ADD_FAILURE marks the test as failed but doesn't stop it, so the caller goes on with an
    // empty Ink and must not index its rows blindly.
    if (!pngRead(path, picture, error)) {
        ADD_FAILURE() << error;
        return ink;
    }
    ink.width = picture.width;
    ink.height = picture.height;
    for (int y = 0; y < picture.height; ++y) {
        std::string row;
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& p = picture.pixels[size_t(y) * picture.width + x];
            // Only pure black is ink. A dark grey would count as paper, which is why renderPdf
            // asks poppler for pictures without grey levels.
            row += p.r == 0 && p.g == 0 && p.b == 0 ? '#' : '.';
        }
        ink.rows.push_back(row);
    }
    return ink;
}

// "" when the pictures show the same ink; a picture may be wider or taller by one white
// line, as a renderer rounds a sheet of a fraction of a pixel up.
std::string compareInk(const Ink& a, const Ink& b) {
    // Without this check two unreadable pictures, both 0x0, would pass as equal.
    if (a.width == 0 || b.width == 0) return "no picture";
    // An a4 sheet shows the need for the tolerance: 595.28 points at 120 dpi are 992.13 pixels,
    // which is 992 when rounded to the nearest and 993 when rounded up.
    if (std::abs(a.width - b.width) > 1 || std::abs(a.height - b.height) > 1)
        return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    long differ = 0;
    std::string first;
    int width = std::max(a.width, b.width), height = std::max(a.height, b.height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A pixel outside the smaller picture counts as paper, so the one extra row or column
            // is accepted only while it is blank.
            char inA = y < a.height && x < a.width ? a.rows[y][x] : '.';
            char inB = y < b.height && x < b.width ? b.rows[y][x] : '.';
            // The count goes up only when the two pixels differ, as && stops before differ++
            // otherwise; the position is therefore noted once, for the topmost difference and the
            // leftmost within its row.
            if (inA != inB && differ++ == 0) first = " first at " + std::to_string(x) + "," + std::to_string(y);
        }
    return differ ? std::to_string(differ) + " pixels differ," + first : "";
}

long inkCount(const Ink& ink) {
    long count = 0;
    for (const std::string& row : ink.rows) count += std::count(row.begin(), row.end(), '#');
    return count;
}

RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
              const Environment& env = {}) {
    return runProgram(program, args, dir, env);
}

// The PDF's pages rendered back by poppler at the printer's resolution (or 360 dpi for --paper):
// NAME-1.png, NAME-2.png, ...
RunResult renderPdf(const std::string& dir, const std::string& pdf, const std::string& name, bool paper) {
    // With -mono each pixel comes out black or white, with no smoothed edges, so readInk's test
    // for pure black loses no dots.
    std::vector<std::string> args{"-png", "-mono"};
    // The printer's pixels aren't square: 120 dpi across and 72 down make a letter sheet 1020x792.
    // With --paper both directions have 360 dpi, so a single -r is enough.
    if (paper) args.insert(args.end(), {"-r", "360"});
    else args.insert(args.end(), {"-rx", "120", "-ry", "72"});
    args.insert(args.end(), {pdf, name});
    return run("/usr/bin/pdftocairo", args, dir);
}

// The page sizes of a PDF in points, as poppler reads them: "612 x 792" a page.
std::vector<std::string> pageSizes(const std::string& dir, const std::string& pdf) {
    // Given a page range, pdfinfo prints a size line for each page instead of one for the
    // document; the high last page is cut to the pages there are.
    RunResult info = run("/usr/bin/pdfinfo", {"-f", "1", "-l", "1000", pdf}, dir);
    std::vector<std::string> sizes;
    size_t start = 0;
    for (size_t end; (end = info.out.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = info.out.substr(start, end - start);
        size_t size = line.find(" size:"), points = line.find(" pts");
        // Keeps lines such as "Page    1 size: 612 x 792 pts (letter)". "Pages: 2" also begins
        // with "Page" but has no " size:", so it is passed over.
        if (line.rfind("Page", 0) != 0 || size == std::string::npos || points == std::string::npos) continue;
        // The 6 skips " size:" itself. The text then ends before " pts", which drops a paper name
        // in brackets after it.
        size_t from = line.find_first_not_of(' ', size + 6);
        sizes.push_back(line.substr(from, points - from));
    }
    return sizes;
}

// One graphics line: ESC L, the number of columns as low byte then high byte, one byte a column
// for the 8 pins, then the line end. 960 columns give the count bytes 0xC0 0x03, as 3 * 256 + 192
// = 960. Two bytes hold at most 65535 columns.
std::string band(const std::string& columns) {
    return esc + "L" + char(columns.size() & 0xFF) + char(columns.size() >> 8) + columns + "\r\n";
}

// Renders a capture to a PDF and to PNG sheets and checks that poppler draws the PDF's pages
// exactly as the PNGs; "" when they agree.
std::string pdfMatchesPng(const std::string& dir, const std::vector<std::string>& options, int pages) {
    std::vector<std::string> pdfArgs = options, pngArgs = options;
    pdfArgs.insert(pdfArgs.end(), {"capture", "page.pdf"});
    // Without --page a PNG is one unnumbered strip, while a PDF has letter pages. Asking for
    // letter here gives the PNG the same sheets and the names sheet-1.png, sheet-2.png that are
    // looked up below.
    if (std::find(options.begin(), options.end(), "--page") == options.end())
        pngArgs.insert(pngArgs.end(), {"--page", "letter"});
    pngArgs.insert(pngArgs.end(), {"capture", "sheet.png"});
    RunResult pdf = run(escpRender, pdfArgs, dir);
    if (pdf.status != 0) return "pdf: " + pdf.err;
    RunResult png = run(escpRender, pngArgs, dir);
    if (png.status != 0) return "png: " + png.err;
    // The PDF must be rendered back at the resolution of the PNG it is compared with, or the sizes
    // would already differ.
    bool paper = std::find(options.begin(), options.end(), "--paper") != options.end();
    RunResult back = renderPdf(dir, "page.pdf", "back", paper);
    if (back.status != 0) return "pdftocairo: " + back.err;
    // The names fit documents of up to nine pages; from ten on pdftocairo pads the page numbers
    // with zeros.
    for (int n = 1; n <= pages; ++n) {
        std::string number = std::to_string(n);
        if (!std::filesystem::exists(dir + "/sheet-" + number + ".png")) return "no PNG sheet " + number;
        std::string differ = compareInk(readInk(dir + "/back-" + number + ".png"), readInk(dir + "/sheet-" + number + ".png"));
        if (!differ.empty()) return "page " + number + ": " + differ;
    }
    // The loop above only proves that the expected pages exist, so one page too many is looked for
    // here. Sheets left in dir by an earlier, longer render would trip this as well.
    if (std::filesystem::exists(dir + "/sheet-" + std::to_string(pages + 1) + ".png")) return "more PNG sheets";
    if (std::filesystem::exists(dir + "/back-" + std::to_string(pages + 1) + ".png")) return "more PDF pages";
    return "";
}

// A picture on the display, printed by volmark into dir/capture.
std::string printPicture(const std::string& dir, const std::vector<uint8_t>& colours, int width, int height,
                         const std::string& mode, const std::vector<std::string>& loadOptions = {}) {
    std::string error;
    if (!pngWriteIndexed(dir + "/picture.png", colours.data(), width, height, false, error)) return error;
    std::vector<std::string> load{"load", "picture.png", "--mode", mode};
    load.insert(load.end(), loadOptions.begin(), loadOptions.end());
    RunResult loaded = run(pcDisplay, load, dir, machine(dir));
    if (loaded.status != 0) return "pc-display: " + loaded.err;
    // Has to be written before volmark starts, as PC_SCRIPT names this file.
    writeFile(dir + "/keys", "key Enter\npolls 100\n");
    Environment env = machine(dir);
    env.push_back({"PC_SCRIPT", dir + "/keys"});
    RunResult print = run(VOLMARK_BIN, {mode}, dir, env);
    return print.status == 0 ? "" : "volmark: " + print.err;
}

TEST(PaperPdf, PopplerDrawsTheVgaAndHerculesPrintsDotForDotAsThePng) {
    struct Case {
        const char* mode;
        int width, height;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"12", 640, 480, {}},
        {"12", 640, 480, {"--page", "a4"}},
        {"3", 720, 348, {"--page", "fanfold"}},
        {"3", 720, 348, {"--paper"}},
    };
    for (const Case& c : cases) {
        const std::string dir = makeTempDir(std::string("paper-pdf-") + c.mode);
        std::vector<uint8_t> colours(size_t(c.width) * c.height);
        // The pattern mixes wide steps with a fine term, so a shifted or dropped row or column
        // changes the print. At x = 10, y = 6 it gives 2 + 2 + 60 % 7 = 8.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) colours[size_t(y) * c.width + x] = uint8_t((x / 5 + y / 3 + x * y % 7) % 16);
        ASSERT_EQ(printPicture(dir, colours, c.width, c.height, c.mode), "");
        std::string what = std::string(c.mode) + (c.options.empty() ? "" : " " + c.options.back());
        EXPECT_EQ(pdfMatchesPng(dir, c.options, 1), "") << what;
        // The print line starts where the paper guide puts it, the 8 inches centred on the sheet.
        Ink sheet = readInk(dir + "/sheet-1.png");
        // Half of what the 960 dots of 8 inches leave free: (1020 - 960) / 2 = 30 on letter and
        // fanfold, (992 - 960) / 2 = 16 on a4.
        int left = c.options.size() > 1 && c.options[1] == "a4" ? 16 : 30;
        // The margins are counted in 120 dpi pixels, so they don't hold for a --paper sheet at 360
        // dpi.
        if (c.options.empty() || c.options[0] != "--paper") {
            bool inkLeft = false, inkRight = false;
            for (const std::string& row : sheet.rows) {
                // A blank row gives npos, the largest size_t, which is never below the margin. On
                // the right npos would count as beyond it, hence the extra check in the next
                // statement.
                inkLeft = inkLeft || row.find('#') < size_t(left);
                inkRight = inkRight || (row.find('#') != std::string::npos && row.find_last_of('#') >= size_t(left + 960));
            }
            EXPECT_FALSE(inkLeft) << what;
            EXPECT_FALSE(inkRight) << what;
            EXPECT_NE(sheet.rows[8].find('#'), std::string::npos) << what;
        }
    }
}

TEST(PaperPdf, PagesHaveTheSheetsSizeAndALongPrintGoesOnToTheNextSheet) {
    const std::string dir = makeTempDir("paper-sheets");
    // 120 bands of 8/72 inch: 960 rows, 13 1/3 inches, two sheets of 11 inches.
    std::string capture = esc + "A\x08";
    for (int b = 0; b < 120; ++b) {
        std::string columns;
        // 7 has no common factor with 256, so 256 columns in a row run through all byte values,
        // among them 0x0C and 0x1B. The renderer must take them as pins by the column count, not
        // as commands. The b * 13 makes neighbouring bands differ, so swapped bands show.
        for (int j = 0; j < 960; ++j) columns += char((j * 7 + b * 13) % 256);
        capture += band(columns);
    }
    writeFile(dir + "/capture", capture + esc + "@");
    EXPECT_EQ(pdfMatchesPng(dir, {}, 2), "");
    // Reads the page.pdf that pdfMatchesPng has just left in dir.
    EXPECT_EQ(pageSizes(dir, "page.pdf"), (std::vector<std::string>{"612 x 792", "612 x 792"}));
    // Sheet 2 goes on where sheet 1 ended: its first row is the print's row 792.
    Ink first = readInk(dir + "/sheet-1.png"), second = readInk(dir + "/sheet-2.png");
    // An ASSERT, because the rows indexed below exist only if the sheet was read and has its full
    // height.
    ASSERT_EQ(second.height, 792);
    EXPECT_GT(inkCount(first), 0);
    EXPECT_NE(second.rows[0].find('#'), std::string::npos);
    // Sheet 2 holds the print's rows 792 to 959 as its rows 0 to 167, so row 168 is the first one
    // after the print.
    EXPECT_EQ(second.rows[960 - 792].find('#'), std::string::npos);

    // The print takes two sheets on each paper: its 960 rows are more than the 842 of a4 too.
    for (const char* sheet : {"a4", "fanfold", "letter"}) {
        ASSERT_EQ(run(escpRender, {"--page", sheet, "capture", "sized.pdf"}, dir).status, 0) << sheet;
        std::vector<std::string> sizes = pageSizes(dir, "sized.pdf");
        EXPECT_EQ(sizes.size(), 2u) << sheet;
        // EXPECT_EQ above doesn't stop the test, so an empty list must not be indexed here.
        EXPECT_EQ(sizes.empty() ? "" : sizes[0], std::string(sheet) == "a4" ? "595.28 x 841.89" : "612 x 792") << sheet;
    }
}

TEST(PaperPdf, AFormFeedStartsANewSheetAndAFeedAtTheEndGivesNoBlankOne) {
    const std::string dir = makeTempDir("paper-form-feed");
    // One column with only the top pin, so the ink is in the very row where the head stands. The
    // length 2 is needed because the count's high byte is a NUL, which would otherwise end the
    // string.
    const std::string dot = esc + "L" + std::string("\x01\x00", 2) + "\x80";
    struct Case {
        const char* what;
        std::string capture;
        std::vector<int> inkedRowOfSheet;  // the first inked row of each sheet, -1 blank
    };
    // In the last case ESC A sets feeds of 60 rows: 14 of them reach row 840, which is row 48 of
    // sheet 2, as 840 - 792 = 48. The 31 feeds after the dot run over further sheets, yet add
    // none, since no ink follows. Blank sheets before ink are kept, as the second case shows.
    const Case cases[] = {
        {"two prints", dot + "\x0C" + dot + "\x0C", {0, 0}},
        {"form feeds first", std::string("\x0C\x0C") + dot, {-1, -1, 0}},
        {"a feed past the sheet", esc + "A\x3C" + std::string(14, '\n') + dot + "\r\n" + std::string(30, '\n'), {-1, 48}},
    };
    for (const Case& c : cases) {
        writeFile(dir + "/capture", c.capture);
        // The cases share a directory and differ in their number of sheets. Sheet 3 of the second
        // case would otherwise be counted in the third, which has two.
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".png") std::filesystem::remove(entry.path());
        RunResult pages = run(escpRender, {"--page", "letter", "capture", "sheet.png"}, dir);
        ASSERT_EQ(pages.status, 0) << c.what << ": " << pages.err;
        EXPECT_EQ(pages.err, "") << c.what;
        std::vector<int> inked;
        for (int n = 1; std::filesystem::exists(dir + "/sheet-" + std::to_string(n) + ".png"); ++n) {
            Ink sheet = readInk(dir + "/sheet-" + std::to_string(n) + ".png");
            int row = -1;
            // The search ends at the first row with ink; a sheet without any keeps -1.
            for (int y = 0; y < sheet.height && row < 0; ++y)
                if (sheet.rows[y].find('#') != std::string::npos) row = y;
            inked.push_back(row);
        }
        EXPECT_EQ(inked, c.inkedRowOfSheet) << c.what;
        EXPECT_EQ(pdfMatchesPng(dir, {}, int(c.inkedRowOfSheet.size())), "") << c.what;
    }
}

TEST(PaperPdf, ABandAcrossThePerforationGoesOnOnFanfoldAndIsCutOnASheet) {
    // ESC 3 with 1 sets feeds of 1/216 inch, so three feeds make one row of 1/72 inch and 788 * 3
    // of them bring the head to row 788.
    const std::string dir = makeTempDir("paper-perforation");
    // The head at row 788 of 792: a band of all 8 pins puts 4 rows on each side of the edge.
    writeFile(dir + "/capture", esc + "3\x01" + std::string(788 * 3, '\n') + esc + "L" + std::string("\x01\x00", 2) + "\xFF");
    RunResult fanfold = run(escpRender, {"--page", "fanfold", "capture", "fan.png"}, dir);
    ASSERT_EQ(fanfold.status, 0) << fanfold.err;
    // The pins fall on rows 788 to 791 of the first sheet and 0 to 3 of the second, so these two
    // checks look at the last row on each side. Column 30 is the print's first, after the
    // letter-wide margin.
    EXPECT_EQ(readInk(dir + "/fan-1.png").rows[791].substr(30, 1), "#");
    EXPECT_EQ(readInk(dir + "/fan-2.png").rows[3].substr(30, 1), "#");
    RunResult letter = run(escpRender, {"--page", "letter", "capture", "cut.png"}, dir);
    ASSERT_EQ(letter.status, 0) << letter.err;
    // Cutting is no failure: the status stays 0, and the message counts the 4 pins below the edge.
    EXPECT_NE(letter.err.find("4 dots fall beyond"), std::string::npos) << letter.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/cut-2.png"));
}

TEST(PaperPdf, AnEmptyCaptureIsOneBlankPageWithAWordAndBadInputIsAClearError) {
    const std::string dir = makeTempDir("paper-empty");
    writeFile(dir + "/capture", "\r\n" + esc + "@");
    struct Empty {
        std::vector<std::string> args;
        const char* picture;  // the PNG to look at, or the PDF's page rendered back
        int width, height;
    };
    // Letter is 8.5 * 120 = 1020 pixels wide, while the strip without --page is just the 960 of
    // the print line. Only with --page does the PNG's name get a sheet number, even for a single
    // sheet.
    const Empty empties[] = {
        {{"capture", "empty.pdf"}, "back-1.png", 1020, 792},
        {{"capture", "strip.png"}, "strip.png", 960, 792},
        {{"--page", "a4", "capture", "a4.png"}, "a4-1.png", 992, 842},
    };
    for (const Empty& e : empties) {
        RunResult render = run(escpRender, e.args, dir);
        ASSERT_EQ(render.status, 0) << render.err;
        EXPECT_NE(render.err.find("capture: the capture prints no dots; the page is blank"), std::string::npos)
            << render.err;
        // The PDF has to be drawn back first, as that makes the back-1.png read below.
        if (e.args.back() == "empty.pdf") {
            ASSERT_EQ(renderPdf(dir, "empty.pdf", "back", false).status, 0);
            EXPECT_EQ(pageSizes(dir, "empty.pdf").size(), 1u);
        }
        Ink page = readInk(dir + "/" + e.picture);
        EXPECT_EQ(page.width, e.width) << e.picture;
        EXPECT_EQ(page.height, e.height) << e.picture;
        // An unreadable picture would have no ink either; the size checks before this one tell the
        // two apart.
        EXPECT_EQ(inkCount(page), 0) << e.picture;
    }

    // Whatever stands at the output's path that is not a regular file is left as it is.
    writeFile(dir + "/victim", "keep me");
    std::filesystem::create_symlink(dir + "/victim", dir + "/link.pdf");
    // The link's target doesn't exist. A check that follows links would find nothing at this path,
    // and opening it for writing could create the target, which is looked for at the end.
    std::filesystem::create_symlink(dir + "/nowhere", dir + "/dangling.pdf");
    std::filesystem::create_directory(dir + "/folder.pdf");
    std::filesystem::create_directory(dir + "/folder");
    struct Bad {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Status 1 is for files that can't be read or written, 2 for a wrong command line. In the last
    // case --page stands at the end with no value after it.
    const Bad bads[] = {
        {{"capture", "link.pdf"}, 1, "link.pdf: is a symbolic link"},
        {{"capture", "dangling.pdf"}, 1, "dangling.pdf: is a symbolic link"},
        {{"capture", "folder.pdf"}, 1, "folder.pdf: is a directory"},
        {{"capture", "no/such/page.pdf"}, 1, "page.pdf"},
        {{"missing", "page.pdf"}, 1, "cannot read missing"},
        {{"folder", "page.pdf"}, 1, "cannot read folder: Is a directory"},
        {{"--page", "a3", "capture", "page.pdf"}, 2, "letter, a4 or fanfold, not a3"},
        {{"capture", "page.pdf", "--page"}, 2, "--page takes letter, a4 or fanfold"},
    };
    for (const Bad& b : bads) {
        RunResult render = run(escpRender, b.args, dir);
        EXPECT_EQ(render.status, b.status) << b.says << ": " << render.err;
        EXPECT_NE(render.err.find(b.says), std::string::npos) << render.err;
    }
    // An error message alone doesn't prove that nothing was written, so the link's target, the
    // missing target and the output of the failed runs are checked too. No earlier run here writes
    // page.pdf, so finding it would mean a failed run had left it.
    EXPECT_EQ(readFile(dir + "/victim"), "keep me");
    EXPECT_FALSE(std::filesystem::exists(dir + "/nowhere"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/page.pdf"));
}

}  // namespace
