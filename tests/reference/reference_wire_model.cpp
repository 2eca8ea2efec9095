/*
 * Turns mesh edges into numbered nodes on a whole-number grid and the members that join them. The
 * points in use are shifted to their low corner, scaled to a fixed diagonal and snapped; nodes
 * then count from 1 in order of first use.
 */
#include "tests/reference/reference_wire_model.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace {

using Key = std::tuple<int32_t, int32_t, int32_t>;

// Nearest multiple of grid, halves going up: with grid 10, 14 becomes 19 / 10 * 10 = 10 and 15
// becomes 20. Values are never below 0 here, so the truncating division rounds down.
int32_t snap(int32_t value, int grid) { return (value + grid / 2) / grid * grid; }

}  // namespace

WireModel buildWireModelDirect(const MeshEdges& mesh, int grid) {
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
    double scale = diagonal > 0 ? wireDiagonal / diagonal : 1.0;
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
        // An edge that shrinks to one grid point goes before it is numbered, so it adds no node.
        if (a == b) continue;
        auto ia = numbers.find(a), ib = numbers.find(b);
        if (ia != numbers.end() && ib != numbers.end() &&
            seen.count({std::min(ia->second, ib->second), std::max(ia->second, ib->second)}))
            continue;
        int32_t start = number(a), end = number(b);
        // Smaller number first, so 2-5 and 5-2 count as one pair; the member keeps its first
        // edge's direction.
        seen.insert({std::min(start, end), std::max(start, end)});
        model.members.push_back({start, end});
    }
    return model;
}
