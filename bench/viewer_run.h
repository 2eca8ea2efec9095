#pragma once
// The viewer run as a benchmark's child: headless, in a directory of its own, timed by the
// processor time the child used.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// Runs MORVEX_BIN in dir with the settings given (an empty value unsets one) and standard
// output thrown away. Its processor time in seconds; negative unless it ended with status 0.
inline double viewerProcessorSeconds(const std::string& dir,
                                     const std::vector<std::pair<std::string, std::string>>& settings) {
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        for (const auto& [name, value] : settings) {
            if (value.empty()) unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str(), 1);
        }
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execl(MORVEX_BIN, MORVEX_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}
