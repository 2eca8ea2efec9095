#pragma once
// Reaching the X server before SDL starts on it, so that the deadline for a display that never
// answers covers the connection alone, not SDL's own start-up (loading its libraries, asking
// the server about its screens), which a busy machine may make slow.

// True when the window will be on the X server that DISPLAY names: SDL_VIDEODRIVER names x11,
// or names nothing and there is no Wayland display to take first.
bool windowGoesToX();
// Opens a connection to DISPLAY's X server and closes it again. It blocks while a server that
// took the connection does not answer. False when no connection can be had (SDL says why).
bool reachXServer();
