#include "viewer/view/face_search.h"

#include <algorithm>
#include <cassert>

namespace {

ScreenPoint pointA(const DrawSlot& slot) { return {slot.x1, slot.y1}; }
ScreenPoint pointB(const DrawSlot& slot) { return {slot.x2, slot.y2}; }

[[maybe_unused]] bool samePoint(ScreenPoint p, ScreenPoint q) { return p.x == q.x && p.y == q.y; }  // in an assert only

// One number per distinct point, the key keeping x and y apart.
uint32_t pointKey(ScreenPoint p) { return uint32_t(uint16_t(p.x)) << 16 | uint16_t(p.y); }

}  // namespace

int16_t usableCount(int16_t count) { return std::clamp<int16_t>(count, 0, memberLimit); }

int drainPending(PendingFaces& pending, Face* out, int capacity) {
    int written = 0;
    while (pending.repeats > 0 && written < capacity) {
        out[written++] = pending.face;
        pending.repeats--;
    }
    return written;
}

void addPending(PendingFaces& pending, const Face& face, uint32_t copies) {
    assert(pending.repeats == 0 || (samePoint(pending.face.corner[2], face.corner[2])));
    pending.face = face;
    pending.repeats += copies;
}


namespace {

// Sorts slot indices into buckets by a point number, keeping slot order inside each bucket.
void bucketLines(const int16_t* pointOfLine, int16_t count, int16_t pointCount, int16_t* first, int16_t* lines) {
    std::fill(first, first + pointCount + 1, int16_t(0));
    for (int s = 0; s < count; s++) first[pointOfLine[s] + 1]++;
    for (int p = 0; p < pointCount; p++) first[p + 1] = int16_t(first[p + 1] + first[p]);
    int16_t next[pointLimit];
    std::copy(first, first + pointCount, next);
    for (int16_t s = 0; s < count; s++) lines[next[pointOfLine[s]]++] = s;
}

// The number of a point among the sorted distinct keys.
int16_t pointNumber(const uint32_t* keys, int keyCount, ScreenPoint p) {
    return int16_t(std::lower_bound(keys, keys + keyCount, pointKey(p)) - keys);
}

void countCloser(FastFaceSearch& s, int16_t point) {
    if (s.closersMark[point] != s.mark) {
        s.closersMark[point] = s.mark;
        s.closers[point] = 0;
    }
    s.closers[point]++;
}

uint16_t closersAt(const FastFaceSearch& s, int16_t point) {
    return s.closersMark[point] == s.mark ? s.closers[point] : 0;
}

// Counts, per far corner C, the lines other than i that run between C and B(i):
// those ending at B(i) close at their A (tests a, c), those starting at B(i) at their B
// (tests b, d). A zero-length line at B(i) counts twice at C = B(i), as both tests fire.
// Returns false when no line but i touches B(i): then i closes no face.
bool countClosers(FastFaceSearch& s, int16_t i) {
    const int16_t b = s.pointB[i];
    s.mark++;
    bool any = false;
    for (int e = s.firstByB[b]; e < s.firstByB[b + 1]; e++) {
        const int16_t j = s.linesByB[e];
        if (j == i) continue;
        countCloser(s, s.pointA[j]);
        any = true;
    }
    for (int e = s.firstByA[b]; e < s.firstByA[b + 1]; e++) {
        const int16_t j = s.linesByA[e];
        if (j == i) continue;
        countCloser(s, s.pointB[j]);
        any = true;
    }
    return any;
}

}  // namespace

void startFastFaceSearch(FastFaceSearch& s, const DrawSlot* slots, int16_t count) {
    s.count = usableCount(count);
    s.i = 0;
    s.firstLineReady = false;
    s.pending = {};
    // Number the distinct points in key order.
    uint32_t keys[pointLimit];
    int keyCount = 0;
    for (int line = 0; line < s.count; line++) {
        keys[keyCount++] = pointKey(pointA(slots[line]));
        keys[keyCount++] = pointKey(pointB(slots[line]));
    }
    std::sort(keys, keys + keyCount);
    keyCount = int(std::unique(keys, keys + keyCount) - keys);
    s.pointCount = int16_t(keyCount);
    for (int p = 0; p < keyCount; p++) s.points[p] = {int16_t(keys[p] >> 16), int16_t(keys[p] & 0xffff)};
    for (int line = 0; line < s.count; line++) {
        s.pointA[line] = pointNumber(keys, keyCount, pointA(slots[line]));
        s.pointB[line] = pointNumber(keys, keyCount, pointB(slots[line]));
    }
    bucketLines(s.pointA, s.count, s.pointCount, s.firstByA, s.linesByA);
    bucketLines(s.pointB, s.count, s.pointCount, s.firstByB, s.linesByB);
    // A fresh mark makes every old closer count stale.
    std::fill(s.closersMark, s.closersMark + pointLimit, 0u);
    s.mark = 0;
}

int nextFastFaces(FastFaceSearch& s, Face* out, int capacity) {
    int written = drainPending(s.pending, out, capacity);
    if (written == capacity) return written;
    for (; s.i < s.count; s.i++, s.firstLineReady = false) {
        const int16_t a = s.pointA[s.i], b = s.pointB[s.i];
        if (!s.firstLineReady) {
            if (!countClosers(s, s.i)) continue;
            s.firstLineReady = true;
            s.nextByA = s.firstByA[a];
            s.nextByB = s.firstByB[a];
        }
        // The lines meeting A(i) at either end, merged back into slot order.
        const int16_t endByA = s.firstByA[a + 1], endByB = s.firstByB[a + 1];
        while (s.nextByA < endByA || s.nextByB < endByB) {
            const int16_t fromA = s.nextByA < endByA ? s.linesByA[s.nextByA] : memberLimit;
            const int16_t fromB = s.nextByB < endByB ? s.linesByB[s.nextByB] : memberLimit;
            const int16_t k = std::min(fromA, fromB);
            if (fromA == k) s.nextByA++;
            if (fromB == k) s.nextByB++;  // a zero-length k at A(i) sits in both buckets
            if (k == s.i) continue;
            const int16_t c = s.pointA[k] == a ? s.pointB[k] : s.pointA[k];
            int copies = closersAt(s, c);
            // k itself is no closing line of its own face.
            if (s.pointB[k] == b && s.pointA[k] == c) copies--;
            if (s.pointA[k] == b && s.pointB[k] == c) copies--;
            if (copies <= 0) continue;
            addPending(s.pending, {{s.points[a], s.points[b], s.points[c]}}, uint32_t(copies));
            written += drainPending(s.pending, out + written, capacity - written);
            if (written == capacity) return written;
        }
    }
    return written;
}
