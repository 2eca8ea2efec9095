// Bad input and a hostile machine: the printer captures and command lines of the fuzz corpora
// through the real programs (every corpus also replays through its target's entry, in
// fuzz_replay.cpp), and the real programs run against links, directories, other users' files,
// FIFOs and full devices where they expect their files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

// The seed corpus of a fuzz target and the inputs once kept for it; never none.
std::vector<std::string> fuzzInputs(const std::string& target) {
    std::vector<std::string> paths;
    for (const std::string& folder : {std::string(SOURCE_DIR) + "/tests/fuzz/corpus/" + target,
                                      std::string(TEST_DATA_DIR) + "/fuzz/" + target}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (entry.is_regular_file()) paths.push_back(entry.path().string());
    }
    EXPECT_FALSE(paths.empty()) << "no input for " << target;
    return paths;
}

bool sanitizerSpoke(const std::string& err) {
    return err.find("AddressSanitizer") != std::string::npos || err.find("runtime error") != std::string::npos ||
           err.find("LeakSanitizer") != std::string::npos;
}

// ---- inputs of the fuzz targets --------------------------------------------------------------

// The printer's captures and command lines through the programs that read them.
TEST(FuzzRegressions, CapturesAndCommandTextsRunCleanThroughThePrograms) {
    std::string dir = makeTempDir("fuzz-programs");
    for (const std::string& path : fuzzInputs("escp_fuzz")) {
        RunResult run = runProgram(std::string(TOOLS_DIR) + "/escp-render", {path, dir + "/page.png"}, dir, {});
        EXPECT_EQ(run.status, 0) << path << ": " << run.err;
        EXPECT_FALSE(sanitizerSpoke(run.err)) << path << ": " << run.err;
    }
    for (const std::string& path : fuzzInputs("command_fuzz")) {
        std::vector<std::string> args{""};
        for (char c : readFile(path)) {
            if (c) args.back() += c;
            else args.emplace_back();
        }
        writeFile(dir + "/s.txt", "key Esc\nkey Esc\n");
        RunResult run = runProgram(VOLMARK_BIN, args, dir,
                                   {{"PC_VIDEO", "none"}, {"PC_SCRIPT", "s.txt"}, {"PC_DISPLAY", dir + "/display"},
                                    {"PC_LPT1", dir + "/capture"}});
        EXPECT_LT(run.status, 3) << path << ": " << run.err;
        EXPECT_FALSE(sanitizerSpoke(run.err)) << path << ": " << run.err;
    }
}

// ---- a hostile machine ----------------------------------------------------------------------

// What stands at the path that a case names, made before the run.
enum class Thing {
    nothing,
    linkToUsersFile,   // a symbolic link to the user's own file
    danglingLink,      // a link to nowhere: nothing may be made at its target
    directory,
    othersFile,        // a file of user nobody
    usersTextFile,     // a file of the user's that is no display memory
    readOnlyFile,      // mode 0444 and the run made by user nobody, for whom it is read only
    fifo,              // no reader, no writer
    unreadableModel,   // object.xxx of mode 000 and the run made by user nobody
};

struct Hostile {
    const char* what;
    const char* program;       // MORVEX_BIN or VOLMARK_BIN
    const char* variable;      // the setting that names the path, or "" for object.xxx
    const char* path;          // in the run's directory, or a device
    Thing thing;
    const char* extraSetting;  // NAME=VALUE or ""
    const char* script;
    int status;
    const char* message;       // expected in what the run wrote
};

constexpr const char* nobodyUid = "65534";
constexpr const char* usersText = "the user's own words\n";

bool runsAsNobody(Thing thing) { return thing == Thing::readOnlyFile || thing == Thing::unreadableModel; }

// Makes the thing; false with the reason when this machine cannot make it.
bool makeThing(Thing thing, const std::string& dir, const std::string& path, std::string& reason) {
    bool root = geteuid() == 0;
    if ((thing == Thing::othersFile || runsAsNobody(thing)) && !root) {
        reason = "needs root to give a file to another user";
        return false;
    }
    if (runsAsNobody(thing) && access("/usr/bin/setpriv", X_OK) != 0) {
        reason = "needs setpriv to run as another user";
        return false;
    }
    switch (thing) {
    case Thing::nothing: return true;
    case Thing::linkToUsersFile: return symlink("mine.txt", path.c_str()) == 0;
    case Thing::danglingLink: return symlink("made-through-link", path.c_str()) == 0;
    case Thing::directory: return mkdir(path.c_str(), 0755) == 0;
    case Thing::fifo: return mkfifo(path.c_str(), 0600) == 0;
    case Thing::othersFile:
        writeFile(path, usersText);
        return chown(path.c_str(), 65534, 65534) == 0;
    case Thing::usersTextFile: writeFile(path, usersText); return true;
    case Thing::readOnlyFile:
    case Thing::unreadableModel:
        if (thing == Thing::unreadableModel) fs::copy_file(std::string(SOURCE_DIR) + "/examples/cube/object.xxx", path);
        else writeFile(path, usersText);
        // The run is nobody's: the directory and the files it needs become theirs.
        for (const auto& entry : fs::directory_iterator(dir)) chown(entry.path().c_str(), 65534, 65534);
        return chown(dir.c_str(), 65534, 65534) == 0 && chmod(path.c_str(), thing == Thing::readOnlyFile ? 0444 : 0) == 0;
    }
    return false;
}

TEST(HostileMachine, EveryCaseGivesAClearMessageOrItsDialogueAndTouchesNothingOfTheUsers) {
    const char* escape = "key Esc\n";
    const Hostile cases[] = {
        {"display memory is a link to the user's file", MORVEX_BIN, "PC_DISPLAY", "display", Thing::linkToUsersFile,
         "", escape, 2, "is a symbolic link, which is never followed"},
        {"display memory is a link to the user's file", VOLMARK_BIN, "PC_DISPLAY", "display", Thing::linkToUsersFile,
         "", escape, 2, "is a symbolic link, which is never followed"},
        {"display memory is a link to nowhere", VOLMARK_BIN, "PC_DISPLAY", "display", Thing::danglingLink, "", escape,
         2, "is a symbolic link"},
        {"display memory is a directory", MORVEX_BIN, "PC_DISPLAY", "display", Thing::directory, "", escape, 2,
         "is a directory"},
        {"display memory is another user's file", VOLMARK_BIN, "PC_DISPLAY", "display", Thing::othersFile, "", escape,
         2, "belongs to another user"},
        {"display memory is the user's own file", VOLMARK_BIN, "PC_DISPLAY", "display", Thing::usersTextFile,
         "", escape, 2, "is not a display memory file"},
        {"printer port is a directory", VOLMARK_BIN, "PC_LPT1", "lpt1", Thing::directory, "", escape, 1,
         "Printer out of paper or not on-line - press any key to retry or Escape cancels"},
        {"printer port is a read-only file", VOLMARK_BIN, "PC_LPT1", "lpt1", Thing::readOnlyFile, "", escape, 1,
         "Printer out of paper or not on-line - press any key to retry or Escape cancels"},
        {"printer port is a FIFO without a reader", VOLMARK_BIN, "PC_LPT1", "lpt1", Thing::fifo, "", escape, 1,
         "Printer out of paper or not on-line - press any key to retry or Escape cancels"},
        {"a FIFO without a reader past a ready status", VOLMARK_BIN, "PC_LPT1", "lpt1", Thing::fifo,
         "PC_LPT1_STATUS=9000", "key 8\nkey Esc\n", 1, "Error 68  occurred (may be printer ?)"},
        {"printer port is out of paper", VOLMARK_BIN, "PC_LPT1", "/dev/full", Thing::nothing, "", "key 8\nkey Esc\n",
         1, "Error 27  occurred (may be printer ?) Press R to re-try & Continue"},
        {"model file is a directory", MORVEX_BIN, "", "object.xxx", Thing::directory, "", escape, 1,
         "Unable to find data file in current directory"},
        {"model file cannot be read", MORVEX_BIN, "", "object.xxx", Thing::unreadableModel, "", escape, 1,
         "Unable to find data file in current directory"},
        {"model file is a FIFO without a writer", MORVEX_BIN, "", "object.xxx", Thing::fifo, "", escape, 1,
         "Unable to find data file in current directory"},
        {"script is a directory", VOLMARK_BIN, "PC_SCRIPT", "scripts", Thing::directory, "", nullptr, 2,
         "cannot read the script"},
        {"script never ends", VOLMARK_BIN, "PC_SCRIPT", "/dev/zero", Thing::nothing, "", nullptr, 2,
         "larger than 16 MiB"},
        {"bad setting with a line break", MORVEX_BIN, "", "", Thing::nothing, "PC_ADAPTER=vga\nsvga",
         escape, 2, "PC_ADAPTER=\"vga\\nsvga\" is not valid"},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (" + fs::path(c.program).filename().string() + ")");
        std::string dir = makeTempDir("hostile");
        writeFile(dir + "/mine.txt", usersText);
        std::string path = c.path[0] == '/' || c.path[0] == 0 ? c.path : dir + "/" + c.path;
        std::string reason;
        if (!makeThing(c.thing, dir, path, reason)) {
            std::cout << "[  SKIPPED ] " << c.what << ": " << reason << "\n";
            continue;
        }
        Env env = {{"PC_VIDEO", "none"}, {"PC_DISPLAY", dir + "/display"}, {"PC_LPT1", dir + "/capture"}};
        if (c.script) {
            writeFile(dir + "/s.txt", c.script);
            env.emplace_back("PC_SCRIPT", dir + "/s.txt");
        }
        if (c.variable[0]) env.insert(env.begin(), {c.variable, path});  // the first of two names counts
        if (std::string_view extra = c.extraSetting; !extra.empty()) {
            size_t equals = extra.find('=');
            env.insert(env.begin(), {std::string(extra.substr(0, equals)), std::string(extra.substr(equals + 1))});
        }
        if (std::string_view(c.path) != "object.xxx")
            fs::copy_file(std::string(SOURCE_DIR) + "/examples/cube/object.xxx", dir + "/object.xxx");
        // A run that hangs is ended, and shows as status 124.
        std::vector<std::string> command;
        if (runsAsNobody(c.thing))
            command = {"/usr/bin/setpriv", "--reuid", nobodyUid, "--regid", nobodyUid, "--clear-groups"};
        command.insert(command.end(), {"/usr/bin/timeout", "-k", "5", "60", c.program});
        if (c.program == std::string_view(VOLMARK_BIN)) command.push_back("12");
        std::string first = command.front();
        command.erase(command.begin());
        RunResult run = runProgram(first, command, dir, env);

        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
        EXPECT_FALSE(sanitizerSpoke(run.err)) << run.err;
        EXPECT_EQ(readFile(dir + "/mine.txt"), usersText);
        EXPECT_FALSE(fs::exists(dir + "/made-through-link"));
        if (c.thing == Thing::othersFile || c.thing == Thing::readOnlyFile || c.thing == Thing::usersTextFile) {
            EXPECT_EQ(readFile(path), usersText);
        }
    }
}

}  // namespace
