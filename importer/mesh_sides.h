#pragma once
// The sides of a mesh's triangles sorted by their ends, made once and shared by the turning of
// triangles one way round and the choice of drawn edges: the sides that join the same two
// points, in either direction, stand next to one another.
#include <cstddef>
#include <cstdint>
#include <vector>

// Sides by their lower end: those of point p are entries[first[p] .. first[p + 1]), each its
// higher end << 32 | its side (3 x triangle + corner, from that corner to the next), sorted.
// Turning a triangle over keeps its ends and so the list; only its sides' numbers change.
struct SideList {
    std::vector<uint32_t> first;
    std::vector<uint64_t> entries;
};

SideList sortedSides(const std::vector<uint32_t>& triangles, size_t pointCount);

inline uint32_t higherEnd(uint64_t entry) { return uint32_t(entry >> 32); }
inline uint32_t sideOf(uint64_t entry) { return uint32_t(entry); }
