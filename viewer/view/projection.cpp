/*
 * Turns the model's distinct vertices into screen points for one frame. resetView sets the
 * starting state; after that, advanceView must run before projectVertices in each frame, because
 * it moves the view state and returns the rotation that projectVertices needs. Both send their
 * points through rotatePoint, and the results land in the vertex tables.
 */
#include "viewer/view/projection.h"

#include "viewer/view/fixed_point.h"

namespace {

// The nearest a point may come to the eye and still be projected.
constexpr int32_t nearLimit = 5;

}  // namespace

void resetView(ViewState& view, const Screen& screen) {
    view.angleY = 0;
    view.angleZ = 0;
    view.angleX = 75;
    view.spinY = -1;
    view.spinZ = 0;
    view.spinX = 0;
    view.moveX = 0;
    view.moveY = 0;
    view.moveZ = 0;
    // Offsets are subtracted during projection, so a maxX of 639 gives -319 here and adds 319 to
    // X.
    view.offsetX = static_cast<int16_t>(-screen.maxX / 2);
    view.offsetY = static_cast<int16_t>(-screen.maxY / 2);
    view.offsetZ = -10;
    view.driftX = 0;
    view.driftY = 0;
    view.driftZ = -260;
    view.eyeZ = 100;
    view.screenZ = -200;
    view.frameDelay = 5;
    view.smooth = 0;
}

FrameRotation advanceView(ViewState& view, const TrigTables& trig) {
    view.angleY = advanceAngle(view.angleY, view.spinY);
    view.angleZ = advanceAngle(view.angleZ, view.spinZ);
    view.angleX = advanceAngle(view.angleX, view.spinX);

    // Read after the angles advance; each angle indexes a 360-entry table, so it must stay within
    // 0..359.
    FrameRotation rotation{trig.cosTable[view.angleY], trig.sinTable[view.angleY], trig.cosTable[view.angleZ],
                           trig.sinTable[view.angleZ], trig.cosTable[view.angleX], trig.sinTable[view.angleX]};

    // The truncations of the rotation leave a small step of the unit x vector; it accumulates.
    Rotated step = rotatePoint(rotation, 1, 0, 0);
    view.driftX = clampView(add16(view.driftX, low16(step.x)));
    view.driftY = clampView(add16(view.driftY, low16(step.y)));
    view.driftZ = clampView(add16(view.driftZ, low16(step.z)));

    view.offsetZ = clampView(add16(view.offsetZ, view.moveZ));
    view.offsetX = clampView(add16(view.offsetX, view.moveX));
    view.offsetY = clampView(add16(view.offsetY, view.moveY));
    return rotation;
}

// Three turns in a fixed order: x with y, then with z, then the two remaining results. Each
// divides by 1024 before the next, so reordering changes the rounding.
Rotated rotatePoint(const FrameRotation& r, int32_t x, int32_t y, int32_t z) {
    int32_t p1 = divide1024(sub32(mul32(r.cY, x), mul32(r.sY, y)));
    int32_t p2 = divide1024(add32(mul32(r.sY, x), mul32(r.cY, y)));
    int32_t p3 = divide1024(add32(mul32(r.sZ, p1), mul32(r.cZ, z)));
    return {divide1024(sub32(mul32(r.cZ, p1), mul32(r.sZ, z))),
            divide1024(sub32(mul32(r.cX, p2), mul32(r.sX, p3))),
            divide1024(add32(mul32(r.sX, p2), mul32(r.cX, p3)))};
}

void projectVertices(const ViewState& view, const FrameRotation& rotation, VertexTables& tables) {
    for (int16_t n = 0; n < tables.activeCount; ++n) {
        int16_t v = tables.activeVertices[n];
        const Endpoint& point = tables.endpointTable[v];
        ProjectedPoint& out = tables.projected[v];

        Rotated r = rotatePoint(rotation, point.x, point.y, point.z);
        int32_t X = add32(sub32(r.x, view.offsetX), view.driftX);
        int32_t Y = add32(sub32(r.y, view.offsetY), view.driftY);
        int32_t Z = add32(sub32(r.z, view.offsetZ), view.driftZ);
        // Depth leaves out offset and drift, which shift all points equally.
        out.depth = low16(r.z);

        int32_t eyeDistance = sub32(view.eyeZ, Z);
        // Also keeps the divisor below at 5 or more.
        if (eyeDistance < nearLimit) {
            out.x = clippedMark;
            out.y = 0;
            continue;
        }
        // With the reset values, r.z = 0 gives Z = -250, so factor = 50 * 1024 / 350 = 146, and X
        // shrinks by about a seventh.
        int32_t factor = divideTruncating(shiftLeft10(sub32(view.screenZ, Z)), eyeDistance);
        out.x = add16(low16(X), low16(divide1024(mul32(negate32(X), factor))));
        out.y = add16(low16(Y), low16(divide1024(mul32(negate32(Y), factor))));
    }
}
