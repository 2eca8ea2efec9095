#pragma once
// The SDL2 window: shows display memory at the monitor's rate and takes keys and the mouse.
// It runs on a thread of its own, which creates the window, presents and pumps the events
// (SDL wants all three on one thread); the program's thread only takes the input that
// gathered since it last looked, so drawing never waits for the screen.
#include <cstdint>
#include <string>

#include "pc/display_memory.h"
#include "pc/keyboard.h"

struct HostWindow;

// What the person did since the previous take.
struct WindowInput {
    Key keys[keyboardSlots] = {};  // typed ahead, in order; keys beyond a full buffer were dropped
    int keyCount = 0;
    bool moved = false;            // the pointer moved over the screen; x, y are its mode pixel
    int16_t x = 0, y = 0;
    uint16_t buttons = 0;          // bit 0 left, 1 right, 2 middle: down now
    uint16_t pressed = 0;          // went down since the last take, perhaps up again already
    bool closed = false;           // the window was closed (stays set)
};

// Opens a window titled `title` that shows `display` (the mapping is shared, not copied).
// Null, with the reason, when there is no display or SDL cannot open a window.
HostWindow* windowOpen(const DisplayMemory& display, const char* title, std::string& error);
// Moves the input gathered so far into `input`; false when nothing changed since the last take.
bool windowTakeInput(HostWindow& window, WindowInput& input);
// Closes the window and ends its thread.
void windowClose(HostWindow* window);
