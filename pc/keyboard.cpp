#include "pc/keyboard.h"
// STUB
bool keyboardPut(Keyboard&, Key) { return false; }
bool keyboardWaiting(const Keyboard&) { return false; }
bool keyboardFull(const Keyboard&) { return false; }
int keyboardRead(Keyboard&) { return -1; }
void keyboardClear(Keyboard&) {}
Key keyFromName(const char*) { return Key{0, 0}; }
