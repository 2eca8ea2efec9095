// The PC_SCRIPT engine: its rules, the lines it reads, and the end of a run it reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "pc/machine/console.h"
#include "pc/machine/mouse_driver.h"
#include "pc/machine/pc.h"
#include "tests/scripted_pc.h"
#include "tests/test_support.h"

namespace {

// Makes the queries in turn and writes what each answered: T "w" or "-", R the code,
// B "b" and the buttons, P the pointer "@x,y"; "END" when the run would end there.
std::string ask(Pc& pc, std::string_view queries) {
    std::string answers;
    for (char query : queries) {
        // Blanks in the queries only group them into passes for the reader. They ask nothing, and
        // the expected answers lose theirs in squeezeBlanks.
        if (query == ' ') continue;
        // Both start empty for every query, so a filled stop can only come from the query just
        // made.
        std::string stop, answer;
        // A key test leaves the key in the buffer and a read takes it out: with one key waiting,
        // "T T R T" gives "w w 97 -".
        if (query == 'T') answer = scriptAnswerKeyTest(pc.script, scriptDevices(pc), stop) ? "w" : "-";
        if (query == 'R') answer = std::to_string(scriptAnswerKeyRead(pc.script, scriptDevices(pc), stop));
        // The answer is taken from the mouse state after the call, since the script's lines change
        // that state while the read is answered. The buttons add up as bits: left 1, right 2,
        // middle 4, so all three held give b7.
        if (query == 'B') {
            scriptAnswerButtonRead(pc.script, scriptDevices(pc), stop);
            answer = "b" + std::to_string(pc.mouse.buttons);
        }
        // The pointer is looked at directly, without asking the script, so P runs no line and can
        // stand between two queries without changing what follows.
        if (query == 'P') answer = "@" + std::to_string(pc.mouse.x) + "," + std::to_string(pc.mouse.y);
        // The separator goes in before the check for the end, so "END" stands as a word of its own
        // after earlier answers, and alone when the first query ends the run. The queries after it
        // are not made.
        if (!answers.empty()) answers += ' ';
        if (!stop.empty()) return answers + "END";
        answers += answer;
    }
    return answers;
}

// Answers are grouped by passes with extra blanks; ask writes single ones.
std::string squeezeBlanks(std::string_view text) {
    // A blank is kept only after a character that is not one, so leading blanks vanish and "b0 -
    // b0" becomes "b0 - b0". One blank at the very end would stay, so the expected answers must
    // not end in one.
    std::string squeezed;
    for (char c : text)
        if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
    return squeezed;
}

// One script, the queries put to it in the letters of ask, and the answers expected in the same
// order, P and a final END included.
struct Scenario {
    const char* what;
    const char* script;
    const char* queries;
    const char* answers;
    bool mouse = true;
};

TEST(Script, Rules) {
    // The first scenario, traced: the first T finds nothing and lets d in, the next pass tests w
    // and reads 100, and e follows in the same way as 101. With no lines left, one more empty test
    // still answers "-", and the second one ends the run.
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
    for (const Scenario& scenario : scenarios) {
        // Each scenario gets a machine of its own, so no key, held button, pointer position or
        // running count carries over from the one before.
        auto pc = scriptedPc(scenario.script, scenario.mouse);
        EXPECT_EQ(ask(*pc, scenario.queries), squeezeBlanks(scenario.answers)) << scenario.what;
    }
}

TEST(Script, FullBufferDropsKeyAndTypeLines) {
    std::string text;
    // Sixteen lines, a to p: one more than the buffer holds.
    for (int i = 0; i < 16; ++i) text += "type " + std::string(1, static_cast<char>('a' + i)) + "\n";
    text += "key z\nkey y\n";
    auto pc = scriptedPc(text);
    EXPECT_EQ(ask(*pc, "T"), "-");  // 15 typed keys fit, p and the key line's z are dropped
    // This empties the buffer through the keyboard alone, without the script, so no further line
    // runs between the reads and the letters are just what the first test left there.
    std::string reads;
    while (keyboardWaiting(pc->keyboard)) reads += static_cast<char>(keyboardRead(pc->keyboard));
    EXPECT_EQ(reads, "abcdefghijklmno");
    // The first test finds the buffer empty and lets key y in, and the second finds it.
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
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix: the message may go on after the part given here.
        EXPECT_EQ(error.rfind(bad.message, 0), 0u) << error;
    }
}

TEST(Script, CommentsBlanksAndTheHashKey) {
    Script script;
    std::string error;
    // Line ends of both kinds, a tab, and a comment with no blank after its sign are mixed on
    // purpose. After "key" the first # is the key itself, and only the next one starts a comment.
    ASSERT_TRUE(scriptParse(script, "# start\r\n\n  key #  # the hash key\r\n\tmouse 3 -4 #there\npolls 0\n", "s.txt",
                            error))
        << error;
    ASSERT_EQ(script.lines.size(), 3u);
    EXPECT_EQ(script.lines[0].key.ascii, '#');
    EXPECT_EQ(script.lines[0].lineNumber, 3);
    // Parsing keeps the negative number; the pointer is clamped only when the line runs.
    EXPECT_EQ(script.lines[1].y, -4);
    EXPECT_EQ(script.lines[2].verb, ScriptVerb::polls);

    EXPECT_FALSE(scriptLoad(script, "/nonexistent-dir/script.txt", error));
    EXPECT_NE(error.find("/nonexistent-dir/script.txt"), std::string::npos);
}

// ---- the exits -------------------------------------------------------------------------

TEST(ScriptDeathTest, EndOfScriptEndsTheRunWithoutTracingTheQuery) {
    // The path is made out here because EXPECT_EXIT runs its statement in a child process:
    // variables set there are lost to this one, but the file remains to be read.
    std::string tracePath = makeTempDir("script-end") + "/trace.txt";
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
    // Three reads leave two lines: the first runs the press, the second repeats its answer, and
    // the third ends the run before it is traced.
    EXPECT_EQ(readFile(tracePath), "mousebuttons 1\nmousebuttons 1\n");
    // With no lines at all, a waiting read ends the run at once, with the same status 2.
    EXPECT_EXIT(consoleKeyRead(*scriptedPc("")), testing::ExitedWithCode(2), "input script ended");
}

}  // namespace
