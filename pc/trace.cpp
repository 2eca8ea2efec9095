/*
 * Reports a successful opening without touching the trace; the calls that follow it record
 * nothing.
 */
#include "pc/trace.h"
// STUB
bool traceOpen(Trace&, const std::string&, std::string&) { return true; }
void traceClose(Trace&) {}
void traceCall(Trace&, const char*, std::initializer_list<int32_t>) {}
void traceWord(Trace&, const char*, const char*) {}
void traceText(Trace&, const char*, std::initializer_list<int32_t>, std::string_view) {}
