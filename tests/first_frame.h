#pragma once
// The draw slots of a model's first frame after start-up, computed by the viewer's own
// geometry in this process, with nothing drawn: what Hide would search right then.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "viewer/shell/model_loader.h"
#include "viewer/view/frame_drawing.h"
#include "viewer/view/projection.h"
#include "viewer/view/vertex_build.h"

// The slots as drawModel stores them: the member's end point, then its start point.
inline std::vector<DrawSlot> firstFrameSlots(const std::string& modelPath, int16_t maxX = 639, int16_t maxY = 479) {
    auto viewer = std::make_unique<Viewer>();
    viewer->maxX = maxX;
    viewer->maxY = maxY;
    std::ifstream file(modelPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    viewer->model = parseModel(dosText(bytes)).model;
    allocateVertexStorage(*viewer);
    buildTrigTables(viewer->trig);
    buildVertexTables(*viewer);
    resetView(*viewer);
    projectVertices(*viewer, advanceView(*viewer));
    buildDrawList(*viewer);
    sortDrawList(*viewer);
    std::vector<DrawSlot> slots;
    const VertexTables& vertices = viewer->vertices;
    for (int s = 0; s < viewer->draw.drawCount; s++) {
        const int16_t member = viewer->draw.drawList[s];
        const ProjectedPoint& end = vertices.projected[vertices.endVertex[member]];
        const ProjectedPoint& start = vertices.projected[vertices.startVertex[member]];
        slots.push_back({end.x, end.y, start.x, start.y, true});
    }
    return slots;
}
