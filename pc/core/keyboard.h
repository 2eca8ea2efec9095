#pragma once
// The BIOS keyboard buffer of 15 keys.
#include <cstdint>

#include "pc/core/keys.h"

struct Keyboard {
    Key slots[keyboardSlots] = {};
    int head = 0;
    int count = 0;
    int pendingScan = -1;  // second half of an extended key already half read
};

// False when the buffer is full: the key is dropped.
bool keyboardPut(Keyboard& keyboard, Key key);
// A key, or the second half of one, is waiting.
bool keyboardWaiting(const Keyboard& keyboard);
bool keyboardFull(const Keyboard& keyboard);
// One code as the console read gives it: the character, or 0 and then the scan code. -1 when empty.
int keyboardRead(Keyboard& keyboard);
void keyboardClear(Keyboard& keyboard);

// Esc held down (the window closed, or a script's close): whenever the buffer is empty, Esc
// comes again. Puts Esc when the buffer is empty.
void keyboardHoldEsc(Keyboard& keyboard);
