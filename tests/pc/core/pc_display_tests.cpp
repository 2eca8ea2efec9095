// Display memory (the shared PC_DISPLAY file) and PNG pictures of it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "pc/core/display_memory.h"
#include "pc/core/png.h"
#include "tests/test_support.h"

namespace {

// Checks the display file from opening to reading back, then the PNG pictures written from colour
// numbers. Each display test opens a file in its own temporary directory, sets a mode, draws with
// displayPutPixel and reads back by pixel, by plane byte or by Hercules byte. The mode has to be
// set before drawing, because setting it clears the pixels. Other tests prepare a path with a
// link, a foreign file or a stale one first, and then see whether displayOpen refuses, replaces or
// keeps it. The PNG tests write a picture, read it again and compare colours, then feed damaged
// files to the reader.
constexpr size_t headerBytes = 64;
// One byte for each pixel of the largest mode follows the header, so the file keeps this size
// whatever mode is set.
constexpr size_t displayFileSize = headerBytes + size_t(displayMaxWidth) * displayMaxHeight;

// Closes the display when the scope ends, also when a failed ASSERT leaves the test early.
struct OpenDisplay {
    DisplayMemory display;
    ~OpenDisplay() { displayClose(display); }
};

std::string freshPath(const std::string& name) { return makeTempDir(name) + "/display"; }

// Returns void because ASSERT_TRUE needs that in a function that uses it, so the opened display
// comes back through the reference.
void openOrFail(DisplayMemory& display, const std::string& path) {
    std::string error;
    ASSERT_TRUE(displayOpen(display, path, error)) << error;
}

TEST(DisplayFile, FreshFileIsPrivateTextModeOfFixedSize) {
    std::string path = freshPath("fresh");
    OpenDisplay open;
    openOrFail(open.display, path);
    struct stat status;
    // lstat does not follow links, so a symbolic link at the path would fail the regular file
    // check below.
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(size_t(status.st_size), displayFileSize);
    EXPECT_EQ(displayMode(open.display), modeText);
    EXPECT_EQ(displayWidth(open.display), 640);
    EXPECT_EQ(displayHeight(open.display), 400);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(DisplayFile, ModesHaveTheirSizesAndClearTheScreen) {
    struct Case {
        uint8_t mode;
        int width, height;
        bool twoColour;
    };
    const Case cases[] = {
        {modeText, 640, 400, false}, {modeCga, 640, 200, true},  {modeEgaMono, 640, 350, true},
        {modeEga, 640, 350, false},  {modeMcga, 640, 480, true}, {modeVga, 640, 480, false},
        {modeHercules, 720, 348, true},
    };
    OpenDisplay open;
    openOrFail(open.display, freshPath("modes"));
    for (const Case& c : cases) {
        // Fills all pixel memory with 9, so the 0 read from the last corner below can come only
        // from displaySetMode clearing it.
        std::memset(open.display.pixels, 9, size_t(displayMaxWidth) * displayMaxHeight);
        // Only a change is asked for, not a step of one. The first case sets text mode on a
        // display already in text mode, and even that must change the number.
        uint32_t before = displayGeneration(open.display);
        displaySetMode(open.display, c.mode);
        EXPECT_EQ(displayMode(open.display), c.mode);
        EXPECT_EQ(displayWidth(open.display), c.width) << int(c.mode);
        EXPECT_EQ(displayHeight(open.display), c.height) << int(c.mode);
        EXPECT_EQ(displayTwoColour(open.display), c.twoColour) << int(c.mode);
        EXPECT_NE(displayGeneration(open.display), before);
        EXPECT_EQ(displayPixel(open.display, c.width - 1, c.height - 1), 0);
    }
    // The refused mode must leave the last one of the table, Hercules, in force.
    displaySetMode(open.display, 0x13);  // not a mode of this machine
    EXPECT_EQ(displayMode(open.display), modeHercules);
}

TEST(DisplayFile, AnotherMappingSeesTheSamePixelsAndMode) {
    std::string path = freshPath("shared");
    OpenDisplay first, second;
    openOrFail(first.display, path);
    displaySetMode(first.display, modeEga);
    // The last pixel of the 640 by 350 mode, drawn after the mode is set because setting it would
    // wipe the pixel.
    displayPutPixel(first.display, 639, 349, 12);
    openOrFail(second.display, path);
    EXPECT_EQ(displayMode(second.display), modeEga);
    EXPECT_EQ(displayPixel(second.display, 639, 349), 12);
    // Now the other way round: the second mapping draws and touches, and the first must see both
    // the pixel and the new generation without reopening.
    displayPutPixel(second.display, 3, 4, 7);
    displayTouch(second.display);
    EXPECT_EQ(displayPixel(first.display, 3, 4), 7);
    EXPECT_EQ(displayGeneration(first.display), displayGeneration(second.display));

    // Closed and opened again, the picture is still there.
    displayClose(first.display);
    openOrFail(first.display, path);
    EXPECT_EQ(displayPixel(first.display, 639, 349), 12);
}

TEST(DisplayFile, PixelsOffTheScreenReadZeroAndIgnoreWrites) {
    OpenDisplay open;
    openOrFail(open.display, freshPath("offscreen"));
    displaySetMode(open.display, modeCga);
    // One step past the left, top, right and bottom edges of 640 by 200, then far outside. The
    // first element names the pair type and the rest take it from there.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {640, 0}, {0, 200}, {100000, 100000}}) {
        displayPutPixel(open.display, x, y, 15);
        EXPECT_EQ(displayPixel(open.display, x, y), 0);
    }
    // Row 200 of a 640-wide mode is where nothing of the screen lies.
    EXPECT_EQ(open.display.pixels[640 * 200], 0);
}

TEST(DisplayFile, HeaderWrittenByAnotherProgramIsNeverTrusted) {
    std::string path = freshPath("corrupt");
    OpenDisplay open;
    openOrFail(open.display, path);
    displaySetMode(open.display, modeVga);
    open.display.base[20] = 0x77;                          // mode byte: no such mode
    EXPECT_EQ(displayMode(open.display), modeText);         // read as text mode
    EXPECT_EQ(displayWidth(open.display) * displayHeight(open.display), 640 * 400);
    open.display.base[24] = 0xFF;                          // width claims 65535
    open.display.base[25] = 0xFF;
    // Setting a valid mode must give that mode's own width of 640, whatever the width bytes held
    // before.
    displaySetMode(open.display, modeVga);
    EXPECT_EQ(displayWidth(open.display), 640);
    // Pixel bytes above 15 are read as colour numbers.
    open.display.pixels[0] = 0xF3;
    // Only the low four bits count: 0xF3 is 15 * 16 + 3, so it reads as colour 3.
    EXPECT_EQ(displayPixel(open.display, 0, 0), 3);
}

// What a path holds before the display is opened there, and what must come of it.
TEST(DisplayFile, HostilePathsAreRefusedOrReplaced) {
    std::string dir = makeTempDir("hostile");

    // A symbolic link is refused and its target left alone.
    std::string target = dir + "/target", link = dir + "/link";
    writeFile(target, "precious");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // A bare DisplayMemory serves all the attempts here, since each open must fail and leave
    // nothing to close. The null base at the end checks that.
    DisplayMemory display;
    std::string error;
    EXPECT_FALSE(displayOpen(display, link, error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_EQ(readFile(target), "precious");

    // A dangling link is refused too, and nothing is created where it points.
    std::string dangling = dir + "/dangling";
    ASSERT_EQ(symlink((dir + "/nowhere").c_str(), dangling.c_str()), 0);
    EXPECT_FALSE(displayOpen(display, dangling, error));
    EXPECT_FALSE(std::filesystem::exists(dir + "/nowhere"));

    std::string directory = dir + "/directory";
    std::filesystem::create_directory(directory);
    EXPECT_FALSE(displayOpen(display, directory, error));
    EXPECT_NE(error.find("directory"), std::string::npos) << error;

    std::string fifo = dir + "/fifo";
    // Opening a FIFO for reading normally waits for a writer, so the refusal also has to come
    // without blocking.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(displayOpen(display, fifo, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

    // Another user's file is neither used nor removed (only root can make one here).
    if (geteuid() == 0) {
        std::string foreign = dir + "/foreign";
        writeFile(foreign, std::string(displayFileSize, '\0'));
        // With the right size and owner-only permissions, the file leaves ownership as the reason
        // the message must give.
        chmod(foreign.c_str(), 0600);
        ASSERT_EQ(chown(foreign.c_str(), 4321, 4321), 0);
        EXPECT_FALSE(displayOpen(display, foreign, error));
        EXPECT_NE(error.find("another user"), std::string::npos) << error;
        EXPECT_TRUE(std::filesystem::exists(foreign));
    }

    std::string missingDir = dir + "/no/such/dir/display";
    EXPECT_FALSE(displayOpen(display, missingDir, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(display.base, nullptr);
}

TEST(DisplayFile, MismatchingFilesAreReplacedFresh) {
    std::string dir = makeTempDir("replace");
    // Eight letters plus the zeros make exactly displayFileSize, so this file cannot be turned
    // down for its length.
    std::string withMagic = "PCDISPLY" + std::string(displayFileSize - 8, '\0');  // version 0
    struct Case {
        const char* name;
        std::string contents;
        mode_t permissions;
    };
    const Case cases[] = {
        {"short", "PCDISPLY", 0600},
        {"old version", withMagic, 0600},
        {"readable by others", withMagic, 0644},
    };
    for (const Case& c : cases) {
        std::string path = dir + "/" + c.name;
        writeFile(path, c.contents);
        // Sets the permissions outright, as those given at creation depend on the umask.
        chmod(path.c_str(), c.permissions);
        OpenDisplay open;
        openOrFail(open.display, path);
        struct stat status;
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(size_t(status.st_size), displayFileSize) << c.name;
        EXPECT_EQ(status.st_mode & 0777, 0600u) << c.name;
        EXPECT_EQ(displayMode(open.display), modeText) << c.name;
        EXPECT_EQ(displayPixel(open.display, 5, 5), 0) << c.name;
        EXPECT_EQ(std::memcmp(open.display.base, "PCDISPLY", 8), 0) << c.name;
    }
}

// A display file of this version holding a picture is kept while only its owner can read it;
// once others can, its picture is not trusted and the file is made fresh.
TEST(DisplayFile, AFileOthersCanReadIsReplacedOnItsPermissionsAlone) {
    const std::string dir = makeTempDir("permissions");
    // Owner only, then readable by the group, then readable by everyone else. The file is
    // otherwise a valid one with a picture in it, so permissions alone decide the result.
    for (mode_t permissions : {mode_t(0600), mode_t(0640), mode_t(0604)}) {
        const std::string path = dir + "/display";
        // Each round must start from a new file, not from the one the round before left behind.
        std::filesystem::remove(path);
        {
            // This scope closes the display before the chmod, so the second open has to find the
            // picture in the file itself.
            OpenDisplay open;
            openOrFail(open.display, path);
            displaySetMode(open.display, modeVga);
            displayPutPixel(open.display, 5, 5, 9);
        }
        chmod(path.c_str(), permissions);
        OpenDisplay open;
        openOrFail(open.display, path);
        const bool kept = permissions == 0600;
        EXPECT_EQ(displayMode(open.display), kept ? modeVga : modeText) << std::oct << permissions;
        EXPECT_EQ(displayPixel(open.display, 5, 5), kept ? 9 : 0) << std::oct << permissions;
        struct stat status;
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        // Holds in all three rounds: the kept file had 0600 already, and a replaced one is created
        // with it.
        EXPECT_EQ(status.st_mode & 0777, 0600u) << std::oct << permissions;
    }
}

// Colour numbers of a test picture: a different one in every pixel of a row.
uint8_t patternColour(int x, int y) { return uint8_t((x * 7 + y * 3) % 16); }

TEST(DisplayReads, PlaneBytesHoldOneBitOfEightPixels) {
    OpenDisplay open;
    openOrFail(open.display, freshPath("planes"));
    displaySetMode(open.display, modeVga);
    // 7 and 16 share no factor, so any 16 neighbouring pixels of a row have 16 different colours
    // and a shifted or swapped bit shows up.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) displayPutPixel(open.display, x, y, patternColour(x, y));
    // The first two bytes and the last byte of row 0, the first of row 1, and the last byte of the
    // screen.
    for (uint32_t offset : {0u, 1u, 79u, 80u, 80u * 479 + 79}) {
        // 640 pixels at eight to a byte make 80 bytes a row. Offset 79 is row 0 from x 632, and
        // offset 80 is row 1 from x 0.
        int y = int(offset / 80), x0 = int(offset % 80) * 8;
        // Plane n holds bit n of each colour, the leftmost pixel in the top bit. At offset 0 the
        // colours are 0, 7, 14, 5, 12, 3, 10, 1, so plane 0 reads 0x55.
        for (int plane = 0; plane < 4; ++plane) {
            uint8_t expected = 0;
            for (int i = 0; i < 8; ++i)
                if ((patternColour(x0 + i, y) >> plane) & 1) expected |= uint8_t(0x80 >> i);
            EXPECT_EQ(displayReadPlane(open.display, plane, offset), expected) << offset << " plane " << plane;
        }
    }
    // A known byte: colours 15, 0, 8, 1, 2, 4, 0, 15 at the start of row 2.
    const uint8_t row[8] = {15, 0, 8, 1, 2, 4, 0, 15};
    for (int i = 0; i < 8; ++i) displayPutPixel(open.display, i, 2, row[i]);
    // Offset 160 is 80 * 2, the start of row 2. The odd colours stand at places 0, 3 and 7, which
    // gives binary 10010001.
    EXPECT_EQ(displayReadPlane(open.display, 0, 160), 0x91);
    EXPECT_EQ(displayReadPlane(open.display, 1, 160), 0x89);
    EXPECT_EQ(displayReadPlane(open.display, 2, 160), 0x85);
    EXPECT_EQ(displayReadPlane(open.display, 3, 160), 0xA1);
    // Beyond the screen, or no such plane.
    EXPECT_EQ(displayReadPlane(open.display, 0, 80u * 480), 0);
    // The largest offset must not wrap round, or turn negative, and land on the screen.
    EXPECT_EQ(displayReadPlane(open.display, 0, 0xFFFFFFFFu), 0);
    EXPECT_EQ(displayReadPlane(open.display, 4, 0), 0);
    EXPECT_EQ(displayReadPlane(open.display, -1, 0), 0);

    displaySetMode(open.display, modeEga);  // 350 rows
    displayPutPixel(open.display, 0, 349, 15);
    // Colour 15 has bit 3 set and x 0 is the top bit. The other seven pixels were cleared by the
    // mode change, so exactly 0x80 remains.
    EXPECT_EQ(displayReadPlane(open.display, 3, 80 * 349), 0x80);
    EXPECT_EQ(displayReadPlane(open.display, 3, 80 * 350), 0);
}

TEST(DisplayReads, HerculesBytesFollowTheFourBanks) {
    OpenDisplay open;
    openOrFail(open.display, freshPath("hercules"));
    displaySetMode(open.display, modeHercules);
    for (int y = 0; y < 348; ++y)
        for (int x = 0; x < 720; ++x) displayPutPixel(open.display, x, y, patternColour(x, y));
    // Works out the byte from the pattern alone: one bit per pixel, leftmost highest, set for
    // colours from 2 up.
    auto expectedAt = [](int x0, int y) {
        uint8_t bits = 0;
        for (int i = 0; i < 8; ++i)
            if (patternColour(x0 + i, y) >= 2) bits |= uint8_t(0x80 >> i);
        return bits;
    };
    struct Case {
        int y, column;
    };
    // Rows 0 to 3 touch each bank once, row 4 is the second line of bank 0, and row 347 with
    // column 89 is the last byte shown.
    for (Case c : {Case{0, 0}, {1, 0}, {2, 5}, {3, 89}, {4, 0}, {345, 17}, {347, 89}}) {
        uint32_t offset = uint32_t(0x2000 * (c.y % 4) + 90 * (c.y / 4) + c.column);
        EXPECT_EQ(displayReadHercules(open.display, offset), expectedAt(8 * c.column, c.y)) << c.y;
    }
    // Colours 0 and 1 are dark, 2 to 15 lit.
    const uint8_t row[8] = {0, 1, 2, 3, 8, 15, 1, 0};
    for (int i = 0; i < 8; ++i) displayPutPixel(open.display, i, 0, row[i]);
    // The four lit pixels are the middle ones: binary 00111100.
    EXPECT_EQ(displayReadHercules(open.display, 0), 0x3C);
    // Past row 347 in each bank, and past the fourth bank.
    EXPECT_EQ(displayReadHercules(open.display, 90 * 87), 0);
    // Each bank holds 348 / 4 = 87 rows, or 7830 of its 8192 bytes. The rest belongs to no row and
    // reads 0.
    EXPECT_EQ(displayReadHercules(open.display, 0x2000 * 3 + 90 * 87 + 5), 0);
    EXPECT_EQ(displayReadHercules(open.display, 0x8000), 0);
    EXPECT_EQ(displayReadHercules(open.display, 0xFFFFFFFFu), 0);
}

TEST(Png, IndexedPictureReadsBackInThePalette) {
    std::string dir = makeTempDir("png");
    // Colour 6 is brown: its green is 0x55, where an even mix of red and green would have 0xAA.
    EXPECT_EQ(standardPalette[6].r, 0xAA);
    EXPECT_EQ(standardPalette[6].g, 0x55);
    EXPECT_EQ(standardPalette[6].b, 0x00);
    for (const Rgb& c : standardPalette)
        for (uint8_t level : {c.r, c.g, c.b}) EXPECT_TRUE(level == 0 || level == 0x55 || level == 0xAA || level == 0xFF);

    // Three rows of 16 pixels, each row running through colours 0 to 15.
    std::vector<uint8_t> pixels(16 * 3);
    for (int i = 0; i < 48; ++i) pixels[size_t(i)] = uint8_t(i % 16);
    for (bool twoColour : {false, true}) {
        std::string path = dir + (twoColour ? "/two.png" : "/sixteen.png"), error;
        ASSERT_TRUE(pngWriteIndexed(path, pixels.data(), 16, 3, twoColour, error)) << error;
        Picture picture;
        ASSERT_TRUE(pngRead(path, picture, error)) << error;
        ASSERT_EQ(picture.width, 16);
        ASSERT_EQ(picture.height, 3);
        for (int i = 0; i < 48; ++i) {
            int colour = pixels[size_t(i)];
            // In two colours, 0 and 1 turn black and 2 to 15 white, the same split as the Hercules
            // bytes use. Otherwise each number is looked up in the palette.
            Rgb expected = twoColour ? (colour >= 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0}) : standardPalette[colour];
            const Rgb& got = picture.pixels[size_t(i)];
            EXPECT_TRUE(got.r == expected.r && got.g == expected.g && got.b == expected.b) << i;
        }
    }
}

TEST(Png, BadFilesGiveErrorsNotCrashes) {
    std::string dir = makeTempDir("badpng");
    std::vector<uint8_t> pixels(64 * 64, 5);
    std::string good = dir + "/good.png", error;
    // This write has to succeed, as the cut and damaged cases are made from its bytes.
    ASSERT_TRUE(pngWriteIndexed(good, pixels.data(), 64, 64, false, error)) << error;
    std::string bytes = readFile(good);

    std::string flipped = bytes;
    flipped[40] = char(flipped[40] ^ 0x55);  // inside the image data
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"text", "this is not a picture at all"},
        {"signature only", bytes.substr(0, 8)},
        {"cut short", bytes.substr(0, bytes.size() / 2)},
        {"damaged", flipped},
    };
    for (const auto& [name, contents] : cases) {
        std::string path = dir + "/" + name + ".png";
        writeFile(path, contents);
        Picture picture;
        // Emptied so that the path looked for below must come from this read.
        error.clear();
        EXPECT_FALSE(pngRead(path, picture, error)) << name;
        EXPECT_NE(error.find(path), std::string::npos) << name << ": " << error;
        // The width stays 0 on failure, so a caller never gets a picture that claims a size after
        // a failed read.
        EXPECT_EQ(picture.width, 0) << name;
    }
    Picture picture;
    EXPECT_FALSE(pngRead(dir + "/missing.png", picture, error));
    // The writer does not create missing directories; it reports failure.
    EXPECT_FALSE(pngWriteIndexed(dir + "/no/such/dir.png", pixels.data(), 64, 64, false, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
