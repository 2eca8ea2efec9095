/*
 * Finds the first free numbered name for a screen file by trying to create each candidate in turn,
 * not by checking first, so the file system settles who gets a name. One path hands back an open
 * descriptor for the caller to fill; the other writes a whole PNG and then commits it under a free
 * name. In both, "already exists" moves on to the next number and other errors end the search.
 */
#include "pc/host/screen_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/core/file_policy.h"
#include "pc/core/png.h"

// The four digits of the name format and the range spelled out in noFreeName both depend on this
// limit.
constexpr int lastNumber = 9999;

// A base name fit for a file name: letters, digits, '.', '-' and '_' only.
static std::string fileSafe(const std::string& baseName) {
    // Each byte that does not fit becomes '_', and so does a dot at the start, so the result holds
    // no slash and is no hidden file: "../a b" gives "_._a_b". An empty name becomes "screen".
    std::string safe;
    for (char c : baseName) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || (c == '.' && !safe.empty());
        safe += plain ? c : '_';
    }
    return safe.empty() ? "screen" : safe;
}

// DIRECTORY/BASE-NNNN.EXT.
static std::string screenFileName(const std::string& directory, const std::string& base, int number,
                                  const char* extension) {
    // Holds only the dash, number and extension; the base is joined outside it, so a long program
    // name is not cut.
    char name[64];
    std::snprintf(name, sizeof name, "-%04d%s", number, extension);
    return directory + "/" + base + name;
}

static std::string noFreeName(const std::string& directory, const std::string& base, const char* extension) {
    return "no free name for a screen file in " + shownPath(directory) + " (" + base + "-0001" + extension + " to " +
           base + "-9999" + extension + " exist)";
}

int claimScreenFileName(const std::string& directory, const std::string& baseName, const char* extension,
                        std::string& path, std::string& error) {
    const std::string base = fileSafe(baseName);
    for (int number = 1; number <= lastNumber; ++number) {
        const std::string candidate = screenFileName(directory, base, number, extension);
        WriteRules rules;
        rules.target = WriteTarget::newFile;
        rules.mode = 0644;
        const WriteOpening opening = openForWriting(candidate, rules);
        if (opening.fd < 0) {
            // With 0001 and 0002 taken, the third try returns 0003. An error such as a missing
            // directory would meet every number, so it stops the search at once.
            if (opening.error == EEXIST) continue;
            error = "cannot create " + shownPath(candidate) + ": " + opening.reason;
            return -1;
        }
        path = candidate;
        // The caller now owns the descriptor and must close it; the file already exists, still
        // empty.
        return opening.fd;
    }
    error = noFreeName(directory, base, extension);
    return -1;
}

bool saveScreenFile(const std::string& directory, const std::string& baseName, const uint8_t* pixels, int width,
                    int height, bool twoColour, std::string& path, std::string& error) {
    const std::string base = fileSafe(baseName);
    auto candidate = [&](int number) { return screenFileName(directory, base, number, ".png"); };
    // The picture is made whole first, then given the first free name: a name is never taken by half a file.
    WholeFile file;
    std::string reason;
    int number = 1;
    for (; number <= lastNumber; ++number) {
        if (wholeFileBegin(file, candidate(number), WriteTarget::newFile, 0644, reason)) break;
        if (file.error == EEXIST) continue;
        error = "cannot create " + shownPath(candidate(number)) + ": " + reason;
        return false;
    }
    if (number <= lastNumber) {
        if (!pngWriteIndexedTo(file.fd, shownPath(file.path), pixels, width, height, twoColour, error,
                               screenPixelAspect(width, height))) {
            wholeFileAbandon(file);
            if (error.empty()) error = "cannot write " + shownPath(file.path);
            return false;
        }
        // A name free at the start may be taken while the picture is written. The commit is then
        // tried again under the next number, from the current one upwards, without encoding the
        // pixels a second time.
        for (; number <= lastNumber; file.path = candidate(++number)) {
            if (wholeFileCommit(file, reason)) {
                path = file.path;
                return true;
            }
            if (file.error != EEXIST) {
                error = "cannot write " + shownPath(file.path) + ": " + reason;
                return false;
            }
        }
        wholeFileAbandon(file);
    }
    // Reached when no number was free at the start, or when the later ones ran out during the
    // commits.
    error = noFreeName(directory, base, ".png");
    return false;
}
