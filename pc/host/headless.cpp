#include "pc/host/host.h"
#include "pc/pc.h"
#include "pc/host/window.h"
// STUB: chooses the window or nothing from PC_VIDEO
bool hostOpen(Pc&, const char*, std::string&) { return true; }
void hostPoll(Pc&) {}
void hostClose(Pc&) {}
