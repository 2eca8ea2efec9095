/*
 * Asks the user at the top of the screen and acts on one whole key. A refusal ends the run with
 * statusNotPrinted inside the dialogue, so a caller goes on only when printing may be tried again.
 */
#include "printer/dialogues.h"

#include <cstdio>
#include <string>

#include "pc/machine/console.h"
#include "printer/hints.h"

namespace {

const char notReadyMessage[] = "Printer out of paper or not on-line - press any key to retry or Escape cancels";
const char errorLineEnd[] = " occurred (may be printer ?) Press R to re-try & Continue";

}  // namespace

void writeTopLine(PrinterRun& run, std::string_view text) {
    std::string line(text);
    line += '\n';
    videoWriteAtTop(run.pc.display, line);
}

int readKey(PrinterRun& run) { return consoleKeyReadWhole(run.pc); }

void waitForPrinter(PrinterRun& run) {
    // The port is asked again after each key, so any key but Escape is a retry; the hint goes out
    // on the first pass only.
    for (bool hinted = false; printerPortStatus(run.port) != printerReady; hinted = true) {
        if (!hinted) std::fputs(printerHint(run.port).c_str(), stderr);
        videoWriteAtTop(run.pc.display, "\a");
        writeTopLine(run, notReadyMessage);
        if (readKey(run) == keyEsc.ascii) endRun(run, statusNotPrinted);
    }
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

bool keyPressed(PrinterRun& run) {
    if (!consoleKeyTest(run.pc)) return false;
    // The test leaves the key waiting; unread, it would answer the next dialogue.
    consoleKeyReadWhole(run.pc);
    return true;
}
