// The terminal: escape sequences and standard input decoded into keys; a console-mode viewer on a pseudo-terminal switches it to raw keys, and
// every signal that ends the viewer gives the terminal back as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "pc/machine/console.h"
#include "pc/machine/pc.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// ---- terminal keys -----------------------------------------------------------------------

struct Decoded {
    const char* bytes;
    bool complete;
    int consumed, ascii, scan;  // ascii -1: no key (a dropped sequence or more bytes needed)
};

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
        std::string bytes = c.bytes;
        TerminalKey key = decodeTerminalKey(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                                            c.complete, true);
        EXPECT_EQ(key.consumed, c.consumed) << testing::PrintToString(bytes);
        EXPECT_EQ(key.hasKey ? key.key.ascii : -1, c.ascii) << testing::PrintToString(bytes);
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
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fds[1]);
    pc->terminal.inputFd = fds[0];
    return pc;
}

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
    EXPECT_EQ(consoleKeyRead(*pc), 27);  // a read gives Esc
    EXPECT_EQ(consoleKeyRead(*pc), 27);
    close(pc->terminal.inputFd);
}

TEST(TerminalKeys, WholeKeyReadTakesBothCodes) {
    auto pc = pcReadingBytes("\x1b[5~q");
    EXPECT_EQ(consoleKeyReadWhole(*pc), 0);
    EXPECT_EQ(consoleKeyRead(*pc), 'q');
    close(pc->terminal.inputFd);
}

// On a terminal in raw mode the keys arrive as a PC gives them: Enter (the terminal's CR) as 13,
// not turned into a line feed, and its Backspace (7Fh) as 8. Read in a child, whose terminal
// is the pseudo-terminal's other end, so this program's own terminal is never touched.
TEST(TerminalKeys, RawTerminalGivesEnterAs13AndBackspaceAs8) {
    const std::pair<char, int> cases[] = {{'\r', 13}, {'\x7f', 8}, {'\n', 10}, {'a', 'a'}};
    for (auto [byte, code] : cases) {
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        pid_t child = fork();
        if (child == 0) {
            Terminal terminal;
            terminal.inputFd = slave;
            terminalStart(terminal);
            if (!terminal.rawMode) _exit(200);
            Key key{};
            _exit(terminalNextKey(terminal, 10000, key) ? key.ascii : 202);
        }
        ASSERT_GT(child, 0);
        // Typed once the child's terminal is raw, as a person types at the viewer's title.
        for (auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < std::chrono::seconds(20);) {
            termios now{};
            if (tcgetattr(slave, &now) == 0 && !(now.c_lflag & ICANON)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(write(master, &byte, 1), 1);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), code) << int(byte);
        close(master);
        close(slave);
    }
}

// ---- signals ------------------------------------------------------------------------------

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Reads what the program wrote to the terminal, so that it never blocks on a full one.
void drain(int master) {
    char buffer[4096];
    pollfd ready{master, POLLIN, 0};
    while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) && read(master, buffer, sizeof buffer) > 0) {
    }
}

// Starts the viewer headless with the pseudo-terminal as its controlling terminal and its
// standard input, output and error; it waits at the title for a key from the terminal.
pid_t startOnTerminal(const std::string& directory, int slave) {
    pid_t child = fork();
    if (child != 0) return child;
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    if (chdir(directory.c_str()) != 0) _exit(127);
    unsetenv("PC_SCRIPT");
    unsetenv("PC_TRACE");
    unsetenv("PC_RECORD");
    setenv("PC_VIDEO", "none", 1);
    setenv("PC_DISPLAY", (directory + "/display").c_str(), 1);
    execl(MORVEX_BIN, MORVEX_BIN, static_cast<char*>(nullptr));
    _exit(127);
}

TEST(TerminalSignals, EverySignalThatEndsTheViewerGivesTheTerminalBack) {
    struct Case {
        int signalNumber;
        const char* name;
    };
    const Case cases[] = {
        {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},
        {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}, {SIGBUS, "SIGBUS"},
        {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGFPE, "SIGFPE"},   {SIGILL, "SIGILL"},
    };
    const std::string directory = makeTempDir("terminal-signals");
    fs::copy_file(fs::path(SOURCE_DIR) / "examples/cube/object.xxx", directory + "/object.xxx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios before{};
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        ASSERT_TRUE(before.c_lflag & ECHO);
        pid_t child = startOnTerminal(directory, slave);
        ASSERT_GT(child, 0);

        // Raw, without echo, once the viewer waits at its title.
        bool raw = false;
        for (auto start = std::chrono::steady_clock::now();
             !raw && std::chrono::steady_clock::now() - start < std::chrono::seconds(60);) {
            drain(master);
            termios now{};
            raw = tcgetattr(slave, &now) == 0 && !(now.c_lflag & ECHO);
            if (!raw) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(raw) << "the viewer never switched the terminal to raw keys";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well inside its key wait

        kill(child, c.signalNumber);
        int status = 0;
        for (auto start = std::chrono::steady_clock::now();
             waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60);) {
            drain(master);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the viewer did not end";
        }
        // Ended by the signal (or, in a sanitizer build, by the sanitizer's report of it).
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) << status;
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_TRUE(sameSettings(before, after));
        close(master);
        close(slave);
    }
}

}  // namespace
