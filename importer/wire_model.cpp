#include "importer/wire_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "importer/mixed_hash.h"
#include "importer/place_table.h"
#include "importer/radix_sort.h"

namespace {

// A point placed in the model's range and snapped to the grid.
struct Place {
    int32_t x, y, z;
};

// The unordered pairs of place ids met so far, as low id << 32 | high id.
struct PairSet {
    static constexpr uint64_t empty = UINT64_MAX;  // the low id is below the high one: never a pair
    std::vector<uint64_t> slots;
    size_t count = 0;
};

// False when the pair was there already.
bool addPair(PairSet& set, uint64_t pair) {
    if (2 * (set.count + 1) > set.slots.size()) {
        std::vector<uint64_t> old(std::max<size_t>(64, set.slots.size() * 2), PairSet::empty);
        old.swap(set.slots);
        const size_t mask = set.slots.size() - 1;
        for (uint64_t kept : old) {
            if (kept == PairSet::empty) continue;
            size_t at = mixed(kept) & mask;
            while (set.slots[at] != PairSet::empty) at = (at + 1) & mask;
            set.slots[at] = kept;
        }
    }
    const size_t mask = set.slots.size() - 1;
    for (size_t at = mixed(pair) & mask;; at = (at + 1) & mask) {
        if (set.slots[at] == pair) return false;
        if (set.slots[at] == PairSet::empty) {
            set.slots[at] = pair;
            ++set.count;
            return true;
        }
    }
}

// Nearest multiple of the grid; coordinates are never negative here.
int32_t snap(int32_t value, int grid) { return (value + grid / 2) / grid * grid; }

// The mesh scaled into the model range by the box of the edges' ends, each point snapped to the grid.
struct Placing {
    MeshPoint low{0, 0, 0};
    double scale = 1.0;
    int grid = 1;
};

void grow(MeshPoint& low, MeshPoint& high, const MeshPoint& p) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
}

Placing placingOfBox(const MeshPoint& low, const MeshPoint& high, int grid, double wanted) {
    Placing placing;
    placing.grid = grid;
    double diagonal = std::sqrt((high.x - low.x) * (high.x - low.x) + (high.y - low.y) * (high.y - low.y) +
                                (high.z - low.z) * (high.z - low.z));
    placing.low = low;
    placing.scale = diagonal > 0 ? wanted / diagonal : 1.0;
    return placing;
}

Placing placingOf(const std::vector<MeshPoint>& points, const std::vector<MeshEdge>& edges, int grid, double wanted) {
    if (edges.empty()) {
        Placing placing;
        placing.grid = grid;
        return placing;
    }
    MeshPoint low = points[edges[0].a], high = low;
    for (const MeshEdge& edge : edges) grow(low, high, points[edge.a]), grow(low, high, points[edge.b]);
    return placingOfBox(low, high, grid, wanted);
}

Place placeOf(const Placing& placing, const MeshPoint& p) {
    return Place{snap(static_cast<int32_t>(std::lround((p.x - placing.low.x) * placing.scale)), placing.grid),
                 snap(static_cast<int32_t>(std::lround((p.y - placing.low.y) * placing.scale)), placing.grid),
                 snap(static_cast<int32_t>(std::lround((p.z - placing.low.z) * placing.scale)), placing.grid)};
}

// The place id of every end of the edges, coinciding places one id (in the order met).
struct PlacedEnds {
    std::vector<uint32_t> ends;  // a, b of every edge
    std::vector<Place> places;   // by id
};

PlacedEnds placeEnds(const std::vector<MeshPoint>& points, const std::vector<MeshEdge>& edges, int grid,
                     double wanted) {
    PlacedEnds placed;
    if (edges.empty()) return placed;
    const Placing placing = placingOf(points, edges, grid, wanted);
    PlaceTable<Place> table;
    // A point's place id is kept once found, where the edges use most of the points.
    constexpr uint32_t unplaced = UINT32_MAX;
    const bool remember = points.size() <= 4 * edges.size();
    std::vector<uint32_t> idOfPoint(remember ? points.size() : 0, unplaced);
    auto idOf = [&](size_t point) {
        if (!remember) return placeId(table, placeOf(placing, points[point]));
        uint32_t& id = idOfPoint[point];
        if (id == unplaced) id = placeId(table, placeOf(placing, points[point]));
        return id;
    };
    placed.ends.resize(2 * edges.size());
    for (size_t e = 0; e < edges.size(); ++e) {
        placed.ends[2 * e] = idOf(edges[e].a);
        placed.ends[2 * e + 1] = idOf(edges[e].b);
    }
    placed.places = std::move(table.places);
    return placed;
}

// The place id of every point the edges use, numbered in the order of the places' keys: what
// counting needs, without a table of places. A point goes into the sort packed under its place,
// 12 bits an axis, which holds any place of a box whose diagonal is wireDiagonal; false where a
// place falls outside (coordinates too far apart to scale) or a coordinate is NaN, which the
// table numbers instead.
bool placeIdsBySorting(const std::vector<MeshPoint>& points, const std::vector<MeshEdge>& edges,
                       std::vector<uint32_t>& idOfPoint, size_t& placeCount) {
    constexpr unsigned axisBits = 12;
    constexpr int32_t axisRange = 1 << axisBits;
    static_assert(wireDiagonal < axisRange);
    const unsigned pointBits = bitsFor(points.size());
    if (3 * axisBits + pointBits > 64) return false;
    // the points met, then their box in their own order: the edges' box where the coordinates are
    // numbers (minimum and maximum do not depend on the order but for a NaN)
    constexpr uint32_t unmet = UINT32_MAX;
    idOfPoint.assign(points.size(), unmet);
    for (const MeshEdge& edge : edges) idOfPoint[edge.a] = idOfPoint[edge.b] = 0;
    MeshPoint low = points[edges[0].a], high = low;
    bool numbers = true;
    for (size_t point = 0; point < points.size(); ++point) {
        if (idOfPoint[point] == unmet) continue;
        const MeshPoint& p = points[point];
        numbers &= !std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z);
        grow(low, high, p);
    }
    if (!numbers) return false;
    const Placing placing = placingOfBox(low, high, 1, wireDiagonal);
    std::vector<uint64_t> placed;  // place << pointBits | point
    placed.reserve(std::min(points.size(), 2 * edges.size()));
    for (size_t point = 0; point < points.size(); ++point) {
        if (idOfPoint[point] == unmet) continue;
        const Place p = placeOf(placing, points[point]);
        if (std::min({p.x, p.y, p.z}) < 0 || std::max({p.x, p.y, p.z}) >= axisRange) return false;
        const uint64_t key = uint64_t(p.x) << 2 * axisBits | uint64_t(p.y) << axisBits | uint64_t(p.z);
        placed.push_back(key << pointBits | point);
    }
    radixSort(placed, 3 * axisBits + pointBits, pointBits);
    const uint64_t pointMask = (uint64_t{1} << pointBits) - 1;
    placeCount = 0;
    for (size_t i = 0; i < placed.size(); ++i) {
        placeCount += i == 0 || placed[i] >> pointBits != placed[i - 1] >> pointBits;
        idOfPoint[placed[i] & pointMask] = uint32_t(placeCount - 1);
    }
    return true;
}

// A text line the loader discards: printable, not blank, well under its 119 characters.
std::string discardLine(const std::string& text) {
    std::string line;
    // A line break or tab becomes '?', so the text cannot shift the lines after it; each byte of a
    // non-ASCII UTF-8 character does too.
    for (char c : text) line += (c >= 32 && c < 127) ? c : '?';
    if (line.size() > 100) line.resize(100);
    // Tested after the cut, so a text that starts with 100 spaces becomes "Model", as an empty one
    // does.
    if (line.find_first_not_of(' ') == std::string::npos) line = "Model";
    return line;
}

}  // namespace

// The edges in order: where both ends fall on one place, or the pair was met before, the edge
// is left out. Nodes are numbered in the order the kept edges first use them.
WireModel buildWireModel(const std::vector<MeshPoint>& points, const std::vector<MeshEdge>& edges, int grid,
                         double diagonal) {
    WireModel model;
    const PlacedEnds placed = placeEnds(points, edges, grid, diagonal);
    PairSet pairs;
    std::vector<int32_t> numberOfId(placed.places.size(), 0);  // 0 until a kept edge uses the place
    auto number = [&](uint32_t id) {
        int32_t& n = numberOfId[id];
        if (n == 0) {
            const Place& p = placed.places[id];
            model.nodes.push_back({p.x, p.y, p.z});
            n = static_cast<int32_t>(model.nodes.size());
        }
        return n;
    };
    for (size_t e = 0; e < edges.size(); ++e) {
        const uint32_t a = placed.ends[2 * e], b = placed.ends[2 * e + 1];
        if (a == b || !addPair(pairs, uint64_t(std::min(a, b)) << 32 | std::max(a, b))) continue;
        const int32_t start = number(a), end = number(b);
        model.members.push_back({start, end});
    }
    return model;
}

WireModel buildWireModel(const MeshEdges& mesh, int grid) { return buildWireModel(mesh.points, mesh.edges, grid); }

// The same places, then the kept pairs counted: each pair listed under its lower id, and the
// higher ids of one list counted once each.
WireCounts countWireModel(const std::vector<MeshPoint>& points, const std::vector<MeshEdge>& edges) {
    WireCounts counts;
    if (edges.empty()) return counts;
    // the counts do not depend on how the places are numbered
    std::vector<uint32_t> idOfPoint;
    size_t placeCount = 0;
    const bool sorted = placeIdsBySorting(points, edges, idOfPoint, placeCount);
    PlacedEnds placed;
    if (!sorted) {
        placed = placeEnds(points, edges, 1, wireDiagonal);
        placeCount = placed.places.size();
    }
    auto endsOf = [&](size_t e) {
        return sorted ? std::pair{idOfPoint[edges[e].a], idOfPoint[edges[e].b]}
                      : std::pair{placed.ends[2 * e], placed.ends[2 * e + 1]};
    };
    std::vector<uint32_t> first(placeCount + 1, 0);
    std::vector<bool> used(placeCount, false);
    for (size_t e = 0; e < edges.size(); ++e) {
        const auto [a, b] = endsOf(e);
        if (a == b) continue;
        counts.nodes += !used[a] + !used[b];
        used[a] = used[b] = true;
        ++first[std::min(a, b)];
    }
    // first[id] counts up to the end of id's list, and down to its start as it is filled in
    for (size_t id = 1; id < placeCount; ++id) first[id] += first[id - 1];
    first[placeCount] = first[placeCount - 1];
    std::vector<uint32_t> higher(first[placeCount]);
    for (size_t e = 0; e < edges.size(); ++e) {
        const auto [a, b] = endsOf(e);
        if (a != b) higher[--first[std::min(a, b)]] = std::max(a, b);
    }
    std::vector<uint32_t> lastLower(placeCount, UINT32_MAX);  // the lower id whose list met it last
    for (uint32_t low = 0; low < placeCount; ++low)
        for (uint32_t i = first[low]; i < first[low + 1]; ++i) {
            counts.members += lastLower[higher[i]] != low;
            lastLower[higher[i]] = low;
        }
    return counts;
}

int fitWireModel(const MeshEdges& mesh, WireModel& model) {
    int grid = 1;
    while (!fitsViewerLimits(model)) {
        // Below 4 the integer product stands still (3 * 5 / 4 is 3), so grid + 1 moves it on;
        // later steps run 8, 10, 12, 15.
        grid = std::max(grid + 1, grid * 5 / 4);
        model = buildWireModel(mesh, grid);
    }
    return grid;
}

bool fitsViewerLimits(const WireModel& model) { return fitsViewerLimits({model.nodes.size(), model.members.size()}); }

bool fitsViewerLimits(const WireCounts& counts) {
    return counts.nodes <= wireNodeLimit && counts.members <= wireMemberLimit;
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
