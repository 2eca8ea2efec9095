// morvex-thumbnail: the first frame of a model or mesh as a small PNG, for file managers.
// It runs morvex itself without a display, under a script that takes a snapshot of the first
// frame, bounded in time (and, outside sanitizer builds, in memory); the run ends with this
// program, and its temporary folder is removed however this program ends but by SIGKILL
// (then the next run removes it).
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "pc/core/file_policy.h"
#include "pc/core/png.h"

extern char** environ;

namespace {

constexpr int failureStatus = 1, usageStatus = 2;
constexpr int notStarted = 127;  // the status of a child whose exec failed, as the shell has it
constexpr int defaultSize = 128, largestSize = 1024;
constexpr auto timeLimit = std::chrono::seconds(30);  // of waiting, and of the viewer's processor time
constexpr rlim_t memoryLimit = rlim_t{2} << 30;  // the importer's own bounds keep far below this
constexpr const char* folderPrefix = "morvex-thumbnail-";  // then the process number
// The drawing area of the viewer's VGA screen: inside the frame, below the button bar.
constexpr int drawLeft = 1, drawTop = 48, drawRight = 638, drawBottom = 478;

const char usageText[] =
    "usage: morvex-thumbnail [-s SIZE] MODEL OUTPUT.png\n"
    "\n"
    "Draws the first frame of MODEL (a model file or a mesh that morvex opens) as a\n"
    "PNG whose longer side is SIZE pixels (default 128, at most 1024), without a\n"
    "display. A file that morvex cannot show gives no picture and status 1.\n";

int fail(const std::string& message, int status = failureStatus) {
    std::fprintf(stderr, "morvex-thumbnail: %s\n", message.c_str());
    return status;
}

// morvex beside this program, or else the one on the PATH.
std::string viewerProgram() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        std::filesystem::path beside = self.parent_path() / "morvex";
        if (access(beside.c_str(), X_OK) == 0) return beside.string();
    }
    return "morvex";
}

// The machine's settings for a run without a display; the caller's own PC_ settings are dropped.
std::vector<std::string> viewerEnvironment(const std::string& dir) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "PC_", 3) != 0 && std::strncmp(*entry, "windir=", 7) != 0 &&
            std::strncmp(*entry, "WINDIR=", 7) != 0)
            env.push_back(*entry);
    for (const char* setting : {"PC_VIDEO=none", "PC_ADAPTER=vga", "PC_MOUSE=0"}) env.push_back(setting);
    env.push_back("PC_SCRIPT=" + dir + "/script");
    env.push_back("PC_DISPLAY=" + dir + "/display");
    return env;
}

// A signal that ends this program: the run is stopped and its folder removed first.
constexpr int endingSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile sig_atomic_t endingSignal = 0;

void noteEnding(int signalNumber) { endingSignal = signalNumber; }

void catchEndingSignals() {
    for (int signalNumber : endingSignals) {
        struct sigaction previous {};
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = noteEnding;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
}

// Ends this program as the signal it caught would have.
void endAsSignalled() {
    if (endingSignal == 0) return;
    signal(endingSignal, SIG_DFL);
    raise(endingSignal);
}

// How the viewer's run ended.
struct ViewerRun {
    int status = 0;     // as waitpid gives it
    bool late = false;  // stopped here at the time limit
    bool forked = true;
};

// Runs morvex on the model in dir, in a process group of its own that ends with this program
// (PR_SET_PDEATHSIG) or at the time limit, whichever comes first.
ViewerRun runViewer(const std::string& model, const std::string& dir) {
    std::string program = viewerProgram();
    std::vector<std::string> envText = viewerEnvironment(dir);
    ViewerRun run;
    const pid_t parent = getpid();
    signal(SIGCHLD, SIG_DFL);  // an ignored SIGCHLD would reap the viewer before its status is read
    pid_t pid = fork();
    if (pid < 0) return run.forked = false, run;
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(notStarted);
        setpgid(0, 0);
        for (int signalNumber : endingSignals) signal(signalNumber, SIG_DFL);
        rlimit processorTime{timeLimit.count(), timeLimit.count() + 1};
        setrlimit(RLIMIT_CPU, &processorTime);
#if !defined(__SANITIZE_ADDRESS__)
        rlimit memory{memoryLimit, memoryLimit};
        setrlimit(RLIMIT_AS, &memory);
#endif
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) dup2(null, 0), dup2(null, 1);
        if (chdir(dir.c_str()) != 0) _exit(notStarted);
        std::vector<char*> argv{program.data(), const_cast<char*>(model.c_str()), nullptr};
        std::vector<char*> envp;
        for (std::string& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        execvpe(program.c_str(), argv.data(), envp.data());
        _exit(notStarted);
    }
    setpgid(pid, pid);
    auto deadline = std::chrono::steady_clock::now() + timeLimit;
    for (;;) {
        pid_t done = waitpid(pid, &run.status, WNOHANG);
        if (done == pid) return run;
        if (done < 0 && errno != EINTR) return run.forked = false, run;
        run.late = std::chrono::steady_clock::now() > deadline;
        if (run.late || endingSignal != 0) {
            kill(-pid, SIGKILL);
            while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
            }
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// What ended a run that gave no picture, after "morvex cannot show FILE".
std::string endText(const ViewerRun& run) {
    const std::string seconds = std::to_string(timeLimit.count());
    if (run.late) return ": it took more than " + seconds + " s and was stopped";
    if (WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGXCPU)
        return ": it used more than " + seconds + " s of processor time";
    if (WIFSIGNALED(run.status))
        return ": it was ended by signal " + std::to_string(WTERMSIG(run.status)) + " (" + strsignal(WTERMSIG(run.status)) + ")";
    return " (status " + std::to_string(WEXITSTATUS(run.status)) + ")";
}

// The folders of earlier runs of ours that ended without removing theirs (a run ended by
// SIGKILL cannot): named with the process number, which is no longer running.
void removeStaleFolders(const std::string& temporary) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(temporary, error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(folderPrefix, 0) != 0) continue;
        long pid = std::strtol(name.c_str() + std::strlen(folderPrefix), nullptr, 10);
        struct stat info;
        if (pid <= 0 || lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
            continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), error);
    }
}

uint8_t colourNumber(const Rgb& c) {
    for (uint8_t i = 0; i < 16; ++i)
        if (standardPalette[i].r == c.r && standardPalette[i].g == c.g && standardPalette[i].b == c.b) return i;
    return 0;
}

int brightness(uint8_t colour) {
    const Rgb& c = standardPalette[colour];
    return 299 * c.r + 587 * c.g + 114 * c.b;
}

struct Area {
    int left, top, right, bottom;  // inclusive
};

// The part of the drawing area that the model covers, with a margin, or the whole area when
// nothing is drawn; so a small model still fills its thumbnail.
Area modelArea(const Picture& screen) {
    Area area{drawRight, drawBottom, drawLeft, drawTop};
    for (int y = drawTop; y <= drawBottom && y < screen.height; ++y)
        for (int x = drawLeft; x <= drawRight && x < screen.width; ++x) {
            const Rgb& c = screen.pixels[static_cast<size_t>(y) * screen.width + x];
            if (c.r + c.g + c.b == 0) continue;
            area = {std::min(area.left, x), std::min(area.top, y), std::max(area.right, x), std::max(area.bottom, y)};
        }
    if (area.left > area.right) return {drawLeft, drawTop, drawRight, drawBottom};
    int margin = std::max(area.right - area.left, area.bottom - area.top) / 20 + 1;
    return {std::max(drawLeft, area.left - margin), std::max(drawTop, area.top - margin),
            std::min(drawRight, area.right + margin), std::min(drawBottom, area.bottom + margin)};
}

// The area scaled so its longer side is size; each pixel the brightest of the screen pixels
// it covers, so lines one pixel wide stay visible.
std::vector<uint8_t> thumbnail(const Picture& screen, const Area& area, int size, int& width, int& height) {
    int sourceWidth = area.right - area.left + 1, sourceHeight = area.bottom - area.top + 1;
    width = sourceWidth >= sourceHeight ? size : std::max(1, size * sourceWidth / sourceHeight);
    height = sourceWidth >= sourceHeight ? std::max(1, size * sourceHeight / sourceWidth) : size;
    std::vector<uint8_t> out(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int x0 = x * sourceWidth / width, x1 = std::max((x + 1) * sourceWidth / width, x0 + 1);
            int y0 = y * sourceHeight / height, y1 = std::max((y + 1) * sourceHeight / height, y0 + 1);
            uint8_t best = 0;
            for (int sy = area.top + y0; sy < area.top + y1 && sy < screen.height; ++sy)
                for (int sx = area.left + x0; sx < area.left + x1 && sx < screen.width; ++sx) {
                    uint8_t colour = colourNumber(screen.pixels[static_cast<size_t>(sy) * screen.width + sx]);
                    if (brightness(colour) > brightness(best)) best = colour;
                }
            out[static_cast<size_t>(y) * width + x] = best;
        }
    return out;
}

int makeThumbnail(int argc, char** argv) {
    int size = defaultSize;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usageText, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("morvex-thumbnail " MORVEX_VERSION);
            return 0;
        }
        if (arg == "-s") {
            char* end = nullptr;
            long value = i + 1 < argc ? std::strtol(argv[++i], &end, 10) : 0;
            if (!end || *end != '\0' || value < 1 || value > largestSize)
                return fail("-s takes a size from 1 to " + std::to_string(largestSize), usageStatus);
            size = static_cast<int>(value);
        } else if (!arg.empty() && arg[0] == '-') {
            return fail("unknown option " + shownPath(arg) + " (see --help)", usageStatus);
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) return fail("a model and an output file are needed (see --help)", usageStatus);
    std::error_code error;
    std::string model = std::filesystem::absolute(files[0], error).string();
    std::string output = std::filesystem::absolute(files[1], error).string();

    const char* temporaryName = std::getenv("TMPDIR");
    const std::string temporary = temporaryName && temporaryName[0] == '/' ? temporaryName : "/tmp";
    removeStaleFolders(temporary);
    catchEndingSignals();
    std::string pattern = temporary + "/" + folderPrefix + std::to_string(getpid()) + "-XXXXXX";
    std::vector<char> dirName(pattern.begin(), pattern.end());
    dirName.push_back('\0');
    if (!mkdtemp(dirName.data())) return fail(std::string("no temporary folder: ") + std::strerror(errno));
    std::string dir = dirName.data();

    std::string reason;
    int status = failureStatus;
    ViewerRun run;
    if (!writeFileWhole(dir + "/script", "key Enter\nsnap frame.png\nkey Esc\n", reason)) {
        status = fail("cannot prepare the run: " + reason);
    } else if (run = runViewer(model, dir); !run.forked) {
        status = fail(std::string("cannot run morvex: ") + std::strerror(errno));
    } else if (endingSignal != 0) {
        status = failureStatus;
    } else if (!run.late && WIFEXITED(run.status) && WEXITSTATUS(run.status) == notStarted) {
        status = fail("cannot run morvex: it is neither beside this program nor on the PATH");
    } else if (run.late || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        status = fail("morvex cannot show " + shownPath(files[0]) + endText(run));
    } else {
        Picture screen;
        int width = 0, height = 0;
        if (!pngRead(dir + "/frame.png", screen, reason)) {
            status = fail("no first frame of " + shownPath(files[0]) + ": " + reason);
        } else {
            std::vector<uint8_t> small = thumbnail(screen, modelArea(screen), size, width, height);
            status = pngWriteIndexed(output, small.data(), width, height, false, reason) ? 0 : fail(reason);
        }
    }
    std::filesystem::remove_all(dir, error);
    endAsSignalled();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return makeThumbnail(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}
