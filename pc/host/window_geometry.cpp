/*
 * Works out where the 4:3 picture sits in a window, how large the window starts and may shrink,
 * and which mode pixel lies under a window point. Whole-multiple sizes come from fourByThree. The
 * pointer and the drawn rows both map through axisPixel, so they agree on rows.
 */
#include "pc/host/window_geometry.h"

#include <algorithm>
#include <cstdint>

WindowRect screenRect(int areaWidth, int areaHeight) {
    WindowRect rect;
    if (areaWidth <= 0 || areaHeight <= 0) return rect;
    // Compare 4:3 against the area by cross-multiplying, so no rounding decides the side.
    if (int64_t(areaWidth) * 3 >= int64_t(areaHeight) * 4) {
        // An area of 1920x1080 gives 5760 against 4320, so the height fills: 1440x1080 at x 240.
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

namespace {

WindowSize fourByThree(int width) { return WindowSize{width, int((int64_t(width) * 3 + 2) / 4)}; }  // to the nearest row

}  // namespace

WindowRect integerScreenRect(int areaWidth, int areaHeight, int modeWidth) {
    // A width of zero would fit at every factor and the loop would not end.
    modeWidth = std::max(modeWidth, 1);
    int factor = 0;
    while (fourByThree(modeWidth * (factor + 1)).width <= areaWidth && fourByThree(modeWidth * (factor + 1)).height <= areaHeight)
        ++factor;
    // Mode width 640 in 1920x1080 stops at factor 2, 1280x960, because 1920x1440 is too tall.
    if (factor == 0) return screenRect(areaWidth, areaHeight);
    const WindowSize size = fourByThree(modeWidth * factor);
    return WindowRect{(areaWidth - size.width) / 2, (areaHeight - size.height) / 2, size.width, size.height};
}

WindowSize minimumWindowSize(int modeWidth) { return fourByThree(std::max(modeWidth, 1)); }

// The mode pixel that covers the centre of window pixel `offset` along one axis.
static int axisPixel(int offset, int screenLength, int modeLength) {
    if (screenLength <= 0 || modeLength <= 0) return 0;
    if (offset < 0) return 0;
    // Doubling both sides takes the pixel's centre without fractions: with 200 rows on 480, row 2
    // gives 5 * 200 / 960 = 1.
    int64_t pixel = (int64_t(offset) * 2 + 1) * modeLength / (int64_t(screenLength) * 2);
    return int(std::min<int64_t>(pixel, modeLength - 1));
}

ModePixel modePixelAt(int windowX, int windowY, WindowRect screen, int modeWidth, int modeHeight) {
    return ModePixel{axisPixel(windowX - screen.x, screen.width, modeWidth),
                     axisPixel(windowY - screen.y, screen.height, modeHeight)};
}

int modeRowAt(int screenRow, int screenHeight, int modeHeight) { return axisPixel(screenRow, screenHeight, modeHeight); }

namespace {
// A window manager's frame: a title bar and borders (openbox: 20 above, 5 below, 1 at the sides).
constexpr int frameRoomAcross = 16, frameRoomDown = 48;
}

WindowSize initialWindowSize(int modeWidth, int desktopWidth, int desktopHeight) {
    modeWidth = std::max(modeWidth, 1);
    auto sizeAt = [modeWidth](int factor) { return fourByThree(modeWidth * factor); };
    int factor = 1;
    // Factor 1 is never tested, so it is the fallback.
    while (sizeAt(factor + 1).width + frameRoomAcross <= desktopWidth &&
           sizeAt(factor + 1).height + frameRoomDown <= desktopHeight)
        ++factor;
    return sizeAt(factor);
}
