#pragma once
// What the window thread gathers for the program, under the window's lock; each wakes a
// program waiting at rest.
#include "pc/host/window_record.h"

void queueKey(HostWindow& host, Key key);
// A window point, as the mode pixel under it.
void queuePointer(HostWindow& host, WindowScreen& screen, int windowX, int windowY);
void queueButton(HostWindow& host, uint8_t sdlButton, bool down);
// A file dropped on the window; SDL's copy of its name is freed.
void queueDrop(HostWindow& host, char* path);
// The person closed the window: it hides, and the program finds Esc held down from now on.
void closeByPerson(HostWindow& host, WindowScreen& screen);
