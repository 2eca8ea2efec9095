#pragma once
// Places, three 32-bit coordinates each, numbered in the order they were first met: open
// addressing over a power of two of slots, grown at half full. A place is any record of
// fields x, y and z of 32 bits (snapped coordinates, or the bits of floats).
//
// A slot holds only an id and the place is compared in the list by id: the slots stay a
// quarter of the size, and a mesh's points come back soon after they were first met, so the
// places compared are mostly the recent ones, still in the cache.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "importer/mixed_hash.h"

template <class Place>
struct PlaceTable {
    static constexpr uint32_t empty = UINT32_MAX;
    std::vector<uint32_t> slots;  // ids, or empty
    std::vector<Place> places;    // by id
};

template <class Place>
size_t placeSlot(const Place& p, size_t mask) {
    const uint64_t xy = uint64_t(uint32_t(p.x)) | (uint64_t(uint32_t(p.y)) << 32);
    return mixed(xy ^ (uint64_t(uint32_t(p.z)) * 0x9E3779B97F4A7C15ull)) & mask;
}

template <class Place>
void growPlaces(PlaceTable<Place>& table) {
    table.slots.assign(std::max<size_t>(64, table.slots.size() * 2), PlaceTable<Place>::empty);
    const size_t mask = table.slots.size() - 1;
    for (uint32_t id = 0; id < table.places.size(); ++id) {
        size_t at = placeSlot(table.places[id], mask);
        while (table.slots[at] != PlaceTable<Place>::empty) at = (at + 1) & mask;
        table.slots[at] = id;
    }
}

// The id of p: the one it was given when first met, or the next one.
template <class Place>
uint32_t placeId(PlaceTable<Place>& table, const Place& p) {
    if (2 * (table.places.size() + 1) > table.slots.size()) growPlaces(table);
    const size_t mask = table.slots.size() - 1;
    for (size_t at = placeSlot(p, mask);; at = (at + 1) & mask) {
        const uint32_t id = table.slots[at];
        if (id == PlaceTable<Place>::empty) {
            table.slots[at] = uint32_t(table.places.size());
            table.places.push_back(p);
            return table.slots[at];
        }
        const Place& q = table.places[id];
        if (q.x == p.x && q.y == p.y && q.z == p.z) return id;
    }
}

// Fetches the slot where p is looked for first, for a lookup a little later.
template <class Place>
void prefetchPlace(const PlaceTable<Place>& table, const Place& p) {
    if (!table.slots.empty()) __builtin_prefetch(&table.slots[placeSlot(p, table.slots.size() - 1)]);
}
