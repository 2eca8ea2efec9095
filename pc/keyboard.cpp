/*
 * Keeps typed keys in a ring: keyboardPut adds behind the last one and keyboardRead takes from the
 * head, giving an extended key in two reads with pendingScan holding the second half between them.
 * Nothing here locks, so callers must not use one Keyboard from two threads at once. keyFromName
 * stands apart and only looks names up.
 */
#include "pc/keyboard.h"

#include <strings.h>

#include <cstring>

namespace {

struct NamedKey {
    const char* name;
    Key key;
};

// name         key
constexpr NamedKey namedKeys[] = {
    {"Enter",     keyEnter},
    {"Esc",       keyEsc},
    {"Space",     keySpace},
    {"Backspace", keyBackspace},
    {"Tab",       keyTab},
    {"Up",        {0, scanUp}},
    {"Down",      {0, scanDown}},
    {"Left",      {0, scanLeft}},
    {"Right",     {0, scanRight}},
    {"PgUp",      {0, scanPgUp}},
    {"PgDn",      {0, scanPgDn}},
    {"Home",      {0, scanHome}},
    {"End",       {0, scanEnd}},
    {"Ins",       {0, scanIns}},
    {"Del",       {0, scanDel}},
    {"F1",        {0, scanF1}},
    {"F2",        {0, scanF2}},
    {"F3",        {0, scanF3}},
    {"F4",        {0, scanF4}},
    {"F5",        {0, scanF5}},
    {"F6",        {0, scanF6}},
    {"F7",        {0, scanF7}},
    {"F8",        {0, scanF8}},
    {"F9",        {0, scanF9}},
    {"F10",       {0, scanF10}},
};

}  // namespace

bool keyboardPut(Keyboard& keyboard, Key key) {
    if (keyboardFull(keyboard)) return false;
    // The slot after the last waiting key, wrapping round: head 13 with 4 keys gives 17 % 15 = 2.
    keyboard.slots[(keyboard.head + keyboard.count) % keyboardSlots] = key;
    ++keyboard.count;
    return true;
}

// A half-read key counts as waiting even when the ring is empty, or its scan code would be
// overlooked.
bool keyboardWaiting(const Keyboard& keyboard) { return keyboard.count > 0 || keyboard.pendingScan >= 0; }

bool keyboardFull(const Keyboard& keyboard) { return keyboard.count >= keyboardSlots; }

int keyboardRead(Keyboard& keyboard) {
    // The second half goes out before any later key: Up reads as 0, then 72.
    if (keyboard.pendingScan >= 0) {
        int scan = keyboard.pendingScan;
        keyboard.pendingScan = -1;
        return scan;
    }
    if (keyboard.count == 0) return -1;
    Key key = keyboard.slots[keyboard.head];
    keyboard.head = (keyboard.head + 1) % keyboardSlots;
    --keyboard.count;
    if (key.ascii == 0) keyboard.pendingScan = key.scan;  // the key leaves the buffer; its scan code follows
    return key.ascii;
}

void keyboardHoldEsc(Keyboard& keyboard) {
    // Adds Esc only when nothing waits, so earlier keys are read first and repeated calls do not
    // fill the buffer.
    if (!keyboardWaiting(keyboard)) keyboardPut(keyboard, keyEsc);
}

void keyboardClear(Keyboard& keyboard) {
    // The slots keep their old keys; with a count of 0 they are not read.
    keyboard.head = 0;
    keyboard.count = 0;
    keyboard.pendingScan = -1;
}

Key keyFromName(const char* name) {
    size_t length = strlen(name);
    // A single character keeps its case and gets scan code 0. A blank is refused here; it goes by
    // the name "Space".
    if (length == 1 && name[0] > ' ' && name[0] < 127) return Key{static_cast<uint8_t>(name[0]), 0};
    for (const NamedKey& named : namedKeys)
        if (strcasecmp(named.name, name) == 0) return named.key;
    return Key{0, 0};
}
