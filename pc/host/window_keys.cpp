/*
 * Turns SDL key presses and typed text into PC keys, or into actions for the window itself.
 * actionForKeyDown tries the window's shortcuts first, then the key tables, then Ctrl with a
 * letter; a character key it answers with none is left to arrive as text, which keysForText
 * converts. Both take scan codes for characters from one US keyboard table, so on another layout
 * the character is the one typed and the scan code is that of the US key for it.
 */
#include "pc/host/window_keys.h"

#include <cstring>

namespace {

// PC keys that type no character: SDL key, PC key (character 0: extended).
struct NamedKey {
    // The key's place on the keyboard, which stays the same whatever the layout makes of it.
    SDL_Scancode scancode;
    Key key;
};

// clang-format off
constexpr NamedKey namedKeys[] = {
    // key                      PC key
    {SDL_SCANCODE_RETURN,       keyEnter},
    {SDL_SCANCODE_KP_ENTER,     keyEnter},
    {SDL_SCANCODE_ESCAPE,       keyEsc},
    {SDL_SCANCODE_BACKSPACE,    keyBackspace},
    {SDL_SCANCODE_TAB,          keyTab},
    {SDL_SCANCODE_UP,           {0, scanUp}},
    {SDL_SCANCODE_DOWN,         {0, scanDown}},
    {SDL_SCANCODE_LEFT,         {0, scanLeft}},
    {SDL_SCANCODE_RIGHT,        {0, scanRight}},
    {SDL_SCANCODE_PAGEUP,       {0, scanPgUp}},
    {SDL_SCANCODE_PAGEDOWN,     {0, scanPgDn}},
    {SDL_SCANCODE_HOME,         {0, scanHome}},
    {SDL_SCANCODE_END,          {0, scanEnd}},
    {SDL_SCANCODE_INSERT,       {0, scanIns}},
    {SDL_SCANCODE_DELETE,       {0, scanDel}},
    {SDL_SCANCODE_F1,           {0, scanF1}},
    {SDL_SCANCODE_F2,           {0, scanF2}},
    {SDL_SCANCODE_F3,           {0, scanF3}},
    {SDL_SCANCODE_F4,           {0, scanF4}},
    {SDL_SCANCODE_F5,           {0, scanF5}},
    {SDL_SCANCODE_F6,           {0, scanF6}},
    {SDL_SCANCODE_F7,           {0, scanF7}},
    {SDL_SCANCODE_F8,           {0, scanF8}},
    {SDL_SCANCODE_F9,           {0, scanF9}},
    {SDL_SCANCODE_F10,          {0, scanF10}},
};

// The keypad's second meaning, with Num Lock off (with it on, the digits come as text).
constexpr NamedKey keypadKeys[] = {
    // key                      PC key
    {SDL_SCANCODE_KP_8,         {0, scanUp}},
    {SDL_SCANCODE_KP_2,         {0, scanDown}},
    {SDL_SCANCODE_KP_4,         {0, scanLeft}},
    {SDL_SCANCODE_KP_6,         {0, scanRight}},
    {SDL_SCANCODE_KP_9,         {0, scanPgUp}},
    {SDL_SCANCODE_KP_3,         {0, scanPgDn}},
    {SDL_SCANCODE_KP_7,         {0, scanHome}},
    {SDL_SCANCODE_KP_1,         {0, scanEnd}},
    {SDL_SCANCODE_KP_0,         {0, scanIns}},
    {SDL_SCANCODE_KP_PERIOD,    {0, scanDel}},
};

// Characters of the US keyboard by scan code: without and with Shift.
struct CharacterKey {
    uint8_t scan;
    char plain, shifted;
};

// No character stands in two entries, so the order of the table does not matter. Space has itself
// as its shifted form.
constexpr CharacterKey characterKeys[] = {
    // scan  plain shifted
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},
    {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'}, {0x14, 't', 'T'},
    {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'}, {0x18, 'o', 'O'}, {0x19, 'p', 'P'},
    {0x1A, '[', '{'}, {0x1B, ']', '}'},
    {0x1E, 'a', 'A'}, {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'},
    {0x23, 'h', 'H'}, {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'},
    {0x28, '\'', '"'}, {0x29, '`', '~'},
    {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'}, {0x2F, 'v', 'V'},
    {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'}, {0x34, '.', '>'},
    {0x35, '/', '?'},
    {0x39, ' ', ' '},
};
// clang-format on

WindowKeyAction keyAction(uint8_t ascii, uint8_t scan) { return WindowKeyAction{WindowKeyKind::key, Key{ascii, scan}}; }

}  // namespace

// Searches both columns, so 'a' and 'A' both give 0x1E, and '1' and '!' both give 0x02.
uint8_t scanForCharacter(char character) {
    for (const CharacterKey& key : characterKeys)
        if (key.plain == character || key.shifted == character) return key.scan;
    // No entry has scan code 0, so this cannot be taken for a key.
    return 0;
}

WindowKeyAction actionForKeyDown(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t modifiers, bool repeat) {
    // KMOD_ALT and KMOD_CTRL each cover the left and the right key, so either side counts.
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    // The shortcuts must come before the tables, where Enter and F4 would match as plain PC keys.
    // A repeat from the system gives none, so holding Alt+Enter switches once and no stray Enter
    // reaches the program.
    if (alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER))
        return WindowKeyAction{repeat ? WindowKeyKind::none : WindowKeyKind::toggleFullScreen};
    if (alt && scancode == SDL_SCANCODE_F4) return WindowKeyAction{repeat ? WindowKeyKind::none : WindowKeyKind::close};
    if (alt && scancode == SDL_SCANCODE_F11)
        return WindowKeyAction{repeat ? WindowKeyKind::none : WindowKeyKind::toggleIntegerScale};
    // Desktops take PrtSc for their own screenshots; F12, which no PC program here reads, stays ours.
    if (scancode == SDL_SCANCODE_F12 && (modifiers & KMOD_SHIFT) != 0)
        return WindowKeyAction{repeat ? WindowKeyKind::none : WindowKeyKind::printScreen};
    // Shift+F12 has already returned above, so F12 gets here only without Shift; PrtSc saves the
    // screen with or without it.
    if (scancode == SDL_SCANCODE_PRINTSCREEN || scancode == SDL_SCANCODE_F12)
        return WindowKeyAction{repeat ? WindowKeyKind::none : WindowKeyKind::saveScreen};

    // Modifiers are not looked at here: Shift+Tab gives the same key as Tab. Repeats pass through
    // too, so a held arrow key goes on producing keys.
    for (const NamedKey& key : namedKeys)
        if (key.scancode == scancode) return keyAction(key.key.ascii, key.key.scan);
    // With Num Lock off, keypad 8 gives the same key as Up. With it on the table is skipped and
    // the answer is none; otherwise an arrow would arrive along with the digit's text.
    if ((modifiers & KMOD_NUM) == 0)
        for (const NamedKey& key : keypadKeys)
            if (key.scancode == scancode) return keyAction(key.key.ascii, key.key.scan);

    // Ctrl with a letter types a control code, which the system sends as no text.
    if (ctrl && !alt && keycode >= SDLK_a && keycode <= SDLK_z) {
        // Goes by the layout's letter, not the key's place. Ctrl+C: the letter is 'c', its code
        // 'c' - 'a' + 1 = 3, its scan code 0x2E.
        const char letter = char('a' + (keycode - SDLK_a));
        return keyAction(uint8_t(letter - 'a' + 1), scanForCharacter(letter));
    }
    return WindowKeyAction{};
}

// Goes byte by byte: "aé!" gives two keys, {'a', 0x1E} and {'!', 0x02}. Text beyond the capacity
// is dropped, and no end mark is written, so the caller needs the count.
int keysForText(const char* utf8, Key* keys, int capacity) {
    int count = 0;
    for (const char* p = utf8; *p != '\0' && count < capacity; ++p) {
        // Unsigned, so that the bytes of a non-ASCII character compare as 0x80 and up, not as
        // negative numbers.
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x20 || byte > 0x7E) continue;  // control codes and every byte of a non-ASCII character
        // The table covers every character from 0x20 to 0x7E, so the scan code is never 0 here.
        keys[count++] = Key{byte, scanForCharacter(char(byte))};
    }
    return count;
}
