#pragma once
// Text mode and the console routines: the terminal, raw keys, waits, the end of a program.
// Keys come from the script when one is set, from the window's keyboard while graphics
// mode is on in a window, and otherwise from the terminal or standard input.
#include <string_view>

struct Pc;

void consoleWrite(Pc& pc, std::string_view text);  // to standard output
void consoleClear(Pc& pc);                          // ANSI clear, only on a terminal
bool consoleKeyTest(Pc& pc);                        // kbhit: a key is waiting
int consoleKeyRead(Pc& pc);                         // getch: a code, extended keys 0 then scan
int consoleKeyReadWhole(Pc& pc);                    // one whole key: the code, and the scan of an extended key is consumed too
void consoleDelay(Pc& pc, int milliseconds);        // trace: delay MS; virtual time under a script
void consoleWaitSeconds(Pc& pc, int seconds);       // not traced
[[noreturn]] void consoleExit(Pc& pc, int status);  // restores the terminal, flushes the trace
