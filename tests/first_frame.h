#pragma once
// The draw slots of a model's first frame after start-up, computed by the viewer's own
// geometry in this process, with nothing drawn: what Hide would search right then.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/reference/dos_text.h"
#include "viewer/model/model_text.h"
#include "viewer/view/frame_drawing.h"
#include "viewer/view/projection.h"
#include "viewer/view/vertex_build.h"

// The slots as drawModel stores them: the member's end point, then its start point.
inline std::vector<DrawSlot> firstFrameSlots(const std::string& modelPath, int16_t maxX = 639, int16_t maxY = 479) {
    std::ifstream file(modelPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const Model model = parseModel(dosText(bytes)).model;
    auto trig = std::make_unique<TrigTables>();
    auto vertices = std::make_unique<VertexTables>();
    auto draw = std::make_unique<DrawState>();
    ViewState view;
    if (!allocateVertexStorage(model, *vertices)) return {};
    buildTrigTables(*trig);
    buildVertexTables(model, *vertices);
    resetView(view, Screen{.maxX = maxX, .maxY = maxY});
    computeFrame(model, *trig, view, *vertices, *draw);
    std::vector<DrawSlot> slots;
    for (int s = 0; s < draw->drawCount; s++) {
        const int16_t member = draw->drawList[s];
        const ProjectedPoint& end = vertices->projected[vertices->endVertex[member]];
        const ProjectedPoint& start = vertices->projected[vertices->startVertex[member]];
        slots.push_back({end.x, end.y, start.x, start.y, true});
    }
    return slots;
}
