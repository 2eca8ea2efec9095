#include "pc/host/window_x_errors.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/host/window_record.h"

struct _XDisplay;  // Xlib's Display, passed to its error handlers and never looked into

namespace {

std::atomic<HostWindow*> windowOnX{nullptr};

enum class Loss : uint8_t { none, displayGone, windowRefused };
std::atomic<Loss> loss{Loss::none};

// Xlib calls its error handlers on the window thread; had they returned, Xlib would end the
// process from there with exit(), tearing down the program's state under its own running
// thread. So the program is told, and ends itself as on any other end, while this thread stays
// parked here, never to touch the window or SDL again. False: no window of ours.
bool parkForGood(Loss why) {
    HostWindow* host = windowOnX.load();
    if (host == nullptr) return false;
    loss.store(why);
    {
        std::lock_guard guard(host->lock);
        host->lost = true;
        if (host->state != OpenState::running) host->state = OpenState::failed;
        host->opened.notify_all();
        host->inputArrived.notify_all();
    }
    while (true) pause();
}

// The server refused a request for the window: it was destroyed from outside (xdotool
// windowclose, xkill), or SDL asked for what it cannot give. SDL catches the errors it expects itself.
int windowRefused(_XDisplay*, void* /* XErrorEvent */) {
    parkForGood(Loss::windowRefused);
    std::fputs("an X error with no window open\n", stderr);
    std::_Exit(1);  // as Xlib's own handler would
}

bool nonEmpty(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

int displayWentAway(_XDisplay*) {
    parkForGood(Loss::displayGone);
    return 0;  // no window of ours: Xlib's own end follows
}

void xErrorsFor(HostWindow* host) { windowOnX.store(host); }

void xErrorsDoneWith(HostWindow* host) { windowOnX.compare_exchange_strong(host, nullptr); }

// Xlib's error handlers are one each for the process; SDL links Xlib, so it is loaded by now.
void catchDisplayLoss() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using IoErrorHandler = int (*)(_XDisplay*);
    using ErrorHandler = int (*)(_XDisplay*, void*);
    if (auto set = reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler")); set)
        set(displayWentAway);
    if (auto set = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(xlib, "XSetErrorHandler")); set)
        set(windowRefused);
    dlclose(xlib);
}

bool displayLost() { return loss.load() != Loss::none; }

std::string lostReason() {
    return loss.load() == Loss::windowRefused ? "the display " + displayNames() + " refused the window (an X error: was it destroyed?)"
                                              : "the display " + displayNames() + " went away";
}

std::string displayNames() {
    std::string names;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(variable); nonEmpty(value))
            names += std::string(names.empty() ? "" : " or ") + "\"" + value + "\" (" + variable + ")";
    return names;
}
