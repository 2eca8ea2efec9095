#pragma once
// Helpers of the black-box tests: run a program with an environment, read files.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct RunResult {
    int status = -1;
    std::string out, err;
};

// Runs a program in a directory with extra environment variables and standard input text.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
                     const std::vector<std::pair<std::string, std::string>>& env, const std::string& input = "");
std::string readFile(const std::string& path);
// The pHYs chunk of a PNG file: pixels per unit across and down; 0, 0 when it has none.
std::pair<uint32_t, uint32_t> pixelAspectOf(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);
// A fresh empty directory under the test's temporary folder.
std::string makeTempDir(const std::string& name);

// Starts a program in the background with standard input empty and its output appended to
// LOG-stdout.txt and LOG-stderr.txt in the directory; keepFd stays open across the exec.
pid_t startProgram(const std::vector<std::string>& args, const std::string& directory,
                   const std::vector<std::pair<std::string, std::string>>& env, const std::string& log,
                   int keepFd = -1);
// The exit status, or -1 when the program has not ended within the time.
int waitForEnd(pid_t pid, std::chrono::milliseconds limit);
// Ends a program started in the background (TERM, then KILL) and forgets it.
void stopProgram(pid_t& pid);
// The first child process of a running program, once it has one; -1 when none came within the time.
pid_t firstChild(pid_t parent, std::chrono::milliseconds limit);
// True when the process has ended (gone, or a zombie) within the time.
bool processEnds(pid_t pid, std::chrono::milliseconds limit);
// True once the process leads a process group of its own and leaves the signal (unless 0) to
// its default action (catches it no more), within the time: a child that has set itself up.
bool settlesAsItsOwnGroup(pid_t pid, int signalNumber, std::chrono::milliseconds limit);
// A virtual X server on a display number it picks itself; "" when it did not start.
std::string startXServer(const std::string& directory, const std::vector<std::string>& extraArgs, pid_t& server);
