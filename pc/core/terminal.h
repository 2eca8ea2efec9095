#pragma once
// The terminal or standard input: raw keys without echo, escape sequences decoded into PC
// keys. A terminal switched to raw is given back at exit and on every signal that ends the
// program.
#include <cstdint>

#include "pc/core/keyboard.h"

struct Terminal {
    int inputFd = 0;           // standard input; tests may put a pipe here
    bool isTerminal = false;   // standard input is a terminal: raw, no echo, its Backspace (7Fh) is 8
    bool rawMode = false;      // the terminal was switched to raw, no echo
    bool inputEnded = false;   // the end of standard input was seen
    uint8_t bytes[64] = {};    // bytes read but not yet decoded into keys
    int byteCount = 0;
};

// Switches a terminal on standard input to raw keys without echo, restored at exit and on signals.
void terminalStart(Terminal& terminal);
// Gives the terminal back as it was (also done at exit).
void terminalRestore();

// The next key from the terminal or standard input, waiting for one up to the timeout
// (-1: until one comes); false at the end of input or when none came.
bool terminalNextKey(Terminal& terminal, int timeoutMilliseconds, Key& key);

// Waits until standard input has something to read, at most `milliseconds`; what comes is kept
// for terminalNextKey. At once when bytes are waiting already or input has ended.
void terminalWaitInput(Terminal& terminal, int milliseconds);

// One key decoded from the front of the bytes that standard input gave.
struct TerminalKey {
    int consumed = 0;     // 0: an escape sequence is not complete yet and more bytes may follow
    bool hasKey = false;  // false with consumed > 0: a sequence of no key of ours, dropped
    Key key{};
};
// complete: no more bytes follow now, so a lone ESC at the end is the Esc key.
// fromTerminal: the byte 7Fh is the terminal's Backspace.
TerminalKey decodeTerminalKey(const uint8_t* bytes, int count, bool complete, bool fromTerminal);
