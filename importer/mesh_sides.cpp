#include "importer/mesh_sides.h"

#include <algorithm>

// A counting sort by the lower end, then each point's few sides sorted in place: linear but
// for a point that many triangles meet, which std::sort takes.
SideList sortedSides(const std::vector<uint32_t>& triangles, size_t pointCount) {
    SideList list;
    list.first.assign(pointCount + 1, 0);
    const size_t sides = triangles.size() - triangles.size() % 3;
    auto endsOf = [&](size_t side) {
        const size_t start = side - side % 3;
        return std::pair{triangles[side], triangles[start + (side % 3 + 1) % 3]};
    };
    // first[p] counts up to the end of p's sides, and down to their start as they are filled in
    for (size_t side = 0; side < sides; ++side) {
        auto [a, b] = endsOf(side);
        ++list.first[std::min(a, b)];
    }
    for (size_t p = 1; p < pointCount; ++p) list.first[p] += list.first[p - 1];
    list.first[pointCount] = uint32_t(sides);
    list.entries.resize(sides);
    for (size_t side = sides; side-- > 0;) {
        auto [a, b] = endsOf(side);
        list.entries[--list.first[std::min(a, b)]] = uint64_t(std::max(a, b)) << 32 | uint32_t(side);
    }
    constexpr uint32_t fewSides = 24;
    for (size_t p = 0; p < pointCount; ++p) {
        uint64_t* begin = list.entries.data() + list.first[p];
        uint64_t* end = list.entries.data() + list.first[p + 1];
        if (end - begin < 2) continue;  // nothing to order, and a point of no side may have no storage
        if (end - begin > fewSides) {
            std::sort(begin, end);
            continue;
        }
        for (uint64_t* at = begin + 1; at < end; ++at) {
            const uint64_t entry = *at;
            uint64_t* back = at;
            for (; back > begin && back[-1] > entry; --back) back[0] = back[-1];
            *back = entry;
        }
    }
    return list;
}
