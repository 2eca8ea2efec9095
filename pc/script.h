#pragma once
// The PC_SCRIPT engine: input events that replace the keyboard and the mouse, run inside
// the program's queries by the numbered rules of docs/script.md.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/keyboard.h"

struct Pc;

enum class ScriptVerb : uint8_t { key, type, mouse, press, release, polls, snap, close };

struct ScriptLine {
    ScriptVerb verb;
    Key key{};             // key, type
    int x = 0, y = 0;      // mouse
    uint16_t button = 1;   // press: 1 left, 2 right, 4 middle
    int count = 0;         // polls
    std::string file;      // snap
    int lineNumber = 0;
};

struct Script {
    bool active = false;
    std::vector<ScriptLine> lines;
    size_t next = 0;
    // engine state of the rules (waits, polls counts, end of script): the script's own
    int pollsLeft = 0;
    bool keyUnread = false;
    bool closed = false;
    int emptyTestsAtEnd = 0;
    bool lastButtonReadRanNothingDown = false;
    bool releaseSinceInput = false;
};

// Reads and checks the whole file; a line that cannot be read is an error naming its number.
bool scriptLoad(Script& script, const std::string& path, std::string& error);

// The three queries the script answers (T, R, B); each may end the run (status 2).
bool scriptKeyTest(Pc& pc);
int scriptKeyRead(Pc& pc);
void scriptButtonRead(Pc& pc);
