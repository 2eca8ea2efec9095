// morvex MODEL: a model file as it is, a mesh converted in memory as morvex-import does, and
// the messages on standard error that point the way when there is no model to show.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "tests/mesh_fixtures.h"
#include "tests/test_support.h"

namespace {

const std::string importer = std::string(TOOLS_DIR) + "/morvex-import";

// morvex in a directory with a script of Enter and Esc; the trace is returned in run.out's place.
RunResult view(const std::string& dir, const std::vector<std::string>& args, std::string& trace) {
    writeFile(dir + "/script.txt", "key Enter\nkey Esc\n");
    std::filesystem::remove(dir + "/trace.txt");
    RunResult run = runProgram(MORVEX_BIN, args, dir,
                               {{"PC_VIDEO", "none"},
                                {"PC_SCRIPT", dir + "/script.txt"},
                                {"PC_TRACE", dir + "/trace.txt"},
                                {"PC_DISPLAY", dir + "/display"}});
    trace = readFile(dir + "/trace.txt");
    return run;
}

const char missingText[] =
    "\n  Unable to find data file in current directory - change to"
    "\n  the directory where MORVEX.EXE is located and try again"
    "\n\n  Press a key to exit\n";

}  // namespace

TEST(OpenModel, ANamedModelOrMeshShowsWhatTheOldWayShowsAfterAnImport) {
    std::string base = makeTempDir("open-model");
    writeFile(base + "/cube.obj", cubeObjText);
    writeFile(base + "/sphere.stl", sphereStl(40, 80));
    writeFile(base + "/bridge.dat", readFile(std::string(SOURCE_DIR) + "/examples/truss/object.xxx"));
    struct Case {
        const char* name;
        std::vector<std::string> importArgs;  // empty: the file is copied as object.xxx
        const char* stderrStart;
    } cases[] = {
        {"bridge.dat", {}, ""},
        {"cube.obj", {"cube.obj"}, ""},
        {"sphere.stl", {"sphere.stl", "--fit"}, "morvex: "},
    };
    for (const Case& c : cases) {
        std::string oldWay = base + "/" + c.name + ".old", newWay = base + "/" + c.name + ".new";
        std::filesystem::create_directories(oldWay);
        std::filesystem::create_directories(newWay);
        if (c.importArgs.empty()) {
            std::filesystem::copy_file(base + "/" + c.name, oldWay + "/object.xxx");
        } else {
            std::vector<std::string> args = c.importArgs;
            args[0] = base + "/" + args[0];
            args.insert(args.end(), {"-o", oldWay + "/object.xxx"});
            RunResult import = runProgram(importer, args, base, {});
            ASSERT_EQ(import.status, 0) << import.err;
        }
        std::string oldTrace, newTrace;
        RunResult before = view(oldWay, {}, oldTrace);
        RunResult after = view(newWay, {base + "/" + c.name}, newTrace);
        EXPECT_EQ(before.status, 0) << before.err;
        EXPECT_EQ(after.status, 0) << after.err;
        EXPECT_EQ(after.out, before.out) << c.name;
        EXPECT_GT(oldTrace.size(), 1000u) << c.name;
        EXPECT_EQ(newTrace, oldTrace) << c.name;
        if (*c.stderrStart) {
            EXPECT_EQ(after.err.rfind(std::string(c.stderrStart) + base + "/" + c.name + ": simplified 6240 triangles to ", 0), 0u)
                << after.err;
            EXPECT_EQ(std::count(after.err.begin(), after.err.end(), '\n'), 1) << after.err;
        } else {
            EXPECT_EQ(after.err, "") << c.name;
        }
        EXPECT_FALSE(std::filesystem::exists(newWay + "/object.xxx"));  // converted in memory
    }
}

TEST(OpenModel, MissingModelsAndBadMeshesSayWhatIsWrongAndWhereToLook) {
    std::string dir = makeTempDir("open-model-errors");
    writeFile(dir + "/garbage.obj", "this is not a mesh\n");
    writeFile(dir + "/big.xxx", "401, 20\nx\ny\n");
    std::string trace;
    RunResult none = view(dir, {}, trace);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "\n  Morvex version 1.0.0\n" + std::string(missingText));
    EXPECT_EQ(none.err, "morvex: no model file object.xxx in " + std::filesystem::canonical(dir).string() +
                            "; copy a model there as object.xxx, or name one: morvex MODEL (a model file or a "
                            "mesh: OBJ, STL, PLY, OFF, ...)\n");

    RunResult missing = view(dir, {"nothere.stl"}, trace);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, none.out);
    EXPECT_EQ(missing.err, "morvex: cannot open nothere.stl: No such file or directory\n");

    RunResult bad = view(dir, {"garbage.obj"}, trace);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "\n  Morvex version 1.0.0\n\n\n  Press a key to exit\n");
    EXPECT_EQ(bad.err, "morvex: garbage.obj holds no faces or lines to draw\n");

    RunResult over = view(dir, {"big.xxx"}, trace);
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.out.find("Total Nodes & Members exceeds the programs limits"), std::string::npos);
    EXPECT_EQ(over.err,
              "morvex: big.xxx holds 401 nodes and 20 members; the viewer takes at most 400 nodes and 800 members\n");
}

TEST(OpenModel, HelpVersionAndCommandLinesItCannotUse) {
    std::string dir = makeTempDir("open-model-usage");
    RunResult help = runProgram(MORVEX_BIN, {"--help"}, dir, {});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: morvex [MODEL]\n", 0), 0u) << help.out;
    const std::string viewerDir = std::filesystem::path(MORVEX_BIN).parent_path().string();
    const std::string tools = TOOLS_DIR;
    for (const auto& [program, name] : std::vector<std::pair<std::string, std::string>>{
             {MORVEX_BIN, "morvex"},
             {viewerDir + "/morvex-thumbnail", "morvex-thumbnail"},
             {tools + "/morvex-import", "morvex-import"},
             {tools + "/pc-display", "pc-display"},
             {tools + "/escp-render", "escp-render"}}) {
        RunResult version = runProgram(program, {"--version"}, dir, {});
        EXPECT_EQ(version.status, 0) << name;
        EXPECT_EQ(version.out, name + " 1.0.0\n");
    }
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--fast"}, {"a.obj", "b.obj"}, {""}}) {
        RunResult run = runProgram(MORVEX_BIN, args, dir, {{"PC_VIDEO", "none"}});
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(run.err.rfind("morvex: ", 0), 0u) << run.err;
    }
}
