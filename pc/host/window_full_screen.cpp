#include "pc/host/window_full_screen.h"

// The window manager forgets that the window was maximized when the full screen ends: it is
// maximized again here.
void toggleFullScreen(WindowScreen& screen) {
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
