#include "viewer/ui/commands.h"
// STUB
int16_t commandForKey(int code) { return code == 27 || code == 81 ? cmdQuit : cmdNone; }
int16_t commandForExtendedKey(int) { return cmdNone; }
void runCommand(Viewer&, int16_t) {}
void showNumber(Viewer&, int16_t) {}
void showHelpPage(Viewer&) {}
void waitKeyOrClick(Viewer&) {}
