#pragma once
// The real viewer run headless on the cube model of tests/data with a script and a call
// trace, and what the tests ask of a trace.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

inline bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

inline long countLines(const std::vector<std::string>& trace, const std::string& wanted) {
    return std::count(trace.begin(), trace.end(), wanted);
}

inline bool contains(const std::vector<std::string>& trace, const std::string& wanted) { return countLines(trace, wanted) > 0; }

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

struct ViewerRun {
    RunResult result;
    std::vector<std::string> trace;
};

// The real viewer, headless, on the cube model, with a script and a call trace.
inline ViewerRun runViewerScript(const std::string& name, const std::string& script,
                          std::vector<std::pair<std::string, std::string>> env = {}) {
    const std::string dir = makeTempDir(name);
    writeFile(dir + "/object.xxx", readFile(std::string(TEST_DATA_DIR) + "/ui_cube.xxx"));
    writeFile(dir + "/script", script);
    env.push_back({"PC_VIDEO", "none"});
    env.push_back({"PC_SCRIPT", dir + "/script"});
    env.push_back({"PC_TRACE", dir + "/trace"});
    env.push_back({"PC_DISPLAY", dir + "/display"});
    ViewerRun run;
    run.result = runProgram(MORVEX_BIN, {}, dir, env);
    run.trace = splitLines(readFile(dir + "/trace"));
    return run;
}
