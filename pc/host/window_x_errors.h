#pragma once
// When the X server goes away or refuses the window: Xlib would end the process from the window
// thread; instead the program is told and the thread that met the error stays parked for good.
#include <string>

struct HostWindow;

// The window whose thread talks to the X server now (one at a time); null: none.
void xErrorsFor(HostWindow* host);
void xErrorsDoneWith(HostWindow* host);
// Xlib's I/O error handler of ours: the X server went away (killed, or the connection broke).
// It never returns while a window of ours talks to the server.
int displayWentAway(struct _XDisplay* display);
// Sets Xlib's error handlers, once SDL has loaded Xlib (the x11 driver only).
void catchDisplayLoss();
// True once a window's display went away or refused the window in this process.
bool displayLost();
// "the display ":1" (DISPLAY) went away", or that it refused the window.
std::string lostReason();
// The displays named in the environment, for messages: "\":1\" (DISPLAY)".
std::string displayNames();
