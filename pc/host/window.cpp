#include "pc/host/window.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "pc/host/display_reach.h"
#include "pc/host/gathered_input.h"
#include "pc/host/message_wrap.h"
#include "pc/host/screen_file.h"
#include "pc/host/screen_print.h"
#include "pc/host/window_said.h"
#include "pc/host/window_geometry.h"
#include "pc/host/window_keys.h"
#include "pc/core/png.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto framePeriod = std::chrono::microseconds(1000000 / 60);  // a monitor's refresh
// A display answers a connection well within its deadline, or never; SDL's start-up after it may
// be slow on a busy machine and has a deadline only against a hang.
enum class OpenState : uint8_t { starting, reaching, startingVideo, running, failed };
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

// One look at display memory: the mode and its pixels.
struct Frame {
    uint8_t mode = 0;
    int width = 0, height = 0;
    bool twoColour = false;
    std::vector<uint8_t> pixels;
};

// What only the window thread touches.
struct Screen {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    Frame shown, current;
    std::vector<uint32_t> colours;
    bool dirty = true;   // the window needs drawing even though the picture is the same
    bool closed = false;
    bool looked = false;         // display memory was read at least once
    uint32_t lookedAt = 0;       // its change count then
    bool maximizedBeforeFullScreen = false;
    bool integerScale = false;   // whole multiples of the picture's size (PC_SCALE=integer, Alt+F11)
};

bool nonEmpty(const char* value) { return value != nullptr && value[0] != '\0'; }

// The displays a person may be at, as SDL's drivers for them. Left to itself SDL would fall back
// to drawing offscreen, a window nobody sees; that (or "dummy") is had only by naming it in
// SDL_VIDEODRIVER, which SDL then reads itself (empty: SDL_VIDEODRIVER is set).
std::string videoDrivers() {
    if (nonEmpty(std::getenv("SDL_VIDEODRIVER"))) return "";
    std::string drivers;
    if (nonEmpty(std::getenv("WAYLAND_DISPLAY"))) drivers = "wayland";
    if (nonEmpty(std::getenv("DISPLAY"))) drivers += drivers.empty() ? "x11" : ",x11";
    return drivers;
}

// The displays named in the environment, for messages: "\":1\" (DISPLAY)".
std::string displayNames() {
    std::string names;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(variable); nonEmpty(value))
            names += std::string(names.empty() ? "" : " or ") + "\"" + value + "\" (" + variable + ")";
    return names;
}

}  // namespace

// What SDL and the session bus keep for the life of the process (per-thread error buffers,
// bus connections) is theirs, not ours: the leak checker is told so, and stays on for our code.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\nleak:libdbus-1.so\n"; }
// ...and keeps quiet about having used them, so standard error holds the program's own lines.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

struct HostWindow {
    DisplayMemory display;  // the program's mapping, read but never written here
    std::string title;       // the program's name, for its screen files
    std::string shownTitle;  // the window's title
    int modeWidth = 640;    // of the mode the program is about to show: the first window size is made for it
    bool integerScale = false;  // the picture at whole multiples of its size from the start
    std::thread thread;
    std::mutex lock;
    std::condition_variable opened;
    OpenState state = OpenState::starting;
    std::string error;
    std::atomic<bool> stopping{false};
    bool ended = false;      // the window thread is done and can be joined
    bool abandoned = false;  // the opener gave up waiting: the thread deletes the record when it ends
    bool lost = false;       // the display went away: the window thread is parked for good
    GatheredInput pending;  // what the window thread gathered and the program has not taken yet
    std::condition_variable inputArrived;  // the window thread queued something fresh, ended or lost the display
};

struct _XDisplay;  // Xlib's Display, passed to its I/O error handler and never looked into

namespace {

// The window whose thread talks to the X server now (one at a time).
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

// The X server went away (killed, or the connection broke).
int displayWentAway(_XDisplay*) {
    parkForGood(Loss::displayGone);
    return 0;  // no window of ours: Xlib's own end follows
}

// The server refused a request for the window: it was destroyed from outside (xdotool
// windowclose, xkill), or SDL asked for what it cannot give. SDL catches the errors it expects itself.
int windowRefused(_XDisplay*, void* /* XErrorEvent */) {
    parkForGood(Loss::windowRefused);
    std::fputs("an X error with no window open\n", stderr);
    std::_Exit(1);  // as Xlib's own handler would
}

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

std::string lostReason() {
    return loss.load() == Loss::windowRefused ? "the display " + displayNames() + " refused the window (an X error: was it destroyed?)"
                                              : "the display " + displayNames() + " went away";
}

}  // namespace

namespace {

// Display memory as it is now. Another program may write it meanwhile; like a monitor's beam,
// the window then shows a picture half old and half new, and the next frame mends it.
void readFrame(const DisplayMemory& display, Frame& frame) {
    frame.mode = displayMode(display);
    frame.width = std::clamp(displayWidth(display), 0, displayMaxWidth);
    frame.height = std::clamp(displayHeight(display), 0, displayMaxHeight);
    frame.twoColour = displayTwoColour(display);
    if (display.pixels == nullptr) frame.width = frame.height = 0;
    frame.pixels.assign(display.pixels, display.pixels + size_t(frame.width) * size_t(frame.height));
}

bool sameFrame(const Frame& a, const Frame& b) {
    return a.mode == b.mode && a.width == b.width && a.height == b.height && a.twoColour == b.twoColour &&
           a.pixels == b.pixels;
}

uint32_t colourOf(uint8_t pixel, bool twoColour) {
    const uint8_t colour = pixel & 0x0F;
    if (twoColour) return colour < 2 ? 0xFF000000u : 0xFFFFFFFFu;
    const Rgb rgb = standardPalette[colour];
    return 0xFF000000u | uint32_t(rgb.r) << 16 | uint32_t(rgb.g) << 8 | uint32_t(rgb.b);
}

// Where the picture goes in an area of the window, by the scaling chosen.
WindowRect shownRect(const Screen& screen, int areaWidth, int areaHeight) {
    const int modeWidth = screen.shown.width > 0 ? screen.shown.width : 640;
    return screen.integerScale ? integerScreenRect(areaWidth, areaHeight, modeWidth) : screenRect(areaWidth, areaHeight);
}

// The picture at the height of the screen rectangle, each of its rows a mode row (modeRowAt), so
// rows stretched by a fraction are spread evenly; the width is left to the renderer.
void present(Screen& screen) {
    const Frame& frame = screen.shown;
    SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
    SDL_RenderClear(screen.renderer);
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(screen.renderer, &outputWidth, &outputHeight);
    const WindowRect rect = shownRect(screen, outputWidth, outputHeight);
    if (frame.width > 0 && frame.height > 0 && rect.height > 0) {
        if (screen.texture == nullptr || screen.textureWidth != frame.width || screen.textureHeight != rect.height) {
            if (screen.texture != nullptr) SDL_DestroyTexture(screen.texture);
            screen.texture = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                               frame.width, rect.height);
            if (screen.texture != nullptr) SDL_SetTextureScaleMode(screen.texture, SDL_ScaleModeNearest);
            screen.textureWidth = frame.width;
            screen.textureHeight = rect.height;
        }
        if (screen.texture != nullptr) {
            uint32_t colours[16];
            for (uint8_t colour = 0; colour < 16; ++colour) colours[colour] = colourOf(colour, frame.twoColour);
            const size_t rowLength = size_t(frame.width);
            screen.colours.resize(rowLength * size_t(rect.height));
            int converted = -1;  // the mode row the previous screen row showed
            for (int row = 0; row < rect.height; ++row) {
                const int modeRow = modeRowAt(row, rect.height, frame.height);
                uint32_t* out = screen.colours.data() + size_t(row) * rowLength;
                if (modeRow == converted) {
                    std::copy(out - rowLength, out, out);
                    continue;
                }
                const uint8_t* in = frame.pixels.data() + size_t(modeRow) * rowLength;
                for (size_t x = 0; x < rowLength; ++x) out[x] = colours[in[x] & 0x0F];
                converted = modeRow;
            }
            SDL_UpdateTexture(screen.texture, nullptr, screen.colours.data(), frame.width * int(sizeof(uint32_t)));
            const SDL_Rect target{rect.x, rect.y, rect.width, rect.height};
            SDL_RenderCopy(screen.renderer, screen.texture, nullptr, &target);
        }
    }
    SDL_RenderPresent(screen.renderer);
}

// Shows display memory when it changed, or when the window needs it drawn again. Display
// memory is read only when its change count moved since the last look.
void refresh(HostWindow& host, Screen& screen) {
    if (screen.closed) return;
    const uint32_t generation = displayGeneration(host.display);
    if (!screen.dirty && screen.looked && generation == screen.lookedAt) return;
    screen.looked = true;
    screen.lookedAt = generation;
    readFrame(host.display, screen.current);
    if (!screen.dirty && sameFrame(screen.current, screen.shown)) return;
    std::swap(screen.shown, screen.current);
    screen.dirty = false;
    present(screen);
}

void saveScreen(HostWindow& host) {
    Frame frame;
    readFrame(host.display, frame);
    std::error_code failure;
    std::filesystem::path directory = std::filesystem::current_path(failure);
    if (failure) directory = ".";
    std::string path, error;
    windowStartOwnLine();
    if (frame.width == 0 || frame.height == 0)
        error = "no screen to save";
    else if (saveScreenFile(directory.string(), host.title, frame.pixels.data(), frame.width, frame.height,
                            frame.twoColour, path, error)) {
        std::fprintf(stderr, "%s: screen saved to %s\n", host.title.c_str(), path.c_str());
        return;
    }
    std::fprintf(stderr, "%s: cannot save the screen: %s\n", host.title.c_str(), error.c_str());
}

// Wakes a program waiting for input; called with the lock given up.
void inputQueued(HostWindow& host) { host.inputArrived.notify_all(); }

void queueKey(HostWindow& host, Key key) {
    {
        std::lock_guard guard(host.lock);
        gatherKey(host.pending, key);
    }
    inputQueued(host);
}

void queuePointer(HostWindow& host, Screen& screen, int windowX, int windowY) {
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(screen.window, &windowWidth, &windowHeight);
    const int modeWidth = screen.shown.width > 0 ? screen.shown.width : 640;
    const int modeHeight = screen.shown.height > 0 ? screen.shown.height : 480;
    const ModePixel pixel = modePixelAt(windowX, windowY, shownRect(screen, windowWidth, windowHeight), modeWidth, modeHeight);
    {
        std::lock_guard guard(host.lock);
        gatherPointer(host.pending, int16_t(pixel.x), int16_t(pixel.y));
    }
    inputQueued(host);
}

uint16_t buttonBit(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return mouseLeft;
        case SDL_BUTTON_RIGHT: return mouseRight;
        case SDL_BUTTON_MIDDLE: return mouseMiddle;
        default: return 0;
    }
}

void queueButton(HostWindow& host, uint8_t sdlButton, bool down) {
    const uint16_t bit = buttonBit(sdlButton);
    {
        std::lock_guard guard(host.lock);
        gatherButton(host.pending, bit, down);
    }
    inputQueued(host);
}

// SDL hands the dropped file's name over to be freed here.
void queueDrop(HostWindow& host, char* path) {
    if (path == nullptr) return;
    {
        std::lock_guard guard(host.lock);
        gatherDrop(host.pending, path);
    }
    SDL_free(path);
    inputQueued(host);
}

void closeByPerson(HostWindow& host, Screen& screen) {
    if (screen.closed) return;
    screen.closed = true;
    SDL_HideWindow(screen.window);
    {
        std::lock_guard guard(host.lock);
        host.pending.closed = true;
        host.pending.buttons = 0;
        host.pending.clicked = 0;
    }
    inputQueued(host);
}

// Leaving full screen gives the window back as it was before, maximized included (the window
// manager forgets that when the full screen ends).
void toggleFullScreen(Screen& screen) {
    const uint32_t flags = SDL_GetWindowFlags(screen.window);
    if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        SDL_SetWindowFullscreen(screen.window, 0);
        if (screen.maximizedBeforeFullScreen) SDL_MaximizeWindow(screen.window);
    } else {
        screen.maximizedBeforeFullScreen = (flags & SDL_WINDOW_MAXIMIZED) != 0;
        SDL_SetWindowFullscreen(screen.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    screen.dirty = true;
}

void handleEvent(HostWindow& host, Screen& screen, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: closeByPerson(host, screen); break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) closeByPerson(host, screen);
            else screen.dirty = true;  // exposed, resized, shown: draw again
            break;
        case SDL_KEYDOWN: {
            const SDL_Keysym& keysym = event.key.keysym;
            const WindowKeyAction action = actionForKeyDown(keysym.scancode, keysym.sym, keysym.mod, event.key.repeat != 0);
            switch (action.kind) {
                case WindowKeyKind::key: queueKey(host, action.key); break;
                case WindowKeyKind::toggleFullScreen: toggleFullScreen(screen); break;
                case WindowKeyKind::saveScreen: saveScreen(host); break;
                case WindowKeyKind::printScreen: printScreenHere(host.display, host.title); break;
                case WindowKeyKind::close: closeByPerson(host, screen); break;
                case WindowKeyKind::toggleIntegerScale:
                    screen.integerScale = !screen.integerScale;
                    screen.dirty = true;
                    break;
                case WindowKeyKind::none: break;
            }
            break;
        }
        case SDL_TEXTINPUT: {
            Key keys[SDL_TEXTINPUTEVENT_TEXT_SIZE];
            const int count = keysForText(event.text.text, keys, SDL_TEXTINPUTEVENT_TEXT_SIZE);
            for (int i = 0; i < count; ++i) queueKey(host, keys[i]);
            break;
        }
        case SDL_DROPFILE: queueDrop(host, event.drop.file); break;
        case SDL_MOUSEMOTION: queuePointer(host, screen, event.motion.x, event.motion.y); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            queuePointer(host, screen, event.button.x, event.button.y);
            queueButton(host, event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
            break;
        default: break;
    }
}

bool openScreen(HostWindow& host, Screen& screen, std::string& error) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");        // Ctrl+C and the like stay the program's
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");  // a click that focuses the window counts
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    const std::string drivers = videoDrivers();
    if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = displayNames().empty() ? std::string("cannot start SDL video: ") + SDL_GetError()
                                       : "cannot reach the display " + displayNames();
        return false;
    }
    catchDisplayLoss();
    // The desktop less its panels, where the window manager tells.
    SDL_Rect desktop{0, 0, 640, 480};
    SDL_DisplayMode desktopMode{};
    if (SDL_GetDisplayUsableBounds(0, &desktop) != 0 && SDL_GetDesktopDisplayMode(0, &desktopMode) == 0)
        desktop = SDL_Rect{0, 0, desktopMode.w, desktopMode.h};
    const WindowSize size = initialWindowSize(host.modeWidth, desktop.w, desktop.h);
    screen.window = SDL_CreateWindow(host.shownTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                     size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (screen.window != nullptr) {
        screen.renderer = SDL_CreateRenderer(screen.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (screen.renderer == nullptr) screen.renderer = SDL_CreateRenderer(screen.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (screen.window == nullptr || screen.renderer == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        if (screen.window != nullptr) SDL_DestroyWindow(screen.window);
        return false;
    }
    // Never smaller than the mode: below one window pixel a mode pixel, rows and columns would be
    // left out, and the bar's labels garbled.
    const WindowSize smallest = minimumWindowSize(host.modeWidth);
    SDL_SetWindowMinimumSize(screen.window, smallest.width, smallest.height);
    screen.integerScale = host.integerScale;
    SDL_StartTextInput();
    return true;
}

// SDL itself stays initialised until the process ends: SDL_Quit would unload the X libraries it
// loaded, and what they still hold would then look like leaks of unknown origin to the leak checker.
void closeScreen(Screen& screen) {
    if (screen.texture != nullptr) SDL_DestroyTexture(screen.texture);
    SDL_DestroyRenderer(screen.renderer);
    SDL_DestroyWindow(screen.window);
}

// Shows frames and gathers input until told to stop.
void showAndGather(HostWindow& host, Screen& screen) {
    Clock::time_point nextFrame = Clock::now();
    while (!host.stopping.load()) {
        Clock::time_point now = Clock::now();
        if (now >= nextFrame) {
            refresh(host, screen);
            nextFrame += framePeriod;
            if (nextFrame <= now) nextFrame = now + framePeriod;  // fell behind: skip, never catch up in a burst
        }
        const auto untilFrame = std::chrono::ceil<std::chrono::milliseconds>(nextFrame - Clock::now());
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, int(std::max<int64_t>(0, untilFrame.count())))) {
            handleEvent(host, screen, event);
            while (SDL_PollEvent(&event)) handleEvent(host, screen, event);
        }
    }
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
// comes back from a call into SDL that finds the display gone (displayWentAway).
void runWindow(HostWindow* host) {
    windowOnX.store(host);
    Screen screen;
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
    HostWindow* self = host;
    windowOnX.compare_exchange_strong(self, nullptr);
    std::unique_lock guard(host->lock);
    host->ended = true;
    host->inputArrived.notify_all();
    if (host->abandoned) {
        guard.unlock();
        delete host;
    }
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
    try {
        host->thread = std::thread(runWindow, host);
    } catch (const std::system_error& failure) {
        error = std::string("cannot start the window thread: ") + failure.what();
        delete host;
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
        delete host;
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
    std::lock_guard guard(window.lock);
    HostInput input = takeGathered(window.pending);
    input.displayLost = window.lost;
    return input;
}

void windowWaitInput(HostWindow& window, int milliseconds) {
    std::unique_lock guard(window.lock);
    window.inputArrived.wait_for(guard, std::chrono::milliseconds(milliseconds), [&window] {
        return gatheredFresh(window.pending) || window.state != OpenState::running || window.lost ||
               window.stopping.load();
    });
}

std::string windowLostReason() { return lostReason(); }

bool windowDisplayWentAway() { return loss.load() != Loss::none; }

void windowClose(HostWindow* window) {
    if (window == nullptr) return;
    window->stopping.store(true);
    std::unique_lock guard(window->lock);
    window->inputArrived.wait(guard, [window] { return window->ended || window->lost; });
    if (window->lost) {
        window->thread.detach();  // parked for good: the thread and its record are left to the end of the process
        return;
    }
    guard.unlock();
    window->thread.join();
    delete window;
}
