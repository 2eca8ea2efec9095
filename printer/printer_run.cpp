#include "printer/printer_run.h"

#include "pc/core/ending_signals.h"
#include "printer/page_print.h"

namespace {

constexpr int failedModeSelection = 1;  // DOS "invalid function": the adapter has no such mode

}  // namespace

int selectScreenMode(PrinterRun& run, std::string& reason) {
    uint8_t wanted = printerDisplayMode(run.screenMode);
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

void endRun(PrinterRun& run, int status) {
    printerPortClose(run.port);
    if (!printIntoPage(run.port)) status = statusNotPrinted;
    if (run.modeSwitched) {
        endingSignalsRestoreMode(nullptr, 0);
        recorderBeforeModeChange(run.pc.recorder, recordingSource(run.pc));
        displaySetMode(run.pc.display, run.startMode);
    }
    pcExit(run.pc, status);
}
