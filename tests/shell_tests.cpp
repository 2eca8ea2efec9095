// The model loader over model texts, and the viewer's start-up and failures as a user sees them.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/test_support.h"
#include "viewer/shell/model_loader.h"

namespace {

// The outcome and the report are dropped, so this suits only texts that must load.
std::vector<Member> membersOf(const std::string& text) { return parseModel(dosText(text)).model.members; }

// Node n is (10(n-1), 20(n-1), 7), so every node is distinct and 400 of them stay within 16 bits:
// the largest y is 7980.
std::string nodeLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(10 * i) + ", " + std::to_string(20 * i) + ", 7\n";
    return text;
}

// Joins each node to the next and the last to the first, so every number stays in 1..nodes; 800
// members over 400 nodes go round the ring twice.
std::string memberLines(int count, int nodes) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(i % nodes + 1) + ", " + std::to_string((i + 1) % nodes + 1) + "\n";
    return text;
}

// The count line and the two text lines that the loader discards before the first node.
std::string counted(int nodes, int members) {
    return std::to_string(nodes) + ", " + std::to_string(members) + "\nfree text\nfree text\n";
}

// The version is joined in as a string literal when the tests are compiled, so the expected text
// follows the build.
const std::string banner = "\n  Morvex version " MORVEX_VERSION "\n";
const std::string pressKey = "\n\n  Press a key to exit\n";
// Neither this text nor the next ends its line; whatever is printed after them begins with the
// line break.
const std::string limitsMessage = "\n  Total Nodes & Members exceeds the programs limits or\n  not enough memory";
const std::string pleaseWait = "\n  Please Wait - Getting Data";

// Runs the viewer headless in a directory with a script of input lines.
RunResult runViewerIn(const std::string& directory, const std::string& script,
                      std::vector<std::pair<std::string, std::string>> env = {}) {
    // Written anew for each run, so one directory can serve several runs with different keys.
    writeFile(directory + "/input.script", script);
    env.push_back({"PC_VIDEO", "none"});
    env.push_back({"PC_SCRIPT", directory + "/input.script"});
    env.push_back({"PC_DISPLAY", directory + "/display"});
    return runProgram(MORVEX_BIN, {}, directory, env);
}

}  // namespace

// One text and the members it must load as, in file order; the first field names the case when a
// check fails.
struct LoadCase {
    const char* what;
    std::string text;
    std::vector<Member> members;
};

// The expected ends follow from the node coordinates: an axis whose largest value is above 0 is
// shifted down by half of it, then divided by 10 with the fraction cut off. In the worked file z
// is 0 and 50, shifts by 25 to -25 and 25, and gives -2 and 2; x is 0 and 100 and gives -5 and 5.
TEST(ModelLoader, ReadsRecordsAsFormattedInputDoes) {
    const Member workedMember{-5, 0, -2, 5, 0, 2};
    // Less plain rows, traced: 1000 and 5 shift by 500 to 500 and -495, giving 50 and -49. 491 and
    // 509 become -9 and 9, both 0 after the division. Node 010 is the eighth, (70, 140, 7); the
    // axes shift by 45, 90 and 3, leaving 25, 50 and 4, so 2, 5, 0. The coordinate 0100 taken as
    // octal would be 64 and give 3 where 5 is wanted.
    const LoadCase cases[] = {
        {"worked file", "2, 1\nfree text\nfree text\n0, 0, 0\n100, 0, 50\n1, 2\n", {workedMember}},
        {"real fields in every form",
         "2, 1\na\nb\n0, 0, 0, 1.5, -2, +3., .25, 1e3, 2.5E-2, -0\n100, 0, 50, 0, 0, 0, 0, 0, 0, 0\n"
         "1, 2, 1.0, 2.0, 3.0, 4.0, 5.0, 6e+1\n",
         {workedMember}},
        {"records run over lines after their commas", "2, 1\na\nb\n0,\n0,\n  0\n100, 0,\n50 1,\n\n2", {workedMember}},
        {"truncation toward zero", "2, 1\na\nb\n1000, 0, 0\n5, 0, 0\n2, 1\n", {{-49, 0, 0, 50, 0, 0}}},
        {"an axis with nothing above 0 is not shifted", "2, 1\na\nb\n-7, 0, 0\n-70, 0, 0\n1, 2\n",
         {{0, 0, 0, -7, 0, 0}}},
        {"distinct file points that load alike", "3, 2\na\nb\n491, 0, 0\n509, 0, 0\n1000, 0, 0\n1, 3\n2, 3\n",
         {{0, 0, 0, 50, 0, 0}, {0, 0, 0, 50, 0, 0}}},
        {"text after the counts is the first discarded line", "2, 1 nodes and members\nsecond\n0, 0, 0\n100, 0, 50\n1, 2\n",
         {workedMember}},
        {"blank lines after the counts are skipped", "2, 1\n\n\n  \nfirst\nsecond\n0, 0, 0\n100, 0, 50\n1, 2\n",
         {workedMember}},
        {"without text lines the first two nodes are discarded",
         "2, 1\n0, 0, 0\n100, 0, 50\n30, 0, 0\n40, 10, 20\n1, 2\n", {{1, 0, -1, 2, 0, 1}}},
        {"CR LF line ends", "2, 1\r\nfree text\r\nfree text\r\n0, 0, 0\r\n100, 0, 50\r\n1, 2\r\n", {workedMember}},
        {"node numbers in base notation: 010 is 8, 0x0A is 10", counted(10, 2) + nodeLines(10) + "010, 0x0A\n0X1, 01\n",
         {{2, 5, 0, 4, 9, 0}, {-4, -9, 0, -4, -9, 0}}},
        {"node coordinates are always decimal", "2, 1\na\nb\n0100, 0, 0\n0, 0, 0\n1, 2\n",
         {{5, 0, 0, -5, 0, 0}}},
    };
    for (const LoadCase& c : cases) {
        ModelParse parse = parseModel(dosText(c.text));
        EXPECT_EQ(parse.outcome, LoadOutcome::loaded) << c.what;
        // The loop below indexes both lists by the expected size, so a difference in length has to
        // end the test here.
        ASSERT_EQ(parse.model.members.size(), c.members.size()) << c.what;
        EXPECT_EQ(parse.model.memberCount, static_cast<int16_t>(c.members.size())) << c.what;
        for (size_t i = 0; i < c.members.size(); ++i) {
            const Member& got = parse.model.members[i];
            const Member& want = c.members[i];
            EXPECT_TRUE(got.startX == want.startX && got.startY == want.startY && got.startZ == want.startZ &&
                        got.endX == want.endX && got.endY == want.endY && got.endZ == want.endZ)
                << c.what << ", member " << i << ": " << got.startX << " " << got.startY << " " << got.startZ << " "
                << got.endX << " " << got.endY << " " << got.endZ;
        }
        // Even the odd spellings among these texts are valid input and must bring no warning.
        EXPECT_EQ(loadWarning(parse, "object.xxx"), "") << c.what;
    }
}

// A discard takes up to 119 characters with the line break counted in, and two discards come
// before the node. Of 150 characters the first takes 119 and the second the other 31 with their
// break; 118 and a break fill one exactly.
TEST(ModelLoader, DiscardsAtMost119CharactersOfALine) {
    // The single node at x 40 loads as 2; a discard that ate it would leave the count line's 1 as x.
    const std::string node = "40, 0, 0\n1, 1\n";
    // A long line's rest is the second discarded line.
    EXPECT_EQ(membersOf("1, 1\n" + std::string(150, 'x') + "\n" + node).front().startX, 2);
    // 118 characters and the line break are one whole discard.
    EXPECT_EQ(membersOf("1, 1\n" + std::string(118, 'y') + "\nsecond\n" + node).front().startX, 2);
    // 119 characters and the line break: the line break alone is the second discard.
    EXPECT_EQ(membersOf("1, 1\n" + std::string(119, 'z') + "\n" + node).front().startX, 2);
}

TEST(ModelLoader, ReadsTheFileAsDosTextMode) {
    // Only a CR directly before an LF goes: the one between b and c stays, and of the two before
    // the last LF the first stays.
    EXPECT_EQ(dosText("a\r\nb\rc\r\r\n"), "a\nb\rc\r\n");
    // The literal is split after the Ctrl-Z because a hex escape takes in every hex digit that
    // follows, here the 3.
    EXPECT_EQ(dosText(std::string("1, 2\n\x1a" "3, 4\n")), "1, 2\n");
    // Ctrl-Z before the second member: it is missing.
    ModelParse parse = parseModel(dosText("2, 2\na\nb\n0, 0, 0\n100, 0, 50\n1, 2\n\x1a" "2, 1\n"));
    // The counts promise two members, but only the one before the Ctrl-Z is there to read.
    EXPECT_EQ(parse.model.memberCount, 1);
    EXPECT_TRUE(parse.report.endedEarly);
}

TEST(ModelLoader, LimitsAreCheckedOnTheCounts) {
    // The largest counts that are accepted, with every record present.
    ModelParse full = parseModel(counted(400, 800) + nodeLines(400) + memberLines(800, 400));
    EXPECT_EQ(full.outcome, LoadOutcome::loaded);
    EXPECT_EQ(full.model.nodeCount, 400);
    EXPECT_EQ(full.model.memberCount, 800);
    // These texts stop after the discarded lines, yet the outcome is the limit and not missing
    // records: the counts alone decide.
    EXPECT_EQ(parseModel(counted(401, 800)).outcome, LoadOutcome::overLimits);
    EXPECT_EQ(parseModel(counted(400, 801)).outcome, LoadOutcome::overLimits);
    EXPECT_EQ(parseModel("70000, 1\n").outcome, LoadOutcome::overLimits);  // clamped to 32767
}

// The members field is how many must stay, not how many the file promises; the warning is the text
// between the file name and the line end.
struct BadCase {
    const char* what;
    std::string text;
    LoadOutcome outcome;
    size_t members;
    std::string warning;
};

// Damaged records still give a loaded model made of the members that can be used; only negative
// counts are refused here, with no storage.
TEST(ModelLoader, BadInputGivesAUsableModelOrAClearRefusal) {
    const std::string twoNodes = "2, 2\na\nb\n0, 0, 0\n100, 0, 50\n";
    // The two binary texts state their lengths, 18 and 19, because they hold zero bytes at which a
    // plain literal would end. In the row with the semicolon, reading stops there, so the good
    // record 2, 1 after it is lost too and 2 of 2 are left out. 0x12345 is 74565, which is clamped
    // to 32767 and is then outside 1..2, so that one number is reported under both headings.
    const BadCase cases[] = {
        {"node numbers outside 1..nodeCount", twoNodes + "1, 3\n2, 1\n", LoadOutcome::loaded, 1,
         "members left out: 1 of 2 (node number missing or outside 1..2)"},
        {"node number 0 and negative", twoNodes + "0, 1\n-1, 2\n", LoadOutcome::loaded, 0,
         "members left out: 2 of 2 (node number missing or outside 1..2)"},
        {"a member record that does not fit stops the rest", twoNodes + "1; 2\n2, 1\n", LoadOutcome::loaded, 0,
         "members left out: 2 of 2 (node number missing or outside 1..2)"},
        {"a file that ends in the members", twoNodes + "1, 2\n", LoadOutcome::loaded, 1,
         "members left out: 1 of 2 (node number missing or outside 1..2); the file ends before its last record"},
        {"a file that ends in the nodes", "3, 1\na\nb\n0, 0, 0\n", LoadOutcome::loaded, 0,
         "members left out: 1 of 1 (node number missing or outside 1..3); node records without three "
         "coordinates: 2 (taken as 0); the file ends before its last record"},
        {"numbers beyond 16 bits are clamped", "2, 1\na\nb\n99999, 0, -40000\n0, 0, 0\n1, 2\n", LoadOutcome::loaded,
         1, "numbers beyond 16 bits clamped: 2"},
        {"a huge node number", twoNodes + "1, 2\n1, 0x12345\n", LoadOutcome::loaded, 1,
         "members left out: 1 of 2 (node number missing or outside 1..2); numbers beyond 16 bits clamped: 1"},
        {"negative node count", "-5, 1\na\nb\n", LoadOutcome::noStorage, 0, "negative node count -5"},
        {"negative member count", "1, -1\na\nb\n1, 1, 1\n", LoadOutcome::noStorage, 0, "negative member count -1"},
        {"empty file", "", LoadOutcome::loaded, 0, "the first line holds no node and member counts"},
        {"binary garbage", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe,,\n\n,-", 18), LoadOutcome::loaded, 0,
         "the first line holds no node and member counts"},
        {"garbage after plausible counts", std::string("3, 3\na\nb\n\xff\xfe\x00garbage", 19), LoadOutcome::loaded, 0,
         "members left out: 3 of 3 (node number missing or outside 1..3); node records without three "
         "coordinates: 3 (taken as 0)"},
    };
    for (const BadCase& c : cases) {
        ModelParse parse = parseModel(dosText(c.text));
        EXPECT_EQ(parse.outcome, c.outcome) << c.what;
        EXPECT_EQ(parse.model.members.size(), c.members) << c.what;
        // The count must follow the members that were kept, not the number on the first line.
        EXPECT_EQ(parse.model.memberCount, static_cast<int16_t>(parse.model.members.size())) << c.what;
        std::string warning = loadWarning(parse, "object.xxx");
        // All complaints about a file share one line, joined by semicolons, behind the program's
        // and the file's name.
        EXPECT_EQ(warning, c.warning.empty() ? "" : "morvex: object.xxx: " + c.warning + "\n") << c.what;
    }
    // The member that stays is whole: node 2 to node 1.
    ModelParse partial = parseModel(twoNodes + "1, 3\n2, 1\n");
    // The member left out leaves no gap, so the one that stays is at index 0. Node 2 has x 100,
    // which shifts by 50 and gives 5; node 1 gives -5.
    EXPECT_EQ(partial.model.members[0].startX, 5);
    EXPECT_EQ(partial.model.members[0].endX, -5);
}

TEST(ModelLoader, FindsTheFileUnderAnySpellingInOrder) {
    // All lower case comes first, then all upper case, then the mixed spellings; a shorter name
    // such as object.xx is no match.
    EXPECT_EQ(modelFileCandidates({"b", "Object.Xxx", "OBJECT.XXX", "object.xxx", "oBJECT.XXX", "object.xx"}),
              (std::vector<std::string>{"object.xxx", "OBJECT.XXX", "Object.Xxx", "oBJECT.XXX"}));
    // The whole name has to match, so an ending or a letter added to it rules a file out.
    EXPECT_EQ(modelFileCandidates({"OBJECT.XXX.bak", "xobject.xxx"}), std::vector<std::string>{});
}

TEST(ViewerStartup, MissingModelFileEndsAfterItsMessageAndAKey) {
    std::string dir = makeTempDir("no-model");
    std::filesystem::create_directory(dir + "/Object.xxx");  // a folder of that name is no model
    RunResult run = runViewerIn(dir, "key x\n");
    // The single key in the script answers the closing prompt; without it the run would have
    // nothing to end that wait.
    EXPECT_EQ(run.out, banner +
                           "\n  Unable to find data file in current directory - change to"
                           "\n  the directory where MORVEX.EXE is located and try again" +
                           pressKey);
    EXPECT_EQ(run.status, 1) << run.err;

    // The Windows notice asks for a key of its own, so this script holds two. One spelling of the
    // variable is present but empty and the other has a path, and the notice must still appear.
    RunResult windows = runViewerIn(dir, "key x\nkey y\n", {{"windir", ""}, {"WINDIR", "C:\\WINDOWS"}});
    EXPECT_EQ(windows.out, banner +
                               "\n\n  Windows detected - this program must be run full screen, it will"
                               "\n  not run in a windowed DOS box, the DOS session must also have"
                               "\n  graphics support enabled - press a key\n"
                               "\n  Unable to find data file in current directory - change to"
                               "\n  the directory where MORVEX.EXE is located and try again" +
                               pressKey);
    EXPECT_EQ(windows.status, 1) << windows.err;
}

TEST(ViewerStartup, ModelsOverTheLimitsAreRefusedBeforeReading) {
    std::string dir = makeTempDir("over-limits");
    // One count is over by one in each text while the other is at its limit, so each limit is
    // tried by itself. No records follow, and the wait message must not appear.
    for (const char* counts : {"401, 800\n", "400, 801\n"}) {
        writeFile(dir + "/OBJECT.XXX", counts);
        RunResult run = runViewerIn(dir, "key x\n");
        EXPECT_EQ(run.out, banner + limitsMessage + pressKey) << counts;
        EXPECT_EQ(run.status, 1) << counts << run.err;
    }
    writeFile(dir + "/OBJECT.XXX", "-3, 2\nnegative\n");
    RunResult negative = runViewerIn(dir, "key x\n");
    // A negative count is not over the limits, so the viewer gets as far as the wait message
    // before it refuses; the error output then names the count.
    EXPECT_EQ(negative.out, banner + pleaseWait + limitsMessage + pressKey);
    EXPECT_EQ(negative.err, "morvex: OBJECT.XXX: negative node count -3\n");
    EXPECT_EQ(negative.status, 1);
}

TEST(ViewerStartup, RunsTheExampleAndQuits) {
    std::string dir = makeTempDir("quit");
    std::filesystem::copy_file(SOURCE_DIR "/examples/truss/object.xxx", dir + "/object.xxx");
    // A key passes the title; two frames, then Quit.
    RunResult run = runViewerIn(dir, "key x\npolls 1\nkey q\n", {{"PC_TRACE", dir + "/trace"}, {"PC_MOUSE", "0"}});
    // The banner is printed a second time when the viewer ends normally.
    EXPECT_EQ(run.out, banner + pleaseWait + banner);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    std::string trace = readFile(dir + "/trace");
    // A search from the back limited to position 0 tests whether the trace begins with this text;
    // the mouse is switched off for the run.
    EXPECT_EQ(trace.rfind("mousereset 0\n", 0), 0u) << trace.substr(0, 200);
    EXPECT_NE(trace.find("closegraph\n"), std::string::npos);
}

TEST(ViewerStartup, ShowsWhatItCanOfABadModelAndSaysWhatWasLeftOut) {
    std::string dir = makeTempDir("bad-model");
    // The second member names node 7 of 3 and has to be the only one left out.
    writeFile(dir + "/object.xxx", "3, 3\r\na\r\nb\r\n0, 0, 0\r\n100, 0, 0\r\n0, 100, 0\r\n1, 2\r\n2, 7\r\n3, 1\r\n");
    RunResult run = runViewerIn(dir, "key x\nkey q\n", {{"PC_MOUSE", "0"}, {"PC_TRACE", dir + "/trace"}});
    EXPECT_EQ(run.out, banner + pleaseWait + banner);
    EXPECT_EQ(run.err, "morvex: object.xxx: members left out: 1 of 3 (node number missing or outside 1..3)\n");
    EXPECT_EQ(run.status, 0);
    // Both members that stay are drawn in the first frame.
    std::string trace = readFile(dir + "/trace");
    // The first frame is the trace from this delay to the next one; if no other follows, the cut
    // runs to the end of the trace.
    size_t delay = trace.find("delay 5\n");
    ASSERT_NE(delay, std::string::npos);
    std::string frame = trace.substr(delay, trace.find("delay", delay + 1) - delay);
    int lines = 0;
    // The leading line break ties the match to the start of a trace line, so the word inside
    // another entry is not counted.
    for (size_t at = frame.find("\nline "); at != std::string::npos; at = frame.find("\nline ", at + 1)) ++lines;
    EXPECT_EQ(lines, 2) << frame;
}

TEST(ExampleModels, CommittedFilesAreWhatTheGeneratorWrites) {
    std::string dir = makeTempDir("examples");
    RunResult run = runProgram(TOOLS_DIR "/make-examples", {dir}, "", {});
    // Without the generator's files the comparisons below would mean nothing, so a failed run ends
    // the test.
    ASSERT_EQ(run.status, 0) << run.err;
    struct Expected {
        const char* name;
        int16_t nodes, members, distinctPoints;
    };
    // The last number is how many different points remain after loading. It equals the node count
    // in all three models, so no two nodes fall together in the division and every node is used by
    // a member.
    for (Expected e : {Expected{"cube", 8, 12, 8}, {"triangles", 162, 480, 162}, {"truss", 400, 800, 400}}) {
        std::string committed = readFile(std::string(SOURCE_DIR "/examples/") + e.name + "/object.xxx");
        EXPECT_EQ(readFile(dir + "/" + e.name + "/object.xxx"), committed) << e.name;
        ModelParse parse = parseModel(dosText(committed));
        EXPECT_EQ(parse.model.nodeCount, e.nodes) << e.name;
        EXPECT_EQ(parse.model.memberCount, e.members) << e.name;
        EXPECT_EQ(loadWarning(parse, e.name), "");
        std::vector<std::tuple<int16_t, int16_t, int16_t>> points;
        for (const Member& m : parse.model.members) {
            points.emplace_back(m.startX, m.startY, m.startZ);
            points.emplace_back(m.endX, m.endY, m.endZ);
        }
        // Removing duplicates only looks at neighbours, so the points are sorted first. The cube's
        // 12 members give 24 ends, which fold to 8 points.
        std::sort(points.begin(), points.end());
        EXPECT_EQ(std::unique(points.begin(), points.end()) - points.begin(), e.distinctPoints) << e.name;
    }
}
