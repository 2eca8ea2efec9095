#pragma once
// What a key pressed in the window means to the PC: a BIOS key (character and scan code,
// or 0 and the scan code of an extended key), or something the window does itself.
#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>
#include <cstdint>

#include "pc/core/keys.h"

enum class WindowKeyKind : uint8_t {
    none,              // nothing for the PC (a character comes as text instead)
    key,               // put `key` in the keyboard buffer
    toggleFullScreen,  // Alt+Enter
    saveScreen,        // F12 or PrtSc
    printScreen,       // Shift+F12: the screen printed into a PDF beside the saved screens
    close,             // Alt+F4, for desktops whose window manager leaves it to the program
    toggleIntegerScale,  // Alt+F11: whole multiples of the picture's size, or the largest that fits
};

struct WindowKeyAction {
    WindowKeyKind kind = WindowKeyKind::none;
    Key key = {0, 0};
};

// A key going down (or repeated by the system): the keys that type no character.
WindowKeyAction actionForKeyDown(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t modifiers, bool repeat);
// Typed text as keys, one for each printable ASCII character, others passed over.
// Returns how many were written to `keys` (at most `capacity`).
int keysForText(const char* utf8, Key* keys, int capacity);
// The scan code of the key that types a character on a US keyboard; 0 when none does.
uint8_t scanForCharacter(char character);
