#include "viewer/view/frame_drawing.h"

#include <cassert>
#include <utility>

#include "pc/graphics.h"

namespace {

// Colours of the frame: the erase, the three depth bands (middle also for Smooth).
constexpr int eraseColour = 0;
constexpr int farColour = 8;
constexpr int middleColour = 7;
constexpr int nearColour = 15;

// A 32-bit sum taken back to 16 bits, wrapping as the 16-bit machine did.
int16_t wrap16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value))); }

int16_t keyAt(const DrawState& draw, int position) { return draw.depthKey[draw.drawList[position]]; }

// Lines reaching the viewport's left or top edge are dropped; far right and bottom ones are clipped.
bool insideDrawBounds(const Viewer& viewer, int x, int y) {
    return 0 < x && x < viewer.maxX + 100 && 0 < y && y < viewer.maxY + 50;
}

}  // namespace

void buildDrawList(Viewer& viewer) {
    DrawState& draw = viewer.draw;
    const VertexTables& vertices = viewer.vertices;
    assert(viewer.model.memberCount <= memberLimit);
    draw.drawCount = 0;
    for (int16_t member = 0; member < viewer.model.memberCount; ++member) {
        const ProjectedPoint& start = vertices.projected[vertices.startVertex[member]];
        const ProjectedPoint& end = vertices.projected[vertices.endVertex[member]];
        if (start.x == clippedMark || end.x == clippedMark) continue;
        draw.drawList[draw.drawCount] = member;
        draw.drawCount = static_cast<int16_t>(draw.drawCount + 1);
        draw.depthKey[member] = static_cast<int16_t>(wrap16(start.depth + end.depth) / 2);
    }
}

void sortDrawList(Viewer& viewer) {
    DrawState& draw = viewer.draw;
    int16_t* list = draw.drawList;
    const int count = draw.drawCount;
    for (int gap = count / 2; gap > 0; gap /= 2) {
        for (int i = 0; i < count - gap; ++i) {
            if (keyAt(draw, i) > keyAt(draw, i + gap)) std::swap(list[i], list[i + gap]);
            // The walk back starts from i, not from i + gap: that is what fixes the order of equal keys.
            int k = i;
            for (int j = i - gap; j >= 0 && keyAt(draw, j) > keyAt(draw, k); j -= gap) {
                std::swap(list[j], list[k]);
                k = j;
            }
        }
    }
}

void drawModel(Viewer& viewer) {
    Pc& pc = *viewer.pc;
    DrawState& draw = viewer.draw;
    const VertexTables& vertices = viewer.vertices;
    const int count = draw.drawCount;
    consoleDelay(pc, viewer.view.frameDelay);
    if (viewer.mousePresent != 0) mouseHide(pc);
    for (int s = 0; s < count; ++s) {
        DrawSlot& slot = draw.slots[s];
        setcolor(eraseColour);
        if (slot.holdsLine) line(slot.x1, slot.y1, slot.x2, slot.y2);

        const int16_t member = draw.drawList[s];
        const ProjectedPoint& end = vertices.projected[vertices.endVertex[member]];
        const ProjectedPoint& start = vertices.projected[vertices.startVertex[member]];
        slot = DrawSlot{end.x, end.y, start.x, start.y, true};

        setcolor(middleColour);
        if (viewer.view.smooth == 0) {
            if (s < count / 2) setcolor(farColour);
            if (s > count / 2 + count / 3) setcolor(nearColour);
        }
        if (insideDrawBounds(viewer, slot.x1, slot.y1) && insideDrawBounds(viewer, slot.x2, slot.y2)) {
            line(slot.x1, slot.y1, slot.x2, slot.y2);
        }
    }
}
