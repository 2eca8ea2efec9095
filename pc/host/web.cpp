// The web page's host: display memory drawn on an HTML canvas, keys and the mouse from the
// browser's events. The program's blocking loop shares its thread with the browser, so it gives
// the thread back (an asynchronous sleep, -sASYNCIFY) at every delay, at every poll that finds
// no input, and while it waits at rest.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/host/gathered_input.h"
#include "pc/host/host.h"
#include "pc/host/screen_file.h"
#include "pc/host/window_geometry.h"
#include "pc/core/palette.h"

namespace {

constexpr const char* canvasTarget = "!canvas";  // the page's canvas of this run, Module.canvas
constexpr double presentPeriodMilliseconds = 1000.0 / 60;
// A program at rest sleeps until the person does something; a run the page stopped (it starts
// the next without a word to this one) finds out within this.
constexpr int restMilliseconds = 1000;
// A program that polls without sleeping gives the browser a turn at least this often.
constexpr double turnMilliseconds = 4;

// Browser key names (KeyboardEvent.key) of keys that type no character, and their names in
// the keyboard's table.
struct BrowserKey {
    const char* browser;
    const char* ours;
};

// browser      ours
constexpr BrowserKey browserKeys[] = {
    {"Enter",      "Enter"},
    {"Escape",     "Esc"},
    {"Backspace",  "Backspace"},
    {"Tab",        "Tab"},
    {"ArrowUp",    "Up"},
    {"ArrowDown",  "Down"},
    {"ArrowLeft",  "Left"},
    {"ArrowRight", "Right"},
    {"PageUp",     "PgUp"},
    {"PageDown",   "PgDn"},
    {"Home",       "Home"},
    {"End",        "End"},
    {"Insert",     "Ins"},
    {"Delete",     "Del"},
    {"F1", "F1"}, {"F2", "F2"}, {"F3", "F3"}, {"F4", "F4"}, {"F5", "F5"},
    {"F6", "F6"}, {"F7", "F7"}, {"F8", "F8"}, {"F9", "F9"}, {"F10", "F10"},
};

// The keys that save the screen, as the window's PrtSc and F12 do.
constexpr const char* screenshotKeys[] = {"PrintScreen", "F12"};

struct WebScreen {
    const DisplayMemory* display = nullptr;
    std::string title;  // names the screens saved
    uint32_t presentedGeneration = 0;
    bool presentedOnce = false;
    uint32_t polledGeneration = 0;
    double lastPresent = 0;
    double lastTurn = 0;  // when the browser last had the thread
    bool closed = false;  // graphics closed: the turns' channel is released
    std::vector<uint32_t> colours;  // RGBA bytes in memory order, one a pixel
    int idlePolls = 0;    // polls in a row that found no input and nothing new to show
    int inputEvents = 0;  // key presses and mouse buttons going down or up, from the start
    int delays = 0;       // delays slept, from the start: the frames of a moving picture
    int presents = 0;     // pictures put on the canvas, from the start
};

GatheredInput input;  // what the person did since the program last looked
WebScreen screen;

// clang-format off
// The html5 callbacks find the canvas of this run by a name of its own.
EM_JS(void, bindCanvas, (), { specialHTMLTargets["!canvas"] = Module.canvas; });

// One picture kept for the canvas's size, filled from the program's memory at each present.
EM_JS(void, putCanvas, (const uint32_t* colours, int width, int height), {
    const canvas = Module.canvas;
    if (!canvas) return;
    if (canvas.width !== width || canvas.height !== height) { canvas.width = width; canvas.height = height; }
    let picture = Module.canvasPicture;
    if (!picture || picture.width !== width || picture.height !== height)
        picture = Module.canvasPicture = new ImageData(width, height);
    picture.data.set(HEAPU8.subarray(colours, colours + width * height * 4));
    canvas.getContext('2d').putImageData(picture, 0, 0);
});

// The page hands a file the program wrote to the person as a download, and removes it.
EM_JS(void, offerFile, (const char* path), {
    if (Module.offerFile) Module.offerFile(UTF8ToString(path));
});

// Gives the browser a turn without a timer, whose least wait of 4 ms would slow a moving
// picture: a message to itself comes back as soon as the events and the drawing before it are done.
// A page that is not visible draws nothing: the program rests until it is shown again.
EM_JS(void, yieldNow, (), {
    Asyncify.handleSleep((wakeUp) => {
        if (!Module.yieldChannel) {
            Module.yieldChannel = new MessageChannel();
            Module.yieldChannel.port1.onmessage = () => callUserCallback(Module.yieldWake);
        }
        Module.yieldWake = wakeUp;
        Module.whenVisible(() => Module.yieldChannel && Module.yieldChannel.port2.postMessage(0));
    });
});

// The program's delays, resting while the page is not visible as a turn does.
EM_JS(void, sleepFor, (int milliseconds), {
    Asyncify.handleSleep((wakeUp) => {
        setTimeout(() => Module.whenVisible(() => callUserCallback(wakeUp)), milliseconds);
    });
});

// Sleeps until the person does something or the time is up. The event handlers run inside the
// program, so they wake the sleeper only once they have returned (a microtask).
EM_JS(void, waitForInput, (int milliseconds), {
    Asyncify.handleSleep((wakeUp) => {
        let timer = 0;
        const wake = () => {
            if (Module.inputWaiter !== wake) return;
            Module.inputWaiter = null;
            clearTimeout(timer);
            callUserCallback(wakeUp);  // the program's end, thrown out of it, stops here as in emscripten's own timers
        };
        Module.inputWaiter = wake;
        timer = setTimeout(() => Module.whenVisible(wake), milliseconds);
    });
});

EM_JS(void, inputArrived, (), {
    if (Module.inputWaiter) queueMicrotask(Module.inputWaiter);
});

// The page ends this run to start another.
EM_JS(int, runStopped, (), { return Module.stopped ? 1 : 0; });

// At the end of a run nothing of the page holds on to it: the channel of its turns is closed.
EM_JS(void, releaseTurns, (), {
    if (Module.yieldChannel) { Module.yieldChannel.port1.close(); Module.yieldChannel = null; }
});
// clang-format on

uint32_t colourOf(uint8_t pixel, bool twoColour) {
    const uint8_t colour = pixel & 0x0F;
    if (twoColour) return colour < 2 ? 0xFF000000u : 0xFFFFFFFFu;
    const Rgb rgb = standardPalette[colour];
    return 0xFF000000u | uint32_t(rgb.b) << 16 | uint32_t(rgb.g) << 8 | uint32_t(rgb.r);
}

// Shows display memory on the canvas when it changed, at most once a frame period across all
// the host's calls (force: now, as the run ends); a change too soon after the last is held back.
void present(bool force = false) {
    if (screen.display == nullptr || screen.display->pixels == nullptr) return;
    const DisplayMemory& display = *screen.display;
    const uint32_t generation = displayGeneration(display);
    const double now = emscripten_get_now();
    if (screen.presentedOnce && generation == screen.presentedGeneration) return;
    if (!force && now - screen.lastPresent < presentPeriodMilliseconds) return;
    const int width = displayWidth(display), height = displayHeight(display);
    const bool twoColour = displayTwoColour(display);
    uint32_t palette[16];
    for (uint8_t colour = 0; colour < 16; ++colour) palette[colour] = colourOf(colour, twoColour);
    screen.colours.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < screen.colours.size(); ++i) screen.colours[i] = palette[display.pixels[i] & 0x0F];
    putCanvas(screen.colours.data(), width, height);
    screen.presentedGeneration = generation;
    screen.presentedOnce = true;
    ++screen.presents;
    screen.lastPresent = now;
}

// The milliseconds until a held-back change may be shown; -1: none is held back.
int heldBackMilliseconds() {
    if (screen.display == nullptr || screen.display->pixels == nullptr) return -1;
    if (screen.presentedOnce && displayGeneration(*screen.display) == screen.presentedGeneration) return -1;
    const double left = screen.lastPresent + presentPeriodMilliseconds - emscripten_get_now();
    return left > 0 ? int(left) + 1 : 0;
}

// Gives the browser the thread: for a delay's milliseconds, until the person does something
// (at most the milliseconds), or only for a turn.
enum class Yield : uint8_t { delay, untilInput, turn };

void yieldToBrowser(Host& host, Yield how, int milliseconds) {
    switch (how) {
        case Yield::delay: sleepFor(milliseconds); break;
        case Yield::untilInput: waitForInput(milliseconds); break;
        case Yield::turn: yieldNow(); break;
    }
    screen.lastTurn = emscripten_get_now();
    if (runStopped()) {
        screen.display = nullptr;  // the canvas is another run's now
        host.runStopped = true;
    }
}

void queueKey(Key key) {
    gatherKey(input, key);
}

// F12 and PrtSc: the screen as the window saves it, a PNG with its pixel aspect, downloaded.
void saveScreen() {
    if (screen.display == nullptr || screen.display->pixels == nullptr) return;
    const DisplayMemory& display = *screen.display;
    std::string path, error;
    if (saveScreenFile("/tmp", screen.title, display.pixels, displayWidth(display), displayHeight(display),
                       displayTwoColour(display), path, error))
        offerFile(path.c_str());
    else
        std::fprintf(stderr, "%s: cannot save the screen: %s\n", screen.title.c_str(), error.c_str());
}

// A key going down: a PC key, the screenshot, or nothing for the PC (true when it was ours).
// Ctrl+F6, which no PC program here reads, stays the page's: it gives the focus back to the page.
bool keyDown(const EmscriptenKeyboardEvent& event) {
    for (const char* name : screenshotKeys)
        if (std::strcmp(event.key, name) == 0) {
            if (!event.repeat) saveScreen();
            return true;
        }
    if (event.ctrlKey && std::strcmp(event.key, "F6") == 0) return false;
    if (event.altKey || event.metaKey) return false;  // the browser's and the desktop's own shortcuts
    for (const BrowserKey& named : browserKeys)
        if (std::strcmp(event.key, named.browser) == 0) {
            queueKey(keyFromName(named.ours));
            return true;
        }
    const auto first = static_cast<unsigned char>(event.key[0]);
    if (first == 0 || event.key[1] != '\0' || first < 0x20 || first > 0x7E) return false;
    if (event.ctrlKey) {
        // Ctrl with a letter types its control code, as on a PC; other Ctrl keys stay the browser's.
        const char letter = char(first | 0x20);
        if (letter < 'a' || letter > 'z') return false;
        queueKey(Key{uint8_t(letter - 'a' + 1), 0});
        return true;
    }
    queueKey(first == ' ' ? keyFromName("Space") : Key{first, 0});
    return true;
}

// Something for the program: the test's count, and a sleeping program woken.
void noteInput() {
    screen.idlePolls = 0;
    ++screen.inputEvents;
    inputArrived();
}

EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
    if (!keyDown(*event)) return EM_FALSE;
    noteInput();
    return EM_TRUE;
}

// The canvas is sized to the picture by the page, so its whole box is the screen.
void pointerAt(const EmscriptenMouseEvent& event) {
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size(canvasTarget, &cssWidth, &cssHeight);
    const int modeWidth = screen.display ? displayWidth(*screen.display) : 640;
    const int modeHeight = screen.display ? displayHeight(*screen.display) : 480;
    const WindowRect box{0, 0, int(cssWidth), int(cssHeight)};
    const ModePixel pixel = modePixelAt(int(event.targetX), int(event.targetY), box, modeWidth, modeHeight);
    gatherPointer(input, int16_t(pixel.x), int16_t(pixel.y));
}

uint16_t buttonBit(unsigned short browserButton) {
    switch (browserButton) {
        case 0: return mouseLeft;
        case 1: return mouseMiddle;
        case 2: return mouseRight;
        default: return 0;
    }
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* event, void*) {
    pointerAt(*event);
    const uint16_t bit = buttonBit(event->button);
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) inputArrived();
    else noteInput();
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN || type == EMSCRIPTEN_EVENT_MOUSEUP)
        gatherButton(input, bit, type == EMSCRIPTEN_EVENT_MOUSEDOWN);
    return type == EMSCRIPTEN_EVENT_MOUSEMOVE ? EM_FALSE : EM_TRUE;
}

// A button let go outside the canvas is let go all the same.
EM_BOOL onLeave(int, const EmscriptenMouseEvent*, void*) {
    input.buttons = 0;
    return EM_FALSE;
}

void listen() {
    bindCanvas();
    emscripten_set_keydown_callback(canvasTarget, nullptr, EM_FALSE, onKeyDown);
    emscripten_set_mousedown_callback(canvasTarget, nullptr, EM_FALSE, onMouse);
    emscripten_set_mouseup_callback(canvasTarget, nullptr, EM_FALSE, onMouse);
    emscripten_set_mousemove_callback(canvasTarget, nullptr, EM_FALSE, onMouse);
    emscripten_set_mouseleave_callback(canvasTarget, nullptr, EM_FALSE, onLeave);
}

}  // namespace

const bool hostSharesDisplay = false;

// For the page and its test: how many polls in a row have found the program at rest, how many
// keys and buttons it has been given (at rest after the input it was given, not before), and
// how many pictures it has shown.
extern "C" EMSCRIPTEN_KEEPALIVE int webIdlePolls() { return screen.idlePolls; }
extern "C" EMSCRIPTEN_KEEPALIVE int webInputEvents() { return screen.inputEvents; }
extern "C" EMSCRIPTEN_KEEPALIVE int webPresents() { return screen.presents; }
// For the page's speed benchmark: the frames drawn so far, counted by their delays.
extern "C" EMSCRIPTEN_KEEPALIVE int webDelays() { return screen.delays; }

bool hostOpen(Host& host, const char* title, int, std::string&) {
    if (screen.display == nullptr) listen();
    screen.display = host.display;
    screen.title = title;
    screen.closed = false;
    return true;
}

HostInput hostPoll(Host& host) {
    if (screen.display == nullptr) return HostInput{};
    const HostInput taken = takeGathered(input);
    const uint32_t generation = displayGeneration(*host.display);
    const bool still = generation == screen.polledGeneration;
    screen.polledGeneration = generation;
    present();
    if (taken.fresh) {
        screen.idlePolls = 0;
        return taken;
    }
    screen.idlePolls = still && screen.presentedGeneration == generation ? screen.idlePolls + 1 : 0;
    // The browser's events come only while the program gives it the thread; a program at rest
    // waits in hostWaitInput, so a turn without a timer is enough here, and a moving picture
    // moves as fast as in the window. A program that just slept (its frame's delay) gave the
    // browser its turn already: each turn costs the program a stop and a start.
    if (emscripten_get_now() - screen.lastTurn >= turnMilliseconds) yieldToBrowser(host, Yield::turn, 0);
    return taken;
}

// A change held back for the frame period is shown when its time comes: the wait ends then.
void hostWaitInput(Host& host, int milliseconds) {
    if (screen.display == nullptr) return;
    present();
    int wait = milliseconds < 0 ? restMilliseconds : milliseconds;
    if (const int heldBack = heldBackMilliseconds(); heldBack >= 0) wait = std::min(wait, heldBack);
    yieldToBrowser(host, Yield::untilInput, wait);
    present();
}

void hostClose(Host&) {
    present(true);
    releaseTurns();
    screen.closed = true;
}

void hostSayWhyNoWindow(Host&) {}  // the canvas is always there
void hostKeepSaidWithoutTerminal(Host&) {}  // the page shows what the program says
void hostShowFailure(Host&) {}
bool hostStartedFromDesktop(const Host&) { return false; }  // the page names its model itself
void hostNoteConsoleLine(Host&, bool) {}

// The browser's timers fire late (a 5 ms timer takes 5.7 ms in Chromium): the delay's timer is
// a millisecond short, and turns without a timer fill it up to its end, so a frame's delay
// lasts as long as it does natively (after graphics closed, a delay is its timer alone).
void hostSleep(Host& host, int milliseconds) {
    ++screen.delays;
    present();
    const double end = emscripten_get_now() + milliseconds;
    yieldToBrowser(host, Yield::delay, std::max(0, milliseconds - 1));
    while (!host.runStopped && !screen.closed && emscripten_get_now() < end) yieldToBrowser(host, Yield::turn, 0);
}
