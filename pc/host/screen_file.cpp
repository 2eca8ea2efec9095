#include "pc/host/screen_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/core/file_policy.h"
#include "pc/core/png.h"

// A base name fit for a file name: letters, digits, '.', '-' and '_' only.
static std::string fileSafe(const std::string& baseName) {
    std::string safe;
    for (char c : baseName) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || (c == '.' && !safe.empty());
        safe += plain ? c : '_';
    }
    return safe.empty() ? "screen" : safe;
}

int claimScreenFileName(const std::string& directory, const std::string& baseName, const char* extension,
                        std::string& path, std::string& error) {
    const std::string base = fileSafe(baseName);
    for (int number = 1; number <= 9999; ++number) {
        char name[64];
        std::snprintf(name, sizeof name, "-%04d%s", number, extension);
        const std::string candidate = directory + "/" + base + name;
        WriteRules rules;
        rules.target = WriteTarget::newFile;
        rules.mode = 0644;
        const WriteOpening opening = openForWriting(candidate, rules);
        if (opening.fd < 0) {
            if (opening.error == EEXIST) continue;
            error = "cannot create " + shownPath(candidate) + ": " + opening.reason;
            return -1;
        }
        path = candidate;
        return opening.fd;
    }
    error = "no free name for a screen file in " + shownPath(directory) + " (" + base + "-0001" + extension + " to " +
            base + "-9999" + extension + " exist)";
    return -1;
}

bool saveScreenFile(const std::string& directory, const std::string& baseName, const uint8_t* pixels, int width,
                    int height, bool twoColour, std::string& path, std::string& error) {
    std::string candidate;
    const int fd = claimScreenFileName(directory, baseName, ".png", candidate, error);
    if (fd < 0) return false;
    // The name is ours now; the PNG goes into the file just claimed.
    if (!pngWriteIndexedTo(fd, shownPath(candidate), pixels, width, height, twoColour, error,
                           screenPixelAspect(width, height))) {
        unlink(candidate.c_str());
        if (error.empty()) error = "cannot write " + shownPath(candidate);
        return false;
    }
    path = candidate;
    return true;
}
