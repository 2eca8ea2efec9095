/*
 * Keys wait in a ring given by head and count, and a key whose ascii is 0 takes two reads, with
 * pendingScan carrying its second half between them.
 */
#include "pc/core/keyboard.h"

bool keyboardPut(Keyboard& keyboard, Key key) {
    if (keyboardFull(keyboard)) return false;
    // The free slot wraps: with 15 slots, head 14 and count 3, the key lands in slot 2.
    keyboard.slots[(keyboard.head + keyboard.count) % keyboardSlots] = key;
    ++keyboard.count;
    return true;
}

bool keyboardWaiting(const Keyboard& keyboard) { return keyboard.count > 0 || keyboard.pendingScan >= 0; }

bool keyboardFull(const Keyboard& keyboard) { return keyboard.count >= keyboardSlots; }

int keyboardRead(Keyboard& keyboard) {
    // Checked before count, since the ring may already be empty while a scan code is owed.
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
    if (!keyboardWaiting(keyboard)) keyboardPut(keyboard, keyEsc);
}

void keyboardClear(Keyboard& keyboard) {
    keyboard.head = 0;
    keyboard.count = 0;
    // Left set, the next read would return a stale scan code as a character.
    keyboard.pendingScan = -1;
}
