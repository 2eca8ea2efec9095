#pragma once
// How the display and the input reach a person: an SDL2 window, or nothing (headless), chosen
// at start from PC_VIDEO; or a web page's canvas, linked instead of both in the web build.
// The only functions a host provides. A host reports what the person did and touches no
// device: the console moves it into the keyboard and the mouse.
#include <cstdint>
#include <string>

#include "pc/core/display_memory.h"
#include "pc/core/keys.h"

struct HostWindow;  // the window's own state, kept in pc/host alone

// The host's own record: what it keeps, and the few facts of the run it reads (the display
// pointed to by the machine's record, the rest set by pcStart).
struct Host {
    DisplayMemory* display = nullptr;  // what the window or the canvas shows
    const char* programName = "";      // names the program in messages
    bool videoOff = false;             // PC_VIDEO=none: no window, every call does nothing
    bool scriptRuns = false;           // input comes from a script, not a person
    bool runStopped = false;           // the web page ended this run: the console ends the program
    std::string displayName{};         // "2" for the user's display 2; empty for the default one
    bool displayShared = false;        // another viewer draws into the same display: the title says it
    bool integerScale = false;         // PC_SCALE=integer: the picture at whole multiples of its size
    std::string subject{};             // what the window shows, for its title ("bracket.stl"); empty: the program alone
    HostWindow* window = nullptr;  // null when headless or not open
    std::string whyNoWindow{};     // graphics could not open the window, or its display went away: said once the program has said its part
    bool displayLost = false;      // the window's display went away: its thread is parked inside the X libraries for good
    int reachDeadlineMilliseconds = 10000;  // a display answers a window's connection well within this, or never
};

// What the person did since the previous poll.
struct HostInput {
    Key keys[keyboardSlots] = {};  // typed ahead, in order; keys beyond a full buffer were dropped
    int keyCount = 0;
    bool moved = false;            // the pointer moved over the screen; x, y are its mode pixel
    int16_t x = 0, y = 0;
    uint16_t buttons = 0;          // bit 0 left, 1 right, 2 middle: down now
    uint16_t pressed = 0;          // went down since the last poll, perhaps up again already
    bool closed = false;           // the window was closed (stays set)
    bool displayLost = false;      // the window's display went away, the window with it (stays set)
    bool fresh = false;            // something of the above is new since the previous poll
    std::string dropped{};         // a file dropped on the window (the last one, when several)
};

// Opens the window for a program (title names it), sized for a graphics mode `modeWidth` pixels
// wide. False, with the reason, when no window can be had.
// With PC_VIDEO=none nothing is opened and it succeeds.
bool hostOpen(Host& host, const char* title, int modeWidth, std::string& error);
// What the person did since the last poll; nothing at all without a window.
HostInput hostPoll(Host& host);
// Waits until the person does something, at most `milliseconds` (negative: however long that
// takes); at once without a window.
void hostWaitInput(Host& host, int milliseconds);
void hostClose(Host& host);
// Writes why graphics had no window (if so, and not yet), on a line of its own on standard error:
// at the program's next key wait or its end, so after the program's own failure message.
void hostSayWhyNoWindow(Host& host);

// True when a person started the program from a desktop (its menu, a file manager): a window
// can be had, neither standard input nor standard error is a terminal, and no script runs.
bool hostStartedFromDesktop(const Host& host);
// The console's text on standard output ends mid-line (or not): a line the window says on the
// same terminal, file or pipe (F12's "screen saved") then starts on a line of its own.
void hostNoteConsoleLine(Host& host, bool midLine);
// A person who started the viewer from a file manager has no terminal to read its messages on:
// from this call on, what the program says on standard error is then also kept.
void hostKeepSaidWithoutTerminal(Host& host);
// Shows what was kept in a message box on the desktop, until the person dismisses it. Nothing
// when nothing was kept (a terminal, a script, PC_VIDEO=none) or no box can be shown.
void hostShowFailure(Host& host);

// Waits the milliseconds of a delay; the web page's host gives the browser the time meanwhile.
void hostSleep(Host& host, int milliseconds);
// True when display memory is the shared PC_DISPLAY file; false when the host keeps it in the
// program's own memory (the web page, which has no files to share).
extern const bool hostSharesDisplay;

// Shows display memory in a window, following its changes, until the person closes the
// window or presses Esc or q (for tools that only show the screen). With PC_VIDEO=none it
// returns at once. False, with the reason, when no window can be had.
bool hostShowDisplay(Host& host, const char* title, std::string& error);
