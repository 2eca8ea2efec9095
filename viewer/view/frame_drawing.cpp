#include "viewer/view/frame_drawing.h"

#include <cassert>
#include <utility>

#include "pc/machine/graphics.h"
#include "viewer/view/fixed_point.h"
#include "viewer/view/projection.h"

namespace {

// Colours of the frame: the erase, the three depth bands (middle also for Smooth).
constexpr int eraseColour = 0;
constexpr int farColour = 8;
constexpr int middleColour = 7;
constexpr int nearColour = 15;

int16_t keyAt(const DrawState& draw, int position) { return draw.depthKey[draw.drawList[position]]; }

// Lines reaching the viewport's left or top edge are dropped; far right and bottom ones are clipped.
bool insideDrawBounds(const Screen& screen, int x, int y) {
    return 0 < x && x < screen.maxX + 100 && 0 < y && y < screen.maxY + 50;
}

}  // namespace

void buildDrawList(const Model& model, const VertexTables& vertices, DrawState& draw) {
    assert(model.memberCount <= memberLimit);
    draw.drawCount = 0;
    for (int16_t member = 0; member < model.memberCount; ++member) {
        const ProjectedPoint& start = vertices.projected[vertices.startVertex[member]];
        const ProjectedPoint& end = vertices.projected[vertices.endVertex[member]];
        if (start.x == clippedMark || end.x == clippedMark) continue;
        draw.drawList[draw.drawCount] = member;
        draw.drawCount = static_cast<int16_t>(draw.drawCount + 1);
        draw.depthKey[member] = static_cast<int16_t>(low16(start.depth + end.depth) / 2);
    }
}

void sortDrawList(DrawState& draw) {
    // An entry holds its member's key in the high half and the member in the low half: one load
    // gives both, and a's key is above b's when a > (b | 0xFFFF).
    int32_t entries[memberLimit];
    const int count = draw.drawCount;
    for (int p = 0; p < count; ++p) entries[p] = int32_t(uint32_t(uint16_t(keyAt(draw, p))) << 16 | uint16_t(draw.drawList[p]));
    for (int gap = count / 2; gap > 0; gap /= 2) {
        // A step at i touches only positions i + n x gap, so the steps of one gap are taken chain
        // by chain (positions r, r + gap, ...), each chain in the order of i: the same
        // comparisons in the same order on every position. Along a chain, the larger of the pair
        // at i and i + gap goes on as `carry` in a register; the smaller walks back from i, and
        // the entry below i (`below`) is kept so that the usual step, with nothing to pass, is
        // one comparison.
        for (int r = 0; r < gap; ++r) {  // every chain holds two positions at least: gap <= count / 2
            // The pair's smaller entry, and the larger as the carry, without a branch.
            int32_t carry = entries[r], moving = 0;
            auto exchange = [&](int32_t next) {
                const uint32_t swap = (uint32_t(carry) ^ uint32_t(next)) & (0u - uint32_t(carry > (next | 0xFFFF)));
                moving = int32_t(uint32_t(carry) ^ swap);
                carry = int32_t(uint32_t(next) ^ swap);
            };
            exchange(entries[r + gap]);  // nothing lies below the chain's first position
            int32_t below = entries[r] = moving;
            int32_t* at = entries + r + gap;  // position i
            for (int32_t* const end = entries + count - gap; at < end; at += gap) {
                exchange(at[gap]);
                if (below <= (moving | 0xFFFF)) {
                    *at = below = moving;
                    continue;
                }
                // The walk back starts from i, not from i + gap: that is what fixes the order of equal keys.
                int k = int(at - entries);
                for (int j = k - gap; j >= 0 && entries[j] > (moving | 0xFFFF); j -= gap) {
                    entries[k] = entries[j];
                    k = j;
                }
                entries[k] = moving;  // what was below i is at i now: below stays as it is
            }
            *at = carry;
        }
    }
    for (int p = 0; p < count; ++p) draw.drawList[p] = int16_t(uint16_t(uint32_t(entries[p])));
}

void computeFrame(const Model& model, const TrigTables& trig, ViewState& view, VertexTables& vertices,
                  DrawState& draw) {
    const FrameRotation rotation = advanceView(view, trig);
    projectVertices(view, rotation, vertices);
    buildDrawList(model, vertices, draw);
    if (!view.smooth) sortDrawList(draw);
}

namespace {

// The colour of the new line at drawing position s: middle, or the depth band of the
// position when Smooth is off.
int slotColour(const ViewState& view, int s, int count) {
    if (view.smooth != 0) return middleColour;
    if (s < count / 2) return farColour;
    if (s > count / 2 + count / 3) return nearColour;
    return middleColour;
}

// The slot at position s takes its member's new line; true when that line is to be drawn.
bool takeNewLine(const Screen& screen, const VertexTables& vertices, const DrawState& draw, int s, DrawSlot& slot) {
    const int16_t member = draw.drawList[s];
    const ProjectedPoint& end = vertices.projected[vertices.endVertex[member]];
    const ProjectedPoint& start = vertices.projected[vertices.startVertex[member]];
    slot = DrawSlot{end.x, end.y, start.x, start.y, true};
    return insideDrawBounds(screen, slot.x1, slot.y1) && insideDrawBounds(screen, slot.x2, slot.y2);
}

// Every call as the trace shows it: the erase colour, the old line, the middle colour, the
// band's colour when it differs, the new line.
void drawCallByCall(const Screen& screen, const ViewState& view, const VertexTables& vertices, DrawState& draw) {
    const int count = draw.drawCount;
    for (int s = 0; s < count; ++s) {
        DrawSlot& slot = draw.slots[s];
        setcolor(eraseColour);
        if (slot.holdsLine) line(slot.x1, slot.y1, slot.x2, slot.y2);
        const bool drawn = takeNewLine(screen, vertices, draw, s, slot);
        setcolor(middleColour);
        const int colour = slotColour(view, s, count);
        if (colour != middleColour) setcolor(colour);
        if (drawn) line(slot.x1, slot.y1, slot.x2, slot.y2);
    }
}

// The same lines in the same order in one call, and the colour the last slot left set.
void drawInOneCall(const Screen& screen, const ViewState& view, const VertexTables& vertices, DrawState& draw) {
    const int count = draw.drawCount;
    ColouredLine* next = draw.frameLines;
    for (int s = 0; s < count; ++s) {
        DrawSlot& slot = draw.slots[s];
        if (slot.holdsLine) *next++ = {slot.x1, slot.y1, slot.x2, slot.y2, uint8_t(eraseColour)};
        if (takeNewLine(screen, vertices, draw, s, slot))
            *next++ = {slot.x1, slot.y1, slot.x2, slot.y2, uint8_t(slotColour(view, s, count))};
    }
    colouredLines(draw.frameLines, int(next - draw.frameLines));
    if (count > 0) setcolor(slotColour(view, count - 1, count));
}

}  // namespace

void drawModel(const Screen& screen, const ViewState& view, const VertexTables& vertices, DrawState& draw) {
    if (graphicsTraced()) drawCallByCall(screen, view, vertices, draw);
    else drawInOneCall(screen, view, vertices, draw);
}
