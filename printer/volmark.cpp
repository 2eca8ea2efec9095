// The main sequence: printer check, command text, mode, line spacing, then the print.
#include "printer/volmark.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/core/file_policy.h"
#include "printer/command_text.h"
#include "printer/dialogues.h"
#include "printer/dumps.h"
#include "printer/hints.h"
#include "printer/port_writes.h"

namespace {

// Runs one print from command line to exit, each step leaving in the shared PrinterRun what the
// next needs: the start mode, then the screen mode from the command text, then the line spacing
// from a key. Only the help and version answers leave before the machine is started; the later
// exits here go through endRun, which closes the port and restores the display. The mode must be
// settled before the prompt is shown, and the channel opened before the first byte goes out.
const char spacingPrompt[] = "Enter Vertical Line Spacing Ratio - 4 to 9 (Default 8 Epson) ";

[[noreturn]] void endWithoutMode(PrinterRun& run, const std::string& text) {
    if (text.empty()) {
        std::fprintf(stderr, "volmark: no display mode given; %s\n", printerModesText().c_str());
    } else {
        std::fprintf(stderr, "volmark: \"%s\" names no display mode to print; %s\n", shownPath(text).c_str(),
                     printerModesText().c_str());
    }
    endRun(run, statusNotPrinted);
}

// Takes a key as a one-character number. Only 4 to 9 pass, so 6 gives 6 while 3 gives the default
// 8, and the result always fits the single byte of the spacing command.
int16_t lineSpacingFor(int key) {
    char answer = static_cast<char>(key);
    if (answer >= 'a' && answer <= 'z') answer = static_cast<char>(answer - 'a' + 'A');
    int16_t number = readRoundedNumber(std::string_view(&answer, 1));
    return number > 3 && number < 10 ? number : defaultLineSpacing;
}

}  // namespace

void runVolmark(PrinterRun& run, int argc, const char* const* argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(volmarkUsage().c_str(), stdout);
        std::exit(statusPrinted);
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::puts("volmark " MORVEX_VERSION);
        std::exit(statusPrinted);
    }
    pcStart(run.pc, "volmark", ProgramKind::printer);
    printerPortInit(run.port, run.pc.settings);
    run.startMode = videoMode(run.pc.display);

    waitForPrinter(run);
    std::string text = commandText(argc, argv);
    if (text.empty()) endWithoutMode(run, text);
    run.screenMode = modeNumber(text);
    // A result of 0 means the number has no printable mode, so it is turned away before
    // selectScreenMode could ask the display for it.
    if (printerDisplayMode(run.screenMode) == 0) endWithoutMode(run, text);

    std::string reason;
    for (int error; (error = selectScreenMode(run, reason)) != 0;) {
        if (!adapterHasMode(run.pc.settings.adapter, printerDisplayMode(run.screenMode))) {
            std::fputs(adapterHint(run.screenMode, run.pc.settings.adapter).c_str(), stderr);
            endRun(run, statusNotPrinted);  // no dialogue can be shown in a mode the adapter lacks
        }
        errorPrompt(run, error);
    }
    std::fputs(blankPageHint(run).c_str(), stderr);

    writeTopLine(run, spacingPrompt);
    int key = readKey(run);
    // Blanks the prompt's 80 columns before the dump reads the screen, or the prompt would be
    // printed with the picture.
    writeTopLine(run, std::string(80, ' '));
    run.lineSpacing = lineSpacingFor(key);

    openChannel(run);
    const uint8_t spacing[] = {0x1B, 'A', static_cast<uint8_t>(run.lineSpacing)};
    printerWrite(run, spacing, sizeof spacing);
    if (run.screenMode == 3) {
        dumpHercules(run);
    } else {
        dumpPlanar(run);
    }
    // Resets the printer, so that the line spacing set above does not carry over to the next
    // print.
    const uint8_t initialise[] = {0x1B, '@'};
    printerWrite(run, initialise, sizeof initialise);
    endRun(run, statusPrinted);
}
