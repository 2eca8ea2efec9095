#include "pc/host/window_said.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> consoleMidLine{false};  // written by the program's thread, read by the window's

}  // namespace

void windowNoteConsoleLine(bool midLine) { consoleMidLine.store(midLine); }

void windowStartOwnLine() {
    if (consoleMidLine.exchange(false) && isatty(STDOUT_FILENO) == 1 && isatty(STDERR_FILENO) == 1)
        std::fputs("\n", stderr);
}
