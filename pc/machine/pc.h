#pragma once
// The emulated PC: one record per device, created at start and ended at exit.
#include <cstdint>
#include <string>

#include "pc/core/display_memory.h"
#include "pc/core/keyboard.h"
#include "pc/core/mouse.h"
#include "pc/core/recorder.h"
#include "pc/core/script.h"
#include "pc/core/settings.h"
#include "pc/core/terminal.h"
#include "pc/core/trace.h"
#include "pc/host/host.h"

// The console's own record (pc/machine/console): display memory's change count at the
// previous query of each kind. A program that drew nothing between two queries of a kind, and
// finds nothing new, is at rest.
struct Console {
    uint32_t generationAtKeyTest = 0;
    uint32_t generationAtButtonRead = 0;
    bool newsForKeyTest = false;     // the window gave input since the last key test
    bool newsForButtonRead = false;  // ...since the last button read
    int queriesAtRest = 0;           // key tests and button reads in a row that found nothing new
    bool midLine = false;  // standard output's last text did not end a line
};

enum class ProgramKind : uint8_t {
    viewer,   // keyboard from the window while graphics mode is on; a mouse unless PC_MOUSE=0
    printer,  // keyboard always from the console or the script; no mouse
    tool,     // no keyboard at all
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
    Console console;
    DisplayMemory display;
    Host host{.display = &display};
    Recorder recorder;
    uint64_t virtualMilliseconds = 0;  // time under a script
};

// Reads the settings (a bad one: one line on standard error, status 2), opens the trace,
// loads the script and maps display memory.
void pcStart(Pc& pc, const char* programName, ProgramKind kind);
// Ends the run with the status: the terminal given back, the trace completed, the window
// closed and display memory let go.
[[noreturn]] void pcExit(Pc& pc, int status);
// Ends the run as pcExit does and starts the program afresh on the file, as `PROGRAM FILE` would
// (a file dropped on the viewer's window); the same settings, but for the recording and the
// trace, which this run completed and the next would write over.
[[noreturn]] void pcRunAgainOn(Pc& pc, const std::string& file);
// Writes a line "PROGRAM: message" on standard error and ends with the status.
[[noreturn]] void pcFail(Pc& pc, int status, const char* message);

// The display and the clock the recorder records by: under a script its virtual time.
RecordingSource recordingSource(const Pc& pc);
// What the script's lines act on.
ScriptDevices scriptDevices(Pc& pc);
