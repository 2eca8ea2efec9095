// The printer check, the error dialogue with its retry, the writes and the end of the run.
#include <cstdio>
#include <string>

#include "pc/core/ending_signals.h"
#include "pc/machine/console.h"
#include "printer/hints.h"
#include "printer/volmark.h"

namespace {

constexpr int failedModeSelection = 1;  // DOS "invalid function": the adapter has no such mode

const char notReadyMessage[] = "Printer out of paper or not on-line - press any key to retry or Escape cancels";
const char errorLineEnd[] = " occurred (may be printer ?) Press R to re-try & Continue";

}  // namespace

uint8_t displayModeFor(int16_t screenMode) { return printerDisplayMode(screenMode); }

void writeTopLine(PrinterRun& run, std::string_view text) {
    std::string line(text);
    line += '\n';
    videoWriteAtTop(run.pc.display, line);
}

int readKey(PrinterRun& run) { return consoleKeyReadWhole(run.pc); }

void waitForPrinter(PrinterRun& run) {
    for (bool hinted = false; printerPortStatus(run.port) != printerReady; hinted = true) {
        if (!hinted) std::fputs(printerHint(run.port).c_str(), stderr);
        videoWriteAtTop(run.pc.display, "\a");
        writeTopLine(run, notReadyMessage);
        if (readKey(run) == keyEsc.ascii) endRun(run, statusNotPrinted);
    }
}

int selectScreenMode(PrinterRun& run, std::string& reason) {
    uint8_t wanted = displayModeFor(run.screenMode);
    if (videoMode(run.pc.display) == wanted) return 0;
    // From here on a signal that ends the run sets the start mode again, as the end of a run does.
    endingSignalsRestoreMode(&run.pc.display, run.startMode);
    if (!videoSetMode(run.pc.display, run.pc.settings.adapter, wanted, reason)) {
        if (!run.modeSwitched) endingSignalsRestoreMode(nullptr, 0);
        return failedModeSelection;
    }
    run.modeSwitched = true;
    return 0;
}

void errorPrompt(PrinterRun& run, int errorNumber) {
    std::string reason;
    if (selectScreenMode(run, reason) != 0) {
        // The dialogue cannot be shown: nothing is left to ask the user.
        std::fprintf(stderr, "volmark: cannot show the error dialogue (error %d): %s\n", errorNumber, reason.c_str());
        endRun(run, statusNotPrinted);
    }
    writeTopLine(run, "Error " + std::to_string(errorNumber) + " " + errorLineEnd);
    int key = readKey(run);
    writeTopLine(run, std::string(80, ' '));
    if (key != 'R' && key != 'r') endRun(run, statusNotPrinted);
}

void openChannel(PrinterRun& run) {
    for (;;) {
        int error = printerPortOpen(run.port);
        if (error == 0) return;
        errorPrompt(run, error);
    }
}

void printerWrite(PrinterRun& run, const uint8_t* bytes, size_t size) {
    // After a failure only what has not reached the device yet goes out again.
    size_t done = 0;
    for (;;) {
        int error = printerPortWrite(run.port, bytes, size, done);
        if (error == 0) return;
        errorPrompt(run, error);
    }
}

void printerWriteByte(PrinterRun& run, uint8_t byte) { printerWrite(run, &byte, 1); }

bool keyPressed(PrinterRun& run) {
    if (!consoleKeyTest(run.pc)) return false;
    consoleKeyReadWhole(run.pc);
    return true;
}

void endRun(PrinterRun& run, int status) {
    printerPortClose(run.port);
    if (run.modeSwitched) {
        endingSignalsRestoreMode(nullptr, 0);
        recorderBeforeModeChange(run.pc.recorder, recordingSource(run.pc));
        displaySetMode(run.pc.display, run.startMode);
    }
    pcExit(run.pc, status);
}
