#pragma once
// PrtSc: the screen as a PNG under a name of its own, never over an existing file.
#include <cstdint>
#include <string>

// Writes DIRECTORY/BASE-NNNN.png with the first number whose file does not exist yet
// (claimed with O_EXCL, so two savers never share one). The path written, or the reason.
bool saveScreenFile(const std::string& directory, const std::string& baseName, const uint8_t* pixels, int width,
                    int height, bool twoColour, std::string& path, std::string& error);
// Claims DIRECTORY/BASE-NNNN.EXT (extension with its dot) the same way, for another kind of
// screen file: its descriptor, open for writing, and its path; -1 with the reason.
int claimScreenFileName(const std::string& directory, const std::string& baseName, const char* extension,
                        std::string& path, std::string& error);
