#include "pc/machine/pc.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/core/file_policy.h"
#include "pc/machine/graphics.h"

namespace {

[[noreturn]] void failOnDisplay(Pc& pc, const std::string& error) {
    pcFail(pc, 2, ("the display memory PC_DISPLAY=\"" + shownPath(pc.settings.displayPath) + "\" " + error).c_str());
}

// A viewer not told which display to use takes the first of its user's that no running viewer
// holds: the default, then the numbered ones beside it. With all of them held it shares the
// default (and says so, as when a person names a held display).
void takeFreeDisplay(Pc& pc) {
    const std::string defaultPath = pc.settings.displayPath;
    std::string error;
    for (int number = 1; number <= displayNumberLimit; ++number) {
        pc.settings.displayPath = numberedDisplayPath(defaultPath, number);
        pc.settings.displayNumber = number;
        if (!displayOpen(pc.display, pc.settings.displayPath, error)) failOnDisplay(pc, error);
        if (displayClaimForViewer(pc.display)) return;
        displayClose(pc.display);
    }
    pc.settings.displayPath = defaultPath;
    pc.settings.displayNumber = 1;
}

// How the title names the display: the user's numbered ones from the second on; the default one
// and a path a person named go without.
std::string displayNameShown(const Settings& settings) {
    return settings.displayNumber > 1 ? std::to_string(settings.displayNumber) : "";
}

}  // namespace

void pcStart(Pc& pc, const char* programName, ProgramKind kind) {
    pc.programName = programName;
    pc.kind = kind;
    pc.host.programName = programName;
    signal(SIGPIPE, SIG_IGN);  // a vanished reader or printer is an error value, never the end of the program
    signal(SIGXFSZ, SIG_IGN);  // so is a file size limit

    SettingsResult parsed = parseSettings(processEnvironment());
    if (!parsed.ok) pcFail(pc, 2, parsed.error.c_str());
    pc.settings = parsed.settings;
    pc.host.videoOff = pc.settings.video == VideoOut::none;
    pc.host.integerScale = pc.settings.integerScale;

    // A tool makes no traced calls and reads no keys, so it leaves the trace and the script alone.
    std::string error;
    if (kind != ProgramKind::tool) {
        if (!pc.settings.tracePath.empty() && !traceOpen(pc.trace, pc.settings.tracePath, error))
            pcFail(pc, 2, error.c_str());
        if (!pc.settings.scriptPath.empty() && !scriptLoad(pc.script, pc.settings.scriptPath, error))
            pcFail(pc, 2, error.c_str());
    }

    pc.host.scriptRuns = pc.script.active;
    pc.mouse.installed = kind == ProgramKind::viewer && pc.settings.mouseInstalled;
    int maxX = 0, maxY = 0;
    adapterScreenMax(pc.settings.adapter, maxX, maxY);
    pc.mouse.maxX = static_cast<int16_t>(maxX);
    pc.mouse.maxY = static_cast<int16_t>(maxY);

    // The fallback folder is found or made only now, by a program that shares the display:
    // reading the settings makes nothing.
    if (hostSharesDisplay && pc.settings.displayPath.empty())
        pc.settings.displayPath = numberedDisplayPath(displayFallbackFolder(pc.settings.temporaryFolder) + "/pc-display",
                                                      std::max(pc.settings.displayNumber, 1));
    if (kind == ProgramKind::viewer && hostSharesDisplay && !pc.settings.displayChosen) takeFreeDisplay(pc);
    const bool opened = pc.display.base != nullptr || (hostSharesDisplay ? displayOpen(pc.display, pc.settings.displayPath, error)
                                                                         : displayOpenPrivate(pc.display, error));
    if (!opened) failOnDisplay(pc, error);
    if (kind == ProgramKind::viewer && !displayClaimForViewer(pc.display)) {
        pc.host.displayShared = true;
        std::fprintf(stderr, "%s: another viewer is using the display memory PC_DISPLAY=\"%s\"; both draw into one picture\n",
                     programName, shownPath(pc.settings.displayPath).c_str());
    }
    pc.host.displayName = displayNameShown(pc.settings);
    if (kind != ProgramKind::tool && !pc.settings.recordPath.empty() &&
        !recorderStart(pc.recorder, recordingSource(pc), pc.settings.recordPath, RecordStart::fromNextChange, error))
        pcFail(pc, 2, ("cannot write the recording \"" + shownPath(pc.settings.recordPath) + "\": " + error).c_str());
    graphicsAttach(pc);
    if (kind != ProgramKind::tool) terminalStart(pc.terminal);
}

void pcFail(Pc& pc, int status, const char* message) {
    fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", pc.programName, message);
    pcExit(pc, status);
}

namespace {

// The ends of a run, in their order: terminal, recording, trace, window, display.
void endMachine(Pc& pc) {
    terminalRestore();
    hostSayWhyNoWindow(pc.host);
    fflush(stdout);
    std::string recordError;
    if (!recorderStop(pc.recorder, recordingSource(pc), recordError)) fprintf(stderr, "%s: %s\n", pc.programName, recordError.c_str());
    if (!traceClose(pc.trace))
        fprintf(stderr, "%s: the trace \"%s\" could not be written completely\n", pc.programName,
                shownPath(pc.settings.tracePath).c_str());
    hostClose(pc.host);
    displayClose(pc.display);
}

}  // namespace

void pcExit(Pc& pc, int status) {
    endMachine(pc);
    if (pc.host.displayLost) {
        // The X libraries' own ends at exit would wait for the window thread parked inside them.
        std::fflush(nullptr);
        _exit(status);
    }
    std::exit(status);
}

void pcRunAgainOn(Pc& pc, const std::string& file) {
    endMachine(pc);
    std::fflush(nullptr);
    // The recording and the trace were completed by this run's end: the next one would write over them.
    unsetenv("PC_RECORD");
    unsetenv("PC_TRACE");
    // A name that starts with "-" would read as an option.
    const std::string model = file[0] == '-' ? "./" + file : file;
    execl("/proc/self/exe", pc.programName, model.c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "%s: cannot start again on %s: %s\n", pc.programName, shownPath(model).c_str(),
                 std::strerror(errno));
    _exit(1);
}

RecordingSource recordingSource(const Pc& pc) {
    int maxX = 0, maxY = 0;
    adapterScreenMax(pc.settings.adapter, maxX, maxY);
    return RecordingSource{.display = pc.display,
                           .scriptTime = pc.script.active,
                           .virtualMilliseconds = pc.virtualMilliseconds,
                           .screenWidth = maxX + 1,
                           .screenHeight = maxY + 1};
}

ScriptDevices scriptDevices(Pc& pc) { return ScriptDevices{pc.keyboard, pc.mouse, pc.recorder, recordingSource(pc)}; }
