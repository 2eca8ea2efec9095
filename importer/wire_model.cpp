#include "importer/wire_model.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace {

using Key = std::tuple<int32_t, int32_t, int32_t>;

// Nearest multiple of the grid; coordinates are never negative here.
int32_t snap(int32_t value, int grid) { return (value + grid / 2) / grid * grid; }

// A text line the loader discards: printable, not blank, well under its 119 characters.
std::string discardLine(const std::string& text) {
    std::string line;
    for (char c : text) line += (c >= 32 && c < 127) ? c : '?';
    if (line.size() > 100) line.resize(100);
    if (line.find_first_not_of(' ') == std::string::npos) line = "Model";
    return line;
}

}  // namespace

WireModel buildWireModel(const MeshEdges& mesh, int grid, double wanted) {
    WireModel model;
    if (mesh.edges.empty()) return model;
    MeshPoint low = mesh.points[mesh.edges[0].a], high = low;
    for (const MeshEdge& edge : mesh.edges) {
        for (size_t index : {edge.a, edge.b}) {
            const MeshPoint& p = mesh.points[index];
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
    }
    double diagonal = std::sqrt((high.x - low.x) * (high.x - low.x) + (high.y - low.y) * (high.y - low.y) +
                                (high.z - low.z) * (high.z - low.z));
    double scale = diagonal > 0 ? wanted / diagonal : 1.0;
    auto place = [&](const MeshPoint& p) {
        return Key{snap(static_cast<int32_t>(std::lround((p.x - low.x) * scale)), grid),
                   snap(static_cast<int32_t>(std::lround((p.y - low.y) * scale)), grid),
                   snap(static_cast<int32_t>(std::lround((p.z - low.z) * scale)), grid)};
    };
    std::map<Key, int32_t> numbers;
    std::set<std::pair<int32_t, int32_t>> seen;
    auto number = [&](const Key& key) {
        auto [it, added] = numbers.emplace(key, static_cast<int32_t>(model.nodes.size() + 1));
        if (added) model.nodes.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key)});
        return it->second;
    };
    for (const MeshEdge& edge : mesh.edges) {
        Key a = place(mesh.points[edge.a]), b = place(mesh.points[edge.b]);
        if (a == b) continue;
        // number the nodes only once the edge is known to be new, so no node is left unused
        auto ia = numbers.find(a), ib = numbers.find(b);
        if (ia != numbers.end() && ib != numbers.end() &&
            seen.count({std::min(ia->second, ib->second), std::max(ia->second, ib->second)}))
            continue;
        int32_t start = number(a), end = number(b);
        seen.insert({std::min(start, end), std::max(start, end)});
        model.members.push_back({start, end});
    }
    return model;
}

int fitWireModel(const MeshEdges& mesh, WireModel& model) {
    int grid = 1;
    while (!fitsViewerLimits(model)) {
        grid = std::max(grid + 1, grid * 5 / 4);
        model = buildWireModel(mesh, grid);
    }
    return grid;
}

bool fitsViewerLimits(const WireModel& model) {
    return model.nodes.size() <= wireNodeLimit && model.members.size() <= wireMemberLimit;
}

std::string formatModelFile(const WireModel& model, const ModelFileText& text) {
    static const std::string nodeZeros = "0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0", memberZeros = "0.0, 0.0, 0.0, 0.0, 0.0, 0.0";
    auto fields = [](const std::vector<std::string>& list, size_t i, const std::string& zeros) {
        return i < list.size() ? list[i] : zeros;
    };
    std::string file = std::to_string(model.nodes.size()) + ", " + std::to_string(model.members.size()) + "\n";
    file += discardLine(text.title) + "\n";
    file += discardLine(text.legend) + "\n";
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const WireNode& n = model.nodes[i];
        file += std::to_string(n.x) + ", " + std::to_string(n.y) + ", " + std::to_string(n.z) + ", " +
                fields(text.nodeFields, i, nodeZeros) + "\n";
    }
    for (size_t i = 0; i < model.members.size(); ++i) {
        const WireMember& m = model.members[i];
        file += std::to_string(m.start) + ", " + std::to_string(m.end) + ", " +
                fields(text.memberFields, i, memberZeros) + "\n";
    }
    return file;
}

std::string formatWireModel(const WireModel& model, const std::string& title) {
    ModelFileText text;
    text.title = title;
    return formatModelFile(model, text);
}
