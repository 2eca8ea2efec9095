#pragma once
// The signals that end a program. Before such a signal takes its course (its default action,
// or the handler that was there before, a sanitizer's say), what the run changed outside
// itself is put back: the terminal's settings, the display's mode, and half-written files go.
#include <termios.h>

#include <cstdint>
#include <string>

struct DisplayMemory;

// Installs the handlers, once. A signal the program was started with ignored stays ignored.
void endingSignalsCatch();
// The terminal settings to give back to standard input on such a signal; null: none.
void endingSignalsRestoreTerminal(const termios* saved);
// The mode to set the display to again on such a signal; null: none.
void endingSignalsRestoreMode(DisplayMemory* display, uint8_t mode);
// A file such a signal removes (a whole file's temporary, while it is written): its slot for
// endingSignalsForgetFile; -1 when all slots are in use, and the file then stays.
int endingSignalsRemoveFile(const std::string& path);
void endingSignalsForgetFile(int& slot);
