#include "pc/host/window.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "pc/host/display_reach.h"
#include "pc/host/message_wrap.h"
#include "pc/host/window_events.h"
#include "pc/host/window_frame.h"
#include "pc/host/window_record.h"
#include "pc/host/window_sdl.h"
#include "pc/host/window_x_errors.h"

namespace {

constexpr auto framePeriod = std::chrono::microseconds(1000000 / 60);  // a monitor's refresh
constexpr int framePeriodMilliseconds = 16;
// At rest only another program's drawing goes unannounced (pc-display load into the display
// file): display memory is looked at this often for it.
constexpr int restLookMilliseconds = 250;
// A display answers a connection well within its deadline, or never; SDL's start-up after it may
// be slow on a busy machine and has a deadline only against a hang.
// The deadline of reaching the display is the caller's (Host::reachDeadlineMilliseconds).
struct OpenStep {
    OpenState state;
    std::chrono::milliseconds deadline;  // zero: the caller's
    const char* timedOut;  // follows "the display ... "; the deadline follows it when it ends in "within"
};
constexpr OpenStep openSteps[] = {
    {OpenState::starting, std::chrono::seconds(60), "was not tried: the window did not start within 60 seconds"},
    {OpenState::reaching, std::chrono::milliseconds(0), "does not answer (no answer to a connection within"},
    {OpenState::startingVideo, std::chrono::seconds(60), "takes no window: SDL's video did not start on it within 60 seconds"},
};

bool nonEmpty(const char* value) { return value != nullptr && value[0] != '\0'; }

int millisecondsUntil(WindowClock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - WindowClock::now());
    return int(std::max<int64_t>(0, left.count()));
}

// The window thread rests: the program's next poll or sleep after drawing wakes it. Zero when
// display memory changed meanwhile, so there is no rest.
int rest(HostWindow& host, const WindowScreen& screen) {
    host.restingAt.store(screen.lookedAt, std::memory_order_relaxed);
    host.resting.store(true, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);  // against the program's drawing: see wakeForDrawing
    if (displayGeneration(host.display) == screen.lookedAt) return restLookMilliseconds;
    host.resting.store(false, std::memory_order_relaxed);
    return 0;
}

// Shows display memory when it changed, or when the window needs it drawn again, at most once a
// frame period: at once when the last present is that old, else when it will be. Display
// memory is read only when its change count moved since the last look. Returns the
// milliseconds until the window thread looks again.
int lookAtDisplay(HostWindow& host, WindowScreen& screen) {
    host.resting.store(false, std::memory_order_relaxed);
    if (screen.closed) return -1;
    const uint32_t generation = displayGeneration(host.display);
    if (!screen.dirty && screen.looked && generation == screen.lookedAt) return rest(host, screen);
    const WindowClock::time_point due = screen.presentedAt + framePeriod;
    if (WindowClock::now() < due) return millisecondsUntil(due);
    screen.looked = true;
    screen.lookedAt = generation;
    readFrame(host.display, screen.current);
    // Either way the program may go on drawing without a poll: the next frame looks again.
    if (!screen.dirty && sameFrame(screen.current, screen.shown)) return framePeriodMilliseconds;
    std::swap(screen.shown, screen.current);
    screen.dirty = false;
    presentFrame(screen);
    screen.presentedAt = WindowClock::now();
    return framePeriodMilliseconds;
}

// Sleeps until the X server has an event, the program wakes the window, or the time is up (-1:
// no limit). SDL itself waits on other drivers, whose wake-up this thread cannot see: there
// it looks at least once a frame.
void waitForEvents(HostWindow& host, WindowScreen& screen, int milliseconds) {
    if (screen.connection < 0) {
        const int limit = milliseconds < 0 ? framePeriodMilliseconds : std::min(milliseconds, framePeriodMilliseconds);
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, limit)) handleEvent(host, screen, event);
        return;
    }
    pollfd ready[2] = {{screen.connection, POLLIN, 0}, {host.wake, POLLIN, 0}};
    if (poll(ready, 2, milliseconds) > 0 && (ready[1].revents & POLLIN) != 0) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(host.wake, &count, sizeof count);
    }
}

// Shows frames and gathers input until told to stop. Every X request is made before the events
// are drained, so the wait finds nothing left in Xlib's queue.
void showAndGather(HostWindow& host, WindowScreen& screen) {
    while (!host.stopping.load()) {
        const int wait = lookAtDisplay(host, screen);
        bool handled = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            handleEvent(host, screen, event);
            handled = true;
        }
        if (!handled) waitForEvents(host, screen, wait);
    }
}

// The record and its eventfd, once no thread uses them.
void freeRecord(HostWindow* host) {
    if (host->wake >= 0) close(host->wake);
    delete host;
}

void setOpenState(HostWindow& host, OpenState state) {
    {
        std::lock_guard guard(host.lock);
        if (host.state == OpenState::failed) return;  // the display went away meanwhile
        host.state = state;
    }
    host.opened.notify_all();
}

// "10 seconds", "300 milliseconds".
std::string durationText(std::chrono::milliseconds duration) {
    const long long count = duration.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " seconds" : std::to_string(count) + " milliseconds";
}

// Waits while the window opens, each step against its own deadline; what timed out, or empty.
std::string waitForOpen(HostWindow& host, std::unique_lock<std::mutex>& guard, std::chrono::milliseconds reachDeadline) {
    for (const OpenStep& step : openSteps) {
        const bool callers = step.deadline.count() == 0;
        const auto deadline = callers ? reachDeadline : step.deadline;
        if (!host.opened.wait_for(guard, deadline, [&host, &step] { return host.state != step.state; }))
            return callers ? std::string(step.timedOut) + " " + durationText(deadline) + ")" : step.timedOut;
    }
    return {};
}

// The window thread: opens the window, shows it until told to stop, and closes it. It never
// comes back from a call into SDL that finds the display gone (window_x_errors).
void runWindow(HostWindow* host) {
    xErrorsFor(host);
    WindowScreen screen;
    std::string error;
    if (windowGoesToX()) {
        setOpenState(*host, OpenState::reaching);
        reachXServer(host->stopping, displayWentAway);  // one that cannot be reached is SDL's to say
    }
    setOpenState(*host, OpenState::startingVideo);
    // An opening given up at its deadline goes no further: SDL on a display that came back late
    // would meet Xlib's own exit when that display goes away.
    const bool ok = !host->stopping.load() && openScreen(*host, screen, error);
    {
        std::lock_guard guard(host->lock);
        host->state = ok ? OpenState::running : OpenState::failed;
        host->error = error;
    }
    host->opened.notify_all();
    if (ok) {
        showAndGather(*host, screen);
        closeScreen(screen);
    }
    xErrorsDoneWith(host);
    std::unique_lock guard(host->lock);
    host->ended = true;
    host->inputArrived.notify_all();
    if (host->abandoned) {
        guard.unlock();
        freeRecord(host);
    }
}

void wakeWindow(HostWindow& host) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(host.wake, &one, sizeof one);
}

// The program drew while the window thread rests: it is woken to show it now. The fence pairs
// with rest's, so either the program sees the window resting or the window sees the drawing.
void wakeForDrawing(HostWindow& host) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!host.resting.load(std::memory_order_relaxed)) return;
    if (displayGeneration(host.display) == host.restingAt.load(std::memory_order_relaxed)) return;
    if (host.resting.exchange(false)) wakeWindow(host);
}

}  // namespace

HostWindow* windowOpen(const DisplayMemory& display, const char* title, const std::string& shownTitle, int modeWidth,
                       bool integerScale, int reachDeadlineMilliseconds, std::string& error) {
    if (!nonEmpty(std::getenv("DISPLAY")) && !nonEmpty(std::getenv("WAYLAND_DISPLAY")) &&
        !nonEmpty(std::getenv("SDL_VIDEODRIVER"))) {
        error = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)";
        return nullptr;
    }
    auto* host = new HostWindow;
    host->display = display;
    host->title = title != nullptr && title[0] != '\0' ? title : "pc";
    host->shownTitle = shownTitle.empty() ? host->title : shownTitle;
    host->modeWidth = modeWidth;
    host->integerScale = integerScale;
    host->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (host->wake < 0) {
        error = std::string("cannot open a window: ") + std::system_category().message(errno);
        freeRecord(host);
        return nullptr;
    }
    try {
        host->thread = std::thread(runWindow, host);
    } catch (const std::system_error& failure) {
        error = std::string("cannot start the window thread: ") + failure.what();
        freeRecord(host);
        return nullptr;
    }
    std::unique_lock guard(host->lock);
    if (const std::string timedOut = waitForOpen(*host, guard, std::chrono::milliseconds(reachDeadlineMilliseconds));
        !timedOut.empty()) {
        // A display that takes connections but never answers (a stopped X server) holds the window
        // thread inside Xlib or SDL; the thread is left to the end of the process, and frees its
        // record should it ever come back.
        error = "the display " + displayNames() + " " + timedOut;
        host->stopping.store(true);
        host->abandoned = true;
        host->thread.detach();
        return nullptr;
    }
    if (host->lost) {
        error = lostReason();
        host->thread.detach();  // parked for good: the thread and its record are left to the end of the process
        return nullptr;
    }
    if (host->state == OpenState::failed) {
        error = host->error;
        guard.unlock();
        host->thread.join();
        freeRecord(host);
        return nullptr;
    }
    return host;
}

bool windowShowMessage(const char* title, const std::string& text) {
    if (!nonEmpty(std::getenv("DISPLAY")) && !nonEmpty(std::getenv("WAYLAND_DISPLAY"))) return false;
    // SDL sizes the box to its longest line: lines of about ten pixels a character fit the screen.
    size_t columns = 72;
    SDL_Rect screen;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetDisplayUsableBounds(0, &screen) == 0)
        columns = size_t(std::clamp(screen.w / 10, 40, 100));
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, wrapToColumns(text, columns).c_str(), nullptr) == 0;
}

HostInput windowTakeInput(HostWindow& window) {
    wakeForDrawing(window);
    std::lock_guard guard(window.lock);
    HostInput input = takeGathered(window.pending);
    input.displayLost = window.lost;
    return input;
}

void windowWaitInput(HostWindow& window, int milliseconds) {
    wakeForDrawing(window);
    std::unique_lock guard(window.lock);
    const auto answered = [&window] {
        return gatheredFresh(window.pending) || window.state != OpenState::running || window.lost || window.ended ||
               window.stopping.load();
    };
    if (milliseconds < 0) window.inputArrived.wait(guard, answered);
    else window.inputArrived.wait_for(guard, std::chrono::milliseconds(milliseconds), answered);
}

void windowShowDrawing(HostWindow& window) { wakeForDrawing(window); }

std::string windowLostReason() { return lostReason(); }

bool windowDisplayWentAway() { return displayLost(); }

void windowClose(HostWindow* window) {
    if (window == nullptr) return;
    window->stopping.store(true);
    wakeWindow(*window);
    std::unique_lock guard(window->lock);
    window->inputArrived.wait(guard, [window] { return window->ended || window->lost; });
    if (window->lost) {
        window->thread.detach();  // parked for good: the thread and its record are left to the end of the process
        return;
    }
    guard.unlock();
    window->thread.join();
    freeRecord(window);
}
