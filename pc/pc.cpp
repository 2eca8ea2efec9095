/*
 * Keeps the program's name and kind at start; pcFail puts that name before its message.
 */
#include "pc/pc.h"
#include <cstdio>
#include <cstdlib>
// STUB
void pcStart(Pc& pc, const char* programName, ProgramKind kind) { pc.programName = programName; pc.kind = kind; }
void pcFail(Pc& pc, int status, const char* message) { std::fprintf(stderr, "%s: %s\n", pc.programName, message); std::exit(status); }
