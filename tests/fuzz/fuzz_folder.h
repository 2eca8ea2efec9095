#pragma once
// A folder of the fuzz target's own in /tmp, made at the first call and removed with all in it
// when the process ends: libFuzzer and the replaying tests end through exit(), and the reading
// box's children may have left files of their own.
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

inline const std::string& fuzzFolder(const char* name) {
    static char path[96];  // outlives every static destructor, so the removal at exit can read it
    static const std::string folder = [name] {
        std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
        if (pattern.size() >= sizeof path) std::abort();
        std::memcpy(path, pattern.c_str(), pattern.size() + 1);
        if (!mkdtemp(path)) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        });
        return std::string(path);
    }();
    return folder;
}
