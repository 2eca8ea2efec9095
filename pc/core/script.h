#pragma once
// The PC_SCRIPT engine: input events that replace the keyboard and the mouse, run inside
// the program's queries by the numbered rules of docs/script.md.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/keyboard.h"
#include "pc/core/mouse.h"
#include "pc/core/recorder.h"

enum class ScriptVerb : uint8_t { key, type, mouse, press, release, polls, snap, record, close };

struct ScriptLine {
    ScriptVerb verb;
    Key key{};             // key, type
    int x = 0, y = 0;      // mouse
    uint16_t button = 1;   // press: 1 left, 2 right, 4 middle
    int count = 0;         // polls
    std::string file;      // snap, record (empty: record stop)
    int lineNumber = 0;
};

struct Script {
    bool active = false;
    std::string path;  // names the script in messages
    std::vector<ScriptLine> lines;
    size_t next = 0;             // the head: the first line not run yet
    int pollsLeft = 0;           // key tests that still find nothing (a running polls count)
    bool keyLineUnread = false;  // the key of the last key line may still be in the buffer
    bool closed = false;         // close ran: Esc is held down from now on
    int emptyTestsAtEnd = 0;     // key tests that found no line left
    bool idleButtonDown = false; // the last query was a button read that ran nothing and found a button down
    bool releaseSinceQuery = false;  // a release ran since the last key test or read
};

// Reads and checks the whole file; a line that cannot be read is an error naming file and line.
bool scriptLoad(Script& script, const std::string& path, std::string& error);
// The same over a text already in memory; name stands for the file in messages.
bool scriptParse(Script& script, std::string_view text, const std::string& name, std::string& error);

// What the script's lines act on: the keyboard and the mouse they fill, the recorder that a
// record line starts and stops, and the display that it and a snap line save.
struct ScriptDevices {
    Keyboard& keyboard;
    Mouse& mouse;
    Recorder& recorder;
    RecordingSource recording;
};

// The three queries the script answers (T, R, B). When the run must end there (rule 6), stop
// is set to the message, and the answer is to be ignored (a key read then gives -1); the
// console ends the run.
bool scriptAnswerKeyTest(Script& script, const ScriptDevices& devices, std::string& stop);
int scriptAnswerKeyRead(Script& script, const ScriptDevices& devices, std::string& stop);
void scriptAnswerButtonRead(Script& script, const ScriptDevices& devices, std::string& stop);
