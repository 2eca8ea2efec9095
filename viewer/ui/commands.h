#pragma once
// The twenty commands, the key tables, the speed number and the help page.
#include "viewer/shell/viewer.h"

// Key table lookups: a command code, or -1.
int16_t commandForKey(int code);          // an ordinary key, already upper-cased
int16_t commandForExtendedKey(int scan);  // the second code of an extended key

// The command's action, the six speeds clamped, and redraw set anew.
void runCommand(Viewer& viewer, int16_t code);
// The value in decimal at (1, 1) of the cleared drawing viewport, in the current colour.
void showNumber(Viewer& viewer, int16_t value);
void showHelpPage(Viewer& viewer);
// Empties the keyboard buffer, waits for a key or a mouse button, consumes the whole key.
void waitKeyOrClick(Viewer& viewer);
