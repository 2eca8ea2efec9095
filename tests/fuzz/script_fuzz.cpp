// An input script's text through the parser and then the engine, answering a stream of key
// tests, key reads and button reads chosen by the input itself until the script ends.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "pc/machine/pc.h"
#include "pc/core/recorder.h"

namespace {

constexpr int queryLimit = 4096;

char scriptFuzzDirectory[] = "/tmp/script-fuzz-XXXXXX";

// The folder goes with the process: libFuzzer and the replaying tests end through exit().
void removeScriptFuzzDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(scriptFuzzDirectory, ignored);
}

// Every file a script line names is written here, never where the input says.
const std::string& scriptOutputPath() {
    static std::string path = [] {
        if (!mkdtemp(scriptFuzzDirectory)) std::abort();
        std::atexit(removeScriptFuzzDirectory);
        return std::string(scriptFuzzDirectory) + "/out";
    }();
    return path;
}

// The invariants of the buffer and the pointer that every query must keep.
void checkMachine(const Pc& pc) {
    if (pc.keyboard.count < 0 || pc.keyboard.count > keyboardSlots) __builtin_trap();
    if (pc.mouse.x < 0 || pc.mouse.x > pc.mouse.maxX || pc.mouse.y < 0 || pc.mouse.y > pc.mouse.maxY) __builtin_trap();
    if (pc.script.next > pc.script.lines.size()) __builtin_trap();
}

}  // namespace

int fuzzScript(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    static Pc pc;  // large; reset field by field below
    pc = Pc{};
    pc.mouse.installed = size % 2 == 0;  // with and without a mouse driver
    std::string error;
    if (!scriptParse(pc.script, text, "fuzz.script", error)) {
        if (error.empty()) __builtin_trap();  // a refused script always says why
        return 0;
    }
    for (ScriptLine& line : pc.script.lines)
        if (!line.file.empty()) line.file = scriptOutputPath();
    // No display memory: a snap line stops the run with its reason and writes nothing.
    std::string stop;
    for (int k = 0; k < queryLimit && stop.empty(); ++k) {
        uint8_t choice = size ? data[size_t(k) % size] : 0;
        switch ((choice + k) % 3) {
        case 0: scriptAnswerKeyTest(pc.script, scriptDevices(pc), stop); break;
        case 1: scriptAnswerKeyRead(pc.script, scriptDevices(pc), stop); break;
        default: scriptAnswerButtonRead(pc.script, scriptDevices(pc), stop); break;
        }
        checkMachine(pc);
    }
    // A recording still open would leak into the next input and be blamed on it.
    std::string ignored;
    recorderStop(pc.recorder, recordingSource(pc), ignored);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzScript(data, size); }
