#pragma once
// The PC_TRACE writer: one line a call, arguments decimal, texts quoted.
// Every line reaches the file when it ends, so a trace is complete however the program stops.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

struct Trace {
    FILE* file = nullptr;
};

bool traceOpen(Trace& trace, const std::string& path, std::string& error);
// False when some line could not be written (a full disk): the trace is not complete.
bool traceClose(Trace& trace);
inline bool traceOn(const Trace& trace) { return trace.file != nullptr; }

// "name A B C"; the test stays inline, so an untraced call costs nothing.
void traceWriteCall(Trace& trace, const char* name, std::initializer_list<int32_t> args);
inline void traceCall(Trace& trace, const char* name, std::initializer_list<int32_t> args = {}) {
    if (traceOn(trace)) [[unlikely]]
        traceWriteCall(trace, name, args);
}
// "name WORD" for the one call that passes a name (registerbgidriver CGA)
void traceWord(Trace& trace, const char* name, const char* word);
// "name A B "TEXT"" with " and \ escaped by a backslash
void traceText(Trace& trace, const char* name, std::initializer_list<int32_t> args, std::string_view text);

// The text as a trace writes it: in double quotes, " and \ escaped by a backslash.
std::string traceQuoted(std::string_view text);
