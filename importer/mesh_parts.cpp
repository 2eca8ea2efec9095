#include "importer/mesh_parts.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

struct Box {
    MeshPoint low{HUGE_VAL, HUGE_VAL, HUGE_VAL}, high{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
};

void grow(Box& box, const MeshPoint& p) {
    box.low = {std::min(box.low.x, p.x), std::min(box.low.y, p.y), std::min(box.low.z, p.z)};
    box.high = {std::max(box.high.x, p.x), std::max(box.high.y, p.y), std::max(box.high.z, p.z)};
}

double diagonal(const Box& box) {
    if (box.low.x > box.high.x) return 0;
    return std::hypot(box.high.x - box.low.x, box.high.y - box.low.y, box.high.z - box.low.z);
}

// Sets that join: each point's set is named by its root.
struct Sets {
    std::vector<size_t> parent;
};

size_t rootOf(Sets& sets, size_t i) {
    while (sets.parent[i] != i) i = sets.parent[i] = sets.parent[sets.parent[i]];
    return i;
}

void join(Sets& sets, size_t a, size_t b) {
    a = rootOf(sets, a), b = rootOf(sets, b);
    if (a != b) sets.parent[std::max(a, b)] = std::min(a, b);
}

struct CellHash {
    size_t operator()(const std::tuple<int64_t, int64_t, int64_t>& c) const {
        return std::hash<int64_t>()(std::get<0>(c) * 73856093 ^ std::get<1>(c) * 19349663 ^ std::get<2>(c) * 83492791);
    }
};

}  // namespace

size_t orientTriangles(std::vector<uint32_t>& triangles) {
    struct Side {
        uint32_t low, high;
        uint32_t triangle;
        bool forward;  // the triangle runs from low to high
    };
    const size_t count = triangles.size() / 3;
    std::vector<Side> sides;
    sides.reserve(triangles.size());
    for (size_t t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k) {
            uint32_t a = triangles[3 * t + k], b = triangles[3 * t + (k + 1) % 3];
            sides.push_back({std::min(a, b), std::max(a, b), static_cast<uint32_t>(t), a < b});
        }
    std::sort(sides.begin(), sides.end(),
              [](const Side& p, const Side& q) { return p.low != q.low ? p.low < q.low : p.high < q.high; });
    // neighbours through sides of exactly two triangles, and whether they run the side alike
    std::vector<std::vector<std::pair<uint32_t, bool>>> next(count);
    for (size_t i = 0; i < sides.size();) {
        size_t j = i;
        while (j < sides.size() && sides[j].low == sides[i].low && sides[j].high == sides[i].high) ++j;
        if (j - i == 2 && sides[i].triangle != sides[i + 1].triangle) {
            bool alike = sides[i].forward == sides[i + 1].forward;
            next[sides[i].triangle].push_back({sides[i + 1].triangle, alike});
            next[sides[i + 1].triangle].push_back({sides[i].triangle, alike});
        }
        i = j;
    }
    std::vector<int8_t> turn(count, -1);  // -1: not reached yet
    std::vector<uint32_t> part, queue;
    size_t turned = 0;
    for (size_t seed = 0; seed < count; ++seed) {
        if (turn[seed] >= 0) continue;
        part.clear();
        queue.assign(1, static_cast<uint32_t>(seed));
        turn[seed] = 0;
        while (!queue.empty()) {
            uint32_t t = queue.back();
            queue.pop_back();
            part.push_back(t);
            for (auto [u, alike] : next[t]) {
                if (turn[u] >= 0) continue;
                turn[u] = static_cast<int8_t>(turn[t] ^ (alike ? 1 : 0));
                queue.push_back(u);
            }
        }
        size_t over = 0;
        for (uint32_t t : part) over += turn[t];
        bool invert = over * 2 > part.size();
        for (uint32_t t : part) {
            if ((turn[t] != 0) == invert) continue;
            std::swap(triangles[3 * t + 1], triangles[3 * t + 2]);
            ++turned;
        }
    }
    return turned;
}

size_t weldNearPoints(Mesh& mesh) {
    Box box;
    for (const MeshPoint& p : mesh.points) grow(box, p);
    double cell = diagonal(box) * nearShare;
    if (!(cell > 0)) return 0;
    Sets sets;
    sets.parent.resize(mesh.points.size());
    std::iota(sets.parent.begin(), sets.parent.end(), size_t{0});
    for (double shift : {0.0, 0.5}) {
        std::unordered_map<std::tuple<int64_t, int64_t, int64_t>, size_t, CellHash> first;
        first.reserve(mesh.points.size());
        for (size_t i = 0; i < mesh.points.size(); ++i) {
            const MeshPoint& p = mesh.points[i];
            auto key = std::make_tuple(static_cast<int64_t>(std::floor((p.x - box.low.x) / cell + shift)),
                                       static_cast<int64_t>(std::floor((p.y - box.low.y) / cell + shift)),
                                       static_cast<int64_t>(std::floor((p.z - box.low.z) / cell + shift)));
            auto [at, added] = first.emplace(key, i);
            if (!added) join(sets, at->second, i);
        }
    }
    size_t moved = 0;
    for (size_t i = 0; i < mesh.points.size(); ++i) {
        size_t root = rootOf(sets, i);
        if (root == i) continue;
        const MeshPoint &p = mesh.points[i], &q = mesh.points[root];
        if (p.x != q.x || p.y != q.y || p.z != q.z) ++moved;
        mesh.points[i] = q;
    }
    return moved;
}

size_t dropTinyParts(Welded& welded) {
    const std::vector<uint32_t>& triangles = welded.triangles;
    Sets sets;
    sets.parent.resize(welded.points.size());
    std::iota(sets.parent.begin(), sets.parent.end(), size_t{0});
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        join(sets, triangles[t], triangles[t + 1]), join(sets, triangles[t], triangles[t + 2]);
    Box whole;
    std::unordered_map<size_t, Box> parts;
    for (uint32_t corner : triangles) {
        grow(whole, welded.points[corner]);
        grow(parts[rootOf(sets, corner)], welded.points[corner]);
    }
    for (const MeshEdge& line : welded.lines) grow(whole, welded.points[line.a]), grow(whole, welded.points[line.b]);
    double least = diagonal(whole) * tinyShare;
    std::vector<uint32_t> kept;
    Box keptBox;
    size_t dropped = 0;
    for (auto& [root, box] : parts) dropped += diagonal(box) < least;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        if (diagonal(parts[rootOf(sets, triangles[t])]) < least) continue;
        kept.insert(kept.end(), triangles.begin() + t, triangles.begin() + t + 3);
        for (int k = 0; k < 3; ++k) grow(keptBox, welded.points[triangles[t + k]]);
    }
    // a mesh of many small parts spread wide is those parts: nothing is left out of it
    if (dropped == 0 || diagonal(keptBox) * 2 < diagonal(whole)) return 0;
    welded.triangles = std::move(kept);
    return dropped;
}
