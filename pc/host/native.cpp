/*
 * Carries the program's host calls to the one window held in `host.window`, where null means there
 * is none and polling, waiting and closing return at once. A lost display is recorded in `host` by
 * the poll, and its reason stays there until it is printed or handed back as an error. A second
 * part replaces `stderr` when no terminal is there to read it, so the replacement has to come
 * before the messages a failure box is to show.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "pc/host/host.h"
#include "pc/host/window.h"
#include "pc/host/window_said.h"
#include "pc/host/window_title.h"

// The dispatch between the window and nothing: with PC_VIDEO=none every host call does
// nothing and succeeds, and input comes from the script or the console alone.

const bool hostSharesDisplay = true;

namespace {

// Succeeds without touching `error` when video is off or a window is already open, so repeated
// calls keep the first window and its size.
bool openWindow(Host& host, const char* title, int modeWidth, std::string& error) {
    if (host.videoOff || host.window != nullptr) return true;
    const std::string shown = windowTitle(title, host.subject, host.displayName, host.displayShared);
    host.window = windowOpen(*host.display, title, shown, modeWidth, host.integerScale, host.reachDeadlineMilliseconds,
                             error);
    if (windowDisplayWentAway()) host.displayLost = true;  // even while it opened
    return host.window != nullptr;
}

}  // namespace

// A program opens the window as its graphics start: sized for its adapter's graphics mode.
bool hostOpen(Host& host, const char* title, int modeWidth, std::string& error) {
    return openWindow(host, title, modeWidth, error);
}

HostInput hostPoll(Host& host) {
    if (host.window == nullptr) return HostInput{};
    HostInput input = windowTakeInput(*host.window);
    if (input.displayLost) {
        // The window stays open here; closing it is left to the caller, which sees `displayLost`
        // in the returned input.
        host.displayLost = true;
        host.whyNoWindow = windowLostReason();
    }
    return input;
}

void hostWaitInput(Host& host, int milliseconds) {
    if (host.window != nullptr) windowWaitInput(*host.window, milliseconds);
}

void hostClose(Host& host) {
    if (host.window == nullptr) return;
    windowClose(host.window);
    host.window = nullptr;
}

void hostSayWhyNoWindow(Host& host) {
    if (host.whyNoWindow.empty()) return;
    // Flushed first so that buffered normal output comes out before the reason; clearing the
    // reason afterwards makes it print once.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: no window for the graphics screen: %s\n", host.programName, host.whyNoWindow.c_str());
    host.whyNoWindow.clear();
}

namespace {

constexpr size_t keptLimit = 4096;  // a few messages; a box shows no more
std::string keptSaid;
bool keeping = false;

ssize_t writeAndKeep(void*, const char* data, size_t size) {
    // The inner min keeps the unsigned subtraction from wrapping. With 4000 bytes kept and 200
    // arriving, 96 are added; the full 200 still go to the descriptor below.
    keptSaid.append(data, std::min(size, keptLimit - std::min(keptLimit, keptSaid.size())));
    for (size_t done = 0; done < size;) {
        // Writes to the descriptor, not to `stderr`, which by then is the stream that calls this
        // function.
        ssize_t n = write(STDERR_FILENO, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
}

}  // namespace

void hostNoteConsoleLine(Host& host, bool midLine) {
    if (!host.videoOff) windowNoteConsoleLine(midLine);
}

bool hostStartedFromDesktop(const Host& host) {
    if (host.videoOff || host.scriptRuns) return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x == nullptr || x[0] == '\0') && (wayland == nullptr || wayland[0] == '\0')) return false;
    // Both must be away from a terminal: a shell user who redirects only standard error still has
    // a terminal on standard input, so this stays false.
    return isatty(STDIN_FILENO) != 1 && isatty(STDERR_FILENO) != 1;
}

void hostKeepSaidWithoutTerminal(Host& host) {
    if (keeping || !hostStartedFromDesktop(host)) return;
    cookie_io_functions_t io{nullptr, writeAndKeep, nullptr, nullptr};
    FILE* kept = fopencookie(nullptr, "w", io);
    if (kept == nullptr) return;
    // Unbuffered, so each message is kept and passed on as it is printed, with nothing left
    // waiting in the stream when the box is shown.
    setvbuf(kept, nullptr, _IONBF, 0);
    std::fflush(stderr);
    stderr = kept;  // the C library's standard streams are plain variables
    keeping = true;
}

void hostShowFailure(Host& host) {
    if (!keeping || keptSaid.empty()) return;
    windowShowMessage(host.programName, keptSaid);
}

// Blocks until the window is closed, Esc or q is pressed, or the display is lost; only the last is
// a failure, with the reason moved into `error`.
bool hostShowDisplay(Host& host, const char* title, std::string& error) {
    if (host.videoOff) return true;
    const bool wasOpen = host.window != nullptr;
    // Sized for the screen the display holds now.
    const int width = displayWidth(*host.display);
    if (!openWindow(host, title, width > 0 ? width : 640, error)) return false;
    bool done = false;
    while (!done) {
        HostInput input = hostPoll(host);
        if (input.displayLost) {
            error = host.whyNoWindow;
            host.whyNoWindow.clear();
            hostClose(host);
            return false;
        }
        done = input.closed;
        for (int i = 0; i < input.keyCount; ++i) {
            const uint8_t code = input.keys[i].ascii;
            done = done || code == keyEsc.ascii || code == 'q' || code == 'Q';
        }
        // Waits only after a poll that brought nothing fresh and did not end the loop.
        if (!done && !input.fresh) hostWaitInput(host, -1);
    }
    // A window that was open before the call is left to its owner.
    if (!wasOpen) hostClose(host);
    return true;
}

void hostSleep(Host& host, int milliseconds) {
    if (host.window != nullptr) windowShowDrawing(*host.window);
    // 1500 ms becomes 1 s and 500000000 ns. An interrupted nanosleep stores the time remaining in
    // `left`, so the loop sleeps just the rest.
    timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
