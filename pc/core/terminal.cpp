#include "pc/core/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "pc/core/ending_signals.h"

namespace {

constexpr int escapeWaitMilliseconds = 50;  // how long the rest of an escape sequence may take to arrive

// ---- escape sequences ------------------------------------------------------------------

struct FinalKey {
    char final;
    uint8_t scan;
};

// final  scan          of ESC [ X and ESC O X (a modifier parameter, ESC [ 1 ; 5 A, is ignored)
constexpr FinalKey finalKeys[] = {
    {'A',  scanUp},
    {'B',  scanDown},
    {'C',  scanRight},
    {'D',  scanLeft},
    {'H',  scanHome},
    {'F',  scanEnd},
    {'P',  scanF1},
    {'Q',  scanF2},
    {'R',  scanF3},
    {'S',  scanF4},
};

struct NumberKey {
    int number;
    uint8_t scan;
};

// number  scan         of ESC [ N ~
constexpr NumberKey numberKeys[] = {
    {1,   scanHome},
    {2,   scanIns},
    {3,   scanDel},
    {4,   scanEnd},
    {5,   scanPgUp},
    {6,   scanPgDn},
    {7,   scanHome},
    {8,   scanEnd},
    {11,  scanF1},
    {12,  scanF2},
    {13,  scanF3},
    {14,  scanF4},
    {15,  scanF5},
    {17,  scanF6},
    {18,  scanF7},
    {19,  scanF8},
    {20,  scanF9},
    {21,  scanF10},
};

TerminalKey extendedKey(int consumed, uint8_t scan) { return TerminalKey{consumed, true, Key{0, scan}}; }
TerminalKey droppedSequence(int consumed) { return TerminalKey{consumed, false, Key{}}; }
TerminalKey loneEsc() { return TerminalKey{1, true, keyEsc}; }
TerminalKey needMore() { return TerminalKey{}; }

TerminalKey keyOfFinal(int consumed, uint8_t final) {
    for (const FinalKey& entry : finalKeys)
        if (entry.final == final) return extendedKey(consumed, entry.scan);
    return droppedSequence(consumed);
}

// ESC [ parameters final: the keys of xterm, VT220 and the Linux console.
TerminalKey decodeCsi(const uint8_t* bytes, int count, bool complete) {
    if (count < 3) return complete ? loneEsc() : needMore();
    if (bytes[2] == '[') {  // Linux console F1..F5: ESC [ [ A..E
        if (count < 4) return complete ? loneEsc() : needMore();
        if (bytes[3] >= 'A' && bytes[3] <= 'E') return extendedKey(4, static_cast<uint8_t>(scanF1 + bytes[3] - 'A'));
        return droppedSequence(4);
    }
    int number = 0;
    bool firstParameter = true;
    for (int at = 2; at < count; ++at) {
        uint8_t byte = bytes[at];
        if (byte >= '0' && byte <= '9') {
            if (firstParameter && number < 1000) number = number * 10 + (byte - '0');
        } else if (byte >= 0x20 && byte <= 0x3F) {
            firstParameter = false;  // ; and the rest: modifiers we do not distinguish
        } else if (byte >= 0x40 && byte <= 0x7E) {
            if (byte != '~') return keyOfFinal(at + 1, byte);
            for (const NumberKey& entry : numberKeys)
                if (entry.number == number) return extendedKey(at + 1, entry.scan);
            return droppedSequence(at + 1);
        } else {
            return loneEsc();  // not a sequence after all
        }
    }
    return complete ? loneEsc() : needMore();
}

// ---- the terminal ----------------------------------------------------------------------

// The terminal's own settings must be reachable from signal handlers and atexit, so they live here.
termios savedTerminal;
termios rawTerminal;
volatile sig_atomic_t terminalRaw = 0;

// Ctrl+Z: the shell gets its terminal back while stopped, and raw keys come back on continue.
void suspendOnSignal(int) {
    int savedErrno = errno;
    if (terminalRaw) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    signal(SIGTSTP, suspendOnSignal);
    if (terminalRaw) tcsetattr(STDIN_FILENO, TCSANOW, &rawTerminal);
    errno = savedErrno;
}

void restoreAtExit() { terminalRestore(); }

// A signal that the program was started with ignored (nohup, a background job) stays ignored.
void catchUnlessIgnored(int signalNumber, void (*handler)(int)) {
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
    signal(signalNumber, handler);
}

// Reads what standard input has within the timeout (-1: until something comes). False when nothing came.
bool fillBytes(Terminal& terminal, int timeoutMilliseconds) {
    if (terminal.inputEnded || terminal.byteCount >= static_cast<int>(sizeof terminal.bytes)) return false;
    pollfd input{terminal.inputFd, POLLIN, 0};
    int ready = poll(&input, 1, timeoutMilliseconds);
    if (ready < 0) {
        if (errno != EINTR) terminal.inputEnded = true;
        return false;
    }
    if (ready == 0) return false;
    if (input.revents & POLLNVAL) {
        terminal.inputEnded = true;
        return false;
    }
    ssize_t got = read(terminal.inputFd, terminal.bytes + terminal.byteCount,
                       sizeof terminal.bytes - static_cast<size_t>(terminal.byteCount));
    if (got > 0) {
        terminal.byteCount += static_cast<int>(got);
        return true;
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) terminal.inputEnded = true;
    return false;
}

void dropBytes(Terminal& terminal, int count) {
    for (int at = count; at < terminal.byteCount; ++at) terminal.bytes[at - count] = terminal.bytes[at];
    terminal.byteCount -= count;
}

}  // namespace

TerminalKey decodeTerminalKey(const uint8_t* bytes, int count, bool complete, bool fromTerminal) {
    if (count <= 0) return needMore();
    uint8_t first = bytes[0];
    if (first == 0x7F && fromTerminal) return TerminalKey{1, true, keyBackspace};
    if (first == 0) return TerminalKey{1, true, Key{0, 3}};  // NUL reads as 0 and 3, as Ctrl+@ on a PC
    if (first != keyEsc.ascii) return TerminalKey{1, true, Key{first, 0}};
    if (count < 2) return complete ? loneEsc() : needMore();
    if (bytes[1] == '[') return decodeCsi(bytes, count, complete);
    if (bytes[1] == 'O') {
        if (count < 3) return complete ? loneEsc() : needMore();
        return keyOfFinal(3, bytes[2]);
    }
    return loneEsc();  // ESC and then an ordinary key: two keys
}

void terminalStart(Terminal& terminal) {
    terminal.isTerminal = isatty(terminal.inputFd) == 1;
    if (!terminal.isTerminal || terminalRaw || tcgetattr(terminal.inputFd, &savedTerminal) != 0) return;
    rawTerminal = savedTerminal;
    // Keys one by one, no echo, Enter as 13; Ctrl+C still ends the program and output keeps its newlines.
    rawTerminal.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    rawTerminal.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
    rawTerminal.c_cc[VMIN] = 1;
    rawTerminal.c_cc[VTIME] = 0;
    static bool handlersInstalled = false;
    if (!handlersInstalled) {
        handlersInstalled = true;
        atexit(restoreAtExit);
        catchUnlessIgnored(SIGTSTP, suspendOnSignal);
    }
    endingSignalsRestoreTerminal(&savedTerminal);
    if (tcsetattr(terminal.inputFd, TCSANOW, &rawTerminal) == 0) {
        terminalRaw = 1;
        terminal.rawMode = true;
    } else {
        endingSignalsRestoreTerminal(nullptr);
    }
}

void terminalRestore() {
    if (!terminalRaw) return;
    endingSignalsRestoreTerminal(nullptr);
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    terminalRaw = 0;
}

bool terminalNextKey(Terminal& terminal, int timeoutMilliseconds, Key& key) {
    while (true) {
        if (terminal.byteCount > 0) {
            bool full = terminal.byteCount >= static_cast<int>(sizeof terminal.bytes);
            TerminalKey decoded =
                decodeTerminalKey(terminal.bytes, terminal.byteCount, terminal.inputEnded || full, terminal.isTerminal);
            if (decoded.consumed == 0) {
                if (!fillBytes(terminal, escapeWaitMilliseconds) && !terminal.inputEnded)
                    decoded = decodeTerminalKey(terminal.bytes, terminal.byteCount, true, terminal.isTerminal);
                if (decoded.consumed == 0) continue;
            }
            dropBytes(terminal, decoded.consumed);
            if (decoded.hasKey) {
                key = decoded.key;
                return true;
            }
            continue;
        }
        if (terminal.inputEnded) return false;
        if (!fillBytes(terminal, timeoutMilliseconds) && timeoutMilliseconds >= 0) return false;
    }
}

void terminalWaitInput(Terminal& terminal, int milliseconds) {
    if (terminal.byteCount == 0) fillBytes(terminal, milliseconds);
}
