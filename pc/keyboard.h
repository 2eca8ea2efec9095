#pragma once
// The BIOS keyboard buffer of 15 keys.
#include <cstdint>

struct Key {
    uint8_t ascii;  // 0 for an extended key
    uint8_t scan;   // the PC scan code; what an extended key's second read gives
};

constexpr int keyboardSlots = 15;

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

// Named keys of scripts and the window (Up, PgDn, F1 ...); Key{0,0} when unknown.
Key keyFromName(const char* name);
