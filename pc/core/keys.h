#pragma once
// What a person presses, as the PC knows it: a key (character and scan code) and the mouse's
// button bits. Shared by the devices and the hosts, which sit below them.
#include <cstdint>

struct Key {
    uint8_t ascii;  // 0 for an extended key
    uint8_t scan;   // the PC scan code; what an extended key's second read gives
};

constexpr int keyboardSlots = 15;  // the BIOS keyboard buffer

// Named keys of scripts and the window (Up, PgDn, F1 ...), names in any case, or one printable
// character (! to ~); Key{0,0} when unknown.
Key keyFromName(const char* name);

// The PC scan codes of the keys that have names.
enum : uint8_t {
    scanEsc = 1, scanBackspace = 14, scanTab = 15, scanEnter = 28, scanSpace = 57,
    scanF1 = 59, scanF2 = 60, scanF3 = 61, scanF4 = 62, scanF5 = 63,
    scanF6 = 64, scanF7 = 65, scanF8 = 66, scanF9 = 67, scanF10 = 68,
    scanHome = 71, scanUp = 72, scanPgUp = 73, scanLeft = 75, scanRight = 77,
    scanEnd = 79, scanDown = 80, scanPgDn = 81, scanIns = 82, scanDel = 83,
};

// The keys with a character and a name.
constexpr Key keyEsc{27, scanEsc};
constexpr Key keyEnter{13, scanEnter};
constexpr Key keyBackspace{8, scanBackspace};
constexpr Key keyTab{9, scanTab};
constexpr Key keySpace{' ', scanSpace};

// Mouse buttons: bit 0 left, bit 1 right, bit 2 middle.
enum : uint16_t { mouseLeft = 1, mouseRight = 2, mouseMiddle = 4 };
