#include "pc/host/window_said.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> consoleMidLine{false};  // written by the program's thread, read by the window's

// Standard output and standard error end in one place: a terminal each, or one file or pipe that
// both were sent to (`morvex > log 2>&1`).
bool sharedDestination() {
    if (isatty(STDOUT_FILENO) == 1 && isatty(STDERR_FILENO) == 1) return true;
    struct stat out, err;
    return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
           out.st_ino == err.st_ino;
}

}  // namespace

void windowNoteConsoleLine(bool midLine) { consoleMidLine.store(midLine); }

void windowStartOwnLine() {
    if (consoleMidLine.exchange(false) && sharedDestination())
        std::fputs("\n", stderr);
}
