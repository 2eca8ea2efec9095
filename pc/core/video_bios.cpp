/*
 * Draws text straight into the display's pixels and passes mode changes and memory reads on to the
 * display functions. Text starts at the top left on each call, since no cursor is kept; the
 * display is touched once, after the last character. A planar read depends on earlier port writes:
 * the index must be 04h before a data write sets the plane, which stays in the caller's
 * GraphicsController.
 */
#include "pc/core/video_bios.h"

#include <cstdio>

#include "pc/core/adapters.h"
#include "pc/core/font8x8.h"

namespace {

constexpr uint8_t white = 15;
constexpr uint8_t black = 0;

void drawCell(DisplayMemory& display, int column, int row, unsigned char character) {
    int width = displayWidth(display);
    int height = displayHeight(display);
    int cellHeight = videoCellHeight(videoMode(display));
    const uint8_t* glyph = fontGlyph(character);
    const Canvas canvas = displayCanvas(display);
    int left = column * 8;
    int top = row * cellHeight;
    // A cell that does not fit whole is skipped, so text past the last row is lost and nothing
    // scrolls: with 16-pixel cells on 480 lines, row 30 would start at 480.
    if (left + 8 > width || top + cellHeight > height) return;
    // In a 14-pixel cell, y * 8 / 14 shows glyph rows 3 and 7 once and the others twice; 16 pixels
    // double them all.
    for (int y = 0; y < cellHeight; ++y) {
        // The 8 glyph rows stretched over the cell's height.
        uint8_t bits = glyph[y * 8 / cellHeight];
        uint8_t* pixel = canvasAt(canvas, left, top + y);
        for (int x = 0; x < 8; ++x) pixel[x] = (bits & (0x80 >> x)) ? white : black;
    }
}

}  // namespace

void portWrite(GraphicsController& controller, uint16_t port, uint8_t value) {
    if (port == graphicsControllerIndexPort) {
        controller.index = value;
    } else if (port == graphicsControllerDataPort && controller.index == readMapSelectIndex) {
        // Only the low two bits count: 6 selects plane 2.
        controller.readMapSelect = value & 0x03;
    }
}

uint8_t readPlanarMemory(const DisplayMemory& display, const GraphicsController& controller, uint32_t offset) {
    return displayReadPlane(display, controller.readMapSelect, offset);
}

uint8_t readHerculesMemory(const DisplayMemory& display, uint32_t offset) { return displayReadHercules(display, offset); }

uint8_t videoMode(const DisplayMemory& display) { return displayMode(display); }

bool adapterHasMode(Adapter adapter, uint8_t mode) {
    if (mode == modeText) return true;
    // Zero entries in the list name no mode.
    for (uint8_t listed : adapterInfo(adapter).modes)
        if (listed != 0 && listed == mode) return true;
    return false;
}

bool videoSetMode(DisplayMemory& display, Adapter adapter, uint8_t mode, std::string& error) {
    if (!adapterHasMode(adapter, mode)) {
        char text[96];
        std::snprintf(text, sizeof text, "the %s display adapter has no video mode %02Xh", adapterName(adapter), mode);
        error = text;
        return false;
    }
    displaySetMode(display, mode);
    return true;
}

const PrinterMode* printerModeNumbered(int number) {
    for (const PrinterMode& mode : printerModes)
        if (mode.number == number) return &mode;
    return nullptr;
}

uint8_t printerDisplayMode(int number) {
    const PrinterMode* mode = printerModeNumbered(number);
    return mode ? mode->displayMode : 0;
}

int videoCellHeight(uint8_t mode) {
    switch (mode) {
        case modeText:
        case modeVga: return 16;
        case modeEga:
        case modeEgaMono:
        case modeHercules: return 14;
        default: return 8;
    }
}

void videoDrawAtTop(DisplayMemory& display, std::string_view text) {
    // Without pixels nothing is drawn, but videoWriteAtTop still echoes the text.
    if (display.pixels == nullptr) return;
    int columns = displayWidth(display) / 8;
    int column = 0, row = 0;
    for (char c : text) {
        if (c == '\a') continue;
        if (c == '\n') {
            column = 0;
            row += 1;
            continue;
        }
        if (c == '\r') {
            column = 0;
            continue;
        }
        drawCell(display, column, row, static_cast<unsigned char>(c));
        // The wrap comes right after the last column, so a newline following a full row leaves an
        // empty row.
        if (++column == columns) {
            column = 0;
            row += 1;
        }
    }
    displayTouch(display);
}

void videoWriteAtTop(DisplayMemory& display, std::string_view text) {
    videoDrawAtTop(display, text);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
