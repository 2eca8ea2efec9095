// The model file's bytes through the loader's parser, as the viewer reads object.xxx, and on
// through the geometry of a few frames in a view state that the commands can reach. The last
// bytes of the input, which the parser never reaches after the last member, give the speeds
// and offsets of that view.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "tests/reference/dos_text.h"
#include "tests/reference/reference_searches.h"
#include "viewer/model/model_text.h"
#include "viewer/view/face_search.h"
#include "viewer/view/frame_drawing.h"
#include "viewer/view/projection.h"
#include "viewer/view/vertex_build.h"

namespace {

constexpr int viewBytes = 24;         // twelve 16-bit values at the end of the input
constexpr int frames = 3;
constexpr int faceCheckLines = 40;    // the plain face search is cubic: only small frames are compared
constexpr int faceCheckLimit = 4096;  // coinciding lines make endless faces: the first ones are compared

int16_t valueAt(const uint8_t* data, size_t size, int k) {
    const uint8_t* at = data + size - viewBytes + 2 * k;
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8));
}

// Speeds, moves, offsets and drift as commands and frames leave them: clamped, angles in 0..359.
void takeView(ViewState& view, const uint8_t* data, size_t size) {
    int16_t* clamped[] = {&view.spinY, &view.spinZ, &view.spinX,     &view.moveX,   &view.moveY,
                          &view.moveZ, &view.offsetX, &view.offsetY, &view.offsetZ};
    for (int k = 0; k < 9; ++k) *clamped[k] = clampView(valueAt(data, size, k));
    int16_t* angles[] = {&view.angleY, &view.angleZ, &view.angleX};
    for (int k = 0; k < 3; ++k) *angles[k] = static_cast<int16_t>(static_cast<uint16_t>(valueAt(data, size, 9 + k)) % 360);
}

void checkSameFaces(const DrawState& draw) {
    if (draw.drawCount > faceCheckLines) return;
    auto fast = std::make_unique<FastFaceSearch>();
    DirectFaceSearch direct;
    startFastFaceSearch(*fast, draw.slots, draw.drawCount);
    startDirectFaceSearch(direct, draw.slots, draw.drawCount);
    std::vector<Face> a(faceCheckLimit), b(faceCheckLimit);
    int gotA = nextFastFaces(*fast, a.data(), faceCheckLimit);
    int gotB = nextDirectFaces(direct, b.data(), faceCheckLimit);
    if (gotA != gotB) __builtin_trap();
    for (int f = 0; f < gotA; ++f)
        for (int c = 0; c < 3; ++c)
            if (a[f].corner[c].x != b[f].corner[c].x || a[f].corner[c].y != b[f].corner[c].y) __builtin_trap();
}

// The frames that the main loop draws, without drawing: the slots hold what drawModel stores.
void runFrames(const Model& model, const uint8_t* data, size_t size) {
    auto trig = std::make_unique<TrigTables>();
    auto tables = std::make_unique<VertexTables>();
    auto drawState = std::make_unique<DrawState>();
    ViewState view;
    if (!allocateVertexStorage(model, *tables)) return;
    buildTrigTables(*trig);
    buildVertexTables(model, *tables);
    resetView(view, Screen{.maxX = 639, .maxY = 479});
    if (size >= viewBytes) takeView(view, data, size);
    VertexTables& vertices = *tables;
    DrawState& draw = *drawState;
    for (int frame = 0; frame < frames; ++frame) {
        computeFrame(model, *trig, view, vertices, draw);
        if (draw.drawCount < 0 || draw.drawCount > model.memberCount) __builtin_trap();
        for (int s = 0; s < draw.drawCount; ++s) {
            int16_t member = draw.drawList[s];
            if (member < 0 || member >= model.memberCount) __builtin_trap();
            const ProjectedPoint& end = vertices.projected.at(vertices.endVertex[member]);
            const ProjectedPoint& start = vertices.projected.at(vertices.startVertex[member]);
            draw.slots[s] = {end.x, end.y, start.x, start.y, true};
        }
    }
    checkSameFaces(draw);
}

// The file reader, which decodes DOS text as it goes, must give what the text reader gives.
void checkFileReadAlike(const ModelParse& parse, const uint8_t* data, size_t size) {
    if (size == 0) return;
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return;
    const ModelParse fromFile = parseModelFile(file);
    std::fclose(file);
    const LoadReport &a = parse.report, &b = fromFile.report;
    if (fromFile.outcome != parse.outcome || fromFile.model.nodeCount != parse.model.nodeCount ||
        fromFile.memberRecords != parse.memberRecords || fromFile.model.members.size() != parse.model.members.size() ||
        a.countsUnread != b.countsUnread || a.membersLeftOut != b.membersLeftOut ||
        a.nodesIncomplete != b.nodesIncomplete || a.numbersClamped != b.numbersClamped || a.endedEarly != b.endedEarly)
        __builtin_trap();
    for (size_t m = 0; m < parse.model.members.size(); ++m) {
        const Member &p = parse.model.members[m], &q = fromFile.model.members[m];
        if (p.startX != q.startX || p.startY != q.startY || p.startZ != q.startZ || p.endX != q.endX ||
            p.endY != q.endY || p.endZ != q.endZ)
            __builtin_trap();
    }
}

}  // namespace

int fuzzModel(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ModelParse parse = parseModel(dosText(bytes));
    loadWarning(parse, "object.xxx");
    checkFileReadAlike(parse, data, size);
    if (parse.outcome != LoadOutcome::loaded) return 0;
    // What the viewer relies on afterwards: the members kept are those counted, within the limits.
    if (parse.model.memberCount != static_cast<int16_t>(parse.model.members.size())) __builtin_trap();
    if (parse.model.nodeCount > nodeLimit || parse.model.memberCount > memberLimit) __builtin_trap();
    runFrames(parse.model, data, size);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzModel(data, size); }
