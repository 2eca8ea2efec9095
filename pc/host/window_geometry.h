#pragma once
// Where the screen goes in the window: a 4:3 picture, letterboxed, whatever the mode's size,
// as a CRT stretched 640x350, 640x200 and 720x348 to its whole tube.

struct WindowRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct ModePixel {
    int x = 0, y = 0;
};

struct WindowSize {
    int width = 0, height = 0;
};

// The largest 4:3 rectangle centred in an area of the window (or of its drawable pixels).
WindowRect screenRect(int areaWidth, int areaHeight);
// The mode pixel under a window point, clamped to the screen when the point lies outside it.
ModePixel modePixelAt(int windowX, int windowY, WindowRect screen, int modeWidth, int modeHeight);
// The first size of the window: 640x480 times the largest whole factor that leaves a tenth
// of the desktop free, at least once.
WindowSize initialWindowSize(int desktopWidth, int desktopHeight);
