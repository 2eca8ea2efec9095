/*
 * Removes registered files and puts the terminal and video mode back when a signal ends the
 * program. The first registration installs one handler for the listed signals and keeps the
 * actions it displaces. On a signal the handler undoes what is registered, reinstates the earlier
 * action and lets the signal arrive again, so that action still decides how the program ends.
 */
#include "pc/core/ending_signals.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "pc/core/display_memory.h"

namespace {

constexpr int endingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                 SIGXCPU, SIGABRT, SIGBUS,  SIGSEGV, SIGILL,  SIGFPE};

struct sigaction previousActions[NSIG];
// Only the pointer is kept, so the termios must outlive its registration.
std::atomic<const termios*> terminalToRestore{nullptr};
std::atomic<DisplayMemory*> displayToRestore{nullptr};
std::atomic<uint8_t> modeToRestore{0};

// The files to remove: a fixed table, since a signal handler may neither allocate nor lock.
// A slot is free, being filled, or holding a path.
enum SlotState : int { slotFree, slotFilling, slotHeld };
struct FileSlot {
    std::atomic<int> state{slotFree};
    char path[PATH_MAX];
};
constexpr int fileSlotCount = 16;
FileSlot filesToRemove[fileSlotCount];

// A fault of the program's own comes again when the handler returns, then to the previous action.
bool faultOfTheProgram(int signalNumber, const siginfo_t* info) {
    bool faultSignal = signalNumber == SIGBUS || signalNumber == SIGSEGV || signalNumber == SIGILL || signalNumber == SIGFPE;
    // A positive si_code comes from the kernel; a SIGSEGV sent with kill has 0 and must be raised
    // again.
    return faultSignal && info != nullptr && info->si_code > 0;
}

void putBackOnSignal(int signalNumber, siginfo_t* info, void*) {
    int savedErrno = errno;
    for (FileSlot& slot : filesToRemove)
        if (slot.state.load() == slotHeld) unlink(slot.path);
    // Taking the pointer out lets a second signal that interrupts this handler find null and skip
    // the step.
    if (const termios* saved = terminalToRestore.exchange(nullptr)) tcsetattr(STDIN_FILENO, TCSANOW, saved);
    if (DisplayMemory* display = displayToRestore.exchange(nullptr)) displaySetMode(*display, modeToRestore.load());
    sigaction(signalNumber, &previousActions[signalNumber], nullptr);
    if (!faultOfTheProgram(signalNumber, info)) raise(signalNumber);  // delivered as the handler returns
    errno = savedErrno;
}

void catchEnding(int signalNumber) {
    struct sigaction previous {};
    // A signal already ignored, as SIGHUP is under nohup, stays ignored.
    if (sigaction(signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
    // Stored before the handler goes in, since the handler reads it.
    previousActions[signalNumber] = previous;
    struct sigaction action {};
    action.sa_sigaction = putBackOnSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void endingSignalsCatch() {
    static bool caught = false;
    if (caught) return;
    caught = true;
    for (int signalNumber : endingSignals) catchEnding(signalNumber);
}

void endingSignalsRestoreTerminal(const termios* saved) {
    if (saved) endingSignalsCatch();
    terminalToRestore.store(saved);
}

void endingSignalsRestoreMode(DisplayMemory* display, uint8_t mode) {
    if (display) endingSignalsCatch();
    // The mode goes first: a handler that finds the display must already find its mode.
    modeToRestore.store(mode);
    displayToRestore.store(display);
}

int endingSignalsRemoveFile(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    endingSignalsCatch();
    for (int i = 0; i < fileSlotCount; ++i) {
        // A failed exchange overwrites this with the slot's state, so each turn sets it anew.
        int expected = slotFree;
        if (!filesToRemove[i].state.compare_exchange_strong(expected, slotFilling)) continue;
        std::memcpy(filesToRemove[i].path, path.c_str(), path.size() + 1);
        filesToRemove[i].state.store(slotHeld);
        return i;
    }
    return -1;
}

void endingSignalsForgetFile(int& slot) {
    // A failed registration's -1 passes harmlessly, and resetting the caller's number keeps a
    // second call from freeing a slot since given to another file.
    if (slot >= 0 && slot < fileSlotCount) filesToRemove[slot].state.store(slotFree);
    slot = -1;
}
