#include "pc/host/window_sdl.h"

#include <SDL2/SDL_syswm.h>

#include <cstdlib>
#include <cstring>

#include "pc/host/window_geometry.h"
#include "pc/host/window_x_errors.h"

// What SDL and the session bus keep for the life of the process (per-thread error buffers,
// bus connections) is theirs, not ours: the leak checker is told so, and stays on for our code.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\nleak:libdbus-1.so\n"; }
// ...and keeps quiet about having used them, so standard error holds the program's own lines.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

// OpenGL drawn by the processor, as Mesa names its renderers: no GPU (Xvfb, many virtual machines).
constexpr const char* softwareOpenGlNames[] = {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"};
constexpr unsigned glRenderer = 0x1F01;  // glGetString's GL_RENDERER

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

// The renderer's OpenGL runs on the processor; its context is current on this thread.
bool openGlInSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const char* name = getString != nullptr ? reinterpret_cast<const char*>(getString(glRenderer)) : nullptr;
    if (name == nullptr) return false;
    for (const char* software : softwareOpenGlNames)
        if (std::strstr(name, software) != nullptr) return true;
    return false;
}

// The GPU's renderer where there is one; where OpenGL runs on the processor, SDL's software
// renderer into the X server's shared-memory framebuffer costs a third as much. No vsync: the
// window paces itself, and a changed picture is not held back for the next retrace. A renderer
// named in SDL_RENDER_DRIVER is left as SDL chose it.
SDL_Renderer* createRenderer(SDL_Window* window) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer != nullptr && (nonEmpty(std::getenv("SDL_RENDER_DRIVER")) || !openGlInSoftware(renderer)))
        return renderer;
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// The X server's socket, so the window thread can wait for it and its own wake at once; -1 on
// other drivers.
int serverConnection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return -1;
    return ConnectionNumber(info.info.x11.display);
}

}  // namespace

bool openScreen(HostWindow& host, WindowScreen& screen, std::string& error) {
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
        screen.renderer = createRenderer(screen.window);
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
    screen.connection = serverConnection(screen.window);
    return true;
}

// SDL itself stays initialised until the process ends: SDL_Quit would unload the X libraries it
// loaded, and what they still hold would then look like leaks of unknown origin to the leak checker.
void closeScreen(WindowScreen& screen) {
    if (screen.texture != nullptr) SDL_DestroyTexture(screen.texture);
    SDL_DestroyRenderer(screen.renderer);
    SDL_DestroyWindow(screen.window);
}
