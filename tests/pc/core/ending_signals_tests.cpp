// Signals that end a program put back what the run changed: volmark ended by a signal in the
// middle of a print sets the display's start mode again, as the end of a run does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "pc/core/display_memory.h"
#include "tests/test_support.h"

namespace {

// Starts volmark printing the VGA screen to a FIFO whose reader never reads; standard input
// gives Enter for the line spacing and then stays open.
pid_t startPrint(const std::string& dir, int& keysWriter) {
    int keys[2];
    if (pipe(keys) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        dup2(keys[0], 0);
        close(keys[0]);
        close(keys[1]);
        if (chdir(dir.c_str()) != 0) _exit(127);
        unsetenv("PC_SCRIPT");
        unsetenv("PC_TRACE");
        unsetenv("PC_RECORD");
        setenv("PC_VIDEO", "none", 1);
        setenv("PC_ADAPTER", "vga", 1);
        setenv("PC_DISPLAY", (dir + "/display").c_str(), 1);
        setenv("PC_LPT1", (dir + "/printer").c_str(), 1);
        execl(VOLMARK_BIN, VOLMARK_BIN, "12", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(keys[0]);
    keysWriter = keys[1];
    if (write(keysWriter, "\r", 1) != 1) return child;
    return child;
}

int pendingBytes(int reader) {
    int pending = 0;
    return ioctl(reader, FIONREAD, &pending) == 0 ? pending : 0;
}

TEST(EndingSignals, VolmarkEndedDuringAPrintSetsTheStartModeAgain) {
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        const std::string dir = makeTempDir("print-signal");
        ASSERT_EQ(mkfifo((dir + "/printer").c_str(), 0600), 0);
        const int reader = open((dir + "/printer").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        int keysWriter = -1;
        const pid_t child = startPrint(dir, keysWriter);
        ASSERT_GT(child, 0);

        // Blocked in the middle of the dump: the FIFO is full and nobody reads it.
        bool printing = false;
        for (auto start = std::chrono::steady_clock::now();
             !printing && std::chrono::steady_clock::now() - start < std::chrono::seconds(60);) {
            printing = pendingBytes(reader) >= 60000;
            if (!printing) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(printing) << "volmark never filled the printer's FIFO";
        DisplayMemory display;
        std::string error;
        ASSERT_TRUE(displayOpen(display, dir + "/display", error)) << error;
        EXPECT_EQ(displayMode(display), modeVga);

        kill(child, signalNumber);
        int status = waitForEnd(child, std::chrono::seconds(60));
        if (status < 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        EXPECT_EQ(status, 128 + signalNumber);  // the signal still ends it
        EXPECT_EQ(displayMode(display), modeText);
        displayClose(display);
        close(keysWriter);
        close(reader);
    }
}

}  // namespace
