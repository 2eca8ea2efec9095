#include "pc/host/display_reach.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace {

bool nonEmpty(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

bool windowGoesToX() {
    if (!nonEmpty(std::getenv("DISPLAY"))) return false;
    const char* drivers = std::getenv("SDL_VIDEODRIVER");
    if (nonEmpty(drivers)) return std::strncmp(drivers, "x11", 3) == 0 && (drivers[3] == '\0' || drivers[3] == ',');
    return !nonEmpty(std::getenv("WAYLAND_DISPLAY"));
}

// Through the Xlib that SDL loads itself, so nothing is linked that SDL would not load anyway.
bool reachXServer(const std::atomic<bool>& givenUp, int (*connectionLost)(struct _XDisplay*)) {
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY);
    if (xlib == nullptr) return false;
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    auto open = reinterpret_cast<OpenDisplay>(dlsym(xlib, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay>(dlsym(xlib, "XCloseDisplay"));
    using IoErrorHandler = int (*)(struct _XDisplay*);
    if (auto set = reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler")); set)
        set(connectionLost);
    void* display = open != nullptr && close != nullptr ? open(nullptr) : nullptr;
    if (display != nullptr && !givenUp.load()) close(display);
    // Left loaded: SDL takes the same library next, and unloading Xlib is not something it survives well.
    return display != nullptr;
}
