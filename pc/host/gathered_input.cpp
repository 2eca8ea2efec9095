/*
 * Collects keys, pointer moves, buttons and drops into one GatheredInput, which takeGathered turns
 * into a HostInput. Button levels, position and closed survive a take, while keys, moved, clicked
 * and dropped start over. Nothing here locks.
 */
#include "pc/host/gathered_input.h"

#include <algorithm>
#include <utility>

void gatherKey(GatheredInput& input, Key key) {
    if (input.keyCount < keyboardSlots) input.keys[input.keyCount++] = key;
}

void gatherPointer(GatheredInput& input, int16_t x, int16_t y) {
    input.moved = true;
    input.x = x;
    input.y = y;
}

void gatherButton(GatheredInput& input, uint16_t bit, bool down) {
    if (down) {
        input.buttons |= bit;
        // A release leaves this bit set: bit 1 down and up between takes gives buttons 0 but
        // pressed 1.
        input.clicked |= bit;
    } else {
        input.buttons &= uint16_t(~bit);
    }
}

void gatherDrop(GatheredInput& input, const char* path) { input.dropped = path; }

bool gatheredFresh(const GatheredInput& input) {
    return !input.dropped.empty() || input.keyCount > 0 || input.moved || input.clicked != 0 || input.buttons != input.takenButtons ||
           (input.closed && !input.closeTaken);
}

HostInput takeGathered(GatheredInput& input) {
    HostInput taken;
    taken.keyCount = input.keyCount;
    std::copy(input.keys, input.keys + input.keyCount, taken.keys);
    taken.moved = input.moved;
    taken.x = input.x;
    taken.y = input.y;
    taken.buttons = input.buttons;
    taken.pressed = input.clicked;
    taken.closed = input.closed;
    // Has to run before the path is moved out and the resets below, which erase what it compares.
    taken.fresh = gatheredFresh(input);
    taken.dropped = std::move(input.dropped);
    input.dropped.clear();
    input.keyCount = 0;
    input.moved = false;
    input.clicked = 0;
    input.takenButtons = input.buttons;
    input.closeTaken = input.closed;
    return taken;
}
