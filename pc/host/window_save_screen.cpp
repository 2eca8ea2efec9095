#include "pc/host/window_save_screen.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "pc/host/screen_file.h"
#include "pc/host/screen_print.h"
#include "pc/host/window_frame.h"

namespace {

std::atomic<bool> consoleMidLine{false};

// A line the window says starts on a line of its own where the console's text shares the terminal.
void startOwnLine() {
    if (consoleMidLine.exchange(false) && isatty(STDOUT_FILENO) == 1 && isatty(STDERR_FILENO) == 1)
        std::fputs("\n", stderr);
}

std::filesystem::path currentDirectory() {
    std::error_code failure;
    std::filesystem::path directory = std::filesystem::current_path(failure);
    return failure ? std::filesystem::path(".") : directory;
}

}  // namespace

void noteConsoleMidLine(bool midLine) { consoleMidLine.store(midLine); }

void saveScreen(HostWindow& host) {
    Frame frame;
    readFrame(host.display, frame);
    const std::filesystem::path directory = currentDirectory();
    std::string path, error;
    startOwnLine();
    if (frame.width == 0 || frame.height == 0)
        error = "no screen to save";
    else if (saveScreenFile(directory.string(), host.title, frame.pixels.data(), frame.width, frame.height,
                            frame.twoColour, path, error)) {
        std::fprintf(stderr, "%s: screen saved to %s\n", host.title.c_str(), path.c_str());
        return;
    }
    std::fprintf(stderr, "%s: cannot save the screen: %s\n", host.title.c_str(), error.c_str());
}

// volmark prints the screen into a PDF beside the saved screens, and says where.
void printScreen(HostWindow& host) {
    std::string error;
    startOwnLine();
    if (!printScreenToPdf(host.display, currentDirectory().string(), host.title, error))
        std::fprintf(stderr, "%s: cannot print the screen: %s\n", host.title.c_str(), error.c_str());
}
