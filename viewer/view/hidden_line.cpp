#include "viewer/view/hidden_line.h"

#include "pc/machine/graphics.h"
#include "viewer/view/face_search.h"

namespace {

// Faces are filled a buffer at a time: coinciding lines can make very many of them.
constexpr int faceBufferSize = 1024;

void fillFace(const Face& face) {
    const int points[6] = {face.corner[0].x, face.corner[0].y, face.corner[1].x,
                           face.corner[1].y, face.corner[2].x, face.corner[2].y};
    fillpoly(3, points);
}

}  // namespace

void hideFill(const DrawState& draw) {
    setcolor(7);  // the face outline; the fill is the solid black that the button bar left set
    FastFaceSearch search;
    startFastFaceSearch(search, draw.slots, draw.drawCount);
    Face faces[faceBufferSize];
    int found;
    while ((found = nextFastFaces(search, faces, faceBufferSize)) > 0) {
        for (int f = 0; f < found; f++) fillFace(faces[f]);
    }
}
