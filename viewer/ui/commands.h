#pragma once
// The twenty commands, the key tables, the speed number and the help page.
#include "viewer/shell/viewer.h"

// Key table lookups: a command code, or -1.
int16_t commandForKey(int code);          // an ordinary key, already upper-cased
int16_t commandForExtendedKey(int scan);  // the second code of an extended key

void runCommand(Viewer& viewer, int16_t code);
void showNumber(Viewer& viewer, int16_t value);
void showHelpPage(Viewer& viewer);
// Empties the keyboard buffer, waits for a key or a mouse button, consumes the whole key.
void waitKeyOrClick(Viewer& viewer);
