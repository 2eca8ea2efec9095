#pragma once
// Finding the faces of the hidden-line picture among the last frame's lines.
//
// For a first line i with ends A(i) = (x1, y1) and B(i) = (x2, y2), every other line k
// that meets it at A(i) gives a third corner C (its far end), and every other line j
// that runs between C and B(i) closes the face A(i), B(i), C. The search streams the faces
// into a caller's buffer through a resumable cursor, since coinciding lines can make
// hundreds of millions of faces.
#include <cstdint>

#include "viewer/view/draw_list.h"

struct ScreenPoint {
    int16_t x, y;
};

struct Face {
    ScreenPoint corner[3];  // A(i), B(i), C: the order in which the face is filled
};

// Faces found but not yet handed out: all copies of one face.
struct PendingFaces {
    Face face = {};
    uint32_t repeats = 0;
};

// Hands out pending faces into out; returns how many were written.
int drainPending(PendingFaces& pending, Face* out, int capacity);
// Adds copies of a face; faces still pending must share its far corner C.
void addPending(PendingFaces& pending, const Face& face, uint32_t copies);
// A slot count limited to 0..memberLimit, so that a search never reads past the slots.
int16_t usableCount(int16_t count);

// Up to two distinct points per line.
constexpr int pointLimit = 2 * memberLimit;

// The indexed search: lines bucketed by their points, so that only lines that meet are
// visited. Copies of one face (from several closing lines) are counted, not searched.
struct FastFaceSearch {
    int16_t count = 0;
    int16_t pointCount = 0;
    ScreenPoint points[pointLimit] = {};  // the distinct points, by number
    int16_t pointA[memberLimit] = {};     // per line, the number of A and of B
    int16_t pointB[memberLimit] = {};
    // Lines by the number of their A (and of their B), each bucket in slot order.
    int16_t linesByA[memberLimit] = {};
    int16_t linesByB[memberLimit] = {};
    int16_t firstByA[pointLimit + 1] = {};
    int16_t firstByB[pointLimit + 1] = {};
    // For the current first line: how many closing lines end at each candidate C.
    uint16_t closers[pointLimit] = {};
    uint32_t closersMark[pointLimit] = {};  // closers[p] counts only where this equals mark
    uint32_t mark = 0;
    // Cursor: the first line i and the next entries of the two buckets of A(i).
    int16_t i = 0;
    bool firstLineReady = false;
    int16_t nextByA = 0, nextByB = 0;
    PendingFaces pending;
};

void startFastFaceSearch(FastFaceSearch& search, const DrawSlot* slots, int16_t count);
// Writes up to capacity faces; fewer only when the search is complete (0: nothing left).
int nextFastFaces(FastFaceSearch& search, Face* out, int capacity);
