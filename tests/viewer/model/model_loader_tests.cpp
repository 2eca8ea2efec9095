// The model loader: model texts as formatted input reads them, the file as DOS text mode
// reads it, a block at a time and only as far as the counts call for.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reference/dos_text.h"
#include "tests/test_support.h"
#include "viewer/model/model_source.h"
#include "viewer/model/model_text.h"

namespace {

std::vector<Member> membersOf(const std::string& text) { return parseModel(dosText(text)).model.members; }

std::string nodeLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(10 * i) + ", " + std::to_string(20 * i) + ", 7\n";
    return text;
}

std::string memberLines(int count, int nodes) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(i % nodes + 1) + ", " + std::to_string((i + 1) % nodes + 1) + "\n";
    return text;
}

std::string counted(int nodes, int members) {
    return std::to_string(nodes) + ", " + std::to_string(members) + "\nfree text\nfree text\n";
}

}  // namespace

struct LoadCase {
    const char* what;
    std::string text;
    std::vector<Member> members;
};

TEST(ModelLoader, ReadsRecordsAsFormattedInputDoes) {
    const Member workedMember{-5, 0, -2, 5, 0, 2};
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
        EXPECT_EQ(loadWarning(parse, "object.xxx"), "") << c.what;
    }
}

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

// A mesh's name goes into the title line of the model written from it; however long the name,
// the line stays within what the loader discards, so every member is loaded.
TEST(ModelLoader, AModelFromAMeshWithALongNameLoadsEveryMember) {
    const std::string dir = makeTempDir("long-name");
    const std::string tetrahedron = "v 0 0 0\nv 100 0 0\nv 0 100 0\nv 0 0 100\nf 1 2 3\nf 1 2 4\nf 1 3 4\nf 2 3 4\n";
    for (size_t length : {size_t(20), size_t(88), size_t(120), size_t(240)}) {
        const std::string name = std::string(length, 'n') + ".obj";
        writeFile(dir + "/" + name, tetrahedron);
        RunResult import = runProgram(std::string(TOOLS_DIR) + "/morvex-import", {name, "-o", "out.xxx"}, dir, {});
        ASSERT_EQ(import.status, 0) << length << ": " << import.err;
        const std::string text = readFile(dir + "/out.xxx");
        std::istringstream lines(text);
        std::string counts, title;
        std::getline(lines, counts);
        std::getline(lines, title);
        EXPECT_LT(title.size(), 119u) << length;
        const ModelParse parse = parseModel(dosText(text));
        EXPECT_EQ(parse.outcome, LoadOutcome::loaded) << length;
        EXPECT_EQ(parse.model.memberCount, 6) << length;
        EXPECT_EQ(parse.memberRecords, 6) << length;
        EXPECT_EQ(loadWarning(parse, "out.xxx"), "") << length;
    }
}

TEST(ModelLoader, ReadsTheFileAsDosTextMode) {
    EXPECT_EQ(dosText("a\r\nb\rc\r\r\n"), "a\nb\rc\r\n");
    EXPECT_EQ(dosText(std::string("1, 2\n\x1a" "3, 4\n")), "1, 2\n");
    // Ctrl-Z before the second member: it is missing.
    ModelParse parse = parseModel(dosText("2, 2\na\nb\n0, 0, 0\n100, 0, 50\n1, 2\n\x1a" "2, 1\n"));
    EXPECT_EQ(parse.model.memberCount, 1);
    EXPECT_TRUE(parse.report.endedEarly);
}

TEST(ModelLoader, LimitsAreCheckedOnTheCounts) {
    ModelParse full = parseModel(counted(400, 800) + nodeLines(400) + memberLines(800, 400));
    EXPECT_EQ(full.outcome, LoadOutcome::loaded);
    EXPECT_EQ(full.model.nodeCount, 400);
    EXPECT_EQ(full.model.memberCount, 800);
    EXPECT_EQ(parseModel(counted(401, 800)).outcome, LoadOutcome::overLimits);
    EXPECT_EQ(parseModel(counted(400, 801)).outcome, LoadOutcome::overLimits);
    EXPECT_EQ(parseModel("70000, 1\n").outcome, LoadOutcome::overLimits);  // clamped to 32767
}

struct BadCase {
    const char* what;
    std::string text;
    LoadOutcome outcome;
    size_t members;
    std::string warning;
};

TEST(ModelLoader, BadInputGivesAUsableModelOrAClearRefusal) {
    const std::string twoNodes = "2, 2\na\nb\n0, 0, 0\n100, 0, 50\n";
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
        EXPECT_EQ(parse.model.memberCount, static_cast<int16_t>(parse.model.members.size())) << c.what;
        std::string warning = loadWarning(parse, "object.xxx");
        EXPECT_EQ(warning, c.warning.empty() ? "" : "morvex: object.xxx: " + c.warning + "\n") << c.what;
    }
    // The member that stays is whole: node 2 to node 1.
    ModelParse partial = parseModel(twoNodes + "1, 3\n2, 1\n");
    EXPECT_EQ(partial.model.members[0].startX, 5);
    EXPECT_EQ(partial.model.members[0].endX, -5);
}

TEST(ModelLoader, FindsTheFileUnderAnySpellingInOrder) {
    EXPECT_EQ(modelFileCandidates({"b", "Object.Xxx", "OBJECT.XXX", "object.xxx", "oBJECT.XXX", "object.xx"}),
              (std::vector<std::string>{"object.xxx", "OBJECT.XXX", "Object.Xxx", "oBJECT.XXX"}));
    EXPECT_EQ(modelFileCandidates({"OBJECT.XXX.bak", "xobject.xxx"}), std::vector<std::string>{});
}

namespace {

// Everything a parse gives, as one text that a mismatch shows in full.
std::string describe(const ModelParse& parse) {
    const LoadReport& r = parse.report;
    std::ostringstream text;
    text << "outcome " << int(parse.outcome) << ", nodes " << parse.model.nodeCount << ", records "
         << parse.memberRecords << ", members " << parse.model.memberCount << ":";
    for (const Member& m : parse.model.members) {
        for (int16_t v : {m.startX, m.startY, m.startZ, m.endX, m.endY, m.endZ}) text << " " << v;
        text << ";";
    }
    for (int v : {int(r.countsUnread), r.membersLeftOut, r.nodesIncomplete, r.numbersClamped, int(r.endedEarly),
                  int(r.negativeNodeCount), int(r.negativeMemberCount)}) {
        text << " " << v;
    }
    return text.str();
}

ModelParse parseFileAt(const std::string& path, long* readUpTo = nullptr) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    ModelParse parse = parseModelFile(file);
    if (readUpTo) *readUpTo = std::ftell(file);
    std::fclose(file);
    return parse;
}

constexpr size_t block = 65536;  // what the loader reads at a time

// A model text whose white space before the first node runs up to `at`, so that what follows
// straddles the end of the loader's first block.
std::string paddedTo(size_t at, const std::string& head, const std::string& tail) {
    return head + std::string(at - head.size(), ' ') + tail;
}

}  // namespace

TEST(ModelLoader, ReadingTheFileGivesWhatReadingItsTextGives) {
    const std::string head = "2, 1\r\na\r\nb\r\n";
    const std::string nodes = "0, 0, 0\r\n100, 0, 50\r\n";
    const std::string cases[] = {
        "2, 1\r\nfree\r\ntext\r\n0, 0, 0\r\n100, 0, 50\r\n1, 2\r\n",
        "2, 2\na\nb\n0, 0, 0\n100, 0, 50\n1, 2\n\x1a" "2, 1\n",
        "a\r\nb\rc\r\r\n",
        "",
        "3, 1\r",
        counted(400, 800) + nodeLines(400) + memberLines(800, 400),
        // CR LF, a lone CR, Ctrl-Z, a number, a hexadecimal prefix and an exponent across the block's end
        paddedTo(block - 1, head, "\r\n" + nodes + "1, 2\r\n"),
        paddedTo(block - 1, head, "\r" + nodes + "1, 2\r\n"),
        paddedTo(block - 1, head, "\r\x1a" + nodes + "1, 2\r\n"),
        paddedTo(block, head, "\x1a" + nodes + "1, 2\r\n"),
        paddedTo(block - 2, head, "100, 0, 0\r\n1, 0, 50\r\n1, 2\r\n"),
        paddedTo(block - 1, head, "0x1F, 0, 0\r\n1, 0, 50\r\n1, 2\r\n"),
        paddedTo(block - 5, head, "1, 1, 1e+5\r\n1, 0, 50\r\n1, 2\r\n"),
        paddedTo(block - 4, head, "1, 1, 1.5e\r\n1, 0, 50\r\n1, 2\r\n"),
        paddedTo(2 * block + 7, head, nodes + "1, 2\r\n"),
        // a number that starts a block and runs to the file's end
        "110",
        paddedTo(block, head + nodes + "1,", "2"),
    };
    const std::string path = makeTempDir("file-read") + "/object.xxx";
    for (const std::string& text : cases) {
        writeFile(path, text);
        EXPECT_EQ(describe(parseFileAt(path)), describe(parseModel(dosText(text)))) << "text of " << text.size();
    }
}

// A cube at the head of a 1 GiB file (the rest a hole that reads as zero bytes): the loader
// reads its first block only, and a child whose address space can grow by far less than the
// file loads the cube as usual.
TEST(ModelLoader, AHugeFileIsReadOnlyAsFarAsTheCountsCallFor) {
    const std::string dir = makeTempDir("huge-model");
    const std::string path = dir + "/object.xxx";
    const std::string cube = readFile(SOURCE_DIR "/examples/cube/object.xxx");
    writeFile(path, cube);
    ASSERT_EQ(truncate(path.c_str(), off_t(1) << 30), 0);

    long readUpTo = 0;
    const ModelParse parse = parseFileAt(path, &readUpTo);
    EXPECT_EQ(describe(parse), describe(parseModel(dosText(cube))));
    EXPECT_EQ(parse.model.memberCount, 12);
    EXPECT_LE(readUpTo, long(block));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The limit is set after start-up, so that a sanitizer's own reservations stay outside it.
        long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm || std::fscanf(statm, "%ld", &pages) != 1) _exit(2);
        std::fclose(statm);
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
        const rlimit memory{limit, limit};
        if (setrlimit(RLIMIT_AS, &memory) != 0) _exit(3);
        const ModelParse limited = parseFileAt(path);
        _exit(limited.outcome == LoadOutcome::loaded && limited.model.memberCount == 12 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    // The real viewer on it, as a user starts it.
    writeFile(dir + "/script", "key Space\nkey Esc\n");
    const RunResult run = runProgram(MORVEX_BIN, {}, dir,
                                     {{"PC_VIDEO", "none"}, {"PC_SCRIPT", dir + "/script"}, {"PC_DISPLAY", dir + "/display"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("\n  Please Wait - Getting Data\n  Morvex version "), std::string::npos) << run.out;
}
