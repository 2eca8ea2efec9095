// The video BIOS the printer uses: the Graphics Controller, mode selection, text at the top.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/core/display_memory.h"
#include "pc/core/video_bios.h"
#include "tests/test_support.h"

namespace {

// ---------------------------------------------------------------------------------------
// Video BIOS

TEST(PrinterVideoBios, ReadMapSelectTakesThePlaneWrittenAfterItsIndex) {
    // Port 3CEh takes a register's index and 3CFh the data for it; index 4 is Read Map Select.
    GraphicsController controller;
    portWrite(controller, 0x3CE, 0x04);
    portWrite(controller, 0x3CF, 2);
    EXPECT_EQ(controller.readMapSelect, 2);
    // The index stays selected between data writes, so 4 need not be sent again. 7 is 111b, and
    // its low two bits give 3.
    portWrite(controller, 0x3CF, 7);  // only two bits exist
    EXPECT_EQ(controller.readMapSelect, 3);
    portWrite(controller, 0x3CE, 0x05);  // another register
    portWrite(controller, 0x3CF, 1);
    EXPECT_EQ(controller.readMapSelect, 3);
    // 3C4h is the Sequencer's index port. Its 4 must not replace the 5 selected here, or the 0
    // that follows would change the plane.
    portWrite(controller, 0x3C4, 0x04);  // another port
    portWrite(controller, 0x3CF, 0);
    EXPECT_EQ(controller.readMapSelect, 3);
}

// A VGA also takes the EGA modes but not the Hercules one, and with no adapter the text mode is
// still accepted.
TEST(PrinterVideoBios, AdaptersSelectOnlyTheirOwnModes) {
    EXPECT_TRUE(adapterHasMode(Adapter::vga, modeVga));
    EXPECT_TRUE(adapterHasMode(Adapter::vga, modeEga));
    EXPECT_TRUE(adapterHasMode(Adapter::vga, modeEgaMono));
    EXPECT_FALSE(adapterHasMode(Adapter::vga, modeHercules));
    EXPECT_TRUE(adapterHasMode(Adapter::herc, modeHercules));
    EXPECT_FALSE(adapterHasMode(Adapter::herc, modeVga));
    EXPECT_TRUE(adapterHasMode(Adapter::ega, modeEga));
    EXPECT_FALSE(adapterHasMode(Adapter::ega, modeVga));
    EXPECT_FALSE(adapterHasMode(Adapter::cga, modeEga));
    EXPECT_FALSE(adapterHasMode(Adapter::none, modeCga));
    EXPECT_TRUE(adapterHasMode(Adapter::none, modeText));
}

TEST(PrinterVideoBios, TextIsDrawnInTheModesCellWhiteOnBlackFromTheTopLeft) {
    std::string dir = makeTempDir("video-text");
    DisplayMemory display;
    std::string error;
    ASSERT_TRUE(displayOpen(display, dir + "/display", error)) << error;
    // Each mode with the height of its character cell in pixel rows.
    const std::pair<uint8_t, int> modes[] = {{modeVga, 16}, {modeEga, 14}, {modeEgaMono, 14}, {modeHercules, 14}, {modeCga, 8}};
    for (auto [mode, cell] : modes) {
        displaySetMode(display, mode);
        // Read after the mode is set, because it is also the length of a pixel row in the sums
        // below.
        int width = displayWidth(display);
        // Colour 4 is neither the text's 15 nor its background 0, so untouched pixels can be told
        // from drawn ones.
        std::fill(display.pixels, display.pixels + width * displayHeight(display), 4);
        videoDrawAtTop(display, std::string(80, ' ') + "\n");
        // The blanks paint their cells black, and nothing below the first row of cells.
        for (int y = 0; y < cell + 2; ++y) {
            // Steps of 7 across cells 8 wide reach every column of a cell in turn, without testing
            // all 640 pixels.
            for (int x = 0; x < 640; x += 7) {
                EXPECT_EQ(display.pixels[y * width + x], y < cell ? 0 : 4) << "mode " << int(mode) << " at " << x << "," << y;
            }
        }
        // True for Hercules, 720 wide: 80 characters of 8 pixels end at 640.
        if (width > 640) {
            EXPECT_EQ(display.pixels[width - 1], 4);  // the 81st column is left alone
        }
        // Starts at the top left again. The line feed puts the second # under the first, so the
        // two fill the first 8 columns of two rows of cells.
        videoDrawAtTop(display, "\a#\n#");
        int lit = 0, other = 0;
        for (int y = 0; y < 2 * cell; ++y) {
            for (int x = 0; x < 8; ++x) {
                uint8_t pixel = display.pixels[y * width + x];
                lit += pixel == 15;
                // Counts any leftover 4 as well, which would mean that a character left part of
                // its cell unpainted.
                other += pixel != 15 && pixel != 0;
            }
        }
        EXPECT_GT(lit, 8) << "mode " << int(mode);
        EXPECT_EQ(other, 0) << "the bell draws nothing, each character fills its cell";
        // The first pixel under the second cell, on row 32 with cells 16 high, keeps the fill.
        EXPECT_EQ(display.pixels[2 * cell * width], 4);
    }
    displayClose(display);
}

}  // namespace
