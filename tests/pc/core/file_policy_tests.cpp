// The one policy for files the programs write (pc/file_policy), every writer against a
// table of hostile targets, the display file's locks and allocation, and a terminal as printer.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "pc/core/display_memory.h"
#include "pc/core/file_policy.h"
#include "pc/host/screen_file.h"
#include "pc/core/printer_port.h"
#include "pc/core/settings.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// These are separate executables, found through paths the build passes in as macros. The
// thumbnailer is looked for in the folder of MORVEX_BIN and not in TOOLS_DIR, so a build that
// moves the viewer has to move it along. cubeModel comes from the source tree and is only copied
// or read here.
const std::string pcDisplay = std::string(TOOLS_DIR) + "/pc-display";
const std::string escpRender = std::string(TOOLS_DIR) + "/escp-render";
const std::string importer = std::string(TOOLS_DIR) + "/morvex-import";
const std::string makeExamples = std::string(TOOLS_DIR) + "/make-examples";
const std::string cubeModel = std::string(SOURCE_DIR) + "/examples/cube/object.xxx";
const std::string thumbnailer = fs::path(MORVEX_BIN).parent_path() / "morvex-thumbnail";
// The words of a file no writer may touch. They differ from everything the tests have the writers
// put out, so a write through a link or a second name shows up as a plain difference in contents.
constexpr const char* precious = "the user's own words\n";

// The effective id counts, since it owns the files made here and decides whether chown may give
// them away. Device nodes are not judged by this: makeThing and makeHostile simply try mknod,
// because root inside a container can still be refused.
bool isRoot() { return geteuid() == 0; }

// ---- the policy itself ----------------------------------------------------------------------

// What stands at a path before a writer opens it.
enum class Thing { nothing, regularFile, linkToFile, linkToNowhere, linkToDevice, fifo, device, directory };

struct Ground {
    // An empty path means the thing could not be made on this machine; dir and mine are filled in
    // all the same.
    std::string dir, path, mine;
};

// Makes the thing at DIR/target (the user's file DIR/mine.txt behind links); false when this
// machine cannot make it (a device node needs root and a filesystem that allows it).
bool makeThing(Thing thing, const std::string& path, const std::string& mine) {
    // The switch has no default, so a compiler that warns about unhandled enum values points here
    // when a Thing is added; the return after it only serves values outside the enum.
    switch (thing) {
    case Thing::nothing: return true;
    case Thing::regularFile: writeFile(path, precious); return true;
    case Thing::linkToFile: return symlink(mine.c_str(), path.c_str()) == 0;
    // Nothing is ever made at far-end by the tests themselves. A writer that followed the dangling
    // link while creating its file would make it there, which is why callers check that far-end
    // does not exist.
    case Thing::linkToNowhere: return symlink((fs::path(path).parent_path() / "far-end").c_str(), path.c_str()) == 0;
    case Thing::linkToDevice: return symlink("/dev/null", path.c_str()) == 0;
    case Thing::fifo: return mkfifo(path.c_str(), 0600) == 0;
    case Thing::device: return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // like /dev/null
    case Thing::directory: return mkdir(path.c_str(), 0755) == 0;
    }
    return false;
}

// Every call gets a folder of its own, so what one case leaves behind cannot decide the next.
// Failure is reported by clearing path, not by an assertion, because a missing device node is a
// reason to skip and not to fail.
Ground groundWith(Thing thing, const std::string& name) {
    Ground ground;
    ground.dir = makeTempDir(name);
    ground.path = ground.dir + "/target";
    ground.mine = ground.dir + "/mine.txt";
    writeFile(ground.mine, precious);
    if (!makeThing(thing, ground.path, ground.mine)) ground.path.clear();
    return ground;
}

// The kind of what stands at the path now, links not followed.
mode_t kindAt(const std::string& path) {
    struct stat info;
    // With lstat a link counts as S_IFLNK whatever it leads to, so a link replaced by a regular
    // file is noticed. Nothing at the path gives 0, so comparing this before and after a refusal
    // also shows that no file was created.
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// Each row gets a fresh Ground, one open, and then the same checks: the expected errno, a refused
// target still of its old kind, and the user's file and far-end untouched whatever the outcome
// was.
TEST(FilePolicy, EachTargetOpensOnlyWhatItMeans) {
    struct Case {
        Thing thing;
        WriteTarget target;
        int error;  // 0: opened
    };
    // Three patterns to keep. A new file is refused with EEXIST even at a dangling link, as the
    // link itself takes the name. A link is followed only for fileOrDevice and only when it leads
    // to a device. ENXIO is what a FIFO without a reader gives to an open that does not wait. The
    // device node itself has a test of its own, since making one needs root.
    const Case cases[] = {
        {Thing::nothing,       WriteTarget::file,         0},
        {Thing::regularFile,   WriteTarget::file,         0},
        {Thing::linkToFile,    WriteTarget::file,         ELOOP},
        {Thing::linkToNowhere, WriteTarget::file,         ELOOP},
        {Thing::linkToDevice,  WriteTarget::file,         ELOOP},
        {Thing::fifo,          WriteTarget::file,         EPERM},
        {Thing::directory,     WriteTarget::file,         EISDIR},
        {Thing::nothing,       WriteTarget::newFile,      0},
        {Thing::regularFile,   WriteTarget::newFile,      EEXIST},
        {Thing::linkToNowhere, WriteTarget::newFile,      EEXIST},
        {Thing::nothing,       WriteTarget::fileOrDevice, 0},
        {Thing::regularFile,   WriteTarget::fileOrDevice, 0},
        {Thing::linkToFile,    WriteTarget::fileOrDevice, ELOOP},
        {Thing::linkToNowhere, WriteTarget::fileOrDevice, ELOOP},
        {Thing::linkToDevice,  WriteTarget::fileOrDevice, 0},
        {Thing::fifo,          WriteTarget::fileOrDevice, ENXIO},  // no reader
        {Thing::directory,     WriteTarget::fileOrDevice, EISDIR},
    };
    for (const Case& c : cases) {
        Ground ground = groundWith(c.thing, "policy");
        ASSERT_FALSE(ground.path.empty());
        mode_t before = kindAt(ground.path);
        WriteRules rules;
        rules.target = c.target;
        WriteOpening opening = openForWriting(ground.path, rules);
        // Placed after the open because the trace carries opening.reason; a failure then shows the
        // row's two enum numbers together with the policy's own words.
        SCOPED_TRACE("thing " + std::to_string(int(c.thing)) + " target " + std::to_string(int(c.target)) + ": " +
                     opening.reason);
        // A successful open is mapped to 0, so this one comparison covers both outcomes: a row
        // with 0 fails with the errno when refused, and a row with an errno fails with 0 when
        // opened.
        EXPECT_EQ(opening.fd >= 0 ? 0 : opening.error, c.error);
        if (opening.fd >= 0) {
            EXPECT_EQ(write(opening.fd, "x", 1), 1);
            // An open that must not hang on a FIFO uses O_NONBLOCK, but the flag may not stay on
            // the descriptor handed out: writes to a slow reader would then fail with EAGAIN
            // instead of waiting.
            EXPECT_EQ(fcntl(opening.fd, F_GETFL) & O_NONBLOCK, 0);
            close(opening.fd);
        } else {
            EXPECT_FALSE(opening.reason.empty());
            EXPECT_EQ(kindAt(ground.path), before);  // left as it was
        }
        EXPECT_EQ(readFile(ground.mine), precious);
        EXPECT_FALSE(fs::exists(ground.dir + "/far-end"));
        // Without truncation the one byte would only cover the first letter, and the file would
        // read "xhe user's own words".
        if (c.thing == Thing::regularFile && opening.fd >= 0) {
            EXPECT_EQ(readFile(ground.path), "x");  // truncated
        }
    }
}

// One node is opened twice. Rules left at their defaults mean a regular file and refuse it; only
// the explicit fileOrDevice accepts it and reports it as a device.
TEST(FilePolicy, ADeviceNodeIsWrittenOnlyWhereADeviceIsMeant) {
    Ground ground = groundWith(Thing::device, "policy-device");
    if (ground.path.empty()) GTEST_SKIP() << "cannot make a device node here (needs root)";
    WriteRules rules;
    WriteOpening refused = openForWriting(ground.path, rules);
    EXPECT_EQ(refused.fd, -1);
    EXPECT_EQ(refused.error, EPERM);
    EXPECT_EQ(refused.reason, "is not a regular file");
    rules.target = WriteTarget::fileOrDevice;
    WriteOpening opened = openForWriting(ground.path, rules);
    ASSERT_GE(opened.fd, 0) << opened.reason;
    EXPECT_TRUE(opened.device);
    close(opened.fd);
    // Still a character device: the write went into the node and did not put a regular file in its
    // place.
    EXPECT_EQ(kindAt(ground.path), mode_t(S_IFCHR));
}

// The counterpart of the table's ENXIO row: with waitForReader the open waits until the reader has
// come, so it does not matter which of the two threads gets to its open first.
TEST(FilePolicy, AFifoWithAReaderGetsTheBytesAndCanWaitForIt) {
    Ground ground = groundWith(Thing::fifo, "policy-fifo");
    std::string got;
    std::thread reader([&] {
        int fd = open(ground.path.c_str(), O_RDONLY);
        char buffer[64];
        // The loop ends when read returns 0, which a FIFO does once its last writer has closed.
        // The test therefore closes its descriptor before join; the other way round both would
        // wait for ever. got is read only after join, so it needs no lock.
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
        close(fd);
    });
    WriteRules rules;
    rules.target = WriteTarget::fileOrDevice;
    rules.waitForReader = true;  // the reader may come after the open
    WriteOpening opening = openForWriting(ground.path, rules);
    ASSERT_GE(opening.fd, 0) << opening.reason;
    EXPECT_TRUE(opening.device);
    EXPECT_EQ(write(opening.fd, "trace\n", 6), 6);
    close(opening.fd);
    reader.join();
    EXPECT_EQ(got, "trace\n");
}

// Spellings of one place: a doubled slash, a way through .., a . component, a link to /dev, and
// the plain path. Each must be recognised by where it leads, and every way of writing must then
// refuse to create the name there.
TEST(FilePolicy, NothingIsMadeAmongTheDevicesHoweverThePathIsWritten) {
    std::string dir = makeTempDir("policy-dev");
    ASSERT_EQ(symlink("/dev", (dir + "/devices").c_str()), 0);
    // The process id keeps test runs going on at the same time from seeing each other's name in
    // the real /dev.
    const std::string tag = "pc-policy-test-" + std::to_string(getpid());
    const std::string paths[] = {"//dev/" + tag, "/tmp/../dev/" + tag, "/./dev/" + tag, dir + "/devices/" + tag,
                                 "/dev/" + tag};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(amongDevices(path));
        EXPECT_FALSE(canCreateAt(path));
        for (WriteTarget target : {WriteTarget::file, WriteTarget::fileOrDevice}) {
            WriteRules rules;
            rules.target = target;
            WriteOpening opening = openForWriting(path, rules);
            EXPECT_EQ(opening.fd, -1);
            EXPECT_EQ(opening.error, ENOENT);
        }
        std::string reason;
        EXPECT_FALSE(writeFileWhole(path, "model", reason));
        EXPECT_FALSE(fs::exists("/dev/" + tag));
    }
    EXPECT_FALSE(amongDevices("/dev/shm/" + tag));  // shared memory is a place for files
    // Neither path leads into /dev: devicesX only begins like the link's name, and the dev in the
    // last one is a folder under /tmp. A comparison by bare text prefix or by component name would
    // get one of them wrong.
    EXPECT_FALSE(amongDevices(dir + "/devicesX"));
    EXPECT_FALSE(amongDevices("/tmp/dev/x"));
}

// First the normal case, a file made and then replaced, and after it the things a whole write must
// refuse, each checked for an unchanged kind and for leftovers.
TEST(FilePolicy, WholeFilesReplaceOnlyRegularFilesAndLeaveNoTemporaryBehind) {
    std::string dir = makeTempDir("policy-whole");
    std::string path = dir + "/model", reason;
    ASSERT_TRUE(writeFileWhole(path, "first", reason)) << reason;
    EXPECT_EQ(readFile(path), "first");
    // 0640 is neither the 0600 of a typical temporary file nor the 0644 a usual umask of 022
    // gives, so finding it afterwards shows that the old file's mode was carried over.
    chmod(path.c_str(), 0640);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_TRUE(writeFileWhole(path, "second", reason)) << reason;
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(readFile(path), "second");
    // The old and the new file exist side by side until the rename, so their inode numbers cannot
    // be equal by chance; an equal number would mean the old file was rewritten in place.
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed into place
    EXPECT_EQ(after.st_mode & 0777, 0640u);  // with the old one's permissions

    // A rename would put a regular file over a link or a FIFO without complaint, so these refusals
    // must come from a look at the target and not from the system call. The user's file would
    // survive such a rename, but the kind check would not.
    for (Thing thing : {Thing::linkToFile, Thing::linkToNowhere, Thing::linkToDevice, Thing::fifo, Thing::directory}) {
        Ground ground = groundWith(thing, "policy-whole-hostile");
        mode_t kind = kindAt(ground.path);
        EXPECT_FALSE(writeFileWhole(ground.path, "model", reason)) << int(thing);
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(kindAt(ground.path), kind);
        EXPECT_EQ(readFile(ground.mine), precious);
        EXPECT_FALSE(fs::exists(ground.dir + "/far-end"));
        size_t files = 0;
        // directory_iterator leaves out . and .., so a third entry can only be something the
        // refused write left behind.
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(ground.dir)) ++files;
        EXPECT_EQ(files, 2u) << "only mine.txt and the target";
    }
}

// What a person could not write through by hand: a second name of a file, another user's
// file, a read-only one, a file of the system's under /proc.
TEST(FilePolicy, OnlyAFileOfOneNameThatIsOursAndWritableIsWrittenInPlace) {
    // Each case is tried by both routes, in place and as a whole file, because the answers differ:
    // what may not be opened for writing may still be replaced under its name.
    struct Case {
        const char* name;
        int inPlaceError;  // of openForWriting
        bool replaced;     // by a whole file
        const char* reason;
    };
    // Only the hard link may be replaced. Writing in place would change the contents for both
    // names, hence EMLINK; a rename gives this name a file of its own and leaves the other name
    // with the old one. The other three are refused on both routes.
    const Case cases[] = {
        {"hard link", EMLINK, true, "has other names (hard links), through which it is never written"},
        {"read-only", EACCES, false, "is read-only"},
        {"another user's", EPERM, false, "belongs to another user"},
        {"/proc", EPERM, false, "lies among the system's files under /proc, where no file is written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        // A continue and not GTEST_SKIP, which would end the whole test: without root the
        // remaining cases still run.
        if (name == "another user's" && !isRoot()) {
            std::cout << "[  SKIPPED ] another user's file: needs root to give a file away\n";
            continue;
        }
        std::string dir = makeTempDir("policy-names");
        // /proc/self/comm holds the name of the process that opens it, here the test program's
        // own, and a process may write its own. A refusal therefore cannot come from the file's
        // permissions and has to come from the policy.
        std::string path = name == "/proc" ? "/proc/self/comm" : dir + "/target", mine = dir + "/mine.txt";
        writeFile(mine, precious);
        if (name == "hard link") {
            ASSERT_EQ(link(mine.c_str(), path.c_str()), 0);
        }
        if (name == "read-only" || name == "another user's") writeFile(path, precious);
        if (name == "read-only") {
            // Root may open a 0444 file for writing as far as the kernel is concerned. The case
            // runs as root too and still expects EACCES, so the policy has to look at the mode
            // bits itself.
            ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        }
        if (name == "another user's") {
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        // Read back here because the contents differ from case to case; for /proc it is the
        // process's name and not the user's words.
        const std::string contents = readFile(path);

        for (WriteTarget target : {WriteTarget::file, WriteTarget::fileOrDevice}) {
            WriteRules rules;
            rules.target = target;
            WriteOpening opening = openForWriting(path, rules);
            EXPECT_EQ(opening.fd, -1);
            if (opening.fd >= 0) close(opening.fd);
            EXPECT_EQ(opening.error, c.inPlaceError);
            EXPECT_EQ(opening.reason, c.reason);
        }
        std::string reason;
        EXPECT_EQ(writeFileWhole(path, "model", reason), c.replaced) << reason;
        struct stat after;
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(readFile(mine), precious);
        if (c.replaced) {
            // The link count falls from 2 to 1: target now names a new file, and mine.txt keeps
            // the old inode with the old words.
            EXPECT_EQ(readFile(path), "model");  // a name of its own now, the other keeps the old words
            EXPECT_EQ(after.st_nlink, 1u);
            EXPECT_EQ(after.st_mode, before.st_mode);
        } else {
            // The whole write's reason only has to contain the text of the table, and for /proc
            // just that name, since its wording need not equal that of the in-place refusal.
            EXPECT_NE(reason.find(name == "/proc" ? "/proc" : c.reason), std::string::npos) << reason;
            EXPECT_EQ(readFile(path), contents);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
        if (name != "/proc") {
            for (const auto& entry : fs::directory_iterator(dir))
                EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        }
    }
}

TEST(FilePolicy, AWholeFileKeepsTheOldModeAndGroupOrGivesTheGroupNothing) {
    std::string dir = makeTempDir("policy-group");
    std::string path = dir + "/picture.png", reason;
    writeFile(path, precious);
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    // The group has to be another than the process's own, or keeping it would prove nothing: a new
    // file often gets that one anyway. If the process already runs with 65534, 100 is taken.
    const gid_t otherGroup = getegid() == 65534 ? 100 : 65534;
    // An owner of -1 leaves the owner alone, so a member of the group may do this without root.
    // Where it fails, only the owner is checked below, as there is no foreign group to keep.
    const bool regrouped = chown(path.c_str(), uid_t(-1), otherGroup) == 0;  // root, or a member of it
    ASSERT_TRUE(writeFileWhole(path, "new", reason)) << reason;
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, geteuid());
    if (regrouped) {
        EXPECT_EQ(after.st_gid, otherGroup);
        EXPECT_EQ(after.st_mode & 0777, 0664u);
    }
}

// Temporaries are named after the target, then .tmp-, the writer's process id and a few
// characters. A write to a name clears away those whose process is gone; the four files differ
// only in their names, so the name alone decides which of them goes.
TEST(FilePolicy, TemporariesOfKilledWritersGoAtTheNextWriteOthersStay) {
    std::string dir = makeTempDir("policy-stale");
    std::string path = dir + "/out.pdf", reason;
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    // Waiting is what frees the id. An ended child that nobody has waited for still exists as a
    // zombie, and a check for a running process would find it.
    waitpid(gone, nullptr, 0);
    const std::string stale = dir + "/out.pdf.tmp-" + std::to_string(gone) + "-abc123";
    // The parent of the test program is certain to be another process that is still running, so
    // its id stands for a writer in the middle of its work.
    const std::string live = dir + "/out.pdf.tmp-" + std::to_string(getppid()) + "-abc123";  // a writer still running
    const std::string unlike = dir + "/out.pdf.tmp-notapid";
    const std::string otherName = dir + "/other.pdf.tmp-" + std::to_string(gone) + "-abc123";
    for (const std::string& file : {stale, live, unlike, otherName}) writeFile(file, "half");
    ASSERT_TRUE(writeFileWhole(path, "whole", reason)) << reason;
    EXPECT_EQ(readFile(path), "whole");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(unlike));
    EXPECT_TRUE(fs::exists(otherName));  // another name's, removed when that name is written
    if (isRoot()) {
        const std::string theirs = dir + "/out.pdf.tmp-" + std::to_string(gone) + "-xyz789";
        writeFile(theirs, "half");
        // The process is gone and the name fits, so the owner is the only thing that keeps this
        // file. Root could remove it, which means the writer has to decline by itself.
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        ASSERT_TRUE(writeFileWhole(path, "again", reason)) << reason;
        EXPECT_TRUE(fs::exists(theirs));  // another user's file is never removed
    }
}

// Each control byte, and 7Fh with them, becomes \x and two capital hex digits, so a path cannot
// drive the terminal or break a message into lines. Bytes from 80h up pass unchanged, which keeps
// UTF-8 names readable.
TEST(FilePolicy, PathsInMessagesShowControlCharactersEscaped) {
    EXPECT_EQ(shownPath("plain/path.png"), "plain/path.png");
    EXPECT_EQ(shownPath(std::string("a\x1b[2Jb\n\x7f", 8)), "a\\x1B[2Jb\\x0A\\x7F");
    // The length has to be given: made from a plain literal, the string would end at the zero byte
    // and be empty.
    EXPECT_EQ(shownPath(std::string("\0", 1)), "\\x00");
    EXPECT_EQ(shownPath("caf\xc3\xa9"), "caf\xc3\xa9");  // UTF-8 as it is
}

// Numbers are tried upwards from 0001, and any entry takes its number. shot-0001.png is a dangling
// link, which a check that follows links would call free, and writing there would create far-end;
// so the first usable name is 0003.
TEST(FilePolicy, PrtScSkipsNamesThatAreTakenEvenByLinks) {
    std::string dir = makeTempDir("policy-prtsc");
    writeFile(dir + "/mine.txt", precious);
    ASSERT_EQ(symlink((dir + "/far-end").c_str(), (dir + "/shot-0001.png").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/mine.txt").c_str(), (dir + "/shot-0002.png").c_str()), 0);
    // 16 by 4 pixels at one byte each, 64 bytes in all.
    std::vector<uint8_t> pixels(16 * 4, 3);
    std::string path, error;
    ASSERT_TRUE(saveScreenFile(dir, "shot", pixels.data(), 16, 4, false, path, error)) << error;
    EXPECT_EQ(path, dir + "/shot-0003.png");
    EXPECT_EQ(readFile(path).substr(0, 4), "\x89PNG");
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    EXPECT_EQ(readFile(dir + "/mine.txt"), precious);
    EXPECT_FALSE(fs::exists(dir + "/far-end"));
}

// ---- every writer against the hostile targets -----------------------------------------------

enum class Hostile {
    // intoDev and procFile are places and not things: makeHostile makes nothing for them, and
    // hostilePath leads to them outside the test's own folder.
    linkToOurs, linkToOthers, linkToNowhere, fifo, device, directory, intoDev,
    hardLink, othersFile, readOnly, procFile,
};

// Kept in step with the enum by hand. A value missing here is simply not tried, and no compiler
// warning says so.
const Hostile allHostile[] = {Hostile::linkToOurs, Hostile::linkToOthers, Hostile::linkToNowhere, Hostile::fifo,
                              Hostile::device,     Hostile::directory,    Hostile::intoDev,       Hostile::hardLink,
                              Hostile::othersFile, Hostile::readOnly,     Hostile::procFile};

const char* nameOf(Hostile hostile) {
    switch (hostile) {
    case Hostile::linkToOurs: return "a link to the user's file";
    case Hostile::linkToOthers: return "a link to another user's file";
    case Hostile::linkToNowhere: return "a link to nowhere";
    case Hostile::fifo: return "a FIFO without a reader";
    case Hostile::device: return "a device node";
    case Hostile::directory: return "a directory";
    case Hostile::intoDev: return "a path through .. into /dev";
    case Hostile::hardLink: return "a second name of the user's file";
    case Hostile::othersFile: return "another user's file";
    case Hostile::readOnly: return "the user's read-only file";
    case Hostile::procFile: return "a file of the system's under /proc";
    }
    return "";
}

// One row for each way a program writes a file. The two flags and refusedStatus hold what
// EveryWriter expects, so a new writer is covered by adding a row. run is a plain function
// pointer, so its lambdas may not capture anything.
struct Writer {
    const char* name;
    bool deviceMeant;     // the setting names a device: a device node there is written
    bool whole;           // writes a whole file renamed into place: a second name of a file is replaced
    // In the rows below the viewer ends with 2 when it refuses, while volmark and the tools end
    // with 1.
    int refusedStatus;
    const char* refused;  // in what the run writes when it refuses the target
    const char* suffix;   // of the target's name, where the writer goes by it
    // Runs the writer in dir with its output at target.
    RunResult (*run)(const std::string& dir, const std::string& target);
};

// The display file lies in the test's own folder, so a run neither draws on nor waits for the
// display of the person running the tests.
Env machineIn(const std::string& dir) { return {{"PC_VIDEO", "none"}, {"PC_DISPLAY", dir + "/display"}}; }

// Runs the viewer on the cube with a script for its keys. The caller's variables stay in front of
// those from machineIn, which is how the display memory row gets its own PC_DISPLAY through
// although machineIn names one too.
RunResult viewerRun(const std::string& dir, Env env, const std::string& script) {
    fs::copy_file(cubeModel, dir + "/object.xxx", fs::copy_options::overwrite_existing);
    writeFile(dir + "/s.txt", script);
    env.emplace_back("PC_SCRIPT", dir + "/s.txt");
    Env machine = machineIn(dir);
    env.insert(env.end(), machine.begin(), machine.end());  // the first of two names counts
    return runProgram(MORVEX_BIN, {}, dir, env);
}

// escp-render writes a PDF or PNG after the target's name.
RunResult renderCapture(const std::string& dir, const std::string& target) {
    // The literal is split after \x1b because a hex escape takes every hex digit that follows it,
    // and the A would be read as part of the number.
    writeFile(dir + "/capture.prn", "\x1b@\x1b" "A\x08hello\r\n");
    return runProgram(escpRender, {dir + "/capture.prn", target}, dir, {});
}

const Writer writers[] = {
    {"trace", true, false, 2, "cannot write the trace", "",
     [](const std::string& dir, const std::string& target) {
         return viewerRun(dir, {{"PC_TRACE", target}}, "key Enter\nkey Esc\n");
     }},
    {"printer port", true, false, 1, "Printer out of paper or not on-line", "",
     [](const std::string& dir, const std::string& target) {
         Env env = machineIn(dir);
         env.insert(env.begin(), {"PC_LPT1", target});
         return runProgram(VOLMARK_BIN, {"12"}, dir, env, "\r");
     }},
    {"script snap", false, true, 2, "cannot write the snapshot", "",
     [](const std::string& dir, const std::string& target) {
         return viewerRun(dir, {}, "key Enter\nsnap " + target + "\nkey Esc\n");
     }},
    {"pc-display save", false, true, 1, "pc-display: ", "",
     [](const std::string& dir, const std::string& target) {
         return runProgram(pcDisplay, {"save", target}, dir, machineIn(dir));
     }},
    {"escp-render", false, true, 1, "escp-render: ", "",
     renderCapture},
    {"morvex-import -o", false, true, 1, "morvex-import: cannot write", "",
     [](const std::string& dir, const std::string& target) {
         writeFile(dir + "/mesh.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
         return runProgram(importer, {dir + "/mesh.obj", "-o", target}, dir, {});
     }},
    {"recording", false, false, 2, "cannot write the recording", "",
     [](const std::string& dir, const std::string& target) {
         return viewerRun(dir, {{"PC_RECORD", target}}, "key Enter\nkey Esc\n");
     }},
    {"escp-render PDF", false, true, 1, "escp-render: ", ".pdf",
     renderCapture},
    {"thumbnailer", false, true, 1, "morvex-thumbnail: ", "",
     [](const std::string& dir, const std::string& target) {
         fs::copy_file(cubeModel, dir + "/cube.xxx", fs::copy_options::overwrite_existing);
         return runProgram(thumbnailer, {dir + "/cube.xxx", target}, dir, {});
     }},
    {"display memory", false, false, 2, "the display memory", "",
     [](const std::string& dir, const std::string& target) {
         return viewerRun(dir, {{"PC_DISPLAY", target}}, "key Enter\nkey Esc\n");
     }},
};

// Makes the hostile thing at path; the reason when this machine cannot.
bool makeHostile(Hostile hostile, const std::string& dir, const std::string& path, std::string& reason) {
    // reason is filled in only where root may be lacking; other failures leave it empty and come
    // back as plain false. Both are treated as a skip by EveryWriter, so a failure here never
    // counts against the writer.
    switch (hostile) {
    case Hostile::linkToOurs: return symlink((dir + "/mine.txt").c_str(), path.c_str()) == 0;
    case Hostile::linkToOthers:
        if (!isRoot()) {
            reason = "needs root to give a file to another user";
            return false;
        }
        writeFile(dir + "/theirs.txt", precious);
        // The link is made only once the file really belongs to the other user; a link to a file
        // still ours would test the linkToOurs case a second time.
        return chown((dir + "/theirs.txt").c_str(), 65534, 65534) == 0 &&
               symlink((dir + "/theirs.txt").c_str(), path.c_str()) == 0;
    case Hostile::linkToNowhere: return symlink((dir + "/far-end").c_str(), path.c_str()) == 0;
    case Hostile::fifo: return mkfifo(path.c_str(), 0600) == 0;
    case Hostile::device:
        // Tried instead of asking isRoot, since the filesystem or a container can refuse a node to
        // root as well.
        if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return true;
        reason = "cannot make a device node here (needs root)";
        return false;
    case Hostile::directory: return mkdir(path.c_str(), 0755) == 0;
    case Hostile::intoDev: return true;
    case Hostile::hardLink: return link((dir + "/mine.txt").c_str(), path.c_str()) == 0;
    case Hostile::othersFile:
        if (!isRoot()) {
            reason = "needs root to give a file to another user";
            return false;
        }
        writeFile(path, precious);
        return chown(path.c_str(), 65534, 65534) == 0;
    case Hostile::readOnly:
        writeFile(path, precious);
        return chmod(path.c_str(), 0444) == 0;
    case Hostile::procFile: return true;
    }
    return false;
}

// Where the hostile thing stands.
std::string hostilePath(Hostile hostile, const std::string& dir, const std::string& tag) {
    // The .. makes the path resolve to /dev/ and the tag, while a check of the text for a leading
    // /dev would let it by.
    if (hostile == Hostile::intoDev) return "/tmp/../dev/" + tag;
    // self is resolved by the process that opens the path, so each writer meets its own comm and
    // not the test program's. With a suffix such as .pdf the name does not exist, but it still
    // lies under /proc and is refused as well.
    if (hostile == Hostile::procFile) return "/proc/self/comm";
    return dir + "/target";
}

// Takes one row of writers as its parameter; the suite below makes a test of each.
class EveryWriter : public testing::TestWithParam<Writer> {};

// For each hostile thing: a new folder, the thing made at the path, one run of the writer, and
// then a look at everything the run could have reached. Two combinations count as success, and for
// all others the status and the message must be those of the row.
TEST_P(EveryWriter, LeavesEveryHostileTargetAsItWas) {
    const Writer& writer = GetParam();
    for (Hostile hostile : allHostile) {
        SCOPED_TRACE(std::string(writer.name) + " at " + nameOf(hostile));
        // A trace waits for a FIFO's reader, as a trace into a pipe should (tested with a reader above).
        if (hostile == Hostile::fifo && std::string_view(writer.name) == "trace") continue;
        std::string dir = makeTempDir("writer");
        writeFile(dir + "/mine.txt", precious);
        std::string tag = "pc-writer-test-" + std::to_string(getpid());
        // The suffix is added last because some writers choose their format by the end of the
        // name, and it must be there for the paths into /dev and /proc too.
        std::string path = hostilePath(hostile, dir, tag) + writer.suffix;
        std::string reason;
        if (!makeHostile(hostile, dir, path, reason)) {
            std::cout << "[  SKIPPED ] " << nameOf(hostile) << ": " << reason << "\n";
            continue;
        }
        mode_t kind = kindAt(path);
        // Zeroed because lstat fails where nothing stands, as with intoDev, and would leave the
        // fields unset.
        struct stat before {};
        lstat(path.c_str(), &before);
        RunResult run = writer.run(dir, path);
        // Two pairs are allowed through: a whole-file writer at a hard link, and a writer meant
        // for devices at a device node. So the snapshot at a hard link must end with 0, while the
        // trace, which writes in place, must refuse the same link.
        const bool replaced = writer.whole && hostile == Hostile::hardLink;
        const bool written = (writer.deviceMeant && hostile == Hostile::device) || replaced;
        if (written) {
            EXPECT_EQ(run.status, 0) << run.err;
        } else {
            EXPECT_EQ(run.status, writer.refusedStatus) << run.out << run.err;
            // Both streams are searched together, since the row says what is written and not on
            // which stream.
            EXPECT_NE((run.out + run.err).find(writer.refused), std::string::npos) << run.out << run.err;
        }
        // This holds for the replaced hard link too: the old file and the new one are both
        // regular.
        EXPECT_EQ(kindAt(path), kind);
        EXPECT_EQ(readFile(dir + "/mine.txt"), precious);
        if (hostile == Hostile::linkToOthers) {
            EXPECT_EQ(readFile(dir + "/theirs.txt"), precious);
        }
        EXPECT_FALSE(fs::exists(dir + "/far-end"));
        EXPECT_FALSE(fs::exists("/dev/" + tag + writer.suffix));
        if (hostile == Hostile::directory) {
            // Nothing may be placed inside the directory either, neither the output nor a
            // temporary.
            EXPECT_TRUE(fs::is_empty(path));
        }
        struct stat after {};
        lstat(path.c_str(), &after);
        if (hostile == Hostile::othersFile || hostile == Hostile::readOnly) {
            EXPECT_EQ(readFile(path), precious);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
        if (replaced) {
            EXPECT_NE(readFile(path), precious);  // a file of its own under that name
            EXPECT_EQ(after.st_nlink, 1u);
        }
        if (hostile != Hostile::procFile) {
            for (const auto& entry : fs::directory_iterator(dir))
                EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        }
        // A sanitizer report ends a program with status 1 by default, the same as refusedStatus in
        // several rows, so the status alone could pass a crash off as a refusal.
        EXPECT_EQ(run.err.find("AddressSanitizer"), std::string::npos) << run.err;
    }
}

// GoogleTest takes only letters, digits and underscores in these names, and they must be unique.
// "morvex-import -o" becomes morvex_import__o; two writers whose names differ only in punctuation
// would clash.
INSTANTIATE_TEST_SUITE_P(Writers, EveryWriter, testing::ValuesIn(writers), [](const auto& info) {
    std::string name;
    // isalnum is undefined for negative values, which a plain char can have, hence the cast.
    for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

// This tool chooses its file names itself below a given folder, so the hostile thing is put where
// it writes the cube. Only kinds that need no root are used, which is why makeHostile is asserted
// here and not skipped.
TEST(EveryWriterToo, MakeExamplesReplacesItsOwnFilesAndNothingElse) {
    for (Hostile hostile : {Hostile::linkToOurs, Hostile::linkToNowhere, Hostile::fifo, Hostile::directory}) {
        SCOPED_TRACE(nameOf(hostile));
        std::string dir = makeTempDir("make-examples");
        writeFile(dir + "/mine.txt", precious);
        fs::create_directories(dir + "/examples/cube");
        std::string path = dir + "/examples/cube/object.xxx", reason;
        ASSERT_TRUE(makeHostile(hostile, dir, path, reason));
        mode_t kind = kindAt(path);
        RunResult run = runProgram(makeExamples, {dir + "/examples"}, dir, {});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("make-examples: cannot write"), std::string::npos) << run.err;
        EXPECT_EQ(kindAt(path), kind);
        EXPECT_EQ(readFile(dir + "/mine.txt"), precious);
        EXPECT_FALSE(fs::exists(dir + "/far-end"));
    }
    std::string dir = makeTempDir("make-examples-again");
    EXPECT_EQ(runProgram(makeExamples, {dir}, dir, {}).status, 0);
    EXPECT_EQ(runProgram(makeExamples, {dir}, dir, {}).status, 0);  // its own files are replaced
    // The cube in the source tree has to be byte for byte what make-examples writes; a change to
    // the one needs the other made again.
    EXPECT_EQ(readFile(dir + "/cube/object.xxx"), readFile(cubeModel));
}

// ---- whole or absent -------------------------------------------------------------------------

// Graphics lines of dots that do not compress, for sheets enough to take a while.
std::string noisyCapture(int lines) {
    // Starts with ESC @, the printer's reset.
    std::string capture = "\x1b@";
    uint32_t seed = 12345;
    for (int line = 0; line < lines; ++line) {
        // The two bytes after ESC K give the number of columns, low byte first: E0h is 224, plus 1
        // times 256, makes 480. It must match the loop below, or dots would be taken as text and
        // commands.
        capture += "\x1bK\xe0\x01";
        for (int column = 0; column < 480; ++column) {
            // A simple generator with a fixed seed, so every run renders the same capture. The top
            // byte is used because the low bits of such a generator repeat after a few steps and
            // would compress well.
            seed = seed * 1103515245u + 12345u;
            capture += char(seed >> 24);
        }
        capture += "\r\n";
    }
    return capture;
}

std::vector<std::string> temporariesIn(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) found.push_back(entry.path());
    return found;
}

// The signals are sent while the document is half written under its temporary name. Whichever it
// is, the old document must stay whole, and only SIGKILL, which no program can catch, may leave
// the temporary.
TEST(WholeOrAbsent, ASignalDuringARenderLeavesTheOldDocumentAndNoTemporary) {
    std::string dir = makeTempDir("whole-signal");
    // 66 * 40 is 2640 lines of 486 bytes each, about 1.28 MB, so that the render is still busy
    // when the signal arrives.
    writeFile(dir + "/capture.prn", noisyCapture(66 * 40));
    // SIGKILL has to come last: its temporary stays, and in a following round the wait would end
    // at once and the count would be 2 instead of 1.
    for (int signalNumber : {SIGTERM, SIGINT, SIGKILL}) {
        SCOPED_TRACE(strsignal(signalNumber));
        writeFile(dir + "/out.pdf", "the old document");
        pid_t render = startProgram({escpRender, "--paper", "capture.prn", "out.pdf"}, dir, {}, "render");
        // Waits for the temporary at most 500 times 10 ms, about 5 seconds, as the sign that
        // writing has begun.
        for (int i = 0; i < 500 && temporariesIn(dir).empty(); ++i) usleep(10000);
        ASSERT_EQ(temporariesIn(dir).size(), 1u) << "the document is written beside its name";
        usleep(200000);
        kill(render, signalNumber);
        // The status is 128 plus the signal's number, 143 for SIGTERM. A render that had finished
        // first would give another status, so this also shows that the signal came in time.
        EXPECT_EQ(waitForEnd(render, std::chrono::seconds(20)), 128 + signalNumber) << "ended by the signal, mid-render";
        EXPECT_EQ(readFile(dir + "/out.pdf"), "the old document");
        if (signalNumber != SIGKILL) {
            EXPECT_TRUE(temporariesIn(dir).empty());
        }
    }
    // SIGKILL leaves its temporary: the next write to the name removes it.
    ASSERT_EQ(temporariesIn(dir).size(), 1u);
    writeFile(dir + "/small.prn", "\x1b@hello\r\n");
    RunResult run = runProgram(escpRender, {"small.prn", "out.pdf"}, dir, {});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(dir + "/out.pdf").substr(0, 5), "%PDF-");
    EXPECT_TRUE(temporariesIn(dir).empty());
}

// The limit is set with prlimit on the program alone. The test itself writes the capture of about
// 97 KB freely, and reading it is not limited; only the output runs into the 16384 bytes.
TEST(WholeOrAbsent, AFullDiskLeavesTheOldPicturesAndDocumentsAsTheyWere) {
    std::string dir = makeTempDir("whole-full");
    writeFile(dir + "/capture.prn", noisyCapture(200));
    struct Case {
        std::vector<std::string> args;
        std::string output;
    };
    // One row for each kind of output. With --page the sheets are numbered, so sheet.png on the
    // command line becomes sheet-1.png, and that is the old file to be kept.
    const Case cases[] = {
        {{"capture.prn", "out.png"}, "out.png"},
        {{"capture.prn", "out.pdf"}, "out.pdf"},
        {{"--page", "letter", "capture.prn", "sheet.png"}, "sheet-1.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        writeFile(dir + "/" + c.output, "the old one");
        std::vector<std::string> args = {"--fsize=16384", escpRender};  // a file size limit stands for a full disk
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult run = runProgram("/usr/bin/prlimit", args, dir, {});
        EXPECT_EQ(run.status, 1) << run.err;
        // This is the text for EFBIG. Going past the limit also raises SIGXFSZ, which ends a
        // process by default, so seeing the message shows that the program lived on to report the
        // failure and clean up.
        EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
        EXPECT_EQ(readFile(dir + "/" + c.output), "the old one");
        EXPECT_TRUE(temporariesIn(dir).empty());
    }
    // A model too: morvex-import's output stays as it was.
    writeFile(dir + "/mesh.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    writeFile(dir + "/model.xxx", "the old one");
    // A model of one triangle is small, hence a limit of only 16 bytes.
    RunResult run = runProgram("/usr/bin/prlimit", {"--fsize=16", importer, "mesh.obj", "-o", "model.xxx"}, dir, {});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(readFile(dir + "/model.xxx"), "the old one");
    EXPECT_TRUE(temporariesIn(dir).empty());
}

TEST(WholeOrAbsent, ATraceIntoAFileOfTheSystemsIsRefused) {
    std::string dir = makeTempDir("trace-proc");
    RunResult run = viewerRun(dir, {{"PC_TRACE", "/proc/self/comm"}}, "key Enter\nkey Esc\n");
    EXPECT_EQ(run.status, 2);
    // The message is compared whole: the path in quotes, the policy's reason after it, and nothing
    // else on standard error.
    EXPECT_EQ(run.err, "morvex: cannot write the trace \"/proc/self/comm\": lies among the system's files under /proc, "
                       "where no file is written\n");
}

// ---- the display file ------------------------------------------------------------------------

constexpr size_t displayFileBytes = 64 + size_t(displayMaxWidth) * displayMaxHeight;

// A file is taken for display memory by its header and by nothing less. A file of exactly the
// right size is still somebody's file, and so is an empty one: both must be refused and kept.
TEST(DisplayFilePolicy, AFileWithoutTheHeaderIsNeverRemoved) {
    std::string dir = makeTempDir("display-foreign");
    const std::pair<const char*, std::string> files[] = {
        {"empty", ""},
        {"text", precious},
        {"right size", std::string(displayFileBytes, '\x12')},
    };
    for (const auto& [name, contents] : files) {
        std::string path = dir + "/" + name;
        writeFile(path, contents);
        // With the mode a display file should have, the missing header is the only thing left to
        // refuse.
        chmod(path.c_str(), 0600);
        DisplayMemory display;
        std::string error;
        EXPECT_FALSE(displayOpen(display, path, error)) << name;
        EXPECT_NE(error.find("is not a display memory file"), std::string::npos) << error;
        EXPECT_EQ(readFile(path), contents) << name;
    }
    // The program's message names the path once.
    writeFile(dir + "/object.xxx", readFile(cubeModel));
    RunResult run = runProgram(MORVEX_BIN, {}, dir, {{"PC_VIDEO", "none"}, {"PC_DISPLAY", dir + "/text"}});
    EXPECT_EQ(run.status, 2);
    // Compared whole, so a path repeated by both the program and the display code would fail here.
    EXPECT_EQ(run.err, "morvex: the display memory PC_DISPLAY=\"" + dir +
                           "/text\" is not a display memory file (it does not start with PCDISPLY); it is left as "
                           "it is: name another path with PC_DISPLAY\n");
    EXPECT_EQ(readFile(dir + "/text"), precious);
}

// The same unusable file is met twice: while this test holds it open it must be left alone, and
// after displayClose the next program may replace it with a fresh one.
TEST(DisplayFilePolicy, OneOfOursIsReplacedOnlyWhenNoOtherProgramHoldsIt) {
    std::string dir = makeTempDir("display-held");
    std::string path = dir + "/display";
    DisplayMemory user;
    std::string error;
    ASSERT_TRUE(displayOpen(user, path, error)) << error;
    displaySetMode(user, modeVga);
    displayPutPixel(user, 3, 3, 12);
    // An older program version left a header this one does not take.
    uint32_t oldVersion = 0;
    // The version is the 4 bytes at offset 8, right after the eight characters PCDISPLY. Zero
    // makes the header unacceptable while the file is still recognised as a display file, which is
    // what makes it a candidate for replacing.
    ASSERT_EQ(pwrite(user.fd, &oldVersion, 4, 8), 4);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    RunResult refused = runProgram(pcDisplay, {"save", dir + "/out.png"}, dir, machineIn(dir));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("is in use by another program"), std::string::npos) << refused.err;
    struct stat during;
    ASSERT_EQ(stat(path.c_str(), &during), 0);
    // The same inode means the file was not swapped under its user, who would otherwise go on
    // drawing into a file no other program can see.
    EXPECT_EQ(during.st_ino, before.st_ino);
    EXPECT_EQ(displayPixel(user, 3, 3), 12);  // the user's picture is still there
    EXPECT_FALSE(fs::exists(dir + "/out.png"));

    displayClose(user);
    RunResult replaced = runProgram(pcDisplay, {"save", dir + "/out.png"}, dir, machineIn(dir));
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(size_t(after.st_size), displayFileBytes);
    uint32_t version = 0;
    // The version is copied out of the bytes with memcpy, since the string's data need not be
    // aligned for a uint32_t.
    std::string header = readFile(path).substr(8, 4);
    std::memcpy(&version, header.data(), 4);
    EXPECT_EQ(version, 1u);  // fresh display memory of this version
}

// Two separate opens of one path stand for two programs: a pixel put through the first must be
// read through the second.
TEST(DisplayFilePolicy, AMatchingFileIsSharedWhileOthersUseIt) {
    std::string dir = makeTempDir("display-shared");
    std::string path = dir + "/display";
    DisplayMemory first, second;
    std::string error;
    ASSERT_TRUE(displayOpen(first, path, error)) << error;
    ASSERT_TRUE(displayOpen(second, path, error)) << error;
    displaySetMode(first, modeVga);
    displayPutPixel(first, 1, 1, 9);
    EXPECT_EQ(displayPixel(second, 1, 1), 9);
    // Every user holds a shared lock, so nobody can take the file for replacing.
    int probe = open(path.c_str(), O_RDONLY);
    // flock belongs to the open file and not to the process, so this third open conflicts with the
    // two above although all are in one process. LOCK_NB makes it fail at once where it would
    // otherwise wait for ever.
    EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0);
    close(probe);
    displayClose(first);
    displayClose(second);
}

TEST(DisplayFilePolicy, NoRoomForTheFileIsAClearErrorAtStartNotASigbus) {
    std::string dir = makeTempDir("display-full");
    writeFile(dir + "/object.xxx", readFile(cubeModel));
    // A file size limit of 64 KiB stands for a full filesystem.
    RunResult run = runProgram("/usr/bin/prlimit", {"--fsize=65536", MORVEX_BIN}, dir,
                               {{"PC_VIDEO", "none"}, {"PC_DISPLAY", dir + "/display"}}, "\r\x1b");
    // The text screen alone is 640 by 400, 256000 bytes at a byte a pixel, so 65536 cannot be
    // enough. The shortage has to show while the file is being given its size: in mapped memory a
    // missing page would end the program with SIGBUS at some later pixel.
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("cannot be given its " + std::to_string(displayFileBytes) + " bytes"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(dir + "/display"));
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find("display.new"), std::string::npos) << entry.path();
}

TEST(DisplayFilePolicy, AnotherUsersFileAtTheDefaultPathIsNamedAsSuch) {
    if (!isRoot() || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    std::string runtime = makeTempDir("display-runtime");
    // Open to everybody, so that user 65534 could make a file here and only the existing one
    // stands in the way.
    chmod(runtime.c_str(), 0777);
    writeFile(runtime + "/pc-display", std::string(displayFileBytes, '\0'));
    chmod((runtime + "/pc-display").c_str(), 0600);  // root's, private
    writeFile(runtime + "/object.xxx", readFile(cubeModel));
    RunResult run = runProgram("/usr/bin/setpriv",
                               {"--reuid", "65534", "--regid", "65534", "--clear-groups", MORVEX_BIN}, runtime,
                               {{"PC_VIDEO", "none"}, {"XDG_RUNTIME_DIR", runtime}});
    EXPECT_EQ(run.status, 2);
    // Opening a 0600 file of root's would just give "Permission denied". The owner has to be
    // looked at to name the real cause, and the next check makes sure the bare system message does
    // not appear.
    EXPECT_NE(run.err.find("belongs to another user"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Permission denied"), std::string::npos) << run.err;
}

// A relative folder would mean another display for each working directory, so programs started in
// different places would not meet. An empty displayPath tells the start code to use the fallback
// folder; a relative TMPDIR falls back to /tmp.
TEST(DisplayFilePolicy, ARelativeRuntimeDirectoryIsIgnored) {
    const std::string temporary = makeTempDir("display-tmp");
    SettingsResult relative = parseSettings({{"XDG_RUNTIME_DIR", "run"}, {"TMPDIR", temporary}});
    ASSERT_TRUE(relative.ok) << relative.error;
    EXPECT_EQ(relative.settings.displayPath, "");  // the fallback folder's, made at start
    EXPECT_EQ(relative.settings.temporaryFolder, temporary);
    EXPECT_EQ(parseSettings({{"TMPDIR", "tmp"}}).settings.temporaryFolder, "/tmp");
    SettingsResult absolute = parseSettings({{"XDG_RUNTIME_DIR", "/run/user/7"}});
    ASSERT_TRUE(absolute.ok) << absolute.error;
    EXPECT_EQ(absolute.settings.displayPath, "/run/user/7/pc-display");
}

// Without XDG_RUNTIME_DIR the display file is in a private folder of the user's own; what
// another user made first in the temporary folder (the old fixed name, folders of the form,
// a link to the user's own folder) stops nothing, and every program takes the same folder.
TEST(DisplayFilePolicy, ASquattedFallbackStopsNoProgram) {
    if (!isRoot()) GTEST_SKIP() << "needs root to make files of another user";
    const std::string temporary = makeTempDir("display-squat");
    // World-writable with the sticky bit, as /tmp is: anybody may add names, but nobody may remove
    // another user's.
    ASSERT_EQ(chmod(temporary.c_str(), 01777), 0);
    const std::string uid = std::to_string(geteuid());
    // The name has the form of a real fallback folder, with our own user id in it, so only its
    // owner gives it away.
    const std::string squatted = temporary + "/pc-" + uid + "-aaaaaa";
    ASSERT_EQ(mkdir(squatted.c_str(), 0777), 0);
    writeFile(squatted + "/pc-display", std::string(displayFileBytes, '\0'));
    writeFile(temporary + "/pc-display-" + uid, precious);
    for (const std::string& theirs : {squatted, squatted + "/pc-display", temporary + "/pc-display-" + uid})
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    // Set again because mkdir takes the umask off: with 022 the 0777 above became 0755.
    ASSERT_EQ(chmod(squatted.c_str(), 0777), 0);
    const std::string opened = temporary + "/pc-" + uid + "-000000";  // ours, but open to all: not used
    ASSERT_EQ(mkdir(opened.c_str(), 0755), 0);
    const std::string mine = makeTempDir("display-squat-mine");
    // The link leads to a folder that is really ours, so a check that follows links would accept
    // it. It must be passed over, and mine stays empty.
    ASSERT_EQ(symlink(mine.c_str(), (temporary + "/pc-" + uid + "-AAAAAA").c_str()), 0);

    const std::string dir = makeTempDir("display-squat-run");
    writeFile(dir + "/object.xxx", readFile(cubeModel));
    writeFile(dir + "/s.txt", "key Enter\nkey Esc\n");
    Env env = {{"PC_VIDEO", "none"}, {"PC_SCRIPT", "s.txt"}, {"TMPDIR", temporary}, {"XDG_RUNTIME_DIR", ""},
               {"PC_DISPLAY", ""}};
    RunResult viewer = runProgram(MORVEX_BIN, {}, dir, env);
    EXPECT_EQ(viewer.status, 0) << viewer.err;
    // Same environment, another program: it has to find the folder the viewer made and not make a
    // second one.
    RunResult tool = runProgram(pcDisplay, {"save", dir + "/shot.png"}, dir, env);
    EXPECT_EQ(tool.status, 0) << tool.err;

    std::vector<std::string> ours;
    for (const auto& entry : fs::directory_iterator(temporary)) {
        struct stat info;
        // lstat leaves out the link, the owner leaves out the squatted folder, and opened is ours
        // but left out by name. What remains are the folders the two programs made, and there must
        // be one.
        if (lstat(entry.path().c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
            entry.path() != opened)
            ours.push_back(entry.path());
    }
    ASSERT_EQ(ours.size(), 1u) << "one folder for every program";
    struct stat folder;
    ASSERT_EQ(stat(ours[0].c_str(), &folder), 0);
    // The mask 07777 takes in the sticky and set-id bits, so the mode must be exactly 0700.
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_TRUE(fs::exists(ours[0] + "/pc-display"));
    EXPECT_EQ(readFile(temporary + "/pc-display-" + uid), precious);
    EXPECT_EQ(readFile(squatted + "/pc-display"), std::string(displayFileBytes, '\0'));
    EXPECT_TRUE(fs::is_empty(mine));
    EXPECT_TRUE(fs::is_empty(opened));
}

TEST(DisplayFilePolicy, EveryProgramTakesTheFirstOfTheUsersFallbackFolders) {
    const std::string temporary = makeTempDir("display-fallback");
    const std::string made = displayFallbackFolder(temporary);
    struct stat info;
    ASSERT_EQ(lstat(made.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(displayFallbackFolder(temporary), made);  // found again, not made anew
    // Two programs that started at once made one each: both take the first by name.
    const std::string first = temporary + "/pc-" + std::to_string(geteuid()) + "-000000";
    ASSERT_EQ(mkdir(first.c_str(), 0700), 0);
    EXPECT_EQ(displayFallbackFolder(temporary), first);
}

// A device or a file of the system's named by PC_DISPLAY is refused before it is opened, and
// the refusal names the setting; a file whose mode was changed while in use says so.
TEST(DisplayFilePolicy, WhatIsNotADisplayFileIsJudgedBeforeItIsOpened) {
    std::string dir = makeTempDir("display-judged");
    writeFile(dir + "/object.xxx", readFile(cubeModel));
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/null", "is not a regular file"},
        {"/dev/tty", "is not a regular file"},  // opening it would need a terminal
        {"/proc/self/comm", "lies among the system's files"},
    };
    for (const auto& [path, reason] : cases) {
        RunResult run = runProgram(MORVEX_BIN, {}, dir, {{"PC_VIDEO", "none"}, {"PC_DISPLAY", path}});
        EXPECT_EQ(run.status, 2) << path;
        // rfind with position 0 can match only at the very start, so this tests that the message
        // begins with the text; the rest of the line is left open.
        EXPECT_EQ(run.err.rfind("morvex: the display memory PC_DISPLAY=\"" + path + "\" " + reason, 0), 0u) << run.err;
    }

    std::string path = dir + "/display";
    DisplayMemory user;
    std::string error;
    ASSERT_TRUE(displayOpen(user, path, error)) << error;
    // Changed while user holds the file. The changed mode makes the file need replacing and the
    // lock forbids it, so the tool must refuse and name both reasons.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    RunResult refused = runProgram(pcDisplay, {"save", dir + "/out.png"}, dir, machineIn(dir));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("is in use by another program, and it needs replacing (its mode was changed to 0644"),
              std::string::npos) << refused.err;
    displayClose(user);
}

TEST(DisplayFilePolicy, ASecondViewerIsToldOnceOthersSayNothing) {
    std::string dir = makeTempDir("display-viewers");
    std::string path = dir + "/display";
    writeFile(dir + "/object.xxx", readFile(cubeModel));
    writeFile(dir + "/s.txt", "key Enter\nkey Esc\n");
    Env env = {{"PC_VIDEO", "none"}, {"PC_SCRIPT", "s.txt"}, {"PC_DISPLAY", path}, {"PC_LPT1", dir + "/capture"}};
    const std::string notice = "another viewer is using the display memory PC_DISPLAY=\"" + path + "\"";

    RunResult alone = runProgram(MORVEX_BIN, {}, dir, env);
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.err.find(notice), std::string::npos) << alone.err;

    DisplayMemory viewer;  // this test plays the first viewer
    std::string error;
    ASSERT_TRUE(displayOpen(viewer, path, error)) << error;
    // Opening alone does not make a viewer; the claim does. That is how the printer and the tools
    // can share the display without setting off the notice.
    ASSERT_TRUE(displayClaimForViewer(viewer));
    RunResult second = runProgram(MORVEX_BIN, {}, dir, env);
    EXPECT_EQ(second.status, 0) << second.err;
    size_t at = second.err.find(notice);
    ASSERT_NE(at, std::string::npos) << second.err;
    // A second search from one place further on finds only another copy of the notice.
    EXPECT_EQ(second.err.find(notice, at + 1), std::string::npos) << "once only";

    RunResult printer = runProgram(VOLMARK_BIN, {"12"}, dir, env);
    EXPECT_EQ(printer.err.find("another viewer"), std::string::npos) << printer.err;
    RunResult tool = runProgram(pcDisplay, {"save", dir + "/shot.png"}, dir, env);
    EXPECT_EQ(tool.status, 0) << tool.err;
    EXPECT_EQ(tool.err, "");
    displayClose(viewer);
}

// Declared here because the test below needs stripes on display 2; the function itself stands with
// the terminal tests.
void paintStripes(const std::string& displayPath);

// A viewer told no display takes the first its user's viewers leave free; the printer and the
// tools keep to the default unless told another by number.
TEST(DisplayFilePolicy, AViewerToldNoDisplayTakesTheFirstFreeOne) {
    std::string dir = makeTempDir("display-choice");
    writeFile(dir + "/object.xxx", readFile(cubeModel));
    writeFile(dir + "/s.txt", "key Enter\nkey Esc\n");
    Env env = {{"PC_VIDEO", "none"}, {"PC_SCRIPT", "s.txt"}, {"XDG_RUNTIME_DIR", dir}, {"PC_TRACE", "trace.txt"}};
    // displays 1 and 2 are pc-display and pc-display-2. With both claimed, the viewer has to move
    // on to pc-display-3, and without a notice, since it disturbs nobody.
    DisplayMemory first, second;  // this test plays the first two viewers
    std::string error;
    ASSERT_TRUE(displayOpen(first, dir + "/pc-display", error)) << error;
    ASSERT_TRUE(displayClaimForViewer(first));
    ASSERT_TRUE(displayOpen(second, dir + "/pc-display-2", error)) << error;
    ASSERT_TRUE(displayClaimForViewer(second));

    RunResult third = runProgram(MORVEX_BIN, {}, dir, env);
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(third.err, "");
    ASSERT_TRUE(std::filesystem::exists(dir + "/pc-display-3"));
    EXPECT_EQ(displayMode(first), modeText) << "the others' pictures are left alone";
    EXPECT_EQ(displayMode(second), modeText);
    // Kept before the next run, which writes its trace to the same file; the two are compared
    // further down.
    const std::string trace = readFile(dir + "/trace.txt");

    displayClose(second);  // display 2 is free again: the next viewer takes it
    // Removed so that its absence after the next run shows that display 2 was taken.
    std::filesystem::remove(dir + "/pc-display-3");
    RunResult next = runProgram(MORVEX_BIN, {}, dir, env);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/pc-display-3"));
    EXPECT_EQ(readFile(dir + "/trace.txt"), trace) << "the run is the same on any display";

    // The printer prints the default display, or the one named by its number.
    paintStripes(dir + "/pc-display-2");
    Env printing = {{"PC_VIDEO", "none"}, {"XDG_RUNTIME_DIR", dir}, {"PC_LPT1", dir + "/capture"}};
    RunResult plain = runProgram(VOLMARK_BIN, {"12"}, dir, printing, "\r\x1b");
    // What the default display prints, read now because the next run writes to the same capture
    // file.
    const std::string blank = readFile(dir + "/capture");
    // A number in PC_DISPLAY picks a display of the default row: 2 means pc-display-2 in the
    // runtime folder.
    printing.push_back({"PC_DISPLAY", "2"});
    RunResult numbered = runProgram(VOLMARK_BIN, {"12"}, dir, printing, "\r\x1b");
    EXPECT_EQ(numbered.status, 0) << numbered.err;
    EXPECT_NE(readFile(dir + "/capture"), blank) << "display 2's stripes printed";
    displayClose(first);
}

// ---- a terminal as printer -------------------------------------------------------------------

// A picture whose bit images are full of 0Ah and 0Dh bytes, which a terminal's line
// discipline would turn into others.
void paintStripes(const std::string& displayPath) {
    DisplayMemory display;
    std::string error;
    ASSERT_TRUE(displayOpen(display, displayPath, error)) << error;
    displaySetMode(display, modeVga);
    for (int y = 0; y < displayHeight(display); ++y)
        for (int x = 0; x < displayWidth(display); ++x) displayPutPixel(display, x, y, uint8_t((x * 5 + y) % 16));
    displayClose(display);
}

// The same picture is printed twice, first into a plain file as the reference and then into a
// pseudo terminal, and the bytes must be equal.
TEST(TerminalPrinter, APseudoTerminalReceivesTheByteStreamUnchanged) {
    std::string dir = makeTempDir("pty-printer");
    paintStripes(dir + "/display");
    Env env = {{"PC_VIDEO", "none"}, {"PC_DISPLAY", dir + "/display"}};
    Env toFile = env;
    toFile.emplace_back("PC_LPT1", dir + "/capture.prn");
    RunResult captured = runProgram(VOLMARK_BIN, {"12"}, dir, toFile, "\r");
    ASSERT_EQ(captured.status, 0) << captured.err;
    std::string expected = readFile(dir + "/capture.prn");
    // Without a line feed in the stream the test would prove nothing: that is the byte a cooked
    // terminal turns into carriage return and line feed.
    ASSERT_NE(expected.find('\n'), std::string::npos);

    // Painted again because the end of a print sets the display back to its start mode, and the
    // second run would print another picture.
    paintStripes(dir + "/display");
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    struct termios before;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_NE(before.c_oflag & OPOST, 0u);  // a cooked terminal, as a serial line starts
    std::atomic<bool> ended{false};
    std::string received;
    // The terminal's buffer is small, so somebody has to read while volmark prints, or its writes
    // would block and the run would never end.
    std::thread reader([&] {
        char buffer[4096];
        for (;;) {
            struct pollfd ready = {master, POLLIN, 0};
            // The test keeps slave open, so the master sees no hang-up when volmark closes its
            // end. The way out is the flag, looked at only after 200 ms without data, so bytes
            // still waiting when the run ends are read first.
            int got = poll(&ready, 1, 200);
            if (got > 0) {
                ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) received.append(buffer, size_t(n));
                else break;
            } else if (ended) {
                break;
            }
        }
    });
    Env toTerminal = env;
    toTerminal.emplace_back("PC_LPT1", name);
    RunResult printed = runProgram(VOLMARK_BIN, {"12"}, dir, toTerminal, "\r");
    ended = true;
    reader.join();
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(received.size(), expected.size());
    // The strings are compared outside the macro's operands, which keeps a whole print of binary
    // data out of the failure message; the offset of the first difference is shown instead.
    EXPECT_TRUE(received == expected) << "first difference at byte "
                                      << std::mismatch(received.begin(), received.end(), expected.begin()).first -
                                             received.begin();
    struct termios after;
    // Read through slave, the same terminal volmark had open by its name, so the settings seen are
    // those it left behind.
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_oflag, before.c_oflag);  // given back as it was
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    close(slave);
    close(master);
}

TEST(TerminalPrinter, AFifoWhoseReaderHasGoneIsErrorSixtyEight) {
    std::string dir = makeTempDir("fifo-gone");
    std::string path = dir + "/printer";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // O_NONBLOCK lets this open return before there is a writer. The reader must be there first,
    // because a FIFO without one is refused with ENXIO.
    int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Settings settings;
    settings.lpt1Path = path;
    PrinterPort port;
    printerPortInit(port, settings);
    EXPECT_EQ(printerPortStatus(port), printerReady);
    ASSERT_EQ(printerPortOpen(port), 0);
    const uint8_t reset[] = {0x1B, 0x40};
    size_t done = 0;
    EXPECT_EQ(printerPortWrite(port, reset, sizeof reset, done), 0);
    close(reader);  // the reader ends, as a print spooler that stopped
    done = 0;
    // A write to a FIFO without a reader raises SIGPIPE, which ends a process by default. Getting
    // 68 back therefore also shows that the signal did not reach the test program with that
    // effect.
    EXPECT_EQ(printerPortWrite(port, reset, sizeof reset, done), dosDeviceUnavailable);
    EXPECT_EQ(dosDeviceUnavailable, 68);
    printerPortClose(port);
}

TEST(Messages, PathsWithControlCharactersAreShownEscapedAndOnce) {
    std::string dir = makeTempDir("messages");
    writeFile(dir + "/object.xxx", readFile(cubeModel));
    // An escape sequence that sets a terminal's window title, and a line feed that would split the
    // message in two.
    const std::string hostile = "x\x1b]0;owned\x07\n";
    struct Case {
        const char* variable;
        std::string value;
        const char* shown;
    };
    const Case cases[] = {
        {"PC_SCRIPT", dir + "/missing" + hostile, "missingx\\x1B]0;owned\\x07\\x0A"},
        {"PC_DISPLAY", dir + "/no-dir" + hostile + "/display", "no-dirx\\x1B]0;owned\\x07\\x0A/display"},
        {"PC_TRACE", dir + "/no-dir" + hostile + "/trace", "no-dirx\\x1B]0;owned\\x07\\x0A/trace"},
    };
    for (const Case& c : cases) {
        // For the PC_DISPLAY row the name appears twice, and the first one counts, so the hostile
        // value is the one in force.
        Env env = {{c.variable, c.value}, {"PC_VIDEO", "none"}, {"PC_DISPLAY", dir + "/display"}};
        RunResult run = runProgram(MORVEX_BIN, {}, dir, env);
        EXPECT_EQ(run.status, 2) << c.variable;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\x07'), std::string::npos) << run.err;
        // One line feed, the message's own: the one in the path has to come out as \x0A.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        size_t at = run.err.find(c.shown);
        EXPECT_NE(at, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(c.shown, at + 1), std::string::npos) << "named once: " << run.err;
    }
    writeFile(dir + "/snap.txt", "snap " + dir + "/no-dir/shot.png\n");
    RunResult snap = runProgram(MORVEX_BIN, {}, dir, {{"PC_SCRIPT", "snap.txt"}, {"PC_VIDEO", "none"}, {"PC_DISPLAY", dir + "/display"}});
    EXPECT_EQ(snap.status, 2);
    // The path is known both to the script line and to the writer that fails, so it could easily
    // be printed twice; the second search makes sure it is not.
    size_t at = snap.err.find("no-dir/shot.png");
    ASSERT_NE(at, std::string::npos) << snap.err;
    EXPECT_EQ(snap.err.find("no-dir/shot.png", at + 1), std::string::npos) << "named once: " << snap.err;
}

}  // namespace
