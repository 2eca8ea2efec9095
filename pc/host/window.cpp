#include "pc/host/window.h"
#include "pc/pc.h"
// STUB: the SDL2 window
bool windowOpen(Pc&, const char*, std::string& error) { error = "no window yet"; return false; }
void windowPoll(Pc&) {}
void windowClose(Pc&) {}
