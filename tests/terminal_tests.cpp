// The terminal: a console-mode viewer on a pseudo-terminal switches it to raw keys, and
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

#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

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
