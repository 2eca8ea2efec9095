// A printer capture through escp-render's interpreter and its pictures.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/escp_page.h"

int fuzzEscp(const uint8_t* data, size_t size) {
    EscpPage page = escpRender(data, size);
    if (page.height < 1 || page.height > escpMaxPageRows || page.width != escpPageColumns) __builtin_trap();
    if (page.cells.size() != size_t(page.width) * size_t(page.height)) __builtin_trap();
    if (page.cutShort && page.cutShortAt >= size) __builtin_trap();
    escpGridPicture(page);
    // The paper picture is 15 times the grid; a short page keeps each run quick.
    if (page.height <= 64) escpPaperPicture(page);
    return 0;
}

// The regression tests include this file to replay kept inputs through the same entry.
#ifndef FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzEscp(data, size); }
#endif
