#include "viewer/view/vertex_build.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <vector>

#include "viewer/shell/program.h"

namespace {

// Fills entry 2i with the start of member i and entry 2i + 1 with its end.
void fillEndpoints(const Model& model, VertexTables& tables) {
    assert(model.memberCount <= memberLimit && tables.endpointTable.size() >= 2u * model.memberCount);
    for (int i = 0; i < model.memberCount; ++i) {
        const Member& m = model.members[i];
        tables.endpointTable[2 * i] = {m.startX, m.startY, m.startZ};
        tables.endpointTable[2 * i + 1] = {m.endX, m.endY, m.endZ};
    }
}

bool samePoint(const Endpoint& a, const Endpoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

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

void allocateVertexStorage(Viewer& viewer) {
    size_t entries = 2u * static_cast<size_t>(std::max<int16_t>(viewer.model.memberCount, 0));
    try {
        viewer.vertices.endpointTable.assign(entries, Endpoint{});
        viewer.vertices.projected.assign(entries, ProjectedPoint{});
    } catch (const std::bad_alloc&) {
        reportLimitsAndExit(viewer);
    }
}

void buildVertexTables(Viewer& viewer) { matchVertices(viewer.model, viewer.vertices); }

// Sorting (point, index) pairs puts every point's first entry at the head of its run.
void matchVertices(const Model& model, VertexTables& tables) {
    fillEndpoints(model, tables);
    int entries = 2 * model.memberCount;
    std::vector<uint64_t> order(entries);
    for (int e = 0; e < entries; ++e) order[e] = pointKey(tables.endpointTable[e]) << indexBits | static_cast<uint64_t>(e);
    std::sort(order.begin(), order.end());

    std::vector<int16_t> firstIndex(entries);
    for (int run = 0; run < entries;) {
        uint64_t key = order[run] >> indexBits;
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

// Every end point is compared with the table from index 0 up to its first equal entry.
void matchVerticesDirect(const Model& model, VertexTables& tables) {
    fillEndpoints(model, tables);
    auto firstEqual = [&](const Endpoint& point) {
        int16_t index = 0;
        while (!samePoint(tables.endpointTable[index], point)) ++index;
        return index;
    };
    for (int i = 0; i < model.memberCount; ++i) {
        tables.startVertex[i] = firstEqual(tables.endpointTable[2 * i]);
        tables.endVertex[i] = firstEqual(tables.endpointTable[2 * i + 1]);
    }
    // The list as the plain search builds it: each candidate compared with every entry so far.
    tables.activeCount = 0;
    for (int i = 0; i < model.memberCount; ++i) {
        for (int16_t candidate : {tables.startVertex[i], tables.endVertex[i]}) {
            bool listed = false;
            for (int n = 0; n < tables.activeCount && !listed; ++n) listed = tables.activeVertices[n] == candidate;
            if (!listed) tables.activeVertices[tables.activeCount++] = candidate;
        }
    }
}
