/*
 * Limits each pointer axis to 0..maximum; by default x 700 becomes 639.
 */
#include "pc/core/mouse.h"

void mouseMoveTo(Mouse& mouse, int x, int y) {
    mouse.x = static_cast<int16_t>(x < 0 ? 0 : x > mouse.maxX ? mouse.maxX : x);
    mouse.y = static_cast<int16_t>(y < 0 ? 0 : y > mouse.maxY ? mouse.maxY : y);
}
