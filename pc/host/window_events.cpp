/*
 * Turns one SDL event into input queued for the program or into a change to the window itself.
 * handleEvent sorts events by type and hands key presses to keyDown, where actionForKeyDown
 * chooses between the two. Nothing is drawn here: a changed look sets screen.dirty, and
 * lookAtDisplay presents it on a later pass of the window thread's loop.
 */
#include "pc/host/window_events.h"

#include "pc/host/screen_print.h"
#include "pc/host/window_full_screen.h"
#include "pc/host/window_input_queue.h"
#include "pc/host/window_keys.h"
#include "pc/host/window_save_screen.h"

namespace {

void keyDown(HostWindow& host, WindowScreen& screen, const SDL_KeyboardEvent& event) {
    const SDL_Keysym& keysym = event.keysym;
    const WindowKeyAction action = actionForKeyDown(keysym.scancode, keysym.sym, keysym.mod, event.repeat != 0);
    switch (action.kind) {
        case WindowKeyKind::key: queueKey(host, action.key); break;
        case WindowKeyKind::toggleFullScreen: toggleFullScreen(screen); break;
        case WindowKeyKind::saveScreen: saveScreen(host); break;
        case WindowKeyKind::printScreen: printScreenHere(host.display, host.title); break;
        case WindowKeyKind::close: closeByPerson(host, screen); break;
        case WindowKeyKind::toggleIntegerScale:
            screen.integerScale = !screen.integerScale;
            // Display memory has not changed, so without this the old scaling would stay until the
            // program next drew.
            screen.dirty = true;
            break;
        case WindowKeyKind::none: break;
    }
}

}  // namespace

void handleEvent(HostWindow& host, WindowScreen& screen, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: closeByPerson(host, screen); break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) closeByPerson(host, screen);
            else screen.dirty = true;  // exposed, resized, shown: draw again
            break;
        case SDL_KEYDOWN: keyDown(host, screen, event.key); break;
        case SDL_TEXTINPUT: {
            Key keys[SDL_TEXTINPUTEVENT_TEXT_SIZE];
            // The limit equals the byte size of SDL's text buffer, which leaves room for one key
            // per byte.
            const int count = keysForText(event.text.text, keys, SDL_TEXTINPUTEVENT_TEXT_SIZE);
            for (int i = 0; i < count; ++i) queueKey(host, keys[i]);
            break;
        }
        case SDL_DROPFILE: queueDrop(host, event.drop.file); break;
        case SDL_MOUSEMOTION: queuePointer(host, screen, event.motion.x, event.motion.y); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // The position is queued before the button, so a click follows the place it happened
            // at even without a motion event.
            queuePointer(host, screen, event.button.x, event.button.y);
            queueButton(host, event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
            break;
        default: break;
    }
}
