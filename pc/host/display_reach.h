#pragma once
#include <atomic>

// Reaching the X server before SDL starts on it, so that the deadline for a display that never
// answers covers the connection alone, not SDL's own start-up (loading its libraries, asking
// the server about its screens), which a busy machine may make slow.

// True when the window will be on the X server that DISPLAY names: SDL_VIDEODRIVER names x11,
// or names nothing and there is no Wayland display to take first.
bool windowGoesToX();
// Opens a connection to DISPLAY's X server and closes it again. It blocks while a server that
// took the connection does not answer. False when no connection can be had (SDL says why).
// Once `givenUp` is set the connection is left open: closing it talks to the server, and a
// server that went away meanwhile would end the process through Xlib's own handler.
// `connectionLost` becomes Xlib's I/O error handler first, so a server that goes away during the
// probe is met as it is met later (the handler never returns).
bool reachXServer(const std::atomic<bool>& givenUp, int (*connectionLost)(struct _XDisplay*));
