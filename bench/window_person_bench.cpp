// The window as a person meets it, beside a plain SDL program that waits for events
// (plain_sdl_window), both on one virtual desktop of the benchmark's own (Xvfb with openbox):
// key press to changed picture, the share of a core and the wakeups a second at rest (the
// title, after Stop, the help page, after W), and the share of a core while the truss spins.
// CPU time and wakeups (voluntary context switches) are read from /proc, all threads summed.
// MORVEX_UNDER_TEST names another viewer binary to measure (an older build, say). With
// PAGE_SITE naming a built web page (scripts/build-web), the page's frames a second at the 5 ms
// delay (bench/page_speed.mjs, headless Chromium) are set beside the native window's.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto measureTime = 4s;
constexpr int presses = 15;

// What a program used so far: processor seconds and voluntary context switches, all threads.
struct Usage {
    double seconds = 0;
    double wakeups = 0;
};

Usage usageOf(pid_t pid) {
    Usage usage;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (folder == nullptr) return usage;
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + entry->d_name;
        std::ifstream schedstat(task + "/schedstat");
        double nanoseconds = 0;
        if (schedstat >> nanoseconds) usage.seconds += nanoseconds * 1e-9;
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) usage.wakeups += std::atof(line.c_str() + 24);
    }
    closedir(folder);
    return usage;
}

// The main thread's voluntary context switches: while the viewer animates, one a frame (its delay).
double mainThreadWakeups(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atof(line.c_str() + 24);
    return 0;
}

// Share of a core (percent) and wakeups a second over the measuring time; of the program and
// of the X server (the pixels it is sent cost it too), and the program's frames a second.
struct Rest {
    Usage program, server;
    double framesPerSecond = 0;
};

Rest restOf(pid_t pid, pid_t server) {
    const Usage before = usageOf(pid), serverBefore = usageOf(server);
    const double framesBefore = mainThreadWakeups(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(measureTime);
    const Usage after = usageOf(pid), serverAfter = usageOf(server);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return Rest{{100.0 * (after.seconds - before.seconds) / wall, (after.wakeups - before.wakeups) / wall},
                {100.0 * (serverAfter.seconds - serverBefore.seconds) / wall, 0},
                (mainThreadWakeups(pid) - framesBefore) / wall};
}

// The page's figures from bench/page_speed.mjs; false without a built page.
bool pageSpeed(double& framesPerSecond, double& restPercent) {
    const char* site = std::getenv("PAGE_SITE");
    if (site == nullptr || site[0] == '\0') return false;
    const RunResult run = runProgram("/usr/bin/node", {std::string(SOURCE_DIR) + "/bench/page_speed.mjs", site}, ".", {});
    return run.status == 0 && std::sscanf(run.out.c_str(), "{\"framesPerSecond\":%lf,\"restPercent\":%lf", &framesPerSecond,
                                          &restPercent) == 2;
}

// Keys through the XTest extension of the X server, as a person's keyboard (looked up in the
// libraries xdotool brings, so no headers are needed).
struct Keyboard {
    void* display = nullptr;
    unsigned long (*stringToKeysym)(const char*) = nullptr;
    unsigned char (*keysymToKeycode)(void*, unsigned long) = nullptr;
    int (*fakeKey)(void*, unsigned, int, unsigned long) = nullptr;
    int (*flush)(void*) = nullptr;
};

bool openKeyboard(Keyboard& keyboard, const std::string& displayName) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (x11 == nullptr || xtst == nullptr) return false;
    auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    keyboard.stringToKeysym = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(x11, "XStringToKeysym"));
    keyboard.keysymToKeycode = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11, "XKeysymToKeycode"));
    keyboard.flush = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFlush"));
    keyboard.fakeKey = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst, "XTestFakeKeyEvent"));
    if (!open || !keyboard.stringToKeysym || !keyboard.keysymToKeycode || !keyboard.flush || !keyboard.fakeKey) return false;
    keyboard.display = open(displayName.c_str());
    return keyboard.display != nullptr;
}

void press(Keyboard& keyboard, const char* keysymName) {
    const unsigned code = keyboard.keysymToKeycode(keyboard.display, keyboard.stringToKeysym(keysymName));
    keyboard.fakeKey(keyboard.display, code, 1, 0);
    keyboard.fakeKey(keyboard.display, code, 0, 0);
    keyboard.flush(keyboard.display);
}

// The virtual desktop: Xvfb keeps its screen in a file (-fbdir), so a change of the picture is
// seen as it reaches the screen; openbox manages the windows as on a desktop.
struct Desktop {
    std::string directory, display;
    pid_t server = -1, windowManager = -1;
    const uint8_t* screen = nullptr;
    size_t screenSize = 0;
    Keyboard keyboard;

    ~Desktop() {
        stopProgram(windowManager);
        stopProgram(server);
    }
};

Desktop* startDesktop() {
    static Desktop desktop;
    if (!desktop.display.empty()) return &desktop;
    desktop.directory = makeTempDir("window-person");
    std::filesystem::create_directories(desktop.directory + "/fb");
    desktop.display = startXServer(desktop.directory, {"-screen", "0", "1024x768x24", "-fbdir", desktop.directory + "/fb"},
                                   desktop.server);
    if (desktop.display.empty()) return nullptr;
    desktop.windowManager = startProgram({"/usr/bin/openbox"}, desktop.directory, {{"DISPLAY", desktop.display}}, "openbox");
    std::this_thread::sleep_for(1s);
    const int fd = open((desktop.directory + "/fb/Xvfb_screen0").c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info{};
    if (fd < 0 || fstat(fd, &info) != 0) return nullptr;
    desktop.screenSize = size_t(info.st_size);
    void* mapped = mmap(nullptr, desktop.screenSize, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) return nullptr;
    desktop.screen = static_cast<const uint8_t*>(mapped);
    if (!openKeyboard(desktop.keyboard, desktop.display)) return nullptr;
    return &desktop;
}

// Milliseconds from a key press until the screen shows a changed picture; negative: none came.
double keyToPicture(Desktop& desktop, const char* key) {
    const std::vector<uint8_t> before(desktop.screen, desktop.screen + desktop.screenSize);
    const auto start = Clock::now();
    press(desktop.keyboard, key);
    while (std::memcmp(before.data(), desktop.screen, desktop.screenSize) == 0)
        if (Clock::now() - start > 2s) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median of presses of the keys in turn, each after the picture settled.
double medianKeyToPicture(Desktop& desktop, const std::vector<const char*>& keys) {
    std::vector<double> times;
    for (int i = 0; i < presses; ++i) {
        std::this_thread::sleep_for(400ms);
        const double time = keyToPicture(desktop, keys[size_t(i) % keys.size()]);
        if (time >= 0) times.push_back(time);
    }
    if (times.empty()) return -1;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::string viewerBinary() {
    const char* other = std::getenv("MORVEX_UNDER_TEST");
    return other != nullptr && other[0] != '\0' ? other : MORVEX_BIN;
}

pid_t startViewer(Desktop& desktop, const std::string& example) {
    const std::string folder = makeTempDir("window-person-" + example);
    std::filesystem::copy_file(std::string(SOURCE_DIR) + "/examples/" + example + "/object.xxx", folder + "/object.xxx",
                               std::filesystem::copy_options::overwrite_existing);
    const pid_t viewer = startProgram({viewerBinary()}, folder,
                                      {{"DISPLAY", desktop.display}, {"PC_DISPLAY", folder + "/display"}}, "morvex");
    std::this_thread::sleep_for(3s);  // at its title
    return viewer;
}

pid_t startPlain(Desktop& desktop, const char* mode) {
    std::vector<std::string> args{PLAIN_SDL_WINDOW_BIN};
    if (mode != nullptr) args.push_back(mode);
    const pid_t plain = startProgram(args, desktop.directory, {{"DISPLAY", desktop.display}}, "plain");
    std::this_thread::sleep_for(2s);
    return plain;
}

// The desktop, or null with the benchmark skipped.
Desktop* desktopFor(benchmark::State& state) {
    Desktop* desktop = startDesktop();
    if (desktop == nullptr) state.SkipWithError("no virtual desktop (Xvfb, openbox, libXtst)");
    return desktop;
}

void keyToChangedPicture(benchmark::State& state) {
    Desktop* desktop = desktopFor(state);
    if (desktop == nullptr) return;
    for (auto _ : state) {
        pid_t plain = startPlain(*desktop, nullptr);
        const double reference = medianKeyToPicture(*desktop, {"space"});
        stopProgram(plain);
        pid_t viewer = startViewer(*desktop, "truss");
        press(desktop->keyboard, "space");   // past the title
        std::this_thread::sleep_for(1s);
        press(desktop->keyboard, "Return");  // Stop
        const double ours = medianKeyToPicture(*desktop, {"h", "space"});  // the help page and back
        stopProgram(viewer);
        state.counters["ours_ms"] = ours;
        state.counters["reference_ms"] = reference;
        state.counters["ratio"] = ours / reference;
    }
}

// The viewer measured once the picture has settled after a key.
Rest afterKey(Desktop& desktop, pid_t viewer, const char* key) {
    press(desktop.keyboard, key);
    std::this_thread::sleep_for(1s);
    return restOf(viewer, desktop.server);
}

void atRestAndSpinning(benchmark::State& state) {
    Desktop* desktop = desktopFor(state);
    if (desktop == nullptr) return;
    for (auto _ : state) {
        pid_t plain = startPlain(*desktop, nullptr);
        const Rest reference = restOf(plain, desktop->server);
        stopProgram(plain);
        plain = startPlain(*desktop, "spin");
        const Rest referenceSpinning = restOf(plain, desktop->server);
        stopProgram(plain);

        pid_t viewer = startViewer(*desktop, "truss");
        const Rest title = restOf(viewer, desktop->server);
        const Rest spinning = afterKey(*desktop, viewer, "space");
        const Rest stopped = afterKey(*desktop, viewer, "Return");
        const Rest help = afterKey(*desktop, viewer, "h");
        press(desktop->keyboard, "space");  // back from the help page
        std::this_thread::sleep_for(500ms);
        const Rest hidden = afterKey(*desktop, viewer, "w");
        stopProgram(viewer);

        state.counters["reference_rest_core_percent"] = reference.program.seconds;
        state.counters["reference_rest_wakeups_per_s"] = reference.program.wakeups;
        const std::pair<const char*, const Rest*> rests[] = {
            {"title", &title}, {"stop", &stopped}, {"help", &help}, {"hide", &hidden}};
        for (const auto& [name, rest] : rests) {
            state.counters[std::string(name) + "_core_percent"] = rest->program.seconds;
            state.counters[std::string(name) + "_wakeups_per_s"] = rest->program.wakeups;
        }
        state.counters["spinning_core_percent"] = spinning.program.seconds;
        state.counters["spinning_server_core_percent"] = spinning.server.seconds;
        state.counters["spinning_frames_per_s"] = spinning.framesPerSecond;
        state.counters["reference_spinning_core_percent"] = referenceSpinning.program.seconds;
        state.counters["reference_spinning_server_core_percent"] = referenceSpinning.server.seconds;
        state.counters["spinning_ratio"] = (spinning.program.seconds + spinning.server.seconds) /
                                           (referenceSpinning.program.seconds + referenceSpinning.server.seconds);
        double pageFrames = 0, pageRest = 0;
        if (pageSpeed(pageFrames, pageRest)) {
            state.counters["page_frames_per_s"] = pageFrames;
            state.counters["page_to_window_frames"] = pageFrames / spinning.framesPerSecond;
            state.counters["page_rest_core_percent"] = pageRest;
        }
    }
}

}  // namespace

BENCHMARK(keyToChangedPicture)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(atRestAndSpinning)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
