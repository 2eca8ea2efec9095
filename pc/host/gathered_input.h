#pragma once
// What a person did, gathered by a host as it happens and taken by the program at its polls.
// The window (under its lock) and the web page gather the same way.
#include <cstdint>
#include <string>

#include "pc/host/host.h"

struct GatheredInput {
    Key keys[keyboardSlots] = {};
    int keyCount = 0;
    bool moved = false;
    int16_t x = 0, y = 0;
    uint16_t buttons = 0;       // down now
    uint16_t clicked = 0;       // went down since the last take, perhaps up again already
    uint16_t takenButtons = 0;  // as the last take reported them
    bool closed = false;        // the window was closed (stays set)
    bool closeTaken = false;
    std::string dropped;        // a file dropped and not taken yet
};

// A key typed; one beyond a full buffer is dropped, as the BIOS does.
void gatherKey(GatheredInput& input, Key key);
void gatherPointer(GatheredInput& input, int16_t x, int16_t y);
void gatherButton(GatheredInput& input, uint16_t bit, bool down);
void gatherDrop(GatheredInput& input, const char* path);
// Something was gathered that the last take did not report.
bool gatheredFresh(const GatheredInput& input);
// The gathered input as a record for the console, which keeps a quick click for the next button read.
HostInput takeGathered(GatheredInput& input);
