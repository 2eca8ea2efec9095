#pragma once
// The PC_* variables: the emulated machine's hardware, read and checked once at start.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pc/core/adapters.h"

enum class VideoOut : uint8_t { window, none };

struct LptFault {
    uint32_t unit;  // write unit, counted from 1 over the run, retries included
    int dosError;   // 24, 25, 27, 57 or 68
};

struct Settings {
    Adapter adapter = Adapter::vga;
    VideoOut video = VideoOut::window;
    bool integerScale = false;  // PC_SCALE=integer: the window shows whole multiples of the picture
    std::string scriptPath;   // empty: no script
    std::string tracePath;    // empty: no trace
    std::string recordPath;   // empty: no recording
    // Empty: the user's display in the fallback folder, filled in at start (displayFallbackFolder).
    std::string displayPath;
    std::string temporaryFolder = "/tmp";  // TMPDIR when absolute: where that folder is
    // The user's displays are numbered: 1 the default path, N the file PATH-N beside it.
    // 0: PC_DISPLAY names a path. A viewer not told one takes the first its user's viewers leave free.
    int displayNumber = 1;
    bool displayChosen = false;  // PC_DISPLAY named the display (a path or a number)
    std::string lpt1Path = "/dev/lp0";
    bool mouseInstalled = true;
    std::vector<uint16_t> lpt1Status;  // answers of the first readiness tests, in turn
    std::vector<LptFault> lpt1Faults;
};

struct SettingsResult {
    bool ok = false;
    std::string error;  // one line naming the variable and the values it takes
    Settings settings;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Parses the variables of a given environment, so tests need no real one.
// An empty value counts as an unset variable.
SettingsResult parseSettings(const Environment& env);
// The process environment as an Environment.
Environment processEnvironment();

// The path of the user's display number N (from 1): the default path, or PATH-N beside it.
std::string numberedDisplayPath(const std::string& defaultPath, int number);
constexpr int displayNumberLimit = 99;  // PC_DISPLAY=1 to 99, and as many viewers side by side
