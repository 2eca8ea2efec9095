#pragma once
// What volmark says and asks at the top of the screen: the printer check, the error
// dialogue with its retry, the keys it reads.
#include <string_view>

#include "printer/printer_run.h"

// Text at row 1, column 1 followed by a line end, on the display and standard error.
void writeTopLine(PrinterRun& run, std::string_view text);
// Reads one whole key; its character (0 for an extended key).
int readKey(PrinterRun& run);
// A waiting key is read and discarded: true; no key: false. Never waits.
bool keyPressed(PrinterRun& run);
// Interrupt 17h until the printer is ready; Escape ends the program.
void waitForPrinter(PrinterRun& run);
// The error dialogue: returns when the user asked to try again; otherwise ends the program.
void errorPrompt(PrinterRun& run, int errorNumber);
