#pragma once
// Text mode and the console routines: the terminal, raw keys, waits, the end of a program.
// Keys come from the script when one is set, from the window's keyboard while graphics
// mode is on in a window, and otherwise from the terminal or standard input.
#include <cstdint>
#include <string_view>

#include "pc/keyboard.h"

struct Pc;

void consoleWrite(Pc& pc, std::string_view text);  // to standard output
void consoleClear(Pc& pc);                          // ANSI clear, only on a terminal
bool consoleKeyTest(Pc& pc);                        // kbhit: a key is waiting
int consoleKeyRead(Pc& pc);                         // getch: a code, extended keys 0 then scan
int consoleKeyReadWhole(Pc& pc);                    // one whole key: the code, and the scan of an extended key is consumed too
void consoleDelay(Pc& pc, int milliseconds);        // trace: delay MS; virtual time under a script
void consoleWaitSeconds(Pc& pc, int seconds);       // not traced
[[noreturn]] void consoleExit(Pc& pc, int status);  // restores the terminal, flushes the trace

// Switches a terminal on standard input to raw keys without echo, restored at exit and on signals.
void consoleStart(Pc& pc);
// Gives the terminal back as it was (also done at exit).
void consoleRestoreTerminal();

// One key decoded from the front of the bytes that standard input gave.
struct TerminalKey {
    int consumed = 0;     // 0: an escape sequence is not complete yet and more bytes may follow
    bool hasKey = false;  // false with consumed > 0: a sequence of no key of ours, dropped
    Key key{};
};
// complete: no more bytes follow now, so a lone ESC at the end is the Esc key.
// fromTerminal: the byte 7Fh is the terminal's Backspace.
TerminalKey decodeTerminalKey(const uint8_t* bytes, int count, bool complete, bool fromTerminal);
