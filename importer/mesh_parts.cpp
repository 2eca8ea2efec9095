#include "importer/mesh_parts.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "importer/mixed_hash.h"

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
    std::vector<uint32_t> parent;
};

uint32_t rootOf(Sets& sets, uint32_t i) {
    while (sets.parent[i] != i) i = sets.parent[i] = sets.parent[sets.parent[i]];
    return i;
}

void join(Sets& sets, uint32_t a, uint32_t b) {
    a = rootOf(sets, a), b = rootOf(sets, b);
    if (a != b) sets.parent[std::max(a, b)] = std::min(a, b);
}

}  // namespace

Turning orientTriangles(std::vector<uint32_t>& triangles, const SideList& sides) {
    const size_t count = triangles.size() / 3;
    // each triangle's neighbours through sides of exactly two triangles, in the order of those
    // sides, as neighbour << 1 | whether the two run the side alike (left unfilled: only a
    // triangle's first `neighbours` entries are read)
    std::unique_ptr<uint32_t[]> next(new uint32_t[3 * count]);
    std::vector<uint8_t> neighbours(count, 0);
    for (uint32_t low = 0; low + 1 < sides.first.size(); ++low) {
        const uint32_t end = sides.first[low + 1];
        for (uint32_t i = sides.first[low]; i < end;) {
            uint32_t j = i + 1;
            while (j < end && higherEnd(sides.entries[j]) == higherEnd(sides.entries[i])) ++j;
            const uint32_t s = sideOf(sides.entries[i]), r = sideOf(sides.entries[j - 1]), shared = j - i;
            i = j;
            if (shared != 2 || s / 3 == r / 3) continue;
            const uint32_t t = s / 3, u = r / 3;
            const uint32_t alike = (triangles[s] == low) == (triangles[r] == low);  // both start at low, or neither
            next[3 * t + neighbours[t]++] = u << 1 | alike;
            next[3 * u + neighbours[u]++] = t << 1 | alike;
        }
    }
    std::vector<int8_t> turn(count, -1);  // -1: not reached yet
    std::vector<uint32_t> part, queue;
    std::vector<uint8_t> over(count, 0);  // turned over
    Turning turning;
    for (size_t seed = 0; seed < count; ++seed) {
        if (turn[seed] >= 0) continue;
        part.clear();
        queue.assign(1, static_cast<uint32_t>(seed));
        turn[seed] = 0;
        while (!queue.empty()) {
            uint32_t t = queue.back();
            queue.pop_back();
            part.push_back(t);
            for (uint32_t k = 0; k < neighbours[t]; ++k) {
                const uint32_t n = next[3 * t + k] >> 1;
                if (turn[n] >= 0) continue;
                turn[n] = static_cast<int8_t>(turn[t] ^ (next[3 * t + k] & 1));
                queue.push_back(n);
            }
        }
        size_t against = 0;
        for (uint32_t t : part) against += turn[t];
        bool invert = against * 2 > part.size();
        for (uint32_t t : part) {
            if ((turn[t] != 0) == invert) continue;
            std::swap(triangles[3 * t + 1], triangles[3 * t + 2]);
            over[t] = 1;
            ++turning.turned;
        }
    }
    turning.consistent = true;
    for (size_t t = 0; t < count && turning.consistent; ++t)
        for (uint32_t k = 0; k < neighbours[t]; ++k)
            turning.consistent &= ((next[3 * t + k] & 1) ^ over[t] ^ over[next[3 * t + k] >> 1]) == 0;
    return turning;
}

namespace {

// Whether triangle t runs from point `from` to point `to`.
bool runs(const std::vector<uint32_t>& triangles, size_t t, uint32_t from, uint32_t to) {
    for (size_t k = 0; k < 3; ++k)
        if (triangles[3 * t + k] == from) return triangles[3 * t + (k + 1) % 3] == to;
    return false;
}

// Whether a weld that merges points into others makes two triangles that run a side alike
// neighbours. Only the sides of the triangles it touches (a corner merged: kept, or collapsed,
// which may leave two others alone on a side) can change who shares a side; each is checked
// with the untouched triangles that share its ends, found in the sides before the weld.
// number: each point's number after; pointOf: the point before of each number after.
bool weldJoinsAlike(const std::vector<uint32_t>& triangles, const SideList& sides, const std::vector<uint32_t>& number,
                    const std::vector<uint32_t>& pointOf, const std::vector<bool>& merged) {
    struct TouchedSide {
        uint64_t ends;  // lower << 32 | higher, numbered after
        int way;        // +1 from the lower end, -1 from the higher, 0 the side of a collapsed triangle
    };
    const size_t count = triangles.size() / 3;
    std::vector<bool> touched(count, false);
    std::vector<TouchedSide> touchedSides;
    for (size_t t = 0; t < count; ++t) {
        const uint32_t* corner = triangles.data() + 3 * t;
        if (!merged[corner[0]] && !merged[corner[1]] && !merged[corner[2]]) continue;
        touched[t] = true;
        const uint32_t after[3] = {number[corner[0]], number[corner[1]], number[corner[2]]};
        const bool collapsed = after[0] == after[1] || after[1] == after[2] || after[2] == after[0];
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t a = after[k], b = after[(k + 1) % 3];
            if (a == b) continue;
            touchedSides.push_back({uint64_t(std::min(a, b)) << 32 | std::max(a, b), collapsed ? 0 : a < b ? 1 : -1});
        }
    }
    std::sort(touchedSides.begin(), touchedSides.end(),
              [](const TouchedSide& p, const TouchedSide& q) { return p.ends < q.ends; });
    std::vector<int> ways;  // of the triangles on one side after the weld
    for (size_t i = 0; i < touchedSides.size();) {
        size_t j = i;
        ways.clear();
        for (; j < touchedSides.size() && touchedSides[j].ends == touchedSides[i].ends; ++j)
            if (touchedSides[j].way != 0) ways.push_back(touchedSides[j].way);
        // numbers after keep the order of the points before, so the lower end stays the lower
        const uint32_t low = pointOf[touchedSides[i].ends >> 32], high = pointOf[uint32_t(touchedSides[i].ends)];
        const auto begin = sides.entries.begin() + sides.first[low], end = sides.entries.begin() + sides.first[low + 1];
        for (auto at = std::lower_bound(begin, end, uint64_t(high) << 32); at != end && higherEnd(*at) == high; ++at) {
            const size_t t = sideOf(*at) / 3;
            if (!touched[t]) ways.push_back(runs(triangles, t, low, high) ? 1 : -1);
        }
        if (ways.size() == 2 && ways[0] == ways[1]) return true;
        i = j;
    }
    return false;
}

}  // namespace

size_t weldNearPoints(Welded& welded, const SideList& sides, const Turning& turning) {
    Box box;
    for (const MeshPoint& p : welded.points) grow(box, p);
    const double cell = diagonal(box) * nearShare;
    if (!(cell > 0)) return 0;
    // a cell packed into one key: under 2^17 cells an axis, as 1 / nearShare is
    constexpr unsigned axisBits = 17;
    auto keyOf = [&](const MeshPoint& p, double shift) {
        auto axis = [&](double v, double low) {
            return static_cast<uint64_t>(std::clamp((v - low) / cell + shift, 0.0, double((1 << axisBits) - 1)));
        };
        return axis(p.x, box.low.x) << 2 * axisBits | axis(p.y, box.low.y) << axisBits | axis(p.z, box.low.z);
    };
    const size_t count = welded.points.size();
    Sets sets;
    sets.parent.resize(count);
    std::iota(sets.parent.begin(), sets.parent.end(), uint32_t{0});
    // Each point joins the first point met in its cell, found in a table of open addressing at
    // most half full, by its key mixed (one to one, so mixed keys are equal where keys are). A
    // slot holds the high half of the first point's mixed key over its number: another point's
    // key is read only where the halves match. The root of a set is its least point, whatever
    // order the cells' points are joined in.
    std::vector<uint64_t> mixedKeys(count);
    size_t slotCount = 64;
    while (slotCount < 2 * count) slotCount *= 2;
    const size_t mask = slotCount - 1;
    constexpr uint64_t emptySlot = UINT64_MAX;  // no point's number is UINT32_MAX
    constexpr uint64_t highHalf = ~uint64_t{0} << 32;
    constexpr size_t ahead = 16;  // points whose slots are fetched while this one is looked up
    std::vector<uint64_t> slots;
    for (double shift : {0.0, 0.5}) {
        for (size_t i = 0; i < count; ++i) mixedKeys[i] = mixed(keyOf(welded.points[i], shift));
        slots.assign(slotCount, emptySlot);
        for (uint32_t i = 0; i < count; ++i) {
            if (i + ahead < count) __builtin_prefetch(&slots[mixedKeys[i + ahead] & mask]);
            const uint64_t key = mixedKeys[i];
            for (size_t at = key & mask;; at = (at + 1) & mask) {
                const uint64_t slot = slots[at];
                if (slot == emptySlot) {
                    slots[at] = (key & highHalf) | i;
                    break;
                }
                if ((slot & highHalf) == (key & highHalf) && mixedKeys[uint32_t(slot)] == key) {
                    join(sets, uint32_t(slot), i);
                    break;
                }
            }
        }
    }
    // the points renumbered by their sets' roots, in the order of the roots
    std::vector<uint32_t> number(welded.points.size()), pointOf;
    std::vector<bool> merged(welded.points.size(), false);
    for (size_t i = 0; i < welded.points.size(); ++i) {
        const uint32_t root = rootOf(sets, uint32_t(i));
        merged[i] = root != i;
        number[i] = merged[i] ? number[root] : uint32_t(pointOf.size());
        if (!merged[i]) pointOf.push_back(uint32_t(i));
    }
    const size_t moved = welded.points.size() - pointOf.size();
    if (moved == 0) return 0;
    // a turning that left every two neighbours opposite still does where the weld joins none that run alike
    const bool turnAgain = !turning.consistent || weldJoinsAlike(welded.triangles, sides, number, pointOf, merged);
    // each point and triangle moves down to its number after, or goes
    for (uint32_t after = 0; after < pointOf.size(); ++after) {
        const uint32_t before = pointOf[after];
        welded.points[after] = welded.points[before];
        std::copy_n(welded.positions.begin() + 3 * ptrdiff_t(before), 3, welded.positions.begin() + 3 * ptrdiff_t(after));
    }
    welded.points.resize(pointOf.size());
    welded.positions.resize(3 * pointOf.size());
    size_t kept = 0;
    for (size_t t = 0; t + 2 < welded.triangles.size(); t += 3) {
        uint32_t a = number[welded.triangles[t]], b = number[welded.triangles[t + 1]], c = number[welded.triangles[t + 2]];
        if (a == b || b == c || c == a) continue;
        welded.triangles[kept] = a, welded.triangles[kept + 1] = b, welded.triangles[kept + 2] = c;
        kept += 3;
    }
    welded.triangles.resize(kept);
    for (MeshEdge& line : welded.lines) line = {number[line.a], number[line.b]};
    for (MeshEdge& d : welded.diagonals) d = {std::min(number[d.a], number[d.b]), std::max(number[d.a], number[d.b])};
    std::sort(welded.diagonals.begin(), welded.diagonals.end(),
              [](const MeshEdge& p, const MeshEdge& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; });
    if (turnAgain) orientTriangles(welded.triangles, sortedSides(welded.triangles, welded.points.size()));
    return moved;
}

size_t dropTinyParts(Welded& welded) {
    const std::vector<uint32_t>& triangles = welded.triangles;
    Sets sets;
    sets.parent.resize(welded.points.size());
    std::iota(sets.parent.begin(), sets.parent.end(), uint32_t{0});
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        join(sets, triangles[t], triangles[t + 1]), join(sets, triangles[t], triangles[t + 2]);
    Box whole;
    constexpr uint32_t noPart = UINT32_MAX;
    std::vector<uint32_t> partOfRoot(welded.points.size(), noPart);
    std::vector<Box> parts;
    auto partOf = [&](uint32_t corner) {
        uint32_t& part = partOfRoot[rootOf(sets, corner)];
        if (part == noPart) part = uint32_t(parts.size()), parts.emplace_back();
        return part;
    };
    // the boxes of the points the triangles use, each point once
    std::vector<bool> used(welded.points.size(), false);
    for (uint32_t corner : triangles) used[corner] = true;
    for (uint32_t point = 0; point < welded.points.size(); ++point) {
        if (!used[point]) continue;
        grow(whole, welded.points[point]);
        grow(parts[partOf(point)], welded.points[point]);
    }
    for (const MeshEdge& line : welded.lines) grow(whole, welded.points[line.a]), grow(whole, welded.points[line.b]);
    double least = diagonal(whole) * tinyShare;
    size_t dropped = 0;
    std::vector<bool> tiny(parts.size());
    for (size_t part = 0; part < parts.size(); ++part) dropped += tiny[part] = diagonal(parts[part]) < least;
    if (dropped == 0) return 0;
    std::vector<uint32_t> kept;
    Box keptBox;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        if (tiny[partOf(triangles[t])]) continue;
        kept.insert(kept.end(), triangles.begin() + t, triangles.begin() + t + 3);
        for (int k = 0; k < 3; ++k) grow(keptBox, welded.points[triangles[t + k]]);
    }
    // a mesh of many small parts spread wide is those parts: nothing is left out of it
    if (diagonal(keptBox) * 2 < diagonal(whole)) return 0;
    welded.triangles = std::move(kept);
    return dropped;
}
