// A printer capture through escp-render's interpreter and its pictures.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "paper/escp.h"

int fuzzEscp(const uint8_t* data, size_t size) {
    EscpPage page = escpRender(data, size);
    if (page.height < 1 || page.height > escpMaxPageRows || page.width != escpPageColumns) __builtin_trap();
    if (page.cells.size() != size_t(page.width) * size_t(page.height)) __builtin_trap();
    if (page.cutShort && page.cutShortAt >= size) __builtin_trap();
    escpGridPicture(page);
    // The paper picture is 15 times the grid; a short page keeps each run quick.
    if (page.height <= 64) escpPaperPicture(page);
    // The same stream cut into sheets: each page is a whole sheet, numbered in turn.
    const EscpPaper& sheet = escpSheets[size % 3];
    EscpStreamHandle stream = escpStartBytes(data, size, sheet);
    EscpPage sheetPage;
    for (int number = 1; escpNextPage(*stream, sheetPage); ++number)
        if (sheetPage.number != number || number > escpMaxPages || sheetPage.width != sheet.columns ||
            sheetPage.height != sheet.rows || sheetPage.cells.size() != size_t(sheet.columns) * size_t(sheet.rows))
            __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzEscp(data, size); }
