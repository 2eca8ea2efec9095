/*
 * Turns the members' coordinates into shared-vertex tables, where a vertex is named by the lowest
 * endpoint index that holds its point. Storage has to be allocated first; the build then fills the
 * endpoints, sorts them to bring equal points together, and lists the vertices in use. The
 * triangle test reads the start and end tables, so it comes after the build.
 */
#include "viewer/view/vertex_build.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <vector>

namespace {

// One number that orders points; equal exactly when the points are equal.
uint64_t pointKey(const Endpoint& p) {
    return static_cast<uint64_t>(static_cast<uint16_t>(p.x)) << 32 |
           static_cast<uint64_t>(static_cast<uint16_t>(p.y)) << 16 | static_cast<uint16_t>(p.z);
}

// An endpoint index fits in 11 bits (at most 1600 entries), below the point in a sort key.
constexpr int indexBits = 11;
constexpr uint64_t indexMask = (1u << indexBits) - 1;

// The distinct vertices in order of first use, the start of a member before its end.
void listActiveVertices(const Model& model, VertexTables& tables) {
    // Sized by endpoints, not by distinct points, because a vertex number is an endpoint index.
    std::vector<bool> listed(2u * model.memberCount, false);
    tables.activeCount = 0;
    for (int i = 0; i < model.memberCount; ++i) {
        for (int16_t candidate : {tables.startVertex[i], tables.endVertex[i]}) {
            if (listed[candidate]) continue;
            listed[candidate] = true;
            tables.activeVertices[tables.activeCount++] = candidate;
        }
    }
}

}  // namespace

void fillEndpoints(const Model& model, VertexTables& tables) {
    assert(model.memberCount <= memberLimit && tables.endpointTable.size() >= 2u * model.memberCount);
    for (int i = 0; i < model.memberCount; ++i) {
        const Member& m = model.members[i];
        tables.endpointTable[2 * i] = {m.startX, m.startY, m.startZ};
        tables.endpointTable[2 * i + 1] = {m.endX, m.endY, m.endZ};
    }
}

bool allocateVertexStorage(const Model& model, VertexTables& tables) {
    // A negative count is raised to 0 before the conversion, which would otherwise make it a huge
    // size.
    size_t entries = 2u * static_cast<size_t>(std::max<int16_t>(model.memberCount, 0));
    try {
        tables.endpointTable.assign(entries, Endpoint{});
        tables.projected.assign(entries, ProjectedPoint{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Sorting (point, index) pairs puts every point's first entry at the head of its run.
void buildVertexTables(const Model& model, VertexTables& tables) {
    fillEndpoints(model, tables);
    int entries = 2 * model.memberCount;
    std::vector<uint64_t> order(entries);
    // The point takes 48 bits and the index 11, so the shift loses nothing.
    for (int e = 0; e < entries; ++e) order[e] = pointKey(tables.endpointTable[e]) << indexBits | static_cast<uint64_t>(e);
    std::sort(order.begin(), order.end());

    std::vector<int16_t> firstIndex(entries);
    for (int run = 0; run < entries;) {
        uint64_t key = order[run] >> indexBits;
        // When endpoints 1 and 2 coincide, both get 1: member 0 ends at the vertex where member 1
        // starts.
        int16_t first = static_cast<int16_t>(order[run] & indexMask);
        int next = run;
        for (; next < entries && order[next] >> indexBits == key; ++next) firstIndex[order[next] & indexMask] = first;
        run = next;
    }
    for (int i = 0; i < model.memberCount; ++i) {
        tables.startVertex[i] = firstIndex[2 * i];
        tables.endVertex[i] = firstIndex[2 * i + 1];
    }
    listActiveVertices(model, tables);
}

bool membersCloseTriangle(const Model& model, const VertexTables& tables) {
    std::vector<std::vector<int16_t>> next(2u * model.memberCount);
    for (int i = 0; i < model.memberCount; ++i) {
        int16_t a = tables.startVertex[i], b = tables.endVertex[i];
        // A member of no length would make its vertex its own neighbour and so report a false
        // ring.
        if (a == b) continue;
        next[a].push_back(b);
        next[b].push_back(a);
    }
    for (auto& list : next) std::sort(list.begin(), list.end());
    for (int i = 0; i < model.memberCount; ++i) {
        const auto& p = next[tables.startVertex[i]];
        const auto& q = next[tables.endVertex[i]];
        if (tables.startVertex[i] == tables.endVertex[i]) continue;
        auto pi = p.begin(), qi = q.begin();
        // Walks both sorted lists for a shared neighbour, the ring's third point. For members 0-1,
        // 1-3 and 3-0, the lists {1, 3} and {0, 3} meet at 3.
        while (pi != p.end() && qi != q.end()) {
            if (*pi == *qi) return true;
            *pi < *qi ? ++pi : ++qi;
        }
    }
    return false;
}
