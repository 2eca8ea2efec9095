#pragma once
// How the display and the input reach a person: an SDL2 window, or nothing (headless).
// The only functions a host provides; one of the two is chosen at start from PC_VIDEO.
#include <string>

struct Pc;
struct HostWindow;  // the window's own state, kept in pc/host alone

struct Host {
    HostWindow* window = nullptr;  // null when headless or not open
};

// Opens the window for a program (title names it). False, with the reason, when no window can be had.
bool hostOpen(Pc& pc, const char* title, std::string& error);
// Moves what the person did since the last poll into the keyboard and the mouse.
void hostPoll(Pc& pc);
void hostClose(Pc& pc);
