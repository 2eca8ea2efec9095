/*
 * Sends display memory to the printer one byte column at a time. Each band is a header that
 * announces a column count, exactly that many data bytes and a line end; with a wrong count the
 * printer would take text as graphics or graphics as text. A key press is therefore looked for
 * only between bands.
 */
#include "printer/dumps.h"

#include <vector>

#include "printer/dialogues.h"
#include "printer/port_writes.h"

namespace {

constexpr uint8_t escape = 0x1B;
constexpr uint8_t blank = 0x20;
constexpr uint8_t fillByte = 0x00;

constexpr int herculesBands = 90;
constexpr int herculesBankSize = 0x2000;
constexpr int herculesRowBytes = 90;
constexpr int herculesRowGroups = 87;  // 348 rows, four banks

constexpr int planarBands = 80;
constexpr int planarRowBytes = 80;
constexpr int planarEdgeFill = 8;  // fill columns at each end of a 350-row band

// The index port chooses the register that the data port then writes, so the order matters. The
// plane stays selected afterwards, which is why each read selects its own.
uint8_t readPlaneWith(PrinterRun& run, int plane, uint32_t offset) {
    portWrite(run.controller, graphicsControllerIndexPort, readMapSelectIndex);
    portWrite(run.controller, graphicsControllerDataPort, static_cast<uint8_t>(plane));
    return readPlanarMemory(run.pc.display, run.controller, offset);
}

void writeBytes(PrinterRun& run, const std::vector<uint8_t>& bytes) { printerWrite(run, bytes.data(), bytes.size()); }

}  // namespace

void dumpHercules(PrinterRun& run) {
    // The count goes low byte first: 0x5C + 256 * 1 = 348, which is 87 groups of 4 banks.
    const uint8_t header[] = {escape, 'K', 0x5C, 0x01};  // 348 columns
    const uint8_t lineFeed = 0x0A;
    for (int band = 0; band < herculesBands; ++band) {
        printerWrite(run, header, sizeof header);
        for (int group = herculesRowGroups - 1; group >= 0; --group) {
            for (int bank = 3; bank >= 0; --bank) {
                // Row y lies in bank y % 4 at group y / 4, so this nesting walks rows 347 down to
                // 0. Row 347 is bank 3, group 86: 24576 + 7740 + band.
                uint32_t offset = static_cast<uint32_t>(herculesBankSize * bank + herculesRowBytes * group + band);
                printerWriteByte(run, readHerculesMemory(run.pc.display, offset));
            }
        }
        printerWrite(run, &lineFeed, 1);
        if (keyPressed(run)) return;
    }
}

void dumpPlanar(PrinterRun& run) {
    const int16_t screenRows = run.screenMode == 12 ? 480 : 350;
    const bool tallScreen = screenRows == 480;
    // Two columns a row: 2 * 480 = 960 fills the tall band, while 2 * 350 + 16 = 716 includes
    // eight fill columns at each end.
    const int16_t graphicsColumns = tallScreen ? 960 : static_cast<int16_t>(2 * screenRows + 16);
    const int16_t lastRow = static_cast<int16_t>(screenRows - 1);
    // (960 - columns) / 16 rounded: 15 for 716 columns.
    const int16_t leftMargin = static_cast<int16_t>((960 - graphicsColumns + 8) / 16);

    const std::vector<uint8_t> header = {escape, 'L', static_cast<uint8_t>(graphicsColumns & 0xFF),
                                         static_cast<uint8_t>(graphicsColumns >> 8)};
    const std::vector<uint8_t> margin(static_cast<size_t>(leftMargin), blank);
    const std::vector<uint8_t> edgeFill(planarEdgeFill, fillByte);
    std::vector<uint8_t> lineEnd;
    if (!tallScreen) lineEnd = edgeFill;
    lineEnd.push_back(0x0D);
    lineEnd.push_back(0x0A);
    // Its zero columns already include the edge fill, so it takes a bare line end instead of
    // lineEnd.
    std::vector<uint8_t> blankBand = header;
    blankBand.insert(blankBand.end(), static_cast<size_t>(graphicsColumns), fillByte);
    blankBand.push_back(0x0D);
    blankBand.push_back(0x0A);

    if (!tallScreen) {
        writeBytes(run, margin);
        writeBytes(run, blankBand);
    }
    for (int band = 0; band < planarBands; ++band) {
        if (!tallScreen) writeBytes(run, margin);
        writeBytes(run, header);
        if (!tallScreen) writeBytes(run, edgeFill);
        for (int y = lastRow; y >= 0; --y) {
            uint32_t offset = static_cast<uint32_t>(planarRowBytes * y + band);
            for (int j = 0; j <= 1; ++j) {
                uint8_t b = readPlaneWith(run, j, offset);
                // A dot prints when either plane of the pair is set, so colours 1 and 5 both mark
                // just the first column.
                b = static_cast<uint8_t>(b | readPlaneWith(run, j + 2, offset));
                printerWriteByte(run, b);
            }
        }
        writeBytes(run, lineEnd);
        // Leaves the loop, not the function, so the closing blank band is still sent.
        if (keyPressed(run)) break;
    }
    if (!tallScreen) {
        writeBytes(run, margin);
        writeBytes(run, blankBand);
    }
}
