// The BIOS keyboard buffer and the key names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "pc/machine/pc.h"
#include "tests/test_support.h"

namespace {

// Fills the keyboard buffer, drains it and looks up keys by name, checking each result against
// fixed values. Keys go in with keyboardPut and come out through keyboardRead in the order they
// were put, one number per call, with -1 once nothing is left. A plain key gives its character; an
// extended one gives 0 and then its scan code on the next call. Each test builds its own Keyboard,
// so no state passes between them.
TEST(Keyboard, FifteenKeysThenDropsAndWrapsAround) {
    Keyboard keyboard;
    for (int i = 0; i < keyboardSlots; ++i) EXPECT_TRUE(keyboardPut(keyboard, Key{static_cast<uint8_t>('a' + i), 0}));
    EXPECT_TRUE(keyboardFull(keyboard));
    EXPECT_FALSE(keyboardPut(keyboard, Key{'z', 0}));
    EXPECT_EQ(keyboardRead(keyboard), 'a');
    EXPECT_TRUE(keyboardPut(keyboard, Key{'Z', 0}));  // the freed place takes one more, at the end
    // Starts at 1 because 'a' was read above to free a place. 'Z' went in after the others, so it
    // must come out last.
    for (int i = 1; i < keyboardSlots; ++i) EXPECT_EQ(keyboardRead(keyboard), 'a' + i);
    EXPECT_EQ(keyboardRead(keyboard), 'Z');
    EXPECT_FALSE(keyboardWaiting(keyboard));
    EXPECT_EQ(keyboardRead(keyboard), -1);
}

TEST(Keyboard, ExtendedKeyTakesOnePlaceAndReadsAsZeroThenScan) {
    Keyboard keyboard;
    // Each extended key gives two reads yet fills one place, so keyboardSlots of them fit and the
    // next put fails.
    for (int i = 0; i < keyboardSlots; ++i) keyboardPut(keyboard, keyFromName("Up"));
    EXPECT_FALSE(keyboardPut(keyboard, keyFromName("a")));
    EXPECT_EQ(keyboardRead(keyboard), 0);
    EXPECT_TRUE(keyboardPut(keyboard, keyFromName("a")));  // the half-read key left the buffer
    EXPECT_EQ(keyboardRead(keyboard), scanUp);
    keyboardClear(keyboard);
    keyboardPut(keyboard, keyFromName("F10"));
    EXPECT_EQ(keyboardRead(keyboard), 0);
    EXPECT_TRUE(keyboardWaiting(keyboard));  // its scan code is still to come
    EXPECT_EQ(keyboardRead(keyboard), 68);
    EXPECT_FALSE(keyboardWaiting(keyboard));
}

TEST(Keyboard, KeyNames) {
    struct Named {
        const char* name;
        // Extended keys have ascii 0 and a scan code, printing characters the reverse. Unknown
        // names give 0 for both, and "pgdn" shows that case does not matter.
        int ascii, scan;
    };
    const Named names[] = {
        {"Enter", 13, 28}, {"Esc", 27, 1},  {"Space", 32, 57}, {"Backspace", 8, 14}, {"Tab", 9, 15},
        {"Up", 0, 72},     {"Down", 0, 80}, {"Left", 0, 75},   {"Right", 0, 77},     {"PgUp", 0, 73},
        {"PgDn", 0, 81},   {"Home", 0, 71}, {"End", 0, 79},    {"Ins", 0, 82},       {"Del", 0, 83},
        {"F1", 0, 59},     {"F9", 0, 67},   {"F10", 0, 68},    {"pgdn", 0, 81},      {"+", '+', 0},
        {"_", '_', 0},     {"d", 'd', 0},   {"#", '#', 0},     {"F11", 0, 0},        {"Enterr", 0, 0},
        {"", 0, 0},        {"ab", 0, 0},
    };
    for (const Named& named : names) {
        Key key = keyFromName(named.name);
        EXPECT_EQ(key.ascii, named.ascii) << named.name;
        EXPECT_EQ(key.scan, named.scan) << named.name;
    }
}

}  // namespace
