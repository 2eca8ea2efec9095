#pragma once
// The SDL2 window: shows display memory at the monitor's rate and takes keys and the mouse.
#include <string>

struct Pc;

bool windowOpen(Pc& pc, const char* title, std::string& error);
void windowPoll(Pc& pc);
void windowClose(Pc& pc);
