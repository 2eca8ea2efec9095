/*
 * Answers questions about display adapters from one constant table, searched from the top by enum
 * value, by exact name or by driver number. The name and screen-size helpers go through the lookup
 * by enum value, so a changed row changes their answers too. What the lookups hand out points into
 * the table or its string literals, so it stays valid for the whole run and is not to be freed.
 */
#include "pc/core/adapters.h"

#include <cstring>

#include "pc/core/bgi.h"
#include "pc/core/display_memory.h"

namespace {

// adapter            name       display name   driver          mode built-in        graphics mode  maxX maxY  BIOS graphics modes
constexpr AdapterInfo adapterTable[] = {
    {Adapter::vga,     "vga",     "VGA",         VGA,            2,   EGAVGA_driver,  modeVga,       639, 479, {modeCga, modeEgaMono, modeEga, modeMcga, modeVga}},
    {Adapter::mcga,    "mcga",    "MCGA",        MCGA,           5,   CGA_driver,     modeMcga,      639, 479, {modeCga, modeMcga}},
    {Adapter::ega,     "ega",     "EGA",         EGA,            1,   EGAVGA_driver,  modeEga,       639, 349, {modeCga, modeEga}},
    {Adapter::ega64,   "ega64",   "64K EGA",     EGA64,          1,   EGAVGA_driver,  modeEga,       639, 349, {modeCga, modeEga}},
    {Adapter::egamono, "egamono", "Mono EGA",    EGAMONO,        3,   EGAVGA_driver,  modeEgaMono,   639, 349, {modeEgaMono}},
    {Adapter::cga,     "cga",     "CGA",         CGA,            4,   CGA_driver,     modeCga,       639, 199, {modeCga}},
    {Adapter::herc,    "herc",    "Hercules",    HERCMONO,       0,   HERC_driver,    modeHercules,  719, 347, {modeHercules}},
    {Adapter::ibm8514, "ibm8514", "IBM 8514",    IBM8514,        1,   -1,             modeText,      639, 479, {modeCga, modeEgaMono, modeEga, modeMcga, modeVga}},
    {Adapter::att400,  "att400",  "AT&T 6300",   ATT400,         5,   -1,             modeText,      639, 479, {modeCga}},
    {Adapter::pc3270,  "pc3270",  "IBM 3270",    PC3270,         0,   -1,             modeText,      639, 479, {modeCga}},
    {Adapter::none,    "none",    "",            grNotDetected,  0,   -1,             modeText,      639, 479, {}},
};

}  // namespace

std::span<const AdapterInfo> adapterEntries() { return adapterTable; }

const AdapterInfo& adapterInfo(Adapter adapter) {
    for (const AdapterInfo& entry : adapterTable)
        if (entry.adapter == adapter) return entry;
    return adapterTable[0];  // unreachable: every Adapter has its row
}

// The whole name must match, case included: "ega" finds its own row and not ega64, while "EGA"
// finds nothing. The name must not be null, since strcmp reads it.
const AdapterInfo* adapterNamed(const char* name) {
    for (const AdapterInfo& entry : adapterTable)
        if (std::strcmp(entry.name, name) == 0) return &entry;
    return nullptr;
}

const char* adapterDisplayName(int driver) {
    // No row carries 0, so DETECT is answered before the search.
    if (driver == DETECT) return "Detect";
    for (const AdapterInfo& entry : adapterTable)
        if (entry.driver == driver && entry.adapter != Adapter::none) return entry.displayName;
    // Reached for grNotDetected (-2), whose row the search passes over, and for numbers without a
    // row, such as 11.
    return "";
}

const char* adapterName(Adapter adapter) { return adapterInfo(adapter).name; }

void adapterScreenMax(Adapter adapter, int& maxX, int& maxY) {
    // Largest coordinates, not sizes: herc gives 719 and 347 for a screen of 720 x 348.
    maxX = adapterInfo(adapter).maxX;
    maxY = adapterInfo(adapter).maxY;
}
