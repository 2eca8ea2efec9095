#pragma once
// A folder of the benchmark program's own in the temporary folder, removed when the program ends.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// NAME-PID; one folder a program (the first name asked for). The path outlives every static
// destructor, so the removal at exit never reads a string already destroyed.
inline const std::string& benchScratchDir(const char* name) {
    static const std::string* dir = [name] {
        auto* path = new std::string(std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid())));
        std::filesystem::create_directories(*path);
        std::atexit([] { std::filesystem::remove_all(*dir); });
        return path;
    }();
    return *dir;
}
