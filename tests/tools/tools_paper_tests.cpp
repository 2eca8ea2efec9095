// Printed pages: escp-render's sheets as PDF and PNG, checked by rendering the PDF back with
// poppler; pictures loaded in negative; large inputs within a memory limit.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/core/display_memory.h"
#include "pc/core/png.h"
#include "tests/test_support.h"

namespace {

// TOOLS_DIR and VOLMARK_BIN are macros that the build has to define. The paths are strings so that
// they go straight into argument lists.
const std::string escpRender = std::string(TOOLS_DIR) + "/escp-render";
const std::string pcDisplay = std::string(TOOLS_DIR) + "/pc-display";
// A std::string and not a literal, so that esc + "L" joins text; two literals could not be added.
const std::string esc = "\x1B";

using Environment = std::vector<std::pair<std::string, std::string>>;

// PC_LPT1 has to stay the last entry: tests that print elsewhere replace it through env.back().
// The display file named here is what carries a picture from pc-display to volmark, so both must
// run with the same directory.
Environment machine(const std::string& dir) {
    return {{"PC_DISPLAY", dir + "/display"}, {"PC_VIDEO", "none"}, {"PC_LPT1", dir + "/capture"}};
}

// A picture as ink and paper, one string a row: '#' ink (black), '.' anything else.
struct Ink {
    // Width 0 marks a picture that could not be read; rows is empty then. Otherwise rows has
    // height strings of width characters, indexed rows[y][x].
    int width = 0, height = 0;
    std::vector<std::string> rows;
};

Ink readInk(const std::string& path) {
    Picture picture;
    std::string error;
    Ink ink;
    if (!pngRead(path, picture, error)) {
        // ADD_FAILURE marks the test as failed but does not leave the function, so the empty Ink
        // has to be returned here; compareInk then answers "no picture".
        ADD_FAILURE() << error;
        return ink;
    }
    ink.width = picture.width;
    ink.height = picture.height;
    for (int y = 0; y < picture.height; ++y) {
        std::string row;
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& p = picture.pixels[size_t(y) * picture.width + x];
            // Only pure black counts as ink. A grey from smoothing becomes '.', so a renderer that
            // blurs dots shows up as missing ink.
            row += p.r == 0 && p.g == 0 && p.b == 0 ? '#' : '.';
        }
        ink.rows.push_back(row);
    }
    return ink;
}

// "" when the pictures show the same ink; a picture may be wider or taller by one white
// line, as a renderer rounds a sheet of a fraction of a pixel up.
std::string compareInk(const Ink& a, const Ink& b) {
    // Checked first, so that two pictures that both failed to load do not pass as equal.
    if (a.width == 0 || b.width == 0) return "no picture";
    // An A4 page is 595.28 points wide, which is 992.13 dots at 120 dpi: 993 when rounded up,
    // against the 992 of the PNG sheet. A difference of two or more is an error.
    if (std::abs(a.width - b.width) > 1 || std::abs(a.height - b.height) > 1)
        return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    long differ = 0;
    std::string first;
    // The larger of the two sizes is walked, so the extra line is compared too: outside a picture
    // counts as paper, and ink in that line is a difference.
    int width = std::max(a.width, b.width), height = std::max(a.height, b.height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            char inA = y < a.height && x < a.width ? a.rows[y][x] : '.';
            char inB = y < b.height && x < b.width ? b.rows[y][x] : '.';
            // The increment runs only for a pixel that differs, and its old value is 0 just once,
            // so the place of the first difference is kept while the count goes on.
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
    // With -mono poppler draws pure black and white, which is what readInk tells apart.
    std::vector<std::string> args{"-png", "-mono"};
    // At 120 by 72 dpi one dot place of the printer is one pixel, so the page can be compared with
    // the PNG sheet pixel by pixel. With --paper the sheets have 360 dpi both ways.
    if (paper) args.insert(args.end(), {"-r", "360"});
    else args.insert(args.end(), {"-rx", "120", "-ry", "72"});
    args.insert(args.end(), {pdf, name});
    return run("/usr/bin/pdftocairo", args, dir);
}

// The page sizes of a PDF in points, as poppler reads them: "612 x 792" a page.
std::vector<std::string> pageSizes(const std::string& dir, const std::string& pdf) {
    // Given a page range, pdfinfo writes a size line for each page, as "Page    1 size: 612 x 792
    // pts (letter)", where it otherwise gives one for the document. The end of 1000 is just beyond
    // any page count used here.
    RunResult info = run("/usr/bin/pdfinfo", {"-f", "1", "-l", "1000", pdf}, dir);
    std::vector<std::string> sizes;
    size_t start = 0;
    for (size_t end; (end = info.out.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = info.out.substr(start, end - start);
        size_t size = line.find(" size:"), points = line.find(" pts");
        // Both tests are needed: "Pages:" starts with the same word but has no " size:", and "File
        // size:" has it but starts otherwise.
        if (line.rfind("Page", 0) != 0 || size == std::string::npos || points == std::string::npos) continue;
        // The 6 is the length of " size:"; the spaces that pad the column after it are skipped as
        // well.
        size_t from = line.find_first_not_of(' ', size + 6);
        sizes.push_back(line.substr(from, points - from));
    }
    return sizes;
}

// One line of bit image: ESC L, the number of columns as low and high byte, a byte of pins for
// each column, then carriage return and line feed. 960 columns are 0x03C0, sent as C0 03. The top
// pin is bit 0x80.
std::string band(const std::string& columns) {
    return esc + "L" + char(columns.size() & 0xFF) + char(columns.size() >> 8) + columns + "\r\n";
}

// Renders a capture to a PDF and to PNG sheets and checks that poppler draws the PDF's pages
// exactly as the PNGs; "" when they agree.
std::string pdfMatchesPng(const std::string& dir, const std::vector<std::string>& options, int pages) {
    // The same options go to both runs. Stale sheet-N.png or back-N.png files from a longer run in
    // the same directory would be taken for surplus pages, so a caller that reuses a directory has
    // to clear them or expect no fewer pages.
    std::vector<std::string> pdfArgs = options, pngArgs = options;
    pdfArgs.insert(pdfArgs.end(), {"capture", "page.pdf"});
    // Without --page a PNG is one strip under the plain name, while a PDF has letter pages. Adding
    // the letter sheet gives numbered PNGs of the size the PDF has by default.
    if (std::find(options.begin(), options.end(), "--page") == options.end())
        pngArgs.insert(pngArgs.end(), {"--page", "letter"});
    pngArgs.insert(pngArgs.end(), {"capture", "sheet.png"});
    RunResult pdf = run(escpRender, pdfArgs, dir);
    if (pdf.status != 0) return "pdf: " + pdf.err;
    RunResult png = run(escpRender, pngArgs, dir);
    if (png.status != 0) return "png: " + png.err;
    // The resolution poppler draws at has to follow this option, or the sizes would not match.
    bool paper = std::find(options.begin(), options.end(), "--paper") != options.end();
    RunResult back = renderPdf(dir, "page.pdf", "back", paper);
    if (back.status != 0) return "pdftocairo: " + back.err;
    // The names are built with plain numbers, which is how pdftocairo names the pages of a
    // document of up to nine pages; for longer ones it pads them with zeros. A missing PDF page
    // comes out as "no picture".
    for (int n = 1; n <= pages; ++n) {
        std::string number = std::to_string(n);
        if (!std::filesystem::exists(dir + "/sheet-" + number + ".png")) return "no PNG sheet " + number;
        std::string differ = compareInk(readInk(dir + "/back-" + number + ".png"), readInk(dir + "/sheet-" + number + ".png"));
        if (!differ.empty()) return "page " + number + ": " + differ;
    }
    // The loop would not notice a surplus page, so the number after the last is looked for on both
    // sides.
    if (std::filesystem::exists(dir + "/sheet-" + std::to_string(pages + 1) + ".png")) return "more PNG sheets";
    if (std::filesystem::exists(dir + "/back-" + std::to_string(pages + 1) + ".png")) return "more PDF pages";
    return "";
}

// A picture on the display, printed by volmark into dir/capture.
std::string printPicture(const std::string& dir, const std::vector<uint8_t>& colours, int width, int height,
                         const std::string& mode, const std::vector<std::string>& loadOptions = {}) {
    // Returns "" on success, else which step failed and why. colours holds one colour number for
    // each pixel, row by row, width * height of them. The steps build on each other: the picture
    // file, then the display that pc-display fills, then volmark's print of that display.
    std::string error;
    if (!pngWriteIndexed(dir + "/picture.png", colours.data(), width, height, false, error)) return error;
    std::vector<std::string> load{"load", "picture.png", "--mode", mode};
    load.insert(load.end(), loadOptions.begin(), loadOptions.end());
    RunResult loaded = run(pcDisplay, load, dir, machine(dir));
    if (loaded.status != 0) return "pc-display: " + loaded.err;
    // The script stays in the directory, as do the display and the capture, so a test can run
    // volmark again on the same picture.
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
        // The two cases of mode 12 use the same name; they do not mix because makeTempDir gives an
        // empty directory each time.
        const std::string dir = makeTempDir(std::string("paper-pdf-") + c.mode);
        std::vector<uint8_t> colours(size_t(c.width) * c.height);
        // Slanted steps with an uneven term on top, so that a shifted, mirrored or turned print
        // does not match by chance. For x = 9, y = 5 it is 1 + 1 + 45 % 7 = 5; the last % 16 keeps
        // it a colour number.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) colours[size_t(y) * c.width + x] = uint8_t((x / 5 + y / 3 + x * y % 7) % 16);
        ASSERT_EQ(printPicture(dir, colours, c.width, c.height, c.mode), "");
        std::string what = std::string(c.mode) + (c.options.empty() ? "" : " " + c.options.back());
        EXPECT_EQ(pdfMatchesPng(dir, c.options, 1), "") << what;
        // The print line starts where the paper guide puts it, the 8 inches centred on the sheet.
        Ink sheet = readInk(dir + "/sheet-1.png");
        // The margin is half of what the 960 dots leave free: (1020 - 960) / 2 = 30 on the 8.5
        // inch sheets, (992 - 960) / 2 = 16 on A4.
        int left = c.options.size() > 1 && c.options[1] == "a4" ? 16 : 30;
        // These columns and rows count printer dots, so they do not apply to the 360 dpi sheet of
        // --paper.
        if (c.options.empty() || c.options[0] != "--paper") {
            bool inkLeft = false, inkRight = false;
            for (const std::string& row : sheet.rows) {
                // In a row without ink find gives npos, the largest size_t, which is never below
                // the margin.
                inkLeft = inkLeft || row.find('#') < size_t(left);
                // On this side npos would pass the comparison, so a row without ink has to be
                // ruled out first.
                inkRight = inkRight || (row.find('#') != std::string::npos && row.find_last_of('#') >= size_t(left + 960));
            }
            EXPECT_FALSE(inkLeft) << what;
            EXPECT_FALSE(inkRight) << what;
            // A blank sheet would satisfy both margin checks; this one makes sure that there is a
            // print near the top.
            EXPECT_NE(sheet.rows[8].find('#'), std::string::npos) << what;
        }
    }
}

// PC_LPT1=page.pdf volmark 12: the print goes straight into the page escp-render makes of its capture.
TEST(PaperPdf, VolmarkPrintsIntoAPageFileInOneStep) {
    const std::string dir = makeTempDir("paper-one-step");
    std::vector<uint8_t> colours(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) colours[size_t(y) * 640 + x] = uint8_t((x / 9 + y / 4 + x * y % 5) % 16);
    // Besides the capture this leaves the display and the key script that the runs below use
    // again.
    ASSERT_EQ(printPicture(dir, colours, 640, 480, "12"), "");  // dir/capture, the old way
    ASSERT_EQ(run(escpRender, {"capture", "expected.pdf"}, dir).status, 0);
    ASSERT_EQ(run(escpRender, {"--page", "letter", "capture", "expected.png"}, dir).status, 0);

    for (const char* page : {"page.pdf", "Page.PNG"}) {
        Environment env = machine(dir);
        // Replaces the capture's path, the last entry of machine(). The name is relative, so the
        // page lands in the directory volmark runs in.
        env.back() = {"PC_LPT1", page};
        env.push_back({"PC_SCRIPT", dir + "/keys"});
        RunResult print = run(VOLMARK_BIN, {"12"}, dir, env);
        ASSERT_EQ(print.status, 0) << print.err;
        // A PDF holds its pages in one file and keeps its name. PNG sheets are numbered, with the
        // number before the extension, whose capitals stay as given.
        const std::string into = std::string(page) == "page.pdf" ? "page.pdf" : "Page-1.PNG";
        EXPECT_NE(print.err.find("volmark: printed 1 sheet into " + into + "\n"), std::string::npos) << print.err;
    }
    EXPECT_EQ(pageSizes(dir, "page.pdf"), std::vector<std::string>{"612 x 792"});
    ASSERT_EQ(renderPdf(dir, "page.pdf", "back", false).status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/back-2.png")) << "one page";
    EXPECT_EQ(compareInk(readInk(dir + "/back-1.png"), readInk(dir + "/expected-1.png")), "");
    EXPECT_EQ(readFile(dir + "/Page-1.PNG"), readFile(dir + "/expected-1.png")) << "the PNG as escp-render's, byte for byte";
    // Two blank pictures would be equal as well, so the page must also show a good amount of ink.
    EXPECT_GT(inkCount(readInk(dir + "/Page-1.PNG")), 10000);
    // A dot place is 1/120 inch across and 1/72 down: the picture says so, and shows the sheet's shape.
    EXPECT_EQ(pixelAspectOf(dir + "/Page-1.PNG"), (std::pair<uint32_t, uint32_t>{5, 3}));
    ASSERT_EQ(run(escpRender, {"--paper", "--page", "letter", "capture", "paper.png"}, dir).status, 0);
    // With --paper the picture has 360 dpi both ways, so it needs no pHYs chunk, which
    // pixelAspectOf reports as 0, 0.
    EXPECT_EQ(pixelAspectOf(dir + "/paper-1.png"), (std::pair<uint32_t, uint32_t>{0, 0})) << "square pixels";

    // A page that cannot be written is said, and nothing is printed.
    std::filesystem::create_directory(dir + "/taken.pdf");
    Environment env = machine(dir);
    env.back() = {"PC_LPT1", "taken.pdf"};
    env.push_back({"PC_SCRIPT", dir + "/keys"});
    RunResult refused = run(VOLMARK_BIN, {"12"}, dir, env);
    // A directory already has the page's name, so the file cannot be made there. volmark must end
    // with status 1 and must not claim a printed sheet.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("volmark: cannot print into the page: "), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("printed 1 sheet"), std::string::npos) << refused.err;
}

TEST(PaperPdf, PagesHaveTheSheetsSizeAndALongPrintGoesOnToTheNextSheet) {
    const std::string dir = makeTempDir("paper-sheets");
    // 120 bands of 8/72 inch: 960 rows, 13 1/3 inches, two sheets of 11 inches.
    std::string capture = esc + "A\x08";
    // The spacing set above is 8/72 inch, the height of the 8 pins, so the bands join without a
    // gap.
    for (int b = 0; b < 120; ++b) {
        std::string columns;
        // As 7 is odd, 256 neighbouring columns take each byte value once, so each of the 960 rows
        // has ink somewhere. The row checks below rely on that.
        for (int j = 0; j < 960; ++j) columns += char((j * 7 + b * 13) % 256);
        capture += band(columns);
    }
    // The closing ESC @ prints nothing and must not start a third sheet; pdfMatchesPng would
    // report one.
    writeFile(dir + "/capture", capture + esc + "@");
    EXPECT_EQ(pdfMatchesPng(dir, {}, 2), "");
    EXPECT_EQ(pageSizes(dir, "page.pdf"), (std::vector<std::string>{"612 x 792", "612 x 792"}));
    // Sheet 2 goes on where sheet 1 ended: its first row is the print's row 792.
    Ink first = readInk(dir + "/sheet-1.png"), second = readInk(dir + "/sheet-2.png");
    // Stops the test if the sheet is short, since the lines below index into its rows.
    ASSERT_EQ(second.height, 792);
    EXPECT_GT(inkCount(first), 0);
    EXPECT_NE(second.rows[0].find('#'), std::string::npos);
    // Row 168 of sheet 2 is row 960 of the print, the first one after its end.
    EXPECT_EQ(second.rows[960 - 792].find('#'), std::string::npos);

    for (const char* sheet : {"a4", "fanfold", "letter"}) {
        ASSERT_EQ(run(escpRender, {"--page", sheet, "capture", "sized.pdf"}, dir).status, 0) << sheet;
        std::vector<std::string> sizes = pageSizes(dir, "sized.pdf");
        EXPECT_EQ(sizes.size(), 2u) << sheet;
        // The count above is checked without stopping the test, so an empty list has to be guarded
        // here.
        EXPECT_EQ(sizes.empty() ? "" : sizes[0], std::string(sheet) == "a4" ? "595.28 x 841.89" : "612 x 792") << sheet;
    }
}

// A page's dots are one image a page: a 1-bit stencil (image mask) of the whole sheet, not
// smoothed when drawn larger, at the printer's resolution or at 360 dpi with --paper, as
// poppler's pdfimages lists it.
TEST(PaperPdf, EachPageIsOneUnsmoothedOneBitImageMaskOfItsSheet) {
    const std::string dir = makeTempDir("paper-image-flags");
    // A form feed between two short bands gives two pages, so the test can tell one image a page
    // from one image for the document.
    writeFile(dir + "/capture", band(std::string(40, '\xFF')) + "\f" + band(std::string(8, '\x81')));
    struct Case {
        std::vector<std::string> args;
        const char* size;  // width height, in pixels
        const char* resolution;
    };
    // The sizes are the sheet in inches times the resolution: 8.5 x 120 = 1020 and 11 x 72 = 792,
    // or 8.5 x 360 = 3060 and 11 x 360 = 3960.
    const Case cases[] = {
        {{"capture", "page.pdf"}, "1020 792", "120 72"},
        {{"--page", "a4", "capture", "page.pdf"}, "992 842", "120 72"},
        {{"--paper", "capture", "page.pdf"}, "3060 3960", "360 360"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(escpRender, c.args, dir).status, 0);
        RunResult list = run("/usr/bin/pdfimages", {"-list", "page.pdf"}, dir);
        ASSERT_EQ(list.status, 0) << list.err;
        std::vector<std::vector<std::string>> images;
        std::istringstream lines(list.out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::vector<std::string> fields;
            for (std::string word; words >> word;) fields.push_back(word);
            // Keeps the rows of the table and drops its heading and the line of dashes, which do
            // not start with a digit. Having 14 fields makes the highest index used below, 13,
            // valid; the cast is needed because isdigit is undefined for negative values.
            if (fields.size() >= 14 && std::isdigit(static_cast<unsigned char>(fields[0][0]))) images.push_back(fields);
        }
        ASSERT_EQ(images.size(), 2u) << list.out;  // one a page
        for (size_t page = 0; page < images.size(); ++page) {
            // The fields of pdfimages -list, counted from 0: page, number, type, width, height,
            // colour, components, bits, encoding, interpolation, object and its generation, then
            // the resolution across and down.
            const std::vector<std::string>& image = images[page];
            EXPECT_EQ(image[0], std::to_string(page + 1)) << list.out;
            EXPECT_EQ(image[2], "stencil") << list.out;  // an image mask, painted in black
            EXPECT_EQ(image[3] + " " + image[4], c.size) << list.out;
            EXPECT_EQ(image[6] + " " + image[7], "1 1") << list.out;  // one component, one bit
            EXPECT_EQ(image[9], "no") << list.out;                    // not interpolated
            EXPECT_EQ(image[12] + " " + image[13], c.resolution) << list.out;
        }
    }
}

TEST(PaperPdf, AFormFeedStartsANewSheetAndAFeedAtTheEndGivesNoBlankOne) {
    const std::string dir = makeTempDir("paper-form-feed");
    // One column with the top pin, so its ink lies in the row the head stands at. The count 1 has
    // a zero as its high byte, and the explicit length 2 keeps that byte, where a plain literal
    // would end before it.
    const std::string dot = esc + "L" + std::string("\x01\x00", 2) + "\x80";
    struct Case {
        const char* what;
        std::string capture;
        std::vector<int> inkedRowOfSheet;  // the first inked row of each sheet, -1 blank
    };
    // In the third case the spacing is 0x3C = 60 rows: 14 line feeds move the head to row 840,
    // which is row 48 of the second sheet. The 30 feeds after the dot pass more sheet edges but
    // must add no sheet.
    const Case cases[] = {
        {"two prints", dot + "\x0C" + dot + "\x0C", {0, 0}},
        {"form feeds first", std::string("\x0C\x0C") + dot, {-1, -1, 0}},
        {"a feed past the sheet", esc + "A\x3C" + std::string(14, '\n') + dot + "\r\n" + std::string(30, '\n'), {-1, 48}},
    };
    for (const Case& c : cases) {
        writeFile(dir + "/capture", c.capture);
        // The cases share the directory. Without this the third sheet of the second case would be
        // counted in the third case, which has two.
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".png") std::filesystem::remove(entry.path());
        RunResult pages = run(escpRender, {"--page", "letter", "capture", "sheet.png"}, dir);
        ASSERT_EQ(pages.status, 0) << c.what << ": " << pages.err;
        EXPECT_EQ(pages.err, "") << c.what;
        std::vector<int> inked;
        // Counts up to the first number without a file, so the length of the list is the number of
        // sheets and is compared along with the rows.
        for (int n = 1; std::filesystem::exists(dir + "/sheet-" + std::to_string(n) + ".png"); ++n) {
            Ink sheet = readInk(dir + "/sheet-" + std::to_string(n) + ".png");
            int row = -1;
            // The row < 0 in the condition ends the search at the first row with ink; a blank
            // sheet keeps -1.
            for (int y = 0; y < sheet.height && row < 0; ++y)
                if (sheet.rows[y].find('#') != std::string::npos) row = y;
            inked.push_back(row);
        }
        EXPECT_EQ(inked, c.inkedRowOfSheet) << c.what;
        EXPECT_EQ(pdfMatchesPng(dir, {}, int(c.inkedRowOfSheet.size())), "") << c.what;
    }
}

TEST(PaperPdf, ABandAcrossThePerforationGoesOnOnFanfoldAndIsCutOnASheet) {
    // ESC 3 sets the spacing in 1/216 inch, so three feeds of one unit make a row of 1/72 inch and
    // 788 * 3 feeds reach row 788. The band then covers rows 788 to 795.
    const std::string dir = makeTempDir("paper-perforation");
    // The head at row 788 of 792: a band of all 8 pins puts 4 rows on each side of the edge.
    writeFile(dir + "/capture", esc + "3\x01" + std::string(788 * 3, '\n') + esc + "L" + std::string("\x01\x00", 2) + "\xFF");
    RunResult fanfold = run(escpRender, {"--page", "fanfold", "capture", "fan.png"}, dir);
    ASSERT_EQ(fanfold.status, 0) << fanfold.err;
    // Column 30 is the sheet's left margin, where the print's first column falls. Row 791 is the
    // last of sheet 1.
    EXPECT_EQ(readInk(dir + "/fan-1.png").rows[791].substr(30, 1), "#");
    // The band's last pin is at row 795, which is row 3 of the second sheet.
    EXPECT_EQ(readInk(dir + "/fan-2.png").rows[3].substr(30, 1), "#");
    RunResult letter = run(escpRender, {"--page", "letter", "capture", "cut.png"}, dir);
    ASSERT_EQ(letter.status, 0) << letter.err;
    // On single sheets the four pins below the edge are lost. That is reported on standard error,
    // while the run still ends with status 0.
    EXPECT_NE(letter.err.find("4 dots fall beyond"), std::string::npos) << letter.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/cut-2.png"));
}

TEST(PaperPdf, AnEmptyCaptureIsOneBlankPageWithAWordAndBadInputIsAClearError) {
    const std::string dir = makeTempDir("paper-empty");
    // Only a line end and a reset: the file is not empty, yet it prints no dots.
    writeFile(dir + "/capture", "\r\n" + esc + "@");
    struct Empty {
        std::vector<std::string> args;
        const char* picture;  // the PNG to look at, or the PDF's page rendered back
        int width, height;
    };
    // Without --page the PNG is a strip as wide as the print line, 960 dots, under its plain name.
    // With a sheet it has the sheet's width and a numbered name.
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
        // Only the PDF has to be drawn back before readInk can look at it; the other two outputs
        // are PNGs already.
        if (e.args.back() == "empty.pdf") {
            ASSERT_EQ(renderPdf(dir, "empty.pdf", "back", false).status, 0);
            EXPECT_EQ(pageSizes(dir, "empty.pdf").size(), 1u);
        }
        Ink page = readInk(dir + "/" + e.picture);
        EXPECT_EQ(page.width, e.width) << e.picture;
        EXPECT_EQ(page.height, e.height) << e.picture;
        EXPECT_EQ(inkCount(page), 0) << e.picture;
    }

    // Whatever stands at the output's path that is not a regular file is left as it is.
    writeFile(dir + "/victim", "keep me");
    // One link leads to a file with contents and one to a path that does not exist. The checks
    // after the loop show that neither was written through: victim keeps its text and nowhere is
    // not created.
    std::filesystem::create_symlink(dir + "/victim", dir + "/link.pdf");
    std::filesystem::create_symlink(dir + "/nowhere", dir + "/dangling.pdf");
    std::filesystem::create_directory(dir + "/folder.pdf");
    std::filesystem::create_directory(dir + "/folder");
    struct Bad {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Status 1 is for a file that cannot be read or written, status 2 for a wrong command line.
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
    EXPECT_EQ(readFile(dir + "/victim"), "keep me");

    // A file size limit in the middle of the document: an error, and no half PDF left behind.
    writeFile(dir + "/ink", esc + "L" + std::string("\xC0\x03", 2) + std::string(960, '\x55'));
    // Forked by hand because the limit must hold for the renderer alone and not for the test
    // program.
    pid_t child = fork();
    if (child == 0) {
        rlimit limit{1024, 1024};
        // A write beyond the limit raises SIGXFSZ, and fails with "File too large" only where that
        // signal does not end the process. The limit also holds for the standard error file, which
        // the short message stays well below.
        setrlimit(RLIMIT_FSIZE, &limit);
        int err = open((dir + "/limit-stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl(escpRender.c_str(), escpRender.c_str(), "--paper", "ink", "limited.pdf", static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit leaves without running the test program's own exit
        // handlers in the child, and 127 cannot be mistaken for the expected 1.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // WIFEXITED is part of the check: a renderer killed by the signal would not have ended with
    // its own error.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(readFile(dir + "/limit-stderr.txt").find("limited.pdf: File too large"), std::string::npos)
        << readFile(dir + "/limit-stderr.txt");
    EXPECT_FALSE(std::filesystem::exists(dir + "/limited.pdf"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/nowhere"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/page.pdf"));
}

// ---- pictures loaded in negative ----

Ink screenInk(const std::string& dir) {
    DisplayMemory display;
    std::string error;
    Ink ink;
    if (!displayOpen(display, dir + "/display", error)) {
        ADD_FAILURE() << error;
        return ink;
    }
    ink.width = displayWidth(display);
    ink.height = displayHeight(display);
    for (int y = 0; y < ink.height; ++y) {
        std::string row;
        // The characters stand for light, not for black as in readInk: '#' is a lit pixel of
        // colour 15, which volmark prints as dots. Another colour becomes '?', which matches
        // neither.
        for (int x = 0; x < ink.width; ++x) row += displayPixel(display, x, y) == 15 ? '#' : displayPixel(display, x, y) == 0 ? '.' : '?';
        ink.rows.push_back(row);
    }
    displayClose(display);
    return ink;
}

TEST(Negative, AWhitePictureWithDarkLinesPrintsTheLinesAsDots) {
    const std::string dir = makeTempDir("negative");
    // Black lines on white, as a drawing is: the grid of a page, every 40th row and column.
    const int width = 640, height = 480;
    // Colour 15 is the white ground, and the lines are drawn into it with 0.
    std::vector<uint8_t> colours(size_t(width) * height, 15);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x % 40 == 0 || (y >= 16 && y % 40 == 0)) colours[size_t(y) * width + x] = 0;
    ASSERT_EQ(printPicture(dir, colours, width, height, "12", {"--negative"}), "");
    Ink screen = screenInk(dir);
    // Row 100 lies between two horizontal lines, so only the vertical line at column 0 is lit,
    // dark and light having been exchanged.
    EXPECT_EQ(screen.rows[100].substr(0, 3), "#..");
    ASSERT_EQ(run(escpRender, {"capture", "strip.png"}, dir).status, 0);
    Ink page = readInk(dir + "/strip.png");
    // The page is the screen a quarter turn clockwise: screen pixel (x, y) is page row x and
    // columns 2 (479 - y) and the one after it. The first text row was wiped by the prompt.
    ASSERT_EQ(page.height, width);
    long differ = 0;
    // Starts at y = 16 because the prompt has wiped the text row above. The bottom row, y = 479,
    // is at columns 0 and 1 of the page, and y = 16 at columns 926 and 927.
    for (int x = 0; x < width; ++x)
        for (int y = 16; y < height; ++y) {
            bool dark = colours[size_t(y) * width + x] == 0;
            int column = 2 * (height - 1 - y);
            // A screen pixel is two dots wide on paper. Both must agree with it, and a pixel that
            // is wrong in either counts once.
            if ((page.rows[x][column] == '#') != dark || (page.rows[x][column + 1] == '#') != dark) ++differ;
        }
    EXPECT_EQ(differ, 0);
    // The grid has about 14,500 dark pixels, so about 29,000 dots, against a limit of 76,800.
    // Printed without the exchange, the white ground would give over half a million.
    EXPECT_LT(inkCount(page), long(width) * height / 4);  // lines, not a sheet of solid ink

    // In a two-colour mode light and dark are exchanged as well.
    ASSERT_EQ(run(pcDisplay, {"load", "picture.png", "--mode", "3", "--negative"}, dir, machine(dir)).status, 0);
    Ink hercules = screenInk(dir);
    EXPECT_EQ(hercules.rows[100].substr(0, 3), "#..");
    // The Hercules screen is 720 pixels wide and the picture 640, so columns from 640 on are not
    // part of it and must not be turned light.
    EXPECT_EQ(hercules.rows[100].substr(640, 3), "...");  // beyond the picture: black, as without --negative
}

// ---- large inputs within a memory limit ----

struct LimitedRun {
    // The program's exit status, or 128 plus the signal's number when one ended it, as a shell
    // counts: 137 for SIGKILL. 127 means that the program could not be started.
    int status = -1;
    std::string err;
    // As ru_maxrss gives it, which is in kilobytes on Linux.
    long peakKilobytes = 0;
    double seconds = 0;
};

// Runs a program with standard input from a file under a memory limit: an address-space limit
// (setrlimit), or under AddressSanitizer, which reserves terabytes of address space, its own
// limit on the resident memory.
LimitedRun runWithinMemory(const std::vector<std::string>& argv, const std::string& dir, const Environment& env,
                           const std::string& input, long limitMegabytes) {
    LimitedRun result;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
        int err = open((dir + "/limited-stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int out = open("/dev/null", O_WRONLY);
        // Tested before the descriptors are moved, as a program started with the wrong input or
        // without its error file would give a misleading result.
        if (in < 0 || err < 0 || out < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
        const char* asan = std::getenv("ASAN_OPTIONS");
        // Added behind the options already set, so that those stay in force. The small quarantine
        // keeps freed memory from counting for long towards the resident limit.
        std::string options = std::string(asan ? asan : "") + ":quarantine_size_mb=8:hard_rss_limit_mb=" +
                              std::to_string(limitMegabytes);
        setenv("ASAN_OPTIONS", options.c_str(), 1);
#else
        // The cast comes before the shift, so the bytes are computed in the limit's own type: 100
        // << 20 is 104,857,600.
        rlimit limit{rlim_t(limitMegabytes) << 20, rlim_t(limitMegabytes) << 20};
        setrlimit(RLIMIT_AS, &limit);
#endif
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer. It does not search PATH, so
        // argv[0] has to be a path.
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child. RUSAGE_CHILDREN would give the largest peak among
    // the children waited for so far, and a small run after a large one would look large.
    wait4(pid, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.err = readFile(dir + "/limited-stderr.txt");
    result.peakKilobytes = usage.ru_maxrss;
    return result;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr long memoryLimitMegabytes = 100;  // the sanitizer's shadow and its own tables come on top
#else
// Below the size of the inputs: 16384 x 16384 pixels at a byte each are 256 MB and the long
// capture is 128 MB, so a program that holds either one whole does not fit.
constexpr long memoryLimitMegabytes = 100;
#endif

// A PNG of one-bit grey, all black, made without holding its pixels: rows of zeros deflate
// to almost nothing.
std::string blackPng(uint32_t width, uint32_t height, bool interlaced) {
    // Puts a PNG chunk together: length, type, data, check sum. Numbers are written high byte
    // first, so a length of 13 becomes 00 00 00 0D.
    auto chunk = [](const char* type, const std::string& data) {
        std::string bytes;
        uint32_t length = uint32_t(data.size());
        for (int shift = 24; shift >= 0; shift -= 8) bytes += char(length >> shift);
        std::string body = std::string(type, 4) + data;
        // The check sum covers the type and the data but not the length, which is why body is
        // built apart.
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
        bytes += body;
        for (int shift = 24; shift >= 0; shift -= 8) bytes += char(crc >> shift);
        return bytes;
    };
    std::string header;
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header += char(value >> shift);
    // Bit depth 1, colour type 0 for grey, then compression and filter method 0. The explicit
    // length keeps the zero bytes.
    header += std::string("\x01\x00\x00\x00", 4) + char(interlaced ? 1 : 0);
    // The filtered rows: a filter byte and the row's bits, for each of the seven interlace
    // passes (starting column and row, steps across and down) or once for the whole picture.
    struct Pass {
        uint32_t left, top, across, down;
    };
    const Pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const Pass whole[] = {{0, 0, 1, 1}};
    uint64_t dataBytes = 0;
    for (const Pass& pass : interlaced ? std::vector<Pass>(adam7, adam7 + 7) : std::vector<Pass>(whole, whole + 1)) {
        // Rounds up the number of columns from the pass's first one, in steps of across. A width
        // of 7 gives pass 2, which starts at column 4, (7 - 4 + 7) / 8 = 1 column. The comparison
        // first keeps the unsigned subtraction from wrapping when the picture ends before the pass
        // starts.
        uint64_t columns = width > pass.left ? (width - pass.left + pass.across - 1) / pass.across : 0;
        uint64_t rows = height > pass.top ? (height - pass.top + pass.down - 1) / pass.down : 0;
        // A pass without pixels has no rows at all, not even filter bytes. Each other row has its
        // filter byte and its bits rounded up to bytes: 16384 columns take 1 + 2048, so the
        // largest picture has 33,570,816 bytes.
        if (columns && rows) dataBytes += rows * (1 + (columns + 7) / 8);
    }
    z_stream z{};
    deflateInit(&z, 9);
    // The zeros serve for both parts of a row: filter type 0 leaves the row as it is, and grey 0
    // is black.
    std::vector<unsigned char> zeros(1 << 16, 0), out(1 << 16);
    std::string idat;
    for (uint64_t left = dataBytes;;) {
        uInt take = uInt(std::min<uint64_t>(left, zeros.size()));
        left -= take;
        z.next_in = zeros.data();
        z.avail_in = take;
        // Z_FINISH may come only with the last piece, since it ends the stream. The 33,570,816
        // bytes go in as 512 full pieces and one of 16,384.
        int flush = left ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
        if (!left) break;
    }
    deflateEnd(&z);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", idat) + chunk("IEND", "");
}

TEST(WithinMemory, LargeAndDamagedPicturesLoadOrFailInASmallMemory) {
    const std::string dir = makeTempDir("within-memory-png");
    writeFile(dir + "/huge.png", blackPng(16384, 16384, false));
    // The signature takes 8 bytes, the IHDR chunk 25 and the head of the IDAT chunk 8, so 69 bytes
    // end the file 28 bytes into the compressed data.
    writeFile(dir + "/cut.png", readFile(dir + "/huge.png").substr(0, 69));
    // One column more than the largest width, in a picture of a single row, so it is the width
    // that is refused and not the amount of data.
    writeFile(dir + "/wide.png", blackPng(16385, 1, false));
    // 8192 x 8192 are 67,108,864 pixels, above the limit for interlaced pictures though each side
    // is well within 16384.
    writeFile(dir + "/laced.png", blackPng(8192, 8192, true));
    // Makes sure the file itself is small, so that a run's memory goes into the picture and not
    // into its file.
    ASSERT_LT(readFile(dir + "/huge.png").size(), 100000u);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;  // "" for nothing at all
    };
    const Case cases[] = {
        {{"load", "huge.png", "--fit"}, 0, ""},
        {{"load", "cut.png"}, 1, "cut.png: the file ends before the picture does"},
        {{"load", "wide.png"}, 1, "wide.png: picture of 16385x1 pixels is larger than 16384x16384"},
        {{"load", "laced.png"}, 1, "laced.png: interlaced picture of 8192x8192 pixels is larger than the 32 million"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{pcDisplay};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        LimitedRun load = runWithinMemory(argv, dir, machine(dir), "", memoryLimitMegabytes);
        std::string what = c.args[1];
        EXPECT_EQ(load.status, c.status) << what << ": " << load.err;
        if (*c.says) {
            EXPECT_NE(load.err.find(std::string("pc-display: ") + c.says), std::string::npos) << load.err;
        }
        else EXPECT_EQ(load.err, "") << what;
        // An error is exactly one line, with nothing after it; a load that works says nothing.
        EXPECT_EQ(std::count(load.err.begin(), load.err.end(), '\n'), *c.says ? 1 : 0) << load.err;
        std::printf("pc-display load %s: status %d, peak %ld KB, %.1f s\n", what.c_str(), load.status,
                    load.peakKilobytes, load.seconds);
    }
    // An interlaced picture is read whole: small ones load as any other.
    writeFile(dir + "/small.png", blackPng(7, 5, true));
    // The black picture comes out light, so its 7 x 5 pixels stand out from the dark screen: row 4
    // is its last and column 6 its last. The pixels around it are not exchanged.
    RunResult small = run(pcDisplay, {"load", "small.png", "--negative"}, dir, machine(dir));
    ASSERT_EQ(small.status, 0) << small.err;
    Ink screen = screenInk(dir);
    EXPECT_EQ(screen.rows[4].substr(0, 8), "#######.");
    EXPECT_EQ(screen.rows[5].substr(0, 8), "........");
}

TEST(WithinMemory, ALongCaptureRendersPageByPageInASmallMemory) {
    const std::string dir = makeTempDir("within-memory-capture");
    // 30 sheets of print, then 128 MB of nothing (a capture that sat open), then one more band.
    std::string columns(960, '\x5A');
    std::string sheet = esc + "A\x08";
    // 90 bands of 8 rows are 720, less than the 792 of a sheet, so it is the form feed that ends
    // each one.
    for (int b = 0; b < 90; ++b) sheet += band(columns);
    std::string capture;
    for (int n = 0; n < 30; ++n) capture += sheet + "\x0C";
    writeFile(dir + "/capture", capture);
    // The print is about 2.6 MB, so this lengthens the file. The added part reads as zero bytes,
    // which print nothing.
    ASSERT_EQ(truncate((dir + "/capture").c_str(), off_t(128) << 20), 0);
    {
        std::FILE* file = std::fopen((dir + "/capture").c_str(), "ab");
        ASSERT_NE(file, nullptr);
        std::string last = band(columns);
        std::fwrite(last.data(), 1, last.size(), file);
        // Closing writes out the buffered band, so it has to come before the renderer opens the
        // file.
        std::fclose(file);
    }
    for (const char* output : {"long.pdf", "long.png"}) {
        // The "-" makes escp-render read the capture from standard input, which runWithinMemory
        // connects to the file.
        LimitedRun render = runWithinMemory({escpRender, "-", output}, dir, {}, dir + "/capture", memoryLimitMegabytes);
        EXPECT_EQ(render.status, 0) << output << ": " << render.err;
        std::printf("escp-render - %s: status %d, peak %ld KB, %.1f s\n", output, render.status, render.peakKilobytes,
                    render.seconds);
    }
    // The 30 full sheets and one for the band after the gap; the zeros in between add none.
    EXPECT_EQ(pageSizes(dir, "long.pdf").size(), 31u);
}

// ---- printing through CUPS: a private cupsd with a raw queue to a socket the test reads ----

// A TCP socket on 127.0.0.1 at a port the kernel picks, listening; its port in port.
int listenOnLoopback(int& port) {
    // Close-on-exec keeps the programs started by the tests from inheriting the socket, which
    // would hold the port open after the test has closed it.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address still has port 0 when it is bound, which asks the kernel for a free one;
    // getsockname then reads back which it was. If a step fails, the socket is closed, the result
    // is -1 and port stays unchanged.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Only tries the connection and closes it at once. SetUp uses it to find out when cupsd has begun
// to listen.
bool connectsTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    bool connected = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return connected;
}

// The printer behind the queue: takes one connection at a time, each job's bytes to its end.
std::vector<std::string> receiveJobs(int listener, int jobs) {
    std::vector<std::string> received;
    for (int job = 0; job < jobs; ++job) {
        pollfd waiting{listener, POLLIN, 0};
        // A job that does not come within two minutes ends the wait, so the test fails with fewer
        // jobs than asked for and does not hang.
        if (poll(&waiting, 1, 120000) != 1) break;
        int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) break;
        std::string bytes;
        char buffer[65536];
        for (;;) {
            pollfd reading{connection, POLLIN, 0};
            if (poll(&reading, 1, 60000) != 1) break;
            ssize_t got = read(connection, buffer, sizeof buffer);
            // 0 is the sender closing the connection, the normal end of a job. An error, or a
            // minute of silence above, ends it too, and the bytes so far are kept for the
            // comparison.
            if (got <= 0) break;
            bytes.append(buffer, size_t(got));
        }
        close(connection);
        received.push_back(bytes);
    }
    return received;
}

// Gives each test a cupsd of its own, with its files in a fresh directory and a port on the
// loopback address. SetUp writes the configuration, starts the daemon and waits until it answers.
// When an ASSERT in SetUp fails the test body is skipped, but TearDown still runs.
class PrintingThroughCups : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("cups");
        for (const char* folder : {"etc", "spool", "cache", "state", "tmp", "log"})
            std::filesystem::create_directory(dir + "/" + folder);
        // The configuration needs a port number before cupsd starts, so one is taken from the
        // kernel and released again.
        int probe = listenOnLoopback(cupsPort);
        ASSERT_GE(probe, 0);
        close(probe);  // the port for cupsd; nothing else on this machine asked for it meanwhile, as a rule
        // Access is open to any client without a password, so that lpadmin and lp can work
        // unattended; the daemon listens on the loopback address alone.
        writeFile(dir + "/etc/cupsd.conf", "Listen 127.0.0.1:" + std::to_string(cupsPort) + "\n" +
                                               "LogLevel info\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                                               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                               "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                                               "  </Limit>\n</Policy>\nDefaultPolicy default\n");
        std::string files;
        // Each place where cupsd keeps or writes files is moved into the test's directory, apart
        // from the machine's own CUPS. The folders were created above.
        for (const auto& [name, folder] : std::vector<std::pair<std::string, std::string>>{
                 {"ServerRoot", "etc"}, {"RequestRoot", "spool"}, {"CacheDir", "cache"}, {"StateDir", "state"},
                 {"TempDir", "tmp"}, {"ErrorLog", "log/error_log"}, {"AccessLog", "log/access_log"},
                 {"PageLog", "log/page_log"}})
            files += name + " " + dir + "/" + folder + "\n";
        writeFile(dir + "/etc/cups-files.conf",
                  files + "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nFileDevice No\nSandboxing Relaxed\n");
        ASSERT_TRUE(std::filesystem::exists("/usr/sbin/cupsd")) << "cupsd is not installed (Debian package cups)";
        // With -f cupsd stays in the foreground, so the process started here is the daemon itself
        // and TearDown can end it.
        cupsd = startProgram({"/usr/sbin/cupsd", "-f", "-c", dir + "/etc/cupsd.conf", "-s", dir + "/etc/cups-files.conf"},
                             dir, {}, "cupsd");
        // Up to 300 tries with 100 ms between them, about 30 seconds; the loop ends as soon as a
        // connection succeeds.
        for (int attempt = 0; attempt < 300 && !connectsTo(cupsPort); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(connectsTo(cupsPort)) << readFile(dir + "/cupsd-stderr.txt") << readFile(dir + "/log/error_log");
    }
    void TearDown() override { stopProgram(cupsd); }

    std::string server() const { return "127.0.0.1:" + std::to_string(cupsPort); }

    std::string dir;
    int cupsPort = 0;
    pid_t cupsd = -1;
};

TEST_F(PrintingThroughCups, ARawQueueGetsTheCaptureAndThePdfUnchanged) {
    int printerPort = 0;
    int printer = listenOnLoopback(printerPort);
    ASSERT_GE(printer, 0);
    // "-m raw" makes a queue without filters. -E has to come after -p, where it enables the queue
    // and lets it accept jobs; before it the option asks for encryption.
    RunResult queue = run("/usr/sbin/lpadmin", {"-h", server(), "-p", "escp", "-E", "-v",
                                                "socket://127.0.0.1:" + std::to_string(printerPort), "-m", "raw"}, dir);
    ASSERT_EQ(queue.status, 0) << queue.err << readFile(dir + "/log/error_log");

    std::vector<uint8_t> colours(640 * 480);
    // Sixteen upright stripes of 40 pixels, one for each colour: a pixel in column 85 gets 85 / 40
    // = 2.
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = uint8_t(i % 640 / 40);
    ASSERT_EQ(printPicture(dir, colours, 640, 480, "12"), "");
    ASSERT_EQ(run(escpRender, {"capture", "page.pdf"}, dir).status, 0);

    std::vector<std::string> received;
    // The reader runs beside the commands, because the queue's jobs arrive while lp and lpstat are
    // being called. The test touches received again only after the join.
    std::thread reader([&] { received = receiveJobs(printer, 2); });
    RunResult raw = run("/usr/bin/lp", {"-h", server(), "-d", "escp", "-o", "raw", "capture"}, dir);
    // EXPECT and not ASSERT from here to the join: leaving the function with the thread still
    // running would end the whole test program.
    EXPECT_EQ(raw.status, 0) << raw.err;
    // One job after the other, so the printer's connections come in their order.
    for (int attempt = 0; attempt < 600; ++attempt) {
        RunResult waiting = run("/usr/bin/lpstat", {"-h", server(), "-o", "escp"}, dir);
        // lpstat lists the jobs not yet finished, so empty output means that the capture has been
        // handed over.
        if (waiting.out.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Sent without "-o raw", so here it is the queue that has to leave the PDF as it is.
    RunResult pdf = run("/usr/bin/lp", {"-h", server(), "-d", "escp", "page.pdf"}, dir);
    EXPECT_EQ(pdf.status, 0) << pdf.err;
    reader.join();
    close(printer);
    ASSERT_EQ(received.size(), 2u) << readFile(dir + "/log/error_log");
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files in full on a failure;
    // the size says enough.
    EXPECT_TRUE(received[0] == readFile(dir + "/capture")) << "the capture arrived as " << received[0].size() << " bytes";
    EXPECT_TRUE(received[1] == readFile(dir + "/page.pdf")) << "the PDF arrived as " << received[1].size() << " bytes";
}

}  // namespace
