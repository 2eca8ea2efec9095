/*
 * Reads a frame of its own from display memory, leaving the window's drawn one alone, has it
 * written to a file, and reports either the path or the reason for failure.
 */
#include "pc/host/window_save_screen.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "pc/host/screen_file.h"
#include "pc/host/window_frame.h"
#include "pc/host/window_said.h"

void saveScreen(HostWindow& host) {
    Frame frame;
    readFrame(host.display, frame);
    std::error_code failure;
    std::filesystem::path directory = std::filesystem::current_path(failure);
    // This form of current_path reports failure in the error code instead of throwing.
    if (failure) directory = ".";
    std::string path, error;
    // Called once, before the single line that either outcome prints.
    windowStartOwnLine();
    if (frame.width == 0 || frame.height == 0)
        error = "no screen to save";
    else if (saveScreenFile(directory.string(), host.title, frame.pixels.data(), frame.width, frame.height,
                            frame.twoColour, path, error)) {
        std::fprintf(stderr, "%s: screen saved to %s\n", host.title.c_str(), path.c_str());
        return;
    }
    std::fprintf(stderr, "%s: cannot save the screen: %s\n", host.title.c_str(), error.c_str());
}
