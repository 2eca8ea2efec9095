#pragma once
// The SDL2 window: shows display memory as it changes, at most at the monitor's rate, and takes
// keys and the mouse. It runs on a thread of its own, which creates the window, presents and
// pumps the events (SDL wants all three on one thread); the program's thread only takes the
// input that gathered since it last looked, and wakes a resting window when it drew, so drawing
// never waits for the screen.
#include <cstdint>
#include <string>

#include "pc/core/display_memory.h"
#include "pc/host/host.h"

struct HostWindow;

// Opens a window titled `shownTitle` that shows `display` (the mapping is shared, not copied), first
// sized for a mode `modeWidth` wide and never smaller than it, the picture at whole multiples of
// its size when `integerScale`; its screen files are named after `program`. Null, with the
// reason, when there is no display, SDL cannot open a window, or the display is not reached
// within `reachDeadlineMilliseconds`.
HostWindow* windowOpen(const DisplayMemory& display, const char* program, const std::string& shownTitle, int modeWidth,
                       bool integerScale, int reachDeadlineMilliseconds, std::string& error);
// The input gathered since the last take; `fresh` when something changed since then.
HostInput windowTakeInput(HostWindow& window);
// Waits until the window has something fresh to take, or is closed, at most `milliseconds`
// (negative: no limit).
void windowWaitInput(HostWindow& window, int milliseconds);
// The program drew and is about to wait: a resting window shows it now.
void windowShowDrawing(HostWindow& window);
// Why the window is gone once its input says displayLost: "the display ":1" (DISPLAY) went away".
std::string windowLostReason();
// True once a window's display went away in this process, while open or opening: a window
// thread is then parked inside the X libraries for good.
bool windowDisplayWentAway();
// A message box with `text` on the desktop, until the person dismisses it. False when none can be shown.
bool windowShowMessage(const char* title, const std::string& text);
// Closes the window and ends its thread (or, when the display went away, leaves it parked).
void windowClose(HostWindow* window);
