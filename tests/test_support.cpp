/*
 * Runs programs for the tests and looks after their files, folders and processes. runProgram feeds
 * a child and collects its output through pipes until it ends, while startProgram leaves it
 * running with its output in log files, to be followed by the waiting and stopping helpers. Both
 * take the child's variables from childEnvironment. The folder root and its owner are shared
 * between makeTempDir and an exit handler that deletes the folders.
 */
#include "tests/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace {

// The child gets the parent's environment minus every machine setting, windir and display
// variable, plus the extras, so a developer's own settings never leak into a test. An extra
// replaces the parent's variable of its name (getenv finds the first of two).
std::vector<std::string> childEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        bool drop = false;
        // The names with an equals sign match one variable exactly; the first is a bare prefix and
        // drops every variable that begins with it.
        for (const char* name : {"PC_", "windir=", "WINDIR=", "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=",
                                 "XAUTHORITY="})
            drop = drop || text.rfind(name, 0) == 0;
        for (const auto& given : extra) drop = drop || text.rfind(given.first + "=", 0) == 0;
        if (!drop) env.push_back(text);
    }
    for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
    return env;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
                     const std::vector<std::pair<std::string, std::string>>& env, const std::string& input) {
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
    // Built before the fork and kept alive in this scope, because the child passes execve pointers
    // into these strings.
    std::vector<std::string> envText = childEnvironment(env);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // The child must not keep its copy of the input's write end, or it would never see the end
        // of its own input.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only if execve fails; the caller then sees status 127, as from a shell.
        _exit(127);
    }
    // With the child's ends still open here, the reads below would never report an end and the
    // loop would not finish.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    // A child that ends before reading all its input makes the write fail, not end this program.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    RunResult result;
    size_t written = 0;
    if (input.empty()) close(inPipe[1]);
    // A blocking write of more than the pipe holds would stop this loop while the child waits for
    // its output to be read, and both would hang.
    fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    bool inOpen = !input.empty(), outOpen = true, errOpen = true;
    char buffer[65536];
    // Only the two outputs keep the loop going; input that the child never reads does not.
    while (outOpen || errOpen) {
        pollfd fds[3];
        int n = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1;
        if (outOpen) { fds[n] = {outPipe[0], POLLIN, 0}; outIndex = n++; }
        if (errOpen) { fds[n] = {errPipe[0], POLLIN, 0}; errIndex = n++; }
        if (inOpen) { fds[n] = {inPipe[1], POLLOUT, 0}; inIndex = n++; }
        if (poll(fds, n, -1) < 0) break;
        // Any event leads to a read, a hang-up included: that read returns 0 and marks the output
        // as ended.
        if (outIndex >= 0 && fds[outIndex].revents) {
            ssize_t got = read(outPipe[0], buffer, sizeof buffer);
            if (got <= 0) outOpen = false; else result.out.append(buffer, got);
        }
        if (errIndex >= 0 && fds[errIndex].revents) {
            ssize_t got = read(errPipe[0], buffer, sizeof buffer);
            if (got <= 0) errOpen = false; else result.err.append(buffer, got);
        }
        if (inIndex >= 0 && fds[inIndex].revents) {
            // The pipe may take only part of the rest, so written remembers where the next write
            // goes on. Closing after the last byte gives the child its end of input.
            ssize_t put = write(inPipe[1], input.data() + written, input.size() - written);
            if (put <= 0) { inOpen = false; close(inPipe[1]); }
            else if ((written += put) == input.size()) { inOpen = false; close(inPipe[1]); }
        }
    }
    if (inOpen) close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);
    sigaction(SIGPIPE, &previous, nullptr);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives 128 plus its number, so SIGKILL, 9, gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// A file that cannot be opened gives an empty string; the helpers that poll /proc count on that
// when a process is gone.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

namespace {

std::filesystem::path folderRoot;  // this test program's folder of folders
pid_t folderOwner = 0;             // the process that made it

// The folders go when the test program ends having passed; a failure keeps them to look at.
void removeFoldersIfPassed() {
    if (getpid() != folderOwner) return;  // a forked child's end leaves its parent's folders alone
    if (!::testing::UnitTest::GetInstance()->Passed()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folderRoot, ignored);
}

}  // namespace

// The folder is always empty on return: a second call with the same name in one process gives the
// same path and deletes what was there.
std::string makeTempDir(const std::string& name) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The process id in the name keeps test programs that run
    // side by side apart.
    const std::filesystem::path root = std::filesystem::path(base && *base ? base : "/tmp") /
                                       ("morvex-test-" + std::to_string(getpid()));
    // The handler is registered on a process's first call only; a forked child has another id and
    // so gets a root of its own.
    if (folderOwner != getpid()) {
        folderRoot = root;
        folderOwner = getpid();
        std::atexit(removeFoldersIfPassed);
    }
    std::filesystem::path dir = root / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// The first argument is the program's path, as execve searches no PATH. The caller owns the
// returned process and has to collect it.
pid_t startProgram(const std::vector<std::string>& args, const std::string& directory,
                   const std::vector<std::pair<std::string, std::string>>& env, const std::string& log, int keepFd) {
    std::vector<std::string> envText = childEnvironment(env);
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(directory.c_str()) != 0) _exit(127);
    int in = open("/dev/null", O_RDONLY);
    // Appending keeps the output of an earlier run that used the same log name in this directory.
    int out = open((directory + "/" + log + "-stdout.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int err = open((directory + "/" + log + "-stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Clears close-on-exec, so this one descriptor stays open in the new program under the same
    // number.
    if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

// Gives the status as runProgram does, or -1 if the child still runs at the limit. The child is
// looked at once even with a limit of 0, and once its status is returned it has been collected and
// its id must not be used again.
int waitForEnd(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return -1;
}

void stopProgram(pid_t& pid) {
    // To kill, 0 or a negative id means a whole group of processes. The -1 set at the end makes a
    // second call do nothing.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // The child gets three seconds to end by itself; SIGKILL cannot be caught, so the wait after
    // it needs no limit.
    if (waitForEnd(pid, std::chrono::milliseconds(3000)) < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

pid_t firstChild(pid_t parent, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    const std::string children = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    do {
        std::istringstream in(readFile(children));
        pid_t child = -1;
        // A process without children yet has an empty list, so the read fails and the loop tries
        // again until the limit.
        if (in >> child) return child;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return -1;
}

// Reads /proc instead of waiting, so it also works for processes that are not this program's
// children.
bool processEnds(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        size_t state = stat.rfind(')');  // the state follows the program's name in parentheses
        // No text means the process is gone; state Z has ended and only waits for its parent to
        // collect it.
        if (stat.empty() || (state != std::string::npos && stat.compare(state, 3, ") Z") == 0)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

bool settlesAsItsOwnGroup(pid_t pid, int signalNumber, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
        // Starts with every signal marked as caught, so a status that could not be read never
        // passes for one left to its default.
        unsigned long long caught = ~0ull;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigCgt:", 0) == 0) caught = std::stoull(line.substr(7), nullptr, 16);
        // Signal n is bit n - 1 of the mask: SIGTERM, 15, is bit 14, or 0x4000. Signal 0 asks
        // about the group alone.
        bool leftToDefault = signalNumber == 0 || !(caught >> (signalNumber - 1) & 1);
        if (getpgid(pid) == pid && leftToDefault) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

std::string startXServer(const std::string& directory, const std::vector<std::string>& extraArgs, pid_t& server) {
    int fds[2];
    // Close-on-exec keeps the read end out of the server; startProgram lifts it for the write end
    // alone.
    if (pipe2(fds, O_CLOEXEC) != 0) return "";
    // -noreset: by default the server resets when its last client leaves, and a client connecting
    // just then (a window manager or the viewer, right after a short probe like xprop) is dropped.
    std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                                  "-noreset"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    server = startProgram(args, directory, {}, "xvfb", fds[1]);
    // Once this copy is closed, a server that dies early ends the read below instead of leaving it
    // to its time limit.
    close(fds[1]);
    // Xvfb writes its display number to the descriptor once it takes connections.
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // The result has the form of a DISPLAY value, such as :5, and is empty if no number came.
    return number.empty() ? "" : ":" + number;
}

std::pair<uint32_t, uint32_t> pixelAspectOf(const std::string& path) {
    const std::string bytes = readFile(path);
    const size_t at = bytes.find("pHYs");
    // The name is followed by two 4-byte numbers and a unit byte, 4 + 4 + 4 + 1 = 13 bytes in all;
    // a chunk that is absent or cut short gives 0, 0.
    if (at == std::string::npos || at + 13 > bytes.size()) return {0, 0};
    auto word = [&](size_t offset) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
        // PNG stores the highest byte first. The bytes are read as unsigned, since a signed one
        // from 0x80 up would spread its sign over the higher bits.
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    return {word(at + 4), word(at + 8)};
}
