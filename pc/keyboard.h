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

// Named keys of scripts and the window (Up, PgDn, F1 ...), names in any case, or one printable
// character (! to ~); Key{0,0} when unknown.
Key keyFromName(const char* name);

// Extended keys' scan codes.
enum : uint8_t {
    scanF1 = 59, scanF10 = 68, scanHome = 71, scanUp = 72, scanPgUp = 73, scanLeft = 75, scanRight = 77,
    scanEnd = 79, scanDown = 80, scanPgDn = 81, scanIns = 82, scanDel = 83,
};
