/*
 * Answers with constants and keeps no state: the mode reads as text and the size as 640 by 480
 * whatever was set, opening succeeds without touching the error string, and memory reads give 0.
 */
#include "pc/display_memory.h"
// STUB
bool displayOpen(DisplayMemory&, const std::string&, std::string&) { return true; }
void displayClose(DisplayMemory&) {}
uint8_t displayMode(const DisplayMemory&) { return modeText; }
void displaySetMode(DisplayMemory&, uint8_t) {}
int displayWidth(const DisplayMemory&) { return 640; }
int displayHeight(const DisplayMemory&) { return 480; }
bool displayTwoColour(const DisplayMemory&) { return false; }
uint32_t displayGeneration(const DisplayMemory&) { return 0; }
void displayTouch(DisplayMemory&) {}
uint8_t displayReadPlane(const DisplayMemory&, int, uint32_t) { return 0; }
uint8_t displayReadHercules(const DisplayMemory&, uint32_t) { return 0; }
