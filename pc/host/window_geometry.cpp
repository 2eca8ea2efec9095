#include "pc/host/window_geometry.h"

#include <algorithm>
#include <cstdint>

WindowRect screenRect(int areaWidth, int areaHeight) {
    WindowRect rect;
    if (areaWidth <= 0 || areaHeight <= 0) return rect;
    // Compare 4:3 against the area by cross-multiplying, so no rounding decides the side.
    if (int64_t(areaWidth) * 3 >= int64_t(areaHeight) * 4) {
        rect.height = areaHeight;
        rect.width = int(int64_t(areaHeight) * 4 / 3);
    } else {
        rect.width = areaWidth;
        rect.height = int(int64_t(areaWidth) * 3 / 4);
    }
    rect.x = (areaWidth - rect.width) / 2;
    rect.y = (areaHeight - rect.height) / 2;
    return rect;
}

// The mode pixel that covers the centre of window pixel `offset` along one axis.
static int axisPixel(int offset, int screenLength, int modeLength) {
    if (screenLength <= 0 || modeLength <= 0) return 0;
    if (offset < 0) return 0;
    int64_t pixel = (int64_t(offset) * 2 + 1) * modeLength / (int64_t(screenLength) * 2);
    return int(std::min<int64_t>(pixel, modeLength - 1));
}

ModePixel modePixelAt(int windowX, int windowY, WindowRect screen, int modeWidth, int modeHeight) {
    return ModePixel{axisPixel(windowX - screen.x, screen.width, modeWidth),
                     axisPixel(windowY - screen.y, screen.height, modeHeight)};
}

WindowSize initialWindowSize(int desktopWidth, int desktopHeight) {
    int factor = 1;
    while (int64_t(640) * (factor + 1) * 10 <= int64_t(desktopWidth) * 9 &&
           int64_t(480) * (factor + 1) * 10 <= int64_t(desktopHeight) * 9)
        ++factor;
    return WindowSize{640 * factor, 480 * factor};
}
