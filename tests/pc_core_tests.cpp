// The machine's core devices: settings, trace, keyboard buffer, terminal keys, and the
// input script's rules, driven query by query as a program would make them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "pc/pc.h"
#include "tests/test_support.h"

namespace {

// ---- settings ----------------------------------------------------------------------------

struct BadSetting {
    const char* variable;
    const char* value;
    const char* namedValue;  // a value the message must list
};

// Each row is parsed with its variable as the sole setting, so the refusal can come from nothing
// else. The rows probe the edges of the formats: a comma with nothing after it, five digits, a
// letter that is no hexadecimal digit, a pair without its second half, and unit 3 given twice.
TEST(Settings, BadValuesNameTheVariableAndWhatItTakes) {
    const BadSetting cases[] = {
        {"PC_ADAPTER",     "VGA",       "egamono"},
        {"PC_ADAPTER",     "svga",      "herc"},
        {"PC_VIDEO",       "sdl",       "window"},
        {"PC_MOUSE",       "no",        "0"},
        {"PC_MOUSE",       "2",         "0"},
        {"PC_LPT1_STATUS", "9000,",     "hexadecimal"},
        {"PC_LPT1_STATUS", "12345",     "hexadecimal"},
        {"PC_LPT1_STATUS", "90g0",      "hexadecimal"},
        {"PC_LPT1_FAULTS", "3:26",      "57"},
        {"PC_LPT1_FAULTS", "0:27",      "24"},
        {"PC_LPT1_FAULTS", "3",         "27"},
        {"PC_LPT1_FAULTS", "x:27",      "68"},
        {"PC_LPT1_FAULTS", "3:27,3:25", "25"},
    };
    for (const BadSetting& bad : cases) {
        SettingsResult result = parseSettings({{bad.variable, bad.value}});
        EXPECT_FALSE(result.ok) << bad.variable << "=" << bad.value;
        EXPECT_NE(result.error.find(bad.variable), std::string::npos) << result.error;
        EXPECT_NE(result.error.find(bad.namedValue), std::string::npos) << result.error;
        // The message must stay on one line, because the start-up test further down counts exactly
        // one newline in what a program prints for a bad setting.
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
    }
}

TEST(Settings, GoodValuesAndDefaults) {
    // The status list is hexadecimal with or without 0x, and a blank after a comma is passed over,
    // so "2800,0x9000, 1" becomes 0x2800, 0x9000 and 0x0001. The fault list holds pairs of unit
    // and error, here (3, 27) and (10, 25).
    SettingsResult result = parseSettings({{"PC_ADAPTER", "herc"},
                                           {"PC_VIDEO", "none"},
                                           {"PC_MOUSE", "0"},
                                           {"PC_SCRIPT", "in.txt"},
                                           {"PC_TRACE", "out.txt"},
                                           {"PC_LPT1", "capture.prn"},
                                           {"PC_LPT1_STATUS", "2800,0x9000, 1"},
                                           {"PC_LPT1_FAULTS", "3:27,10:25"},
                                           {"XDG_RUNTIME_DIR", "/run/user/7"}});
    // A failed parse stops the test here, since the settings compared below would then mean
    // nothing.
    ASSERT_TRUE(result.ok) << result.error;
    const Settings& s = result.settings;
    EXPECT_EQ(s.adapter, Adapter::herc);
    EXPECT_EQ(s.video, VideoOut::none);
    EXPECT_FALSE(s.mouseInstalled);
    EXPECT_EQ(s.scriptPath, "in.txt");
    EXPECT_EQ(s.tracePath, "out.txt");
    EXPECT_EQ(s.lpt1Path, "capture.prn");
    // The display path is derived: PC_DISPLAY is not given, so the name pc-display is put under
    // XDG_RUNTIME_DIR.
    EXPECT_EQ(s.displayPath, "/run/user/7/pc-display");
    EXPECT_EQ(s.lpt1Status, (std::vector<uint16_t>{0x2800, 0x9000, 0x0001}));
    // The size is asserted first because the next two lines index the second pair.
    ASSERT_EQ(s.lpt1Faults.size(), 2u);
    EXPECT_EQ(s.lpt1Faults[1].unit, 10u);
    EXPECT_EQ(s.lpt1Faults[1].dosError, 25);

    SettingsResult plain = parseSettings({{"PC_ADAPTER", ""}});  // empty is unset
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.settings.adapter, Adapter::vga);
    EXPECT_EQ(plain.settings.video, VideoOut::window);
    EXPECT_TRUE(plain.settings.mouseInstalled);
    EXPECT_EQ(plain.settings.lpt1Path, "/dev/lp0");
    // With neither PC_DISPLAY nor XDG_RUNTIME_DIR the path falls back to /tmp, and the user id in
    // the name keeps two users from meeting in one file.
    EXPECT_EQ(plain.settings.displayPath, "/tmp/pc-display-" + std::to_string(getuid()));
}

// The values are the largest coordinates, one less than the size: 639 and 479 stand for 640 by
// 480. An adapter of none still has to report a usable 640 by 480 screen rather than zeros.
TEST(Settings, AdapterScreens) {
    struct Screen {
        Adapter adapter;
        int maxX, maxY;
    };
    const Screen screens[] = {{Adapter::vga, 639, 479}, {Adapter::mcga, 639, 479}, {Adapter::ega64, 639, 349},
                              {Adapter::egamono, 639, 349}, {Adapter::cga, 639, 199}, {Adapter::herc, 719, 347},
                              {Adapter::att400, 639, 479}, {Adapter::none, 639, 479}};
    for (const Screen& screen : screens) {
        // Both start at 0, which no row expects, so an adapter that the function leaves unanswered
        // fails the comparison.
        int maxX = 0, maxY = 0;
        adapterScreenMax(screen.adapter, maxX, maxY);
        EXPECT_EQ(maxX, screen.maxX) << adapterName(screen.adapter);
        EXPECT_EQ(maxY, screen.maxY) << adapterName(screen.adapter);
    }
}

// ---- trace -------------------------------------------------------------------------------

TEST(Trace, LinesAndEscapedTexts) {
    std::string path = makeTempDir("trace") + "/trace.txt";
    Trace trace;
    std::string error;
    ASSERT_TRUE(traceOpen(trace, path, error)) << error;
    // Numbers are written as they were passed, separated by single blanks. Coordinates far off the
    // screen, such as -1000 and 32767, must not be clamped or dropped on the way to the trace.
    traceCall(trace, "line", {-1000, 0, 639, 32767});
    traceCall(trace, "cleardevice");
    traceWord(trace, "registerbgidriver", "CGA");
    // A text goes between quotes, and a quote or backslash inside it gets a backslash in front, so
    // the end of the text can still be found. The word on the line before is written bare.
    traceText(trace, "outtextxy", {5, 10}, "say \"hi\" \\ back");
    EXPECT_EQ(readFile(path),  // each line is out as soon as it ends
              "line -1000 0 639 32767\ncleardevice\nregisterbgidriver CGA\nouttextxy 5 10 \"say \\\"hi\\\" \\\\ back\"\n");
    EXPECT_TRUE(traceClose(trace));

    Trace full;  // a disk that fills up: the loss is reported at the end
    // /dev/full opens like a normal file but fails each write for lack of space. Opening therefore
    // succeeds, and it is the result of traceClose that has to carry the failure.
    ASSERT_TRUE(traceOpen(full, "/dev/full", error));
    traceCall(full, "delay", {5});
    EXPECT_FALSE(traceClose(full));

    Trace unwritable;
    EXPECT_FALSE(traceOpen(unwritable, "/nonexistent-dir/trace.txt", error));
    EXPECT_NE(error.find("/nonexistent-dir/trace.txt"), std::string::npos);
}

// ---- keyboard ----------------------------------------------------------------------------

TEST(Keyboard, FifteenKeysThenDropsAndWrapsAround) {
    Keyboard keyboard;
    // The loop fills the buffer to its last place. With 15 slots it holds 'a' to 'o', each put
    // reporting success, and the sixteenth key is then refused without disturbing those already
    // stored.
    for (int i = 0; i < keyboardSlots; ++i) EXPECT_TRUE(keyboardPut(keyboard, Key{static_cast<uint8_t>('a' + i), 0}));
    EXPECT_TRUE(keyboardFull(keyboard));
    EXPECT_FALSE(keyboardPut(keyboard, Key{'z', 0}));
    EXPECT_EQ(keyboardRead(keyboard), 'a');
    EXPECT_TRUE(keyboardPut(keyboard, Key{'Z', 0}));  // the freed place takes one more, at the end
    // It starts at 1 because 'a' has been read already. The keys must come out in the order they
    // went in, with 'Z' last although it was stored in the place that 'a' left.
    for (int i = 1; i < keyboardSlots; ++i) EXPECT_EQ(keyboardRead(keyboard), 'a' + i);
    EXPECT_EQ(keyboardRead(keyboard), 'Z');
    EXPECT_FALSE(keyboardWaiting(keyboard));
    // An empty buffer reads as -1, which cannot be mistaken for 0, the first code of an extended
    // key.
    EXPECT_EQ(keyboardRead(keyboard), -1);
}

// An extended key has ascii 0 and is read in two steps, first 0 and then the scan code. It counts
// as one key in the buffer, so 15 of them fill it just as 15 letters do.
TEST(Keyboard, ExtendedKeyTakesOnePlaceAndReadsAsZeroThenScan) {
    Keyboard keyboard;
    for (int i = 0; i < keyboardSlots; ++i) keyboardPut(keyboard, keyFromName("Up"));
    EXPECT_FALSE(keyboardPut(keyboard, keyFromName("a")));
    // This first read takes the whole key out and keeps its scan code aside. 14 keys are left in
    // the buffer, which is why the 'a' now fits.
    EXPECT_EQ(keyboardRead(keyboard), 0);
    EXPECT_TRUE(keyboardPut(keyboard, keyFromName("a")));  // the half-read key left the buffer
    EXPECT_EQ(keyboardRead(keyboard), scanUp);
    // 14 Ups and the 'a' are still stored at this point. Clearing must drop them all, or the next
    // reads would give an Up in place of F10.
    keyboardClear(keyboard);
    keyboardPut(keyboard, keyFromName("F10"));
    EXPECT_EQ(keyboardRead(keyboard), 0);
    EXPECT_TRUE(keyboardWaiting(keyboard));  // its scan code is still to come
    EXPECT_EQ(keyboardRead(keyboard), 68);
    EXPECT_FALSE(keyboardWaiting(keyboard));
}

// A single character stands for itself with scan code 0, while longer names are matched without
// regard to case, as "pgdn" shows. Ascii 0 together with scan 0 means no such key; F11, a misspelt
// name, an empty one and two letters in a row all end there.
TEST(Keyboard, KeyNames) {
    struct Named {
        const char* name;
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

// ---- terminal keys -----------------------------------------------------------------------

struct Decoded {
    const char* bytes;
    bool complete;
    int consumed, ascii, scan;  // ascii -1: no key (a dropped sequence or more bytes needed)
};

// While complete is false an unfinished sequence consumes 0 bytes, so the caller can try again
// with more. Once complete is true the ESC becomes a key of its own and 1 byte is consumed, which
// leaves the '[' of "\x1b[" for the next call. In "\x1b[6~x" 4 bytes are taken and the x stays.
TEST(TerminalKeys, EscapeSequences) {
    const Decoded cases[] = {
        {"\x1b[A",     false, 3, 0,  72},  // arrows, xterm and VT100 application mode
        {"\x1b[B",     false, 3, 0,  80},
        {"\x1bOC",     false, 3, 0,  77},
        {"\x1bOD",     false, 3, 0,  75},
        {"\x1b[1;5A",  false, 6, 0,  72},  // a modifier is ignored
        {"\x1b[H",     false, 3, 0,  71},
        {"\x1b[4~",    false, 4, 0,  79},
        {"\x1b[2~",    false, 4, 0,  82},
        {"\x1b[3~",    false, 4, 0,  83},
        {"\x1b[5~",    false, 4, 0,  73},
        {"\x1b[6~x",   false, 4, 0,  81},
        {"\x1bOP",     false, 3, 0,  59},
        {"\x1b[15~",   false, 5, 0,  63},
        {"\x1b[21~",   false, 5, 0,  68},
        {"\x1b[[E",    false, 4, 0,  63},  // Linux console F5
        {"\x1b[99~",   false, 5, -1, 0},   // a key we do not have: dropped whole
        {"\x1b[",      false, 0, -1, 0},   // more may come
        {"\x1b",       false, 0, -1, 0},
        {"\x1b",       true,  1, 27, 1},   // a lone Esc at the end of the input
        {"\x1b[",      true,  1, 27, 1},
        {"\x1b[1;",    true,  1, 27, 1},
        {"\x1bx",      false, 1, 27, 1},   // Esc, then x as its own key
        {"\x1b\x1b[A", false, 1, 27, 1},
        {"q",          false, 1, 'q', 0},
        {"\r",         false, 1, 13, 0},
    };
    for (const Decoded& c : cases) {
        // The length is found by the closing zero of the literal, so a row cannot hold a zero
        // byte.
        std::string bytes = c.bytes;
        TerminalKey key = decodeTerminalKey(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                                            c.complete, true);
        EXPECT_EQ(key.consumed, c.consumed) << testing::PrintToString(bytes);
        EXPECT_EQ(key.hasKey ? key.key.ascii : -1, c.ascii) << testing::PrintToString(bytes);
        // The scan code is compared for extended keys, where it is the sole thing that tells one
        // key from another. The others are told apart by their ascii code.
        if (key.hasKey && c.ascii == 0) {
            EXPECT_EQ(key.key.scan, c.scan) << testing::PrintToString(bytes);
        }
    }
    const uint8_t backspace[] = {0x7F};
    EXPECT_EQ(decodeTerminalKey(backspace, 1, false, true).key.ascii, 8);       // a terminal's Backspace
    EXPECT_EQ(decodeTerminalKey(backspace, 1, false, false).key.ascii, 0x7F);   // plain bytes stay as they are
}

// A Pc whose standard input is a pipe that already holds the bytes and is closed.
std::unique_ptr<Pc> pcReadingBytes(const std::string& bytes) {
    auto pc = std::make_unique<Pc>();
    pc->kind = ProgramKind::printer;
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // The bytes are written before anything reads, so they must fit into the pipe's own buffer; a
    // longer text would block here.
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Closing the writing end turns the end of the bytes into an end of input. Were it left open,
    // a read past the last byte would wait for ever.
    close(fds[1]);
    // The reading end stays open for the Pc, and the test that asked for it closes it when done.
    pc->terminal.inputFd = fds[0];
    return pc;
}

// The bytes hold four keys: 'a', Down as a three-byte sequence, 'z', and an ESC with nothing
// behind it. That last one can be told from the start of a sequence just because the input has
// ended.
TEST(TerminalKeys, StandardInputKeysThenEscAtTheEnd) {
    auto pc = pcReadingBytes("a\x1b[Bz\x1b");
    EXPECT_TRUE(consoleKeyTest(*pc));
    EXPECT_EQ(consoleKeyRead(*pc), 'a');
    EXPECT_EQ(consoleKeyRead(*pc), 0);
    EXPECT_TRUE(consoleKeyTest(*pc));  // the scan code is still waiting
    EXPECT_EQ(consoleKeyRead(*pc), scanDown);
    EXPECT_EQ(consoleKeyReadWhole(*pc), 'z');
    EXPECT_EQ(consoleKeyRead(*pc), 27);  // the lone ESC byte
    EXPECT_FALSE(consoleKeyTest(*pc));   // end of input: nothing waits, and no hang
    // No byte stands behind this Esc or the next one. The end of the input answers in the same way
    // however often it is read, so a program that waits for Esc can leave its loop.
    EXPECT_EQ(consoleKeyRead(*pc), 27);  // a read gives Esc
    EXPECT_EQ(consoleKeyRead(*pc), 27);
    close(pc->terminal.inputFd);
}

TEST(TerminalKeys, WholeKeyReadTakesBothCodes) {
    auto pc = pcReadingBytes("\x1b[5~q");
    // PgUp gives 0 here, and its scan code 73 is thrown away in the same call. With consoleKeyRead
    // the next read would have returned 73 instead of 'q'.
    EXPECT_EQ(consoleKeyReadWhole(*pc), 0);
    EXPECT_EQ(consoleKeyRead(*pc), 'q');
    close(pc->terminal.inputFd);
}

// ---- the script --------------------------------------------------------------------------

std::unique_ptr<Pc> scriptedPc(const std::string& text, bool mouse = true) {
    auto pc = std::make_unique<Pc>();
    pc->programName = "test";
    // Without an installed mouse the script's mouse lines have no effect, so this choice changes
    // how the same text plays.
    pc->mouse.installed = mouse;
    std::string error;
    // This is an EXPECT because a Google Test ASSERT returns without a value and cannot stand in a
    // function that returns a pointer.
    EXPECT_TRUE(scriptParse(pc->script, text, "s.txt", error)) << error;
    return pc;
}

// Makes the queries in turn and writes what each answered: T "w" or "-", R the code,
// B "b" and the buttons, P the pointer "@x,y"; "END" when the run would end there.
std::string ask(Pc& pc, std::string_view queries) {
    std::string answers;
    for (char query : queries) {
        if (query == ' ') continue;
        // Both strings are new for each query. A script function fills stop with a reason when the
        // input asked for can never come, and leaves it empty otherwise.
        std::string stop, answer;
        if (query == 'T') answer = scriptAnswerKeyTest(pc, stop) ? "w" : "-";
        if (query == 'R') answer = std::to_string(scriptAnswerKeyRead(pc, stop));
        if (query == 'B') {
            scriptAnswerButtonRead(pc, stop);
            // The buttons are a sum of bits, left 1, right 2 and middle 4, so right and middle
            // held together give "b6".
            answer = "b" + std::to_string(pc.mouse.buttons);
        }
        // P looks at the stored pointer and calls no script function, so it can be put anywhere in
        // a scenario without running a line.
        if (query == 'P') answer = "@" + std::to_string(pc.mouse.x) + "," + std::to_string(pc.mouse.y);
        if (!answers.empty()) answers += ' ';
        // This is checked before the answer is added, so the query that ends the run leaves "END"
        // and no value, and the queries after it are not made.
        if (!stop.empty()) return answers + "END";
        answers += answer;
    }
    return answers;
}

// Answers are grouped by passes with extra blanks; ask writes single ones.
std::string squeezeBlanks(std::string_view text) {
    // A blank is kept just when a character other than a blank stands before it, so "b0 -  b0"
    // becomes "b0 - b0". A blank at the very end would be kept, and then not match, so no answers
    // may end in one.
    std::string squeezed;
    for (char c : text)
        if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
    return squeezed;
}

// One script and the queries made against it. Queries and answers use the letters of ask, with one
// answer for each query up to a possible "END".
struct Scenario {
    const char* what;
    const char* script;
    const char* queries;
    const char* answers;
    bool mouse = true;
};

// The first row, traced: T finds no key and answers "-", and after that the line "key d" puts its
// key in. The next T answers "w" and R gives 100, the code of 'd'. Only then can "key e" run, at
// the next empty test. When both are read, one more empty test is allowed, and the second one ends
// the run.
TEST(Script, Rules) {
    // More numbers to follow: "polls 2" gives three empty tests between two keys, two for the
    // count and one that delivers the key. A single "press" answers b1 twice and then ends the
    // run, because no release can follow; a T in between starts that wait again. After close the
    // Esc code 27 comes back without end and "key b" is not reached.
    const Scenario scenarios[] = {
        // rules 2 and 3: a key arrives after a test that found nothing, and the script waits until it is read
        {"key read in the pass after its test", "key d\nkey e",
         "B T  B T R  B T  B T R  B T  B T", "b0 -  b0 w 100  b0 -  b0 w 101  b0 -  b0 END"},
        {"a test with a key in the buffer runs nothing", "key a\nkey b", "T T T R T", "- w w 97 -"},
        {"neutral lines at the head run first", "type a\ntype b\nkey c\nkey d", "T R R R T T", "- 97 98 99 - w"},
        {"extended key: two reads, waiting in between", "key Up\nkey x", "T R T R T T", "- 0 w 72 - w"},
        {"polls N adds N empty tests", "key a\npolls 2\nkey b", "T T R T T T T R", "- w 97 - - - w 98"},
        {"polls 0 is passed over", "polls 0\nkey a", "T T", "- w"},
        {"typed keys stay while a count runs", "type x\npolls 2\nkey y", "T T R T T T", "- w 120 - - w"},
        {"a test does not run mouse lines", "mouse 5 5\nkey a", "T T B P T", "- - b0 @5,5 -"},
        // rule 4: button reads
        {"click: mouse, press, release", "mouse 10 20\npress\nrelease", "B P B", "b1 @10,20 b0"},
        {"no button read while a key line's key is unread", "key a\nmouse 5 5\npress",
         "T B P T R B P", "- b0 @0,0 w 97 b1 @5,5"},
        {"a press after a release waits for a key query", "press\nrelease\npress\nrelease",
         "B B B B T B B", "b1 b0 b0 b0 - b1 b0"},
        {"a waiting read runs a press after a release", "press\nrelease\npress\nkey a", "B B R B", "b1 b0 97 b1"},
        {"buttons add up until released", "press right\npress middle\npress\nrelease", "B B B B", "b2 b6 b7 b0"},
        {"button reads stop at keyboard lines", "key a\npress", "B B T", "b0 b0 -"},
        {"no button read during a running count", "polls 2\npress", "T B T B T B", "- b0 - b1 - b1"},
        {"key and click in one pass", "mouse 600 30\ntype q\npress\nrelease\npress\nrelease",
         "B P B B T R  B B B T", "b1 @600,30 b0 b0 w 113  b1 b0 b0 -"},
        // rule 5: a waiting read runs every kind of line and drops a count
        {"read runs all lines to the next key", "mouse 7 8\npress\npolls 3\nkey z", "R P B", "122 @7,8 b1"},
        {"read drops a running count", "polls 5\nkey a\nkey b", "T R T T", "- 97 - w"},
        // rule 1: without a mouse driver mouse lines are neutral and do nothing
        {"mouse lines neutral without a driver", "mouse 5 5\npress\nkey a", "T P T", "- @0,0 w", false},
        // rule 6: input that can never come ends the run
        {"read with no line left", "", "R", "END"},
        {"read that runs out of lines", "mouse 1 1", "R", "END"},
        {"second empty test ends", "key q", "T T R T B T", "- w 113 - b0 END"},
        {"a release that never comes", "press", "B B B", "b1 b1 END"},
        {"a key query resets the release wait", "press", "B B T B B", "b1 b1 - b1 END"},
        {"the release wait ends with lines left", "press\nkey a", "B B B", "b1 b1 END"},
        // rule 7: close holds Esc down
        {"close", "key a\nclose\nkey b", "T R T T R T T R R B T T T",
         "- 97 - w 27 - w 27 27 b0 - w w"},
        {"close releases the buttons", "press\nclose", "B T B B B", "b1 - b0 b0 b0"},
        // rule 8: the pointer starts at the corner and is clamped
        {"pointer clamped", "mouse -5 9999\nkey a\nmouse 700 -1", "P B P T R B P", "@0,0 b0 @0,479 - 97 b0 @639,0"},
    };
    // Each scenario gets a Pc of its own, since held buttons, a running count and unread keys
    // would otherwise carry over into the next.
    for (const Scenario& scenario : scenarios) {
        auto pc = scriptedPc(scenario.script, scenario.mouse);
        EXPECT_EQ(ask(*pc, scenario.queries), squeezeBlanks(scenario.answers)) << scenario.what;
    }
}

TEST(Script, FullBufferDropsKeyAndTypeLines) {
    std::string text;
    // This writes 16 lines, "type a" to "type p", one more than the buffer has places.
    for (int i = 0; i < 16; ++i) text += "type " + std::string(1, static_cast<char>('a' + i)) + "\n";
    text += "key z\nkey y\n";
    auto pc = scriptedPc(text);
    EXPECT_EQ(ask(*pc, "T"), "-");  // 15 typed keys fit, p and the key line's z are dropped
    // The keys are taken straight from the buffer and not through ask, because a scripted read
    // could run further lines and hide what the first test had stored.
    std::string reads;
    while (keyboardWaiting(pc->keyboard)) reads += static_cast<char>(keyboardRead(pc->keyboard));
    EXPECT_EQ(reads, "abcdefghijklmno");
    // The first test finds nothing and runs "key y", the second one sees it. Had the script gone
    // on waiting for the dropped z to be read, y would not arrive.
    EXPECT_EQ(ask(*pc, "T T"), "- w");  // nothing waits for the dropped z
}

TEST(Script, LinesThatCannotBeRead) {
    struct Bad {
        const char* text;
        const char* message;
    };
    const Bad bads[] = {
        {"key a\nkee b",            "s.txt:2: unknown command \"kee\""},
        {"\n\nkey F11",             "s.txt:3: unknown key \"F11\""},
        {"key",                     "s.txt:1: key needs a key"},
        {"key a b",                 "s.txt:1: unexpected \"b\""},
        {"mouse 1",                 "s.txt:1: mouse needs X and Y"},
        {"mouse 1 y",               "s.txt:1: mouse takes two whole numbers"},
        {"press left now",          "s.txt:1: unexpected \"now\""},
        {"press up",                "s.txt:1: press takes left, right or middle"},
        {"polls -1",                "s.txt:1: polls takes a count"},
        {"polls 2x",                "s.txt:1: polls takes a count"},
        {"snap",                    "s.txt:1: snap needs a file name"},
        {"release all",             "s.txt:1: unexpected \"all\""},
        {"close # ok\nclose now",   "s.txt:2: unexpected \"now\""},
    };
    for (const Bad& bad : bads) {
        Script script;
        std::string error;
        EXPECT_FALSE(scriptParse(script, bad.text, "s.txt", error)) << bad.text;
        // Searching backwards from position 0 can match at the start alone, so the message must
        // begin with the expected words but may go on after them.
        EXPECT_EQ(error.rfind(bad.message, 0), 0u) << error;
    }
}

TEST(Script, CommentsBlanksAndTheHashKey) {
    Script script;
    std::string error;
    // The first # after key is the key itself and the second starts a comment. The text also mixes
    // CR LF with plain line ends and indents with blanks and a tab, none of which may end up in a
    // word.
    ASSERT_TRUE(scriptParse(script, "# start\r\n\n  key #  # the hash key\r\n\tmouse 3 -4 #there\npolls 0\n", "s.txt",
                            error))
        << error;
    ASSERT_EQ(script.lines.size(), 3u);
    EXPECT_EQ(script.lines[0].key.ascii, '#');
    EXPECT_EQ(script.lines[0].lineNumber, 3);
    // The parser keeps -4 as it is. Clamping to the screen happens when the line runs, as the
    // scenario "pointer clamped" shows.
    EXPECT_EQ(script.lines[1].y, -4);
    EXPECT_EQ(script.lines[2].verb, ScriptVerb::polls);

    EXPECT_FALSE(scriptLoad(script, "/nonexistent-dir/script.txt", error));
    EXPECT_NE(error.find("/nonexistent-dir/script.txt"), std::string::npos);
}

// ---- the exits -------------------------------------------------------------------------

TEST(ScriptDeathTest, EndOfScriptEndsTheRunWithoutTracingTheQuery) {
    std::string tracePath = makeTempDir("script-end") + "/trace.txt";
    // The block runs in a child process, so its exit does not end the tests. What it leaves for
    // the parent is the exit status, the error output and the trace file.
    EXPECT_EXIT(
        {
            auto pc = scriptedPc("press");
            std::string error;
            traceOpen(pc->trace, tracePath, error);
            mouseButtons(*pc);
            mouseButtons(*pc);
            mouseButtons(*pc);
        },
        testing::ExitedWithCode(2), "test: input script ended");
    // The first read runs the press, the second may still wait for a release, and the third ends
    // the run. It had no answer to give, so it must not appear in the trace.
    EXPECT_EQ(readFile(tracePath), "mousebuttons 1\nmousebuttons 1\n");
    EXPECT_EXIT(consoleKeyRead(*scriptedPc("")), testing::ExitedWithCode(2), "input script ended");
}

TEST(Mouse, OperationsTraceAndFeedTheScript) {
    std::string tracePath = makeTempDir("mouse") + "/trace.txt";
    auto pc = scriptedPc("mouse 30 10\npress\nmouse 1 1\nrelease");
    std::string error;
    ASSERT_TRUE(traceOpen(pc->trace, tracePath, error));
    // A reset answers -1 when a mouse is installed and 0 when not, as the last Pc of this test
    // shows.
    EXPECT_EQ(mouseReset(*pc), -1);
    EXPECT_FALSE(pc->mouse.pointerShown);
    // One button read goes no further than one change of the buttons. It runs "mouse 30 10" and
    // "press" and stops there, so the position read next is still 30, 10 and not 1, 1.
    EXPECT_EQ(mouseButtons(*pc), 1);
    // Asking for the buttons also shows the pointer, which the reset had left hidden.
    EXPECT_TRUE(pc->mouse.pointerShown);
    EXPECT_EQ(mouseY(*pc), 10);  // no script lines run here
    EXPECT_EQ(mouseX(*pc), 30);
    mouseHide(*pc);
    EXPECT_FALSE(pc->mouse.pointerShown);
    EXPECT_EQ(mouseButtons(*pc), 0);
    consoleDelay(*pc, 0);
    consoleDelay(*pc, 350);
    EXPECT_EQ(pc->virtualMilliseconds, 350u);  // time is virtual under a script
    consoleWaitSeconds(*pc, 1);                // not traced
    // 350 from the delays and 1000 for the second waited make 1350. The clock is a counter here,
    // so the test itself does not wait.
    EXPECT_EQ(pc->virtualMilliseconds, 1350u);
    EXPECT_EQ(readFile(tracePath),
              "mousereset -1\nmousebuttons 1\nmousey 10\nmousex 30\nmousehide\nmousebuttons 0\ndelay 0\ndelay 350\n");

    auto absent = scriptedPc("mouse 5 5\npress", false);
    EXPECT_EQ(mouseReset(*absent), 0);
    EXPECT_EQ(mouseButtons(*absent), 0);
}

}  // namespace

// ---- start-up and the ends of a run, on the real programs ---------------------------------

namespace {

// Makes a new directory with a copy of the cube example, so a run there works on its own copy and
// finds nothing that an earlier run left.
std::string viewerDir(const std::string& name) {
    std::string dir = makeTempDir(name);
    writeFile(dir + "/object.xxx", readFile(std::string(SOURCE_DIR) + "/examples/cube/object.xxx"));
    return dir;
}

TEST(Start, BadSettingEndsBeforeAnythingIsWritten) {
    struct Bad {
        const char* variable;
        const char* value;
    };
    const Bad bads[] = {{"PC_ADAPTER", "svga"}, {"PC_VIDEO", "x11"}, {"PC_MOUSE", "yes"},
                        {"PC_LPT1_STATUS", "zz"}, {"PC_LPT1_FAULTS", "1:99"}};
    for (const char* program : {MORVEX_BIN, VOLMARK_BIN}) {
        for (const Bad& bad : bads) {
            std::string dir = viewerDir("bad-setting");
            // The first of two equal names is the one a program sees.
            RunResult run = runProgram(program, {"12"}, dir,
                                       {{bad.variable, bad.value}, {"PC_VIDEO", "none"},
                                        {"PC_TRACE", dir + "/trace.txt"}, {"PC_DISPLAY", dir + "/display"}});
            EXPECT_EQ(run.status, 2) << bad.variable;
            // Nothing may reach standard output, since the run has to end before the program
            // proper starts.
            EXPECT_EQ(run.out, "") << bad.variable;
            EXPECT_NE(run.err.find(bad.variable), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            // The trace path itself is good, so a missing file shows that the settings were
            // checked before the trace was opened.
            EXPECT_FALSE(std::filesystem::exists(dir + "/trace.txt")) << bad.variable;
        }
    }
}

TEST(Start, UnusableFilesEndWithStatusTwo) {
    struct Case {
        const char* what;
        const char* variable;
        const char* value;    // DIR stands for the run's directory
        const char* script;   // written to DIR/s.txt when not null
        const char* message;  // expected in the error line
    };
    const Case cases[] = {
        {"unreadable script line", "PC_SCRIPT", "s.txt", "key Enter\n# fine\njump 3\n", "s.txt:3:"},
        {"missing script", "PC_SCRIPT", "missing.txt", nullptr, "missing.txt"},
        {"unwritable trace", "PC_TRACE", "/nonexistent-dir/trace.txt", nullptr, "/nonexistent-dir/trace.txt"},
        {"unusable display memory", "PC_DISPLAY", "/nonexistent-dir/display", nullptr, "/nonexistent-dir/display"},
    };
    for (const Case& c : cases) {
        std::string dir = viewerDir("unusable");
        if (c.script) writeFile(dir + "/s.txt", c.script);
        // The tested variable comes first because the first of two equal names counts. In the
        // display row the bad PC_DISPLAY thus wins over the good one at the end.
        std::vector<std::pair<std::string, std::string>> env = {
            {c.variable, c.value}, {"PC_VIDEO", "none"}, {"PC_DISPLAY", dir + "/display"}};
        RunResult run = runProgram(MORVEX_BIN, {}, dir, env);
        EXPECT_EQ(run.status, 2) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        // The error line has to begin with the program's own name; position 0 restricts the search
        // to the start.
        EXPECT_EQ(run.err.rfind("morvex: ", 0), 0u) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    }
}

TEST(Start, RunsEndWhenInputCanNeverCome) {
    std::string dir = viewerDir("input-ends");
    // Two keys and nothing after them, so the program is still running when the script has no more
    // to give.
    writeFile(dir + "/s.txt", "key Enter\nkey d\n");
    RunResult scripted = runProgram(MORVEX_BIN, {}, dir,
                                    {{"PC_VIDEO", "none"}, {"PC_SCRIPT", "s.txt"}, {"PC_TRACE", "trace.txt"},
                                     {"PC_DISPLAY", dir + "/display"}});
    EXPECT_EQ(scripted.status, 2);
    EXPECT_NE(scripted.err.find("input script ended"), std::string::npos) << scripted.err;
    std::string trace = readFile(dir + "/trace.txt");
    // The trace is opened before the first device call, so the mouse reset must be its very first
    // line, even in a run that ends early.
    EXPECT_EQ(trace.rfind("mousereset -1\n", 0), 0u);
    EXPECT_EQ(trace.back(), '\n');  // complete to the last call

    // Without a script the console's keys run out: the title's wait drops the typed-ahead Enter,
    // and its key test in graphics mode then finds the end of input.
    RunResult console = runProgram(MORVEX_BIN, {}, dir, {{"PC_VIDEO", "none"}, {"PC_DISPLAY", dir + "/display"}}, "\r");
    EXPECT_EQ(console.status, 2);
    EXPECT_NE(console.err.find("morvex: input ended"), std::string::npos) << console.err;
}

TEST(Start, SnapWritesThePictureOrEndsTheRun) {
    std::string dir = viewerDir("snap");
    // Enter leaves the title's wait, the snapshot is taken on the way to the next key, and Esc
    // then ends the program normally with status 0.
    writeFile(dir + "/s.txt", "key Enter\nsnap title.png\nkey Esc\n");
    RunResult run = runProgram(MORVEX_BIN, {}, dir,
                               {{"PC_VIDEO", "none"}, {"PC_SCRIPT", "s.txt"}, {"PC_DISPLAY", dir + "/display"}});
    EXPECT_EQ(run.status, 0) << run.err;
    // These eight bytes are the signature that starts each PNG file; the picture itself is not
    // compared here.
    EXPECT_EQ(readFile(dir + "/title.png").substr(0, 8), "\x89PNG\r\n\x1a\n");

    writeFile(dir + "/s.txt", "key Enter\nsnap /nonexistent-dir/a.png\nkey Esc\n");
    run = runProgram(MORVEX_BIN, {}, dir,
                     {{"PC_VIDEO", "none"}, {"PC_SCRIPT", "s.txt"}, {"PC_DISPLAY", dir + "/display"}});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("s.txt:2: cannot write the snapshot \"/nonexistent-dir/a.png\""), std::string::npos)
        << run.err;
}

}  // namespace
