/*
 * Moves the window's key, pointer, button, drop and close events into host.pending. Each function
 * changes that record inside a short locked block and notifies inputArrived only after the block
 * ends, so a woken thread does not run into a lock still held here. A null drop and a second close
 * return early and wake nobody.
 */
#include "pc/host/window_input_queue.h"

#include "pc/host/window_frame.h"

namespace {

// Wakes a program waiting for input; called with the lock given up.
void inputQueued(HostWindow& host) { host.inputArrived.notify_all(); }

uint16_t buttonBit(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return mouseLeft;
        case SDL_BUTTON_RIGHT: return mouseRight;
        case SDL_BUTTON_MIDDLE: return mouseMiddle;
        default: return 0;
    }
}

}  // namespace

void queueKey(HostWindow& host, Key key) {
    {
        std::lock_guard guard(host.lock);
        gatherKey(host.pending, key);
    }
    inputQueued(host);
}

void queuePointer(HostWindow& host, WindowScreen& screen, int windowX, int windowY) {
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(screen.window, &windowWidth, &windowHeight);
    // A width or height of 0, as before the first frame, falls back to 640 by 480, so the point is
    // never mapped onto a mode of no size.
    const int modeWidth = screen.shown.width > 0 ? screen.shown.width : 640;
    const int modeHeight = screen.shown.height > 0 ? screen.shown.height : 480;
    const ModePixel pixel = modePixelAt(windowX, windowY, shownRect(screen, windowWidth, windowHeight), modeWidth,
                                         modeHeight);
    {
        std::lock_guard guard(host.lock);
        gatherPointer(host.pending, int16_t(pixel.x), int16_t(pixel.y));
    }
    inputQueued(host);
}

void queueButton(HostWindow& host, uint8_t sdlButton, bool down) {
    // Buttons other than left, right and middle give bit 0; the program is woken for them all the
    // same.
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

void closeByPerson(HostWindow& host, WindowScreen& screen) {
    // Only the window thread uses this flag, so it is tested without the lock.
    if (screen.closed) return;
    screen.closed = true;
    SDL_HideWindow(screen.window);
    {
        std::lock_guard guard(host.lock);
        // Set in the same locked block as the buttons are cleared, so whoever takes the record
        // under the lock never finds the close beside an older press.
        host.pending.closed = true;
        host.pending.buttons = 0;
        host.pending.clicked = 0;
    }
    inputQueued(host);
}
