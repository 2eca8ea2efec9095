/*
 * Finds triangles among drawn lines and shared end points among model members by exhaustive
 * comparison. The face search is resumable: its state, set up once, carries the loop positions and
 * the faces not yet handed out from call to call. The vertex matching runs in one go and fills the
 * end-point table before searching it.
 */
#include "tests/reference/reference_searches.h"

#include "viewer/view/vertex_build.h"

namespace {

ScreenPoint pointA(const DrawSlot& slot) { return {slot.x1, slot.y1}; }
ScreenPoint pointB(const DrawSlot& slot) { return {slot.x2, slot.y2}; }

bool samePoint(ScreenPoint p, ScreenPoint q) { return p.x == q.x && p.y == q.y; }
bool samePoint(const Endpoint& a, const Endpoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

// The slots are not copied, so the array must outlive the search.
void startDirectFaceSearch(DirectFaceSearch& search, const DrawSlot* slots, int16_t count) {
    search = DirectFaceSearch{};
    search.slots = slots;
    search.count = usableCount(count);
}

int nextDirectFaces(DirectFaceSearch& s, Face* out, int capacity) {
    int written = drainPending(s.pending, out, capacity);
    if (written == capacity) return written;
    const DrawSlot* slots = s.slots;
    // No loop sets its own start, so a call resumes where the last one stopped; an inner index
    // returns to 0 only as the outer one advances.
    for (; s.i < s.count; s.i++, s.k = 0) {
        const ScreenPoint a = pointA(slots[s.i]), b = pointB(slots[s.i]);
        for (; s.k < s.count; s.k++, s.j = 0) {
            if (s.k == s.i) continue;
            ScreenPoint c;
            if (samePoint(pointA(slots[s.k]), a)) {
                c = pointB(slots[s.k]);
            } else if (samePoint(pointB(slots[s.k]), a)) {
                c = pointA(slots[s.k]);
            } else {
                continue;
            }
            // For lines P-Q, Q-R, R-P, i = 0 and k = 2 give c = R, and j = 1 closes P, Q, R.
            for (; s.j < s.count; s.j++) {
                if (s.j == s.k || s.j == s.i) continue;
                const ScreenPoint closeA = pointA(slots[s.j]), closeB = pointB(slots[s.j]);
                // Both tests hold for a zero-length line j when c equals b, adding two faces.
                if (samePoint(closeA, c) && samePoint(closeB, b)) addPending(s.pending, {{a, b, closeA}}, 1);
                if (samePoint(closeB, c) && samePoint(closeA, b)) addPending(s.pending, {{a, b, closeB}}, 1);
                written += drainPending(s.pending, out + written, capacity - written);
                if (written == capacity) {
                    s.j++;  // any copy left over stays pending for the next call
                    return written;
                }
            }
        }
    }
    return written;
}

// Every end point is compared with the table from index 0 up to its first equal entry.
void matchVerticesDirect(const Model& model, VertexTables& tables) {
    fillEndpoints(model, tables);
    // The scan has no bound: it relies on the point being itself a table entry.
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
        // Entries keep the order of first use: pairs 0, 1 and 1, 3 list 0, 1, 3.
        for (int16_t candidate : {tables.startVertex[i], tables.endVertex[i]}) {
            bool listed = false;
            for (int n = 0; n < tables.activeCount && !listed; ++n) listed = tables.activeVertices[n] == candidate;
            if (!listed) tables.activeVertices[tables.activeCount++] = candidate;
        }
    }
}
