#pragma once
// The program's console: where its keys and clicks come from, and its waits. This one place
// asks the script when one is set, the window while graphics mode is on in one, and
// otherwise the terminal or standard input; what they answer lands in the keyboard and the
// mouse. Every wait of a program passes here too: delays, key waits and idle polls.
#include <cstdint>
#include <string_view>

#include "pc/machine/pc.h"

void consoleWrite(Pc& pc, std::string_view text);  // to standard output
void consoleClear(Pc& pc);                          // ANSI clear, only on a terminal
bool consoleKeyTest(Pc& pc);                        // kbhit: a key is waiting
int consoleKeyRead(Pc& pc);                         // getch: a code, extended keys 0 then scan
int consoleKeyReadWhole(Pc& pc);                    // one whole key: the code, and the scan of an extended key is consumed too
// What the mouse driver's function 3 sees: the script's button query, or the window's mouse.
void consoleButtonRead(Pc& pc);
// The pointer for function 3's position: the window's mouse; a script runs no lines here.
void consolePointerRead(Pc& pc);
void consoleDelay(Pc& pc, int milliseconds);        // trace: delay MS; virtual time under a script
void consoleWaitSeconds(Pc& pc, int seconds);       // not traced
