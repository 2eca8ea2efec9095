#include "importer/view_size.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "viewer/ui/screen_layout.h"
#include "viewer/view/model_units.h"
#include "viewer/view/projection.h"
#include "viewer/view/trig_tables.h"
#include "viewer/view/vertex_build.h"

namespace {

constexpr int framesOfTurn = 360;      // the starting spin is one degree a frame
constexpr int edgeClearance = 4;       // pixels kept free next to the drawing area's edge
// The share of the drawing area's width or height that the model spans at its largest: large,
// yet not so near the eye that the perspective swells its near side out of shape.
constexpr double largestShare = 2.0 / 3;
constexpr int largestCoordinate = 32000;  // the loader reads 16-bit coordinates
constexpr int searchSteps = 40;

struct Drawing {
    int width, height;
};

Drawing drawingArea(const ViewScreen& screen) {
    Screen view{0, static_cast<int16_t>(screen.maxX), static_cast<int16_t>(screen.maxY)};
    Box box = screenLayout(view).drawing;
    return {box.right - box.left + 1, box.bottom - box.top + 1};
}

// The members as the loader gives them: coordinates centred and divided by 10.
Model loadedModel(const WireModel& wire) {
    std::vector<Node> nodes;
    nodes.reserve(wire.nodes.size());
    auto clamp16 = [](int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); };
    for (const WireNode& n : wire.nodes) nodes.push_back({clamp16(n.x), clamp16(n.y), clamp16(n.z)});
    centreAndScaleNodes(nodes);
    Model model;
    for (const WireMember& m : wire.members) {
        const Node& a = nodes[m.start - 1];
        const Node& b = nodes[m.end - 1];
        model.members.push_back({a.x, a.y, a.z, b.x, b.y, b.z});
    }
    model.nodeCount = static_cast<int16_t>(nodes.size());
    model.memberCount = static_cast<int16_t>(model.members.size());
    return model;
}

WireModel scaled(const WireModel& model, double factor) {
    MeshEdges edges;
    MeshPoint high{0, 0, 0};
    for (const WireNode& n : model.nodes) {
        edges.points.push_back({n.x * factor, n.y * factor, n.z * factor});
        high = {std::max(high.x, n.x * factor), std::max(high.y, n.y * factor), std::max(high.z, n.z * factor)};
    }
    for (const WireMember& m : model.members)
        edges.edges.push_back({static_cast<size_t>(m.start - 1), static_cast<size_t>(m.end - 1)});
    // nodes start at 0 on every axis, so the box diagonal is that of the largest coordinates
    double diagonal = std::sqrt(high.x * high.x + high.y * high.y + high.z * high.z);
    return buildWireModel(edges.points, edges.edges, 1, diagonal);
}

bool fitsDrawing(const TurnExtent& extent, const Drawing& drawing) {
    bool clear = !extent.clipped && extent.left >= edgeClearance && extent.top >= edgeClearance &&
                 extent.right <= drawing.width - 1 - edgeClearance && extent.bottom <= drawing.height - 1 - edgeClearance;
    double share = std::max(double(extent.widest + 1) / drawing.width, double(extent.tallest + 1) / drawing.height);
    return clear && share <= largestShare;
}

int32_t largestNode(const WireModel& model) {
    int32_t largest = 0;
    for (const WireNode& n : model.nodes) largest = std::max({largest, n.x, n.y, n.z});
    return largest;
}

// The starting turn's frames, the same for every model: each one's view and rotation.
struct TurnFrames {
    ViewState views[framesOfTurn];
    FrameRotation rotations[framesOfTurn];
};

std::unique_ptr<TurnFrames> turnFrames(const ViewScreen& screen) {
    auto frames = std::make_unique<TurnFrames>();
    auto trig = std::make_unique<TrigTables>();
    buildTrigTables(*trig);
    ViewState view;
    resetView(view, Screen{0, static_cast<int16_t>(screen.maxX), static_cast<int16_t>(screen.maxY)});
    for (int frame = 0; frame < framesOfTurn; ++frame) {
        frames->rotations[frame] = advanceView(view, *trig);
        frames->views[frame] = view;
    }
    return frames;
}

// The turn's extent over every frame, in any order, as it only takes the least and the most
// of each frame's. With a drawing to fit, it stops at the first frame after which the extent
// no longer fits it, as the whole turn would not fit either; the frames run from `first` on,
// which is then the frame it stopped at (for the next model, which is likely to stop there too).
TurnExtent turnExtent(const WireModel& wire, const TurnFrames& frames, const Drawing* fitting, int& first) {
    TurnExtent extent;
    Model model = loadedModel(wire);
    if (model.memberCount == 0) return extent;
    auto vertices = std::make_unique<VertexTables>();
    if (!allocateVertexStorage(model, *vertices)) return extent;
    buildVertexTables(model, *vertices);
    extent.left = extent.top = 1 << 30;
    extent.right = extent.bottom = -(1 << 30);
    for (int step = 0; step < framesOfTurn; ++step) {
        const int frame = (first + step) % framesOfTurn;
        projectVertices(frames.views[frame], frames.rotations[frame], *vertices);
        int left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);
        for (int16_t n = 0; n < vertices->activeCount; ++n) {
            const ProjectedPoint& p = vertices->projected[vertices->activeVertices[n]];
            if (p.x == clippedMark) extent.clipped = true;
            left = std::min<int>(left, p.x), right = std::max<int>(right, p.x);
            top = std::min<int>(top, p.y), bottom = std::max<int>(bottom, p.y);
        }
        extent.left = std::min(extent.left, left), extent.right = std::max(extent.right, right);
        extent.top = std::min(extent.top, top), extent.bottom = std::max(extent.bottom, bottom);
        extent.widest = std::max(extent.widest, right - left);
        extent.tallest = std::max(extent.tallest, bottom - top);
        if (fitting && !fitsDrawing(extent, *fitting)) {
            first = frame;
            break;
        }
    }
    return extent;
}

}  // namespace

TurnExtent startingTurnExtent(const WireModel& wire, const ViewScreen& screen) {
    int first = 0;
    return turnExtent(wire, *turnFrames(screen), nullptr, first);
}

WireModel sizedForStartingTurn(const WireModel& model, const ViewScreen& screen) {
    int32_t largest = largestNode(model);
    if (largest <= 0) return model;
    Drawing drawing = drawingArea(screen);
    // The largest factor that keeps the turn clear of the edge and within the share: a bisection
    // between nothing and the largest factor the loader can read.
    double low = 0, high = static_cast<double>(largestCoordinate) / largest;
    WireModel best = scaled(model, 20.0 / largest);
    const std::unique_ptr<TurnFrames> frames = turnFrames(screen);
    int first = 0;
    for (int step = 0; step < searchSteps && high - low > 1e-4 * high; ++step) {
        double middle = (low + high) / 2;
        WireModel trial = scaled(model, middle);
        if (fitsDrawing(turnExtent(trial, *frames, &drawing, first), drawing)) {
            low = middle;
            best = std::move(trial);
        } else {
            high = middle;
        }
    }
    return best;
}
