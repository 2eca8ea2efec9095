#pragma once
// How the display and the input reach a person: an SDL2 window, or nothing (headless), chosen
// at start from PC_VIDEO; or a web page's canvas, linked instead of both in the web build.
// The only functions a host provides.
#include <cstdint>
#include <string>

struct Pc;
struct HostWindow;  // the window's own state, kept in pc/host alone

struct Host {
    HostWindow* window = nullptr;  // null when headless or not open
    bool closed = false;           // the person closed the window: Esc is held down from then on
    uint32_t lastGeneration = 0;   // display memory's change count at the previous poll
    std::string whyNoWindow;       // graphics could not open the window: said once the program has said its part
};

// Opens the window for a program (title names it). False, with the reason, when no window can be had.
// With PC_VIDEO=none nothing is opened and it succeeds.
bool hostOpen(Pc& pc, const char* title, std::string& error);
// Moves what the person did since the last poll into the keyboard and the mouse.
// A poll that finds nothing new, with nothing drawn since the previous one, sleeps 1 ms.
void hostPoll(Pc& pc);
void hostClose(Pc& pc);
// Writes why graphics had no window (if so, and not yet), on a line of its own on standard error:
// at the program's next key wait or its end, so after the program's own failure message.
void hostSayWhyNoWindow(Pc& pc);

// Waits the milliseconds of a delay; the web page's host gives the browser the time meanwhile.
void hostSleep(Pc& pc, int milliseconds);
// True when display memory is the shared PC_DISPLAY file; false when the host keeps it in the
// program's own memory (the web page, which has no files to share).
extern const bool hostSharesDisplay;

// Shows display memory in a window, following its changes, until the person closes the
// window or presses Esc or q (for tools that only show the screen). With PC_VIDEO=none it
// returns at once. False, with the reason, when no window can be had.
bool hostShowDisplay(Pc& pc, const char* title, std::string& error);
