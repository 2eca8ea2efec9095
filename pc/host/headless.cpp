/*
 * Passes host calls on to the window module while a window is open, and otherwise returns without
 * touching it. pc.host.window is the shared state: openWindow sets it, hostClose nulls it, and
 * polling and waiting test it first. The rest handles messages: the reason a window is missing,
 * and a copy of standard error that hostShowFailure can show once hostKeepSaidWithoutTerminal has
 * swapped the stream.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "pc/host/host.h"
#include "pc/host/window.h"
#include "pc/pc.h"

// The dispatch between the window and nothing: with PC_VIDEO=none every host call does
// nothing and succeeds, and input comes from the script or the console alone.

const bool hostSharesDisplay = true;

namespace {

bool openWindow(Pc& pc, const char* title, int modeWidth, std::string& error) {
    if (pc.settings.video == VideoOut::none || pc.host.window != nullptr) return true;
    pc.host.window = windowOpen(pc.display, title, modeWidth, error);
    if (windowDisplayWentAway()) pc.host.displayLost = true;  // even while it opened
    return pc.host.window != nullptr;
}

}  // namespace

// A program opens the window as its graphics start: sized for its adapter's graphics mode.
bool hostOpen(Pc& pc, const char* title, std::string& error) {
    int maxX = 0, maxY = 0;
    adapterScreenMax(pc.settings.adapter, maxX, maxY);
    return openWindow(pc, title, maxX + 1, error);
}

HostInput hostPoll(Pc& pc) {
    if (pc.host.window == nullptr) return HostInput{};
    HostInput input = windowTakeInput(*pc.host.window);
    if (input.displayLost) {
        pc.host.displayLost = true;
        pc.host.whyNoWindow = windowLostReason();
    }
    return input;
}

void hostWaitInput(Pc& pc, int milliseconds) {
    if (pc.host.window != nullptr) windowWaitInput(*pc.host.window, milliseconds);
}

void hostClose(Pc& pc) {
    if (pc.host.window == nullptr) return;
    windowClose(pc.host.window);
    pc.host.window = nullptr;
}

void hostSayWhyNoWindow(Pc& pc) {
    if (pc.host.whyNoWindow.empty()) return;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: no window for the graphics screen: %s\n", pc.programName, pc.host.whyNoWindow.c_str());
    pc.host.whyNoWindow.clear();
}

namespace {

constexpr size_t keptLimit = 4096;  // a few messages; a box shows no more
std::string keptSaid;
bool keeping = false;

ssize_t writeAndKeep(void*, const char* data, size_t size) {
    // Only the kept copy is capped; the loop below still writes everything. With 4000 bytes kept
    // and 200 arriving, 96 are appended. The inner min keeps the unsigned subtraction from
    // wrapping.
    keptSaid.append(data, std::min(size, keptLimit - std::min(keptLimit, keptSaid.size())));
    for (size_t done = 0; done < size;) {
        ssize_t n = write(STDERR_FILENO, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // A failure after a partial write reports the bytes that did go out; -1 means none did.
        if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
}

}  // namespace

void hostKeepSaidWithoutTerminal(Pc& pc) {
    if (keeping || pc.settings.video != VideoOut::window || pc.script.active) return;
    if (isatty(STDIN_FILENO) == 1 || isatty(STDERR_FILENO) == 1) return;
    cookie_io_functions_t io{nullptr, writeAndKeep, nullptr, nullptr};
    FILE* kept = fopencookie(nullptr, "w", io);
    if (kept == nullptr) return;
    // Unbuffered, so a message reaches keptSaid as it is printed and hostShowFailure needs no
    // flush first.
    setvbuf(kept, nullptr, _IONBF, 0);
    std::fflush(stderr);
    stderr = kept;  // the C library's standard streams are plain variables
    keeping = true;
}

void hostShowFailure(Pc& pc) {
    if (!keeping || keptSaid.empty()) return;
    windowShowMessage(pc.programName, keptSaid);
}

bool hostShowDisplay(Pc& pc, const char* title, std::string& error) {
    constexpr int frameMilliseconds = 16;
    if (pc.settings.video == VideoOut::none) return true;
    const bool wasOpen = pc.host.window != nullptr;
    // Sized for the screen the display holds now.
    const int width = displayWidth(pc.display);
    if (!openWindow(pc, title, width > 0 ? width : 640, error)) return false;
    bool done = false;
    while (!done) {
        HostInput input = hostPoll(pc);
        if (input.displayLost) {
            error = pc.host.whyNoWindow;
            // The reason has moved to the caller's error, so hostSayWhyNoWindow will not print it
            // again.
            pc.host.whyNoWindow.clear();
            hostClose(pc);
            return false;
        }
        done = input.closed;
        for (int i = 0; i < input.keyCount; ++i) {
            const uint8_t code = input.keys[i].ascii;
            done = done || code == keyEsc.ascii || code == 'q' || code == 'Q';
        }
        // Waits only after a poll that brought nothing new, so pending input is handled without
        // delay.
        if (!done && !input.fresh) hostWaitInput(pc, frameMilliseconds);
    }
    // A window that was already open before this call stays open for its owner.
    if (!wasOpen) hostClose(pc);
    return true;
}

void hostSleep(Pc&, int milliseconds) {
    // 1500 ms becomes 1 s and 500000000 ns. An interrupted nanosleep writes the remaining time
    // back into left, so the loop resumes instead of starting over; any other error, as for a
    // negative delay, ends it.
    timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
