#include "pc/machine/console.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "pc/machine/graphics.h"
#include "pc/machine/pc.h"

namespace {

constexpr int frameMilliseconds = 16;  // a monitor's frame: an idle program still answers within it
constexpr int pollingQueries = 60;     // queries at rest in a row (about a second) that make a polling program

enum class KeySource : uint8_t { script, window, terminal };

KeySource keySource(const Pc& pc) {
    if (pc.script.active) return KeySource::script;
    if (pc.kind == ProgramKind::viewer && pc.settings.video == VideoOut::window && graphicsModeOn())
        return KeySource::window;
    return KeySource::terminal;
}

// ---- the waits ---------------------------------------------------------------------------

// The web page's host gives the browser the thread in its calls; a run the page stopped ends here.
void endIfStopped(Pc& pc) {
    if (pc.host.runStopped) pcExit(pc, 0);
}

// A program at rest waits for the person, waking as soon as something comes. Up to a frame at
// first: a query may be a one-off (the release test after a button's flash) whose program goes
// on whatever the answer. Once queries have found nothing new many times in a row, the program
// is polling and waits for nothing else (only the viewer polls the window), so it sleeps until
// the person does something. A recording looks again every frame: a change it held back
// becomes a frame once its time comes. The terminal is polled by programs that go on meanwhile
// (the printer's run, pc-display record): it waits up to a frame. A key read waits for a key
// whatever comes, so it sleeps until the person does something at once.
void waitIdle(Pc& pc, KeySource source, bool keyRead = false) {
    if (source == KeySource::window) {
        const bool untilInput = (keyRead || pc.console.queriesAtRest >= pollingQueries) && pc.recorder.recording == nullptr;
        hostWaitInput(pc.host, untilInput ? -1 : frameMilliseconds);
        endIfStopped(pc);
    } else terminalWaitInput(pc.terminal, frameMilliseconds);
}

// Nothing new for this kind of query since it last asked (news), and nothing drawn since: the
// program is at rest.
bool atRest(Pc& pc, bool& news, uint32_t& generationAtLastQuery) {
    const uint32_t generation = displayGeneration(pc.display);
    const bool idle = !news && generation == generationAtLastQuery;
    news = false;
    generationAtLastQuery = generation;
    pc.console.queriesAtRest = idle ? std::min(pc.console.queriesAtRest + 1, pollingQueries) : 0;
    return idle;
}

// ---- the window --------------------------------------------------------------------------

// What the person did in the window, moved into the keyboard and the mouse. True when it was new.
bool takeWindowInput(Pc& pc) {
    const HostInput input = hostPoll(pc.host);
    endIfStopped(pc);
    if (input.displayLost) {  // nothing can answer any more; the end says why, on a line of its own
        if (pc.console.midLine) consoleWrite(pc, "\n");
        pcExit(pc, 1);
    }
    if (!input.dropped.empty() && pc.kind == ProgramKind::viewer) pcRunAgainOn(pc, input.dropped);
    for (int i = 0; i < input.keyCount; ++i) keyboardPut(pc.keyboard, input.keys[i]);  // a full buffer drops it
    if (pc.mouse.installed) {
        if (input.moved) mouseMoveTo(pc.mouse, input.x, input.y);
        pc.mouse.buttons = input.buttons;
        pc.mouse.pressed |= input.pressed;  // kept until a button read reports it, whatever polls come first
    }
    if (input.closed) {
        pc.mouse.buttons = 0;
        pc.mouse.pressed = 0;
        keyboardHoldEsc(pc.keyboard);
    }
    const bool news = input.fresh || input.closed;
    if (news) pc.console.newsForKeyTest = pc.console.newsForButtonRead = true;  // whichever query took it
    return news;
}

// One poll of the window; a program at rest waits for the person and looks again. What one
// kind of query takes is news for the other kind too: a key that came while the button read
// waited is the next key test's at once. A query that has its answer already (a key in the
// buffer, a click not yet reported) never waits.
void pollWindow(Pc& pc, bool& news, uint32_t& generationAtLastQuery, bool keyTest) {
    takeWindowInput(pc);
    const bool answered = keyTest ? keyboardWaiting(pc.keyboard) : pc.mouse.pressed != 0;
    if (atRest(pc, news, generationAtLastQuery) && !answered) {
        waitIdle(pc, KeySource::window);
        takeWindowInput(pc);
        news = false;  // this query reports it
    }
}

// ---- the script --------------------------------------------------------------------------

// The script's answer stands unless the run must end there (rule 6): then it ends now.
void endIfStopped(Pc& pc, const std::string& stop) {
    if (!stop.empty()) pcFail(pc, 2, stop.c_str());
}

}  // namespace

void consoleWrite(Pc& pc, std::string_view text) {
    if (!text.empty()) pc.console.midLine = text.back() != '\n';
    if (!text.empty()) hostNoteConsoleLine(pc.host, pc.console.midLine);
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

void consoleClear(Pc& pc) {
    if (isatty(STDOUT_FILENO) == 1) consoleWrite(pc, "\x1b[H\x1b[2J");
}

bool consoleKeyTest(Pc& pc) {
    hostSayWhyNoWindow(pc.host);
    recorderWait(pc.recorder, recordingSource(pc), 0);
    std::string stop;
    switch (keySource(pc)) {
    case KeySource::script: {
        const bool waiting = scriptAnswerKeyTest(pc.script, scriptDevices(pc), stop);
        endIfStopped(pc, stop);
        return waiting;
    }
    case KeySource::window:
        pollWindow(pc, pc.console.newsForKeyTest, pc.console.generationAtKeyTest, true);
        return keyboardWaiting(pc.keyboard);
    case KeySource::terminal:
        break;
    }
    if (keyboardWaiting(pc.keyboard)) return true;
    bool news = false;  // the terminal's keys go straight into the keyboard buffer
    if (atRest(pc, news, pc.console.generationAtKeyTest)) waitIdle(pc, KeySource::terminal);
    Key key{};
    if (terminalNextKey(pc.terminal, 0, key)) {
        keyboardPut(pc.keyboard, key);
        return true;
    }
    // In graphics mode without a window nothing can answer once input has ended.
    if (pc.terminal.inputEnded && graphicsModeOn()) pcFail(pc, 2, "input ended");
    return false;
}

int consoleKeyRead(Pc& pc) {
    hostSayWhyNoWindow(pc.host);
    std::string stop;
    switch (keySource(pc)) {
    case KeySource::script: {
        recorderWait(pc.recorder, recordingSource(pc), 0);
        const int code = scriptAnswerKeyRead(pc.script, scriptDevices(pc), stop);
        endIfStopped(pc, stop);
        return code;
    }
    case KeySource::window:
        while (true) {
            recorderWait(pc.recorder, recordingSource(pc), -1);
            takeWindowInput(pc);
            if (keyboardWaiting(pc.keyboard)) return keyboardRead(pc.keyboard);
            waitIdle(pc, KeySource::window, true);
        }
    case KeySource::terminal:
        break;
    }
    if (keyboardWaiting(pc.keyboard)) return keyboardRead(pc.keyboard);
    recorderWait(pc.recorder, recordingSource(pc), -1);
    fflush(stdout);
    Key key{};
    if (!terminalNextKey(pc.terminal, -1, key)) return keyEsc.ascii;  // the end of input reads as Esc
    keyboardPut(pc.keyboard, key);
    return keyboardRead(pc.keyboard);
}

int consoleKeyReadWhole(Pc& pc) {
    int code = consoleKeyRead(pc);
    if (code == 0) consoleKeyRead(pc);
    return code;
}

void consoleButtonRead(Pc& pc) {
    recorderWait(pc.recorder, recordingSource(pc), 0);
    if (pc.script.active) {
        std::string stop;
        scriptAnswerButtonRead(pc.script, scriptDevices(pc), stop);
        endIfStopped(pc, stop);
        return;
    }
    // As the key queries do: a host without a window record (the web page's) gets its turn here too,
    // or a program waiting for a button's release would never see it.
    if (pc.host.window != nullptr || keySource(pc) == KeySource::window)
        pollWindow(pc, pc.console.newsForButtonRead, pc.console.generationAtButtonRead, false);
}

void consolePointerRead(Pc& pc) {
    if (!pc.script.active) takeWindowInput(pc);
}

void consoleDelay(Pc& pc, int milliseconds) {
    traceCall(pc.trace, "delay", {milliseconds});
    recorderWait(pc.recorder, recordingSource(pc), milliseconds);
    if (milliseconds <= 0) return;
    if (pc.script.active) {
        pc.virtualMilliseconds += static_cast<uint64_t>(milliseconds);
        return;
    }
    fflush(stdout);
    hostSleep(pc.host, milliseconds);
    endIfStopped(pc);
}

void consoleWaitSeconds(Pc& pc, int seconds) {
    recorderWait(pc.recorder, recordingSource(pc), seconds > 0 ? seconds * 1000 : 0);
    if (seconds <= 0) return;
    if (pc.script.active) {
        pc.virtualMilliseconds += static_cast<uint64_t>(seconds) * 1000u;
        return;
    }
    fflush(stdout);
    for (int second = 0; second < seconds; ++second) {
        hostSleep(pc.host, 1000);
        endIfStopped(pc);
    }
}
