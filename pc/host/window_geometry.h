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
// With integer scaling: the picture at a whole multiple of its size at one window pixel a mode
// pixel across (modeWidth x 3/4 of it), the largest that fits, centred; when not even that fits,
// the largest 4:3 rectangle as without it.
WindowRect integerScreenRect(int areaWidth, int areaHeight, int modeWidth);
// The smallest window that shows every mode pixel: the mode's width across, 4:3.
WindowSize minimumWindowSize(int modeWidth);
// The mode pixel under a window point, clamped to the screen when the point lies outside it.
ModePixel modePixelAt(int windowX, int windowY, WindowRect screen, int modeWidth, int modeHeight);
// The mode row shown on a row of the screen rectangle: the one under the row's centre, the same
// mapping as the pointer's, so a fractional stretch gives rows that differ by one window row at most.
int modeRowAt(int screenRow, int screenHeight, int modeHeight);
// The first size of the window for a mode on a desktop (its usable area): the widest whole multiple
// of the mode's width, 4:3 within a pixel row, that fits with room for a window manager's frame; at least the
// mode's own width, when even that does not fit.
WindowSize initialWindowSize(int modeWidth, int desktopWidth, int desktopHeight);
