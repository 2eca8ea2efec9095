#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "pc/host/host.h"
#include "pc/host/window.h"
#include "pc/mouse.h"
#include "pc/pc.h"

// The dispatch between the window and nothing: with PC_VIDEO=none every host call does
// nothing and succeeds, and input comes from the script or the console alone.

namespace {
constexpr Key escapeKey = {27, 0x01};
}

const bool hostSharesDisplay = true;

bool hostOpen(Pc& pc, const char* title, std::string& error) {
    if (pc.settings.video == VideoOut::none || pc.host.window != nullptr) return true;
    pc.host.closed = false;
    pc.host.lastGeneration = displayGeneration(pc.display);
    pc.host.window = windowOpen(pc.display, title, error);
    return pc.host.window != nullptr;
}

void hostPoll(Pc& pc) {
    if (pc.host.window == nullptr) return;
    WindowInput input;
    bool fresh = windowTakeInput(*pc.host.window, input);
    for (int i = 0; i < input.keyCount; ++i) keyboardPut(pc.keyboard, input.keys[i]);  // a full buffer drops it
    if (pc.mouse.installed) {
        if (input.moved) mouseMoveTo(pc.mouse, input.x, input.y);
        pc.mouse.buttons = input.buttons;
        pc.mouse.pressed |= input.pressed;  // kept until a button read reports it, whatever polls come first
    }
    if (input.closed) {
        // As if Esc were held down: whenever the buffer runs empty, the key repeats.
        pc.host.closed = true;
        pc.mouse.buttons = 0;
        pc.mouse.pressed = 0;
        if (!keyboardWaiting(pc.keyboard)) keyboardPut(pc.keyboard, escapeKey);
        fresh = true;
    }
    const uint32_t generation = displayGeneration(pc.display);
    // An idle program polls in a loop; a short sleep keeps it from spinning a core.
    if (!fresh && generation == pc.host.lastGeneration) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pc.host.lastGeneration = generation;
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

bool hostShowDisplay(Pc& pc, const char* title, std::string& error) {
    if (pc.settings.video == VideoOut::none) return true;
    const bool wasOpen = pc.host.window != nullptr;
    if (!hostOpen(pc, title, error)) return false;
    bool done = false;
    while (!done) {
        hostPoll(pc);
        if (pc.host.closed) break;
        for (int code = keyboardRead(pc.keyboard); code >= 0 && !done; code = keyboardRead(pc.keyboard))
            done = code == 27 || code == 'q' || code == 'Q';
    }
    if (!wasOpen) hostClose(pc);
    return true;
}

void hostSleep(Pc&, int milliseconds) {
    timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
