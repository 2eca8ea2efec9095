#pragma once
// The emulated PC: one record per device, created at start and ended at exit.
#include <cstdint>

#include "pc/console.h"
#include "pc/display_memory.h"
#include "pc/host/host.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/recorder.h"
#include "pc/script.h"
#include "pc/settings.h"
#include "pc/trace.h"

enum class ProgramKind : uint8_t {
    viewer,   // keyboard from the window while graphics mode is on; a mouse unless PC_MOUSE=0
    printer,  // keyboard always from the console or the script; no mouse
    tool,     // no keyboard at all
};

struct Terminal {
    int inputFd = 0;           // standard input; tests may put a pipe here
    bool isTerminal = false;   // standard input is a terminal: raw, no echo, its Backspace (7Fh) is 8
    bool rawMode = false;      // the terminal was switched to raw, no echo
    bool inputEnded = false;   // the end of standard input was seen
    uint8_t bytes[64] = {};    // bytes read but not yet decoded into keys
    int byteCount = 0;
    uint32_t lastGeneration = 0;  // display memory's change count at the previous key test
};

struct Pc {
    const char* programName = "";
    ProgramKind kind = ProgramKind::viewer;
    Settings settings;
    Trace trace;
    Keyboard keyboard;
    Mouse mouse;
    Script script;
    Terminal terminal;
    DisplayMemory display;
    Host host;
    Recorder recorder;
    uint64_t virtualMilliseconds = 0;  // time under a script
};

// Reads the settings (a bad one: one line on standard error, status 2), opens the trace,
// loads the script and maps display memory.
void pcStart(Pc& pc, const char* programName, ProgramKind kind);
// Writes a line "PROGRAM: message" on standard error and ends with the status.
[[noreturn]] void pcFail(Pc& pc, int status, const char* message);
