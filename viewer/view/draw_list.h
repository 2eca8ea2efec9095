#pragma once
// Depth ordering and the slots that each frame's lines replace one by one.
#include <cstdint>

#include "pc/core/coloured_line.h"
#include "viewer/view/model.h"

struct DrawSlot {
    int16_t x1, y1;  // the member's end point
    int16_t x2, y2;  // its start point
    bool holdsLine;  // an empty slot erases nothing
};

struct DrawState {
    int16_t depthKey[memberLimit] = {};  // per member, mean depth of the current frame
    int16_t drawList[memberLimit] = {};  // member indices in drawing order
    int16_t drawCount = 0;
    DrawSlot slots[memberLimit] = {};    // per drawing position; kept for the whole run
    ColouredLine frameLines[2 * memberLimit] = {};  // a frame's erases and draws in order, when untraced
};
