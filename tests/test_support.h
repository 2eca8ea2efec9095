#pragma once
// Helpers of the black-box tests: run a program with an environment, read files.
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
void writeFile(const std::string& path, const std::string& contents);
// A fresh empty directory under the test's temporary folder.
std::string makeTempDir(const std::string& name);
