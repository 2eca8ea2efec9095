#pragma once
// The view state: angles, speeds, offsets, drift and the projection constants.
#include <cstdint>

struct ViewState {
    int16_t angleY = 0, angleZ = 0, angleX = 0;
    int16_t spinY = 0, spinZ = 0, spinX = 0;
    int16_t moveX = 0, moveY = 0, moveZ = 0;
    int16_t offsetX = 0, offsetY = 0, offsetZ = 0;
    int16_t driftX = 0, driftY = 0, driftZ = 0;
    int16_t eyeZ = 0, screenZ = 0;
    int16_t frameDelay = 0;
    int16_t smooth = 0;
};

// The six table values of the frame, widened to 32 bits.
struct FrameRotation {
    int32_t cY = 1024, sY = 0, cZ = 1024, sZ = 0, cX = 1024, sX = 0;
};
