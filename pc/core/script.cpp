/*
 * Turns a text of input events into a list of checked lines, then carries them out as the program
 * asks for keys or mouse buttons. Loading reads a file whole and hands it to the parser, which
 * accepts the text or reports its first bad line. After that the three answer functions move the
 * head, script.next, along the list: a key test and a button read go only as far as the lines that
 * suit them, a waiting key read goes on until there is a key. Counts and flags in Script carry the
 * state between queries.
 */
#include "pc/core/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/core/display_memory.h"
#include "pc/core/file_policy.h"
#include "pc/core/png.h"

namespace {

constexpr const char* scriptEnded = "input script ended";

// ---- reading the file ------------------------------------------------------------------

struct VerbName {
    const char* name;
    ScriptVerb verb;
};

// name       verb
constexpr VerbName verbNames[] = {
    {"key",     ScriptVerb::key},
    {"type",    ScriptVerb::type},
    {"mouse",   ScriptVerb::mouse},
    {"press",   ScriptVerb::press},
    {"release", ScriptVerb::release},
    {"polls",   ScriptVerb::polls},
    {"snap",    ScriptVerb::snap},
    {"record",  ScriptVerb::record},
    {"close",   ScriptVerb::close},
};

// The words of a line; a word that starts with # ends the line, except where a key is named.
std::vector<std::string> wordsOf(std::string_view line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at >= line.size()) break;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        std::string word(line.substr(at, end - at));
        // The second word of key and type is taken even when it starts with #, so "key # # note"
        // presses the # key and drops the rest as a comment.
        bool namesKey = words.size() == 1 && (words[0] == "key" || words[0] == "type");
        if (word[0] == '#' && !namesKey) break;
        words.push_back(std::move(word));
        at = end;
    }
    return words;
}

// A decimal integer, optionally signed, within the range given.
bool parseNumber(const std::string& text, long low, long high, int& value) {
    if (text.empty()) return false;
    // strtol reports an overflow only through errno and does not clear it on success, so an old
    // value must go before the call.
    errno = 0;
    char* end = nullptr;
    long number = strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || number < low || number > high) return false;
    value = static_cast<int>(number);
    return true;
}

// Turns the words of one line into a ScriptLine; the reason when they do not make one.
bool parseLine(const std::vector<std::string>& words, ScriptLine& line, std::string& reason) {
    const VerbName* verb = nullptr;
    for (const VerbName& candidate : verbNames)
        if (words[0] == candidate.name) verb = &candidate;
    if (!verb) {
        reason = "unknown command \"" + words[0] + "\" (key, type, mouse, press, release, polls, snap, record or close)";
        return false;
    }
    line.verb = verb->verb;
    // Counts the command itself too. A case with too few words leaves the switch early for the
    // shared message after it; a case that finds a bad value returns with a reason of its own.
    size_t expected = 1;
    switch (line.verb) {
    case ScriptVerb::key:
    case ScriptVerb::type:
        expected = 2;
        if (words.size() < 2) break;
        line.key = keyFromName(words[1].c_str());
        if (line.key.ascii == 0 && line.key.scan == 0) {
            reason = "unknown key \"" + words[1] +
                     "\" (a printable character, Enter, Esc, Space, Backspace, Tab, Up, Down, Left, Right, "
                     "PgUp, PgDn, Home, End, Ins, Del, F1 to F10)";
            return false;
        }
        break;
    case ScriptVerb::mouse:
        expected = 3;
        if (words.size() < 3) break;
        if (!parseNumber(words[1], -1000000, 1000000, line.x) || !parseNumber(words[2], -1000000, 1000000, line.y)) {
            reason = "mouse takes two whole numbers X Y from -1000000 to 1000000";
            return false;
        }
        break;
    case ScriptVerb::press:
        // The button word is optional: press alone keeps the left button that ScriptLine starts
        // with, and "press left right" fails on "right".
        if (words.size() >= 2) {
            expected = 2;
            if (words[1] == "left") line.button = mouseLeft;
            else if (words[1] == "right") line.button = mouseRight;
            else if (words[1] == "middle") line.button = mouseMiddle;
            else {
                reason = "press takes left, right or middle";
                return false;
            }
        }
        break;
    case ScriptVerb::polls:
        expected = 2;
        if (words.size() < 2) break;
        if (!parseNumber(words[1], 0, 1000000000, line.count)) {
            reason = "polls takes a count from 0 to 1000000000";
            return false;
        }
        break;
    case ScriptVerb::snap:
    case ScriptVerb::record:
        expected = 2;
        // record stop leaves file empty, which is how runRecordLine tells a stop from a start. A
        // file called stop can still be recorded as ./stop.
        if (words.size() >= 2 && !(line.verb == ScriptVerb::record && words[1] == "stop")) line.file = words[1];
        break;
    case ScriptVerb::release:
    case ScriptVerb::close:
        break;
    }
    if (words.size() < expected) {
        reason = words[0] + " needs " + (line.verb == ScriptVerb::mouse ? "X and Y" :
                                         line.verb == ScriptVerb::polls ? "a count" :
                                         line.verb == ScriptVerb::snap  ? "a file name" :
                                         line.verb == ScriptVerb::record ? "a file name or stop" : "a key");
        return false;
    }
    if (words.size() > expected) {
        reason = "unexpected \"" + words[expected] + "\" after " + words[0];
        return false;
    }
    return true;
}

// ---- the engine ------------------------------------------------------------------------

bool isMouseLine(const ScriptLine& line) {
    return line.verb == ScriptVerb::mouse || line.verb == ScriptVerb::press || line.verb == ScriptVerb::release;
}

bool isKeyboardLine(const ScriptLine& line) { return line.verb == ScriptVerb::key || line.verb == ScriptVerb::polls; }

// Without a mouse driver the mouse lines count as neutral and do nothing.
bool isNeutralLine(const ScriptDevices& devices, const ScriptLine& line) {
    // Neutral lines do not wait for one kind of query: type, snap, record and close, and the mouse
    // lines when no driver is there. Key tests and button reads both run through them.
    return !isKeyboardLine(line) && (!isMouseLine(line) || !devices.mouse.installed);
}

bool linesLeft(const Script& script) { return script.next < script.lines.size(); }

// The key of a key line counts as unread until the buffer holds nothing more: no line runs while
// it waits, so that key is always the last one in the buffer.
void noteKeyRead(Script& script, const ScriptDevices& devices) {
    if (!keyboardWaiting(devices.keyboard)) script.keyLineUnread = false;
}

// Holds back button reads while a polls count runs or the key of a key line is unread, so a click
// written after a key cannot come before the program has taken that key.
bool scriptWaits(const Script& script, const ScriptDevices& devices) {
    return script.pollsLeft > 0 || (script.keyLineUnread && keyboardWaiting(devices.keyboard));
}

void writeSnapshot(const Script& script, const ScriptDevices& devices, const ScriptLine& line, std::string& stop) {
    const DisplayMemory& display = devices.recording.display;
    std::string error;
    if (!display.pixels) error = "no display memory";
    else if (pngWriteIndexed(line.file, display.pixels, displayWidth(display), displayHeight(display),
                             displayTwoColour(display), error,
                             screenPixelAspect(displayWidth(display), displayHeight(display))))
        return;
    std::string named = shownPath(line.file) + ": ";  // the writer's reason starts with the path: name it once
    if (error.rfind(named, 0) == 0) error.erase(0, named.size());
    stop = shownPath(script.path) + ":" + std::to_string(line.lineNumber) + ": cannot write the snapshot \"" +
           shownPath(line.file) + "\": " + error;
}

void runRecordLine(const Script& script, const ScriptDevices& devices, const ScriptLine& line, std::string& stop) {
    std::string error;
    bool done = line.file.empty()
                    ? recorderStop(devices.recorder, devices.recording, error)
                    : recorderStart(devices.recorder, devices.recording, line.file, RecordStart::fromNow, error);
    if (done) return;
    std::string where = shownPath(script.path) + ":" + std::to_string(line.lineNumber) + ": ";
    // recorderStop names its file itself, so a failed stop gets only the place in the script in
    // front.
    stop = where + (line.file.empty() ? error : "cannot write the recording \"" + shownPath(line.file) + "\": " + error);
}

// Carries out one line other than polls (whose count the queries handle).
void runLine(Script& script, const ScriptDevices& devices, const ScriptLine& line, std::string& stop) {
    Mouse& mouse = devices.mouse;
    switch (line.verb) {
    case ScriptVerb::key:
        // The flag is set only when keyboardPut reports success; otherwise older keys in the
        // buffer would pass for this one and hold back button reads.
        if (keyboardPut(devices.keyboard, line.key)) script.keyLineUnread = true;
        break;
    case ScriptVerb::type:
        // No flag here: a typed key may lie unread while button reads go on running later lines.
        keyboardPut(devices.keyboard, line.key);
        break;
    case ScriptVerb::mouse:
        if (mouse.installed) mouseMoveTo(mouse, line.x, line.y);
        break;
    case ScriptVerb::press:
        if (mouse.installed) mouse.buttons = static_cast<uint16_t>(mouse.buttons | line.button);
        break;
    case ScriptVerb::release:
        if (mouse.installed) {
            // One release lifts all buttons, however many presses added up. The flag then keeps
            // the next press out of button reads until the program has asked for a key, so two
            // clicks stay apart.
            mouse.buttons = 0;
            script.releaseSinceQuery = true;
        }
        break;
    case ScriptVerb::snap:
        writeSnapshot(script, devices, line, stop);
        break;
    case ScriptVerb::record:
        runRecordLine(script, devices, line, stop);
        break;
    case ScriptVerb::close:
        // One Esc goes in now; later key queries that find the buffer empty see closed and call
        // keyboardHoldEsc. The buttons and the running count are dropped so that neither keeps the
        // program in a loop.
        keyboardPut(devices.keyboard, keyEsc);
        mouse.buttons = 0;
        script.closed = true;
        script.pollsLeft = 0;
        break;
    case ScriptVerb::polls:
        break;
    }
}

// Runs the neutral lines at the head; stops at close, which ends the script.
void runNeutralHead(Script& script, const ScriptDevices& devices, std::string& stop) {
    while (!script.closed && stop.empty() && linesLeft(script) && isNeutralLine(devices, script.lines[script.next]))
        runLine(script, devices, script.lines[script.next++], stop);
}

// Both key queries stand between a release and the next press, and between two idle button reads.
void noteKeyQuery(Script& script) {
    script.releaseSinceQuery = false;
    script.idleButtonDown = false;
}

}  // namespace

// Blank and comment lines are counted but not stored, so messages keep the file's own numbering.
// On failure active stays as it was and the lines before the bad one remain in the list, so
// callers must go by the result.
bool scriptParse(Script& script, std::string_view text, const std::string& name, std::string& error) {
    script.lines.clear();
    script.path = name;
    int lineNumber = 0;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(at, end - at);
        // Goes beyond the size after the last line, which ends the loop: "key a" has 5 characters,
        // so end is 5 and at becomes 6. A final line break only adds one empty line.
        at = end + 1;
        ++lineNumber;
        // With CR LF line ends the last word would otherwise keep the CR and name no key.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::vector<std::string> words = wordsOf(raw);
        if (words.empty()) continue;
        ScriptLine line{};
        line.lineNumber = lineNumber;
        std::string reason;
        if (!parseLine(words, line, reason)) {
            error = shownPath(name) + ":" + std::to_string(lineNumber) + ": " + shownPath(reason);
            return false;
        }
        script.lines.push_back(std::move(line));
    }
    script.active = true;
    script.next = 0;
    return true;
}

bool scriptLoad(Script& script, const std::string& path, std::string& error) {
    // A script is read whole before the run; one that never ends (a device) must not fill memory.
    constexpr size_t largestScript = size_t(16) << 20;
    auto fail = [&](const std::string& reason) {
        error = "cannot read the script \"" + shownPath(path) + "\": " + reason;
        return false;
    };
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(strerror(errno));
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        return fail(strerror(EISDIR));
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // close may change errno, so the reason is kept first.
            int readErrno = errno;
            close(fd);
            return fail(strerror(readErrno));
        }
        if (got == 0) break;
        text.append(buffer, size_t(got));
        // Tested after each piece, so the text exceeds the limit by at most one buffer of 64 KiB;
        // exactly 16 MiB passes.
        if (text.size() > largestScript) {
            close(fd);
            return fail("larger than 16 MiB");
        }
    }
    close(fd);
    return scriptParse(script, text, path, error);
}

// Answers from the buffer as it was on entry: a key that this test puts in is found by the next
// one. With "polls 2" and then "key a", test 1 starts the count and leaves 1, test 2 uses that up,
// test 3 puts the key in, and test 4 returns true.
bool scriptAnswerKeyTest(Script& script, const ScriptDevices& devices, std::string& stop) {
    noteKeyQuery(script);
    if (keyboardWaiting(devices.keyboard)) return true;
    script.keyLineUnread = false;
    if (script.closed) {
        keyboardHoldEsc(devices.keyboard);  // seen from the next query on
        return false;
    }
    if (script.pollsLeft > 0) {
        --script.pollsLeft;
        return false;
    }
    if (!linesLeft(script)) {
        // The first test at the end still finds nothing, the second ends the run. No other query
        // resets the count, so the two need not be adjacent.
        if (++script.emptyTestsAtEnd >= 2) stop = scriptEnded;
        return false;
    }
    while (true) {
        runNeutralHead(script, devices, stop);
        if (script.closed || !stop.empty() || !linesLeft(script)) break;
        const ScriptLine& head = script.lines[script.next];
        // With a driver, a mouse line stops the test here and stays at the head until a button
        // read or a waiting key read runs it.
        if (!isKeyboardLine(head)) break;
        ++script.next;
        if (head.verb == ScriptVerb::key) {
            runLine(script, devices, head, stop);
            break;
        }
        if (head.count > 0) {  // this test is the first of the count
            script.pollsLeft = head.count - 1;
            break;
        }
        // polls 0 is passed over: this test goes on to the line after it
    }
    return false;
}

// Has to come back with a key, so it runs lines of every kind, a press and its release included,
// until the buffer holds one. The result stays -1 when the lines run out or one fails first.
int scriptAnswerKeyRead(Script& script, const ScriptDevices& devices, std::string& stop) {
    int code = -1;
    if (keyboardWaiting(devices.keyboard)) {
        code = keyboardRead(devices.keyboard);
    } else if (script.closed) {
        keyboardHoldEsc(devices.keyboard);
        code = keyboardRead(devices.keyboard);
    } else {
        script.keyLineUnread = false;
        script.pollsLeft = 0;  // a waiting read drops a running count
        while (!keyboardWaiting(devices.keyboard) && !script.closed && stop.empty()) {
            if (!linesLeft(script)) {
                stop = scriptEnded;
                break;
            }
            const ScriptLine& line = script.lines[script.next++];
            if (line.verb != ScriptVerb::polls) runLine(script, devices, line, stop);  // a count met here is dropped too
        }
        if (stop.empty()) code = keyboardWaiting(devices.keyboard) ? keyboardRead(devices.keyboard) : keyEsc.ascii;
    }
    noteKeyRead(script, devices);
    // Must follow the lines: a release among them set releaseSinceQuery, and this read is itself
    // the key query that lets the next press through.
    noteKeyQuery(script);
    return code;
}

// Updates mouse instead of returning an answer. For press, release, press, the first two reads run
// one line each and the third runs nothing, because no key query came since the release. After a
// key test the next read runs the second press.
void scriptAnswerButtonRead(Script& script, const ScriptDevices& devices, std::string& stop) {
    noteKeyRead(script, devices);
    bool ranLine = false;
    if (!script.closed && !scriptWaits(script, devices)) {
        while (!script.closed && stop.empty() && linesLeft(script)) {
            const ScriptLine& head = script.lines[script.next];
            // Moves pass freely, so the pointer is in place when a click after them runs in the
            // same read.
            if (isNeutralLine(devices, head) || head.verb == ScriptVerb::mouse) {
                runLine(script, devices, head, stop);
                ++script.next;
                ranLine = true;
                continue;
            }
            bool click = head.verb == ScriptVerb::release || (head.verb == ScriptVerb::press && !script.releaseSinceQuery);
            if (click) {  // at most one press or release a read
                runLine(script, devices, head, stop);
                ++script.next;
                ranLine = true;
            }
            break;
        }
    }
    if (!stop.empty()) return;
    // A read held back by a count or an unread key is idle too. With press as the last line, read
    // 1 runs it, read 2 finds the button down and sets the flag, and read 3 ends the run.
    bool idleDown = !ranLine && devices.mouse.buttons != 0;
    if (idleDown && script.idleButtonDown) {
        stop = scriptEnded;  // the release that the program waits for never comes
        return;
    }
    script.idleButtonDown = idleDown;
}
