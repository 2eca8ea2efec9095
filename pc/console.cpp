/*
 * Writes text to standard output and answers the rest at once: no key waiting, 27 (Esc) for reads,
 * no clearing or delay.
 */
#include "pc/console.h"
#include <cstdio>
#include <cstdlib>
#include "pc/pc.h"
// STUB
void consoleWrite(Pc&, std::string_view text) { fwrite(text.data(), 1, text.size(), stdout); }
void consoleClear(Pc&) {}
bool consoleKeyTest(Pc&) { return false; }
int consoleKeyRead(Pc&) { return 27; }
int consoleKeyReadWhole(Pc&) { return 27; }
void consoleDelay(Pc&, int) {}
void consoleWaitSeconds(Pc&, int) {}
void consoleExit(Pc&, int status) { fflush(stdout); std::exit(status); }
