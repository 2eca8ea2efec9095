/*
 * Formats calls as text lines and writes them to the stream held in the caller's Trace. Each line
 * is built whole in a string and goes out in one fwrite. Write errors are not checked line by
 * line; they stay in the stream's error flag until traceClose reads it. traceWriteCall does not
 * test for an open file, so its caller must, as traceCall does.
 */
#include "pc/core/trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/core/file_policy.h"

namespace {

void appendArgs(std::string& line, std::initializer_list<int32_t> args) {
    for (int32_t arg : args) {
        line += ' ';
        line += std::to_string(arg);
    }
}

void writeLine(Trace& trace, std::string& line) {
    line += '\n';
    fwrite(line.data(), 1, line.size(), trace.file);
}

}  // namespace

bool traceOpen(Trace& trace, const std::string& path, std::string& error) {
    // A trace may also go to a FIFO (waiting for its reader) or a device.
    WriteRules rules;
    rules.target = WriteTarget::fileOrDevice;
    rules.waitForReader = true;
    WriteOpening opening = openForWriting(path, rules);
    if (opening.fd >= 0) trace.file = fdopen(opening.fd, "w");
    if (!trace.file) {
        // Once fdopen succeeds the stream owns the descriptor and fclose closes it; only when
        // fdopen fails must it be closed here.
        if (opening.fd >= 0) close(opening.fd);
        error = "cannot write the trace \"" + shownPath(path) + "\": " + (opening.fd < 0 ? opening.reason : strerror(errno));
        return false;
    }
    // Line buffering: each line is out when it ends, also when a signal or a crash ends the run.
    setvbuf(trace.file, nullptr, _IOLBF, 1 << 14);
    return true;
}

bool traceClose(Trace& trace) {
    if (!trace.file) return true;
    // The error flag is read first because fclose frees the stream. fclose also flushes what is
    // left, so it can fail after clean writes.
    bool complete = ferror(trace.file) == 0;
    if (fclose(trace.file) != 0) complete = false;
    trace.file = nullptr;
    return complete;
}

void traceWriteCall(Trace& trace, const char* name, std::initializer_list<int32_t> args) {
    std::string line = name;
    appendArgs(line, args);
    writeLine(trace, line);
}

void traceWord(Trace& trace, const char* name, const char* word) {
    if (!trace.file) return;
    std::string line = name;
    line += ' ';
    line += word;
    writeLine(trace, line);
}

void traceText(Trace& trace, const char* name, std::initializer_list<int32_t> args, std::string_view text) {
    if (!trace.file) return;
    std::string line = name;
    appendArgs(line, args);
    line += ' ';
    line += traceQuoted(text);
    writeLine(trace, line);
}

std::string traceQuoted(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        // The text a"b comes out as "a\"b".
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}
