// The machine's PC_* settings: NAME=VALUE entries of an environment, split at NUL bytes as the
// process environment is, as parseSettings reads them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/core/settings.h"

int fuzzSettings(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Environment env;
    while (!text.empty()) {
        size_t end = text.find('\0');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        env.emplace_back(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
    }
    SettingsResult result = parseSettings(env);
    if (result.ok != result.error.empty()) __builtin_trap();  // an error always, and only, on failure
    // No display path means the fallback folder, which lies in an absolute temporary folder.
    if (result.ok && result.settings.displayPath.empty() && result.settings.temporaryFolder.rfind('/', 0) != 0)
        __builtin_trap();
    if (!result.ok && result.error.find('\n') != std::string::npos) __builtin_trap();  // one line
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzSettings(data, size); }
