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
    // gives both, and a's key is above b's when a > (b | 0xFFFF). The entry walking back is held
    // while those it passes move up, and the first exchange is taken without a branch: the same
    // comparisons and the same order as a swap at every step, at a fraction of the time.
    int32_t entries[memberLimit];
    const int count = draw.drawCount;
    for (int p = 0; p < count; ++p) entries[p] = int32_t(uint32_t(uint16_t(keyAt(draw, p))) << 16 | uint16_t(draw.drawList[p]));
    for (int gap = count / 2; gap > 0; gap /= 2) {
        for (int i = 0; i < count - gap; ++i) {
            const uint32_t first = uint32_t(entries[i]), second = uint32_t(entries[i + gap]);
            const uint32_t exchange = (first ^ second) & (0u - uint32_t(entries[i] > (entries[i + gap] | 0xFFFF)));
            entries[i] = int32_t(first ^ exchange);
            entries[i + gap] = int32_t(second ^ exchange);
            // The walk back starts from i, not from i + gap: that is what fixes the order of equal keys.
            const int32_t moving = entries[i];
            int k = i;
            for (int j = i - gap; j >= 0 && entries[j] > (moving | 0xFFFF); j -= gap) {
                entries[k] = entries[j];
                k = j;
            }
            entries[k] = moving;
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

void drawModel(const Screen& screen, const ViewState& view, const VertexTables& vertices, DrawState& draw) {
    const int count = draw.drawCount;
    for (int s = 0; s < count; ++s) {
        DrawSlot& slot = draw.slots[s];
        setcolor(eraseColour);
        if (slot.holdsLine) line(slot.x1, slot.y1, slot.x2, slot.y2);

        const int16_t member = draw.drawList[s];
        const ProjectedPoint& end = vertices.projected[vertices.endVertex[member]];
        const ProjectedPoint& start = vertices.projected[vertices.startVertex[member]];
        slot = DrawSlot{end.x, end.y, start.x, start.y, true};

        setcolor(middleColour);
        if (view.smooth == 0) {
            if (s < count / 2) setcolor(farColour);
            if (s > count / 2 + count / 3) setcolor(nearColour);
        }
        if (insideDrawBounds(screen, slot.x1, slot.y1) && insideDrawBounds(screen, slot.x2, slot.y2)) {
            line(slot.x1, slot.y1, slot.x2, slot.y2);
        }
    }
}
