#pragma once
// Shift+F12: the screen printed into a PDF beside the F12 screens, by volmark, the machine's
// own printer program, started beside the program on a copy of the screen so that its prompt
// never touches the picture shown.
#include <string>

#include "pc/core/display_memory.h"

// Starts the print of what `display` holds now into DIRECTORY/PROGRAM-NNNN.pdf (the first free
// number) and returns at once; volmark says on standard error where the print went. False, with
// the reason, when it cannot be started (a mode volmark does not print, no volmark beside the program).
bool printScreenToPdf(const DisplayMemory& display, const std::string& directory, const std::string& program,
                      std::string& error);
// The same on Shift+F12, into the current directory; a failure is said on standard error.
void printScreenHere(const DisplayMemory& display, const std::string& program);
