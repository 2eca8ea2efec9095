/*
 * Prints the screen by running volmark as a child process on a private copy of the display memory.
 * The mode and the program are checked first, then a temporary folder receives the copy and a key
 * script, and an empty PDF reserves the output name. Settings reach the child through its
 * environment. Once it has started, a detached thread owns the cleanup; before that, a failure
 * cleans up on the spot.
 */
#include "pc/host/screen_print.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "pc/core/file_policy.h"
#include "pc/host/screen_file.h"
#include "pc/host/window_said.h"

extern char** environ;

namespace {

// The modes volmark prints, its mode number for each and an adapter that has the mode.
struct PrintedMode {
    // Compared with displayMode; the other two fields go to volmark as its argument and as
    // PC_ADAPTER.
    uint8_t mode;
    const char* volmarkMode;
    const char* adapter;
};
constexpr PrintedMode printedModes[] = {
    {modeVga, "12", "vga"},
    {modeEga, "9", "vga"},
    {modeEgaMono, "10", "vga"},
    {modeHercules, "3", "herc"},
};

// volmark installed beside the program, or in the build tree's printer folder.
std::string findVolmark() {
    std::error_code error;
    // The link gives the running program's own path, whatever the current directory or PATH. For
    // /x/build/bin/prog the candidates are /x/build/bin/volmark and /x/build/printer/volmark.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "";
    for (const std::filesystem::path& candidate :
         {program.parent_path() / "volmark", program.parent_path().parent_path() / "printer/volmark"})
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    return "";
}

// The screen as it is now, in a display file of its own that volmark may draw its prompt into.
bool copyScreen(const DisplayMemory& display, const std::string& path, std::string& error) {
    DisplayMemory copy;
    if (!displayOpen(copy, path, error)) return false;
    // The mode is set before the pixels are copied, so that the copy describes the same screen;
    // the size counts one byte a pixel.
    displaySetMode(copy, displayMode(display));
    const size_t bytes = size_t(displayWidth(display)) * size_t(displayHeight(display));
    if (display.pixels != nullptr && copy.pixels != nullptr) std::memcpy(copy.pixels, display.pixels, bytes);
    displayClose(copy);
    return true;
}

// The environment less the machine's settings, with the print's own.
std::vector<std::string> printEnvironment(const std::vector<std::string>& settings) {
    // Inherited PC_ entries are dropped so that the child does not see, say, two PC_DISPLAY values
    // or a setting meant for this program.
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "PC_", 3) != 0) env.emplace_back(*entry);
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

}  // namespace

bool printScreenToPdf(const DisplayMemory& display, const std::string& directory, const std::string& program,
                      std::string& error) {
    const uint8_t mode = displayMode(display);
    const PrintedMode* printed = nullptr;
    for (const PrintedMode& candidate : printedModes)
        if (candidate.mode == mode) printed = &candidate;
    if (printed == nullptr) {
        error = "volmark prints VGA, EGA and Hercules graphics, not this screen";
        return false;
    }
    const std::string volmark = findVolmark();
    if (volmark.empty()) {
        error = "no volmark beside the program to print with";
        return false;
    }
    // A writable array, because mkdtemp replaces the X's in place with the name it made.
    char folderTemplate[] = "/tmp/morvex-print-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        error = std::string("no folder for the print: ") + std::strerror(errno);
        return false;
    }
    const std::string folder = folderTemplate;
    std::string pdf;
    const int claimed = claimScreenFileName(directory, program, ".pdf", pdf, error);
    // Only the name is needed: volmark gets the path in PC_LPT1, and the empty file keeps the
    // number taken meanwhile.
    if (claimed >= 0) close(claimed);
    // The steps stop at the first failure, so `error` keeps that step's reason.
    const bool ready = claimed >= 0 && copyScreen(display, folder + "/display", error) &&
                       writeFileWhole(folder + "/keys", "key Enter\npolls 1000000\n", error);  // the default spacing
    pid_t child = -1;
    if (ready) {
        std::vector<std::string> env = printEnvironment({"PC_DISPLAY=" + folder + "/display", "PC_LPT1=" + pdf,
                                                        "PC_SCRIPT=" + folder + "/keys", "PC_VIDEO=none",
                                                        std::string("PC_ADAPTER=") + printed->adapter});
        std::vector<char*> envp, argv{const_cast<char*>("volmark"), const_cast<char*>(printed->volmarkMode), nullptr};
        // These pointers reach into the strings of `env`, which must stay unchanged until
        // posix_spawn returns.
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        // posix_spawn returns its error number, so the message uses `failed` and not errno.
        const int failed = posix_spawn(&child, volmark.c_str(), nullptr, nullptr, argv.data(), envp.data());
        if (failed != 0) error = std::string("cannot start volmark: ") + std::strerror(failed);
        if (failed != 0) child = -1;
    }
    // Covers both a preparation that failed and a child that did not start; the PDF is removed
    // only if this call claimed it.
    if (child < 0) {
        if (claimed >= 0) unlink(pdf.c_str());
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return false;
    }
    // The print ends by itself; its folder goes with it.
    std::thread([child, folder, pdf] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        // A size of 0 means the claimed file was never filled. If the file is gone, file_size
        // returns the largest value, not 0, and nothing is unlinked.
        if (std::filesystem::file_size(pdf, ignored) == 0) unlink(pdf.c_str());  // no print: no name taken for it
    }).detach();
    return true;
}

void printScreenHere(const DisplayMemory& display, const std::string& program) {
    std::error_code failure;
    std::filesystem::path directory = std::filesystem::current_path(failure);
    if (failure) directory = ".";
    std::string error;
    // Comes before the print starts, because the child inherits this standard error and may write
    // to it at any time afterwards.
    windowStartOwnLine();
    if (!printScreenToPdf(display, directory.string(), program, error))
        std::fprintf(stderr, "%s: cannot print the screen: %s\n", program.c_str(), error.c_str());
}
