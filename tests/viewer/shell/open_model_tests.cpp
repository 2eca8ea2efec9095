// morvex MODEL: a model file as it is, a mesh converted in memory as morvex-import does, and
// the messages on standard error that point the way when there is no model to show.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "pc/core/png.h"
#include "tests/mesh_fixtures.h"
#include "tests/test_support.h"

namespace {

// Runs the real programs in temporary directories, headless and driven by key scripts, and judges
// them by exit status, both output streams, the call trace and snapshots. view starts the viewer
// and hands back its trace; comparing traces is how a named model is held against one that was
// imported first. litBox measures what a snapshot shows. Runs in the same directory write over
// each other's traces and pictures, so these are read before the next run starts.
const std::string importer = std::string(TOOLS_DIR) + "/morvex-import";

// morvex in a directory with a script of Enter and Esc; the trace is returned in run.out's place.
RunResult view(const std::string& dir, const std::vector<std::string>& args, std::string& trace) {
    writeFile(dir + "/script.txt", "key Enter\nkey Esc\n");
    // Several tests call view more than once in one directory; without this, a run that writes no
    // trace could be judged by the trace of the run before.
    std::filesystem::remove(dir + "/trace.txt");
    RunResult run = runProgram(MORVEX_BIN, args, dir,
                               {{"PC_VIDEO", "none"},
                                {"PC_SCRIPT", dir + "/script.txt"},
                                {"PC_TRACE", dir + "/trace.txt"},
                                {"PC_DISPLAY", dir + "/display"}});
    // The trace leaves through the reference argument, while run.out still holds the program's
    // standard output, which the callers compare as well.
    trace = readFile(dir + "/trace.txt");
    return run;
}

// Follows the version line on standard output when no model was named and object.xxx is not there;
// a named file that cannot be opened gets only the key prompt.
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
    // The first import argument is the mesh's file name, made a full path before the import. An
    // empty stderrStart means that the viewer must write nothing to standard error.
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
        // The old way runs the viewer without arguments on an object.xxx placed in its directory;
        // the new way names the file from a directory that has no model.
        std::string oldWay = base + "/" + c.name + ".old", newWay = base + "/" + c.name + ".new";
        std::filesystem::create_directories(oldWay);
        std::filesystem::create_directories(newWay);
        if (c.importArgs.empty()) {
            std::filesystem::copy_file(base + "/" + c.name, oldWay + "/object.xxx");
        } else {
            // A copy, because the case is const and its first argument has to be replaced.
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
        // Two empty traces would also be equal, so the comparison below counts only once the trace
        // is known to have real content.
        EXPECT_GT(oldTrace.size(), 1000u) << c.name;
        EXPECT_EQ(newTrace, oldTrace) << c.name;
        if (*c.stderrStart) {
            // rfind from position 0 tests for a prefix, which leaves the reduced triangle count
            // open. The 6240 equals 2 * 80 * (40 - 1) and belongs to the sphereStl(40, 80) above,
            // so the two change together.
            EXPECT_EQ(after.err.rfind(std::string(c.stderrStart) + base + "/" + c.name + ": simplified 6240 triangles to ", 0), 0u)
                << after.err;
            // One line break means that the simplification notice is the only message.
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
    // One node over the limit of 400. The refusal rests on the counts alone, so the file needs no
    // node or member records.
    writeFile(dir + "/big.xxx", "401, 20\nx\ny\n");
    std::string trace;
    RunResult none = view(dir, {}, trace);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "\n  Morvex version 1.0.0\n" + std::string(missingText));
    // The message names the directory with symbolic links resolved, hence canonical: the temporary
    // directory may be reached through a link.
    EXPECT_EQ(none.err, "morvex: no model file object.xxx in " + std::filesystem::canonical(dir).string() +
                            "; copy a model there as object.xxx, or name one: morvex MODEL (a model file or a "
                            "mesh: OBJ, STL, PLY, OFF, ...)\n");

    // A named file has no directory to change to: it is said alone, the DOS lines are object.xxx's.
    for (const char* named : {"nothere.stl", "nothere.xxx"}) {
        RunResult missing = view(dir, {named}, trace);
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.out, "\n  Morvex version 1.0.0\n\n\n  Press a key to exit\n") << named;
        EXPECT_EQ(missing.err, "morvex: cannot open " + std::string(named) + ": No such file or directory\n");
    }

    // This file can be opened but yields nothing to draw, so the message differs from the one for
    // a missing file while the status stays 1.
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
    EXPECT_EQ(help.out.rfind("usage: morvex [--up y|z] [MODEL]\n", 0), 0u) << help.out;
    // The thumbnail program is looked for beside the viewer, the other tools in TOOLS_DIR.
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
    // In turn: an unknown option, two models, an empty name, an axis other than y or z, and --up
    // without its value. None of the lists may be empty, since args[0] labels the failures.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--fast"}, {"a.obj", "b.obj"}, {""}, {"--up", "x", "a.obj"}, {"--up"}}) {
        RunResult run = runProgram(MORVEX_BIN, args, dir, {{"PC_VIDEO", "none"}});
        // Status 2 marks a command line that cannot be used, apart from the 1 for a model that
        // cannot be shown; standard output stays empty.
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(run.err.rfind("morvex: ", 0), 0u) << run.err;
    }
}

namespace {

// The box of the lit pixels inside a VGA snapshot's drawing area, (1, 48) to (638, 478).
struct LitBox {
    // Starts inside out, so that the first lit pixel sets all four sides; a right side still at -1
    // means that no pixel was lit.
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};
// Both ends are included, so the area is 638 pixels wide and 431 high.
constexpr int areaLeft = 1, areaTop = 48, areaRight = 638, areaBottom = 478;

LitBox litBox(const std::string& png) {
    Picture picture;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(pngRead(png, picture, error)) << error;
    LitBox box;
    // The picture's own size bounds the scan too, so a smaller snapshot is not read past its end.
    for (int y = areaTop; y <= areaBottom && y < picture.height; ++y)
        for (int x = areaLeft; x <= areaRight && x < picture.width; ++x) {
            const Rgb& p = picture.pixels[size_t(y) * picture.width + x];
            if (p.r == 0 && p.g == 0 && p.b == 0) continue;
            box.left = std::min(box.left, x), box.right = std::max(box.right, x);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
        }
    return box;
}

}  // namespace

TEST(OpenModel, MeshesOfEveryShapeFillTheStartingTurnWithoutTouchingTheEdge) {
    std::string dir = makeTempDir("open-model-size");
    auto box = [](double a, double b, double c) {
        std::vector<FixtureTriangle> triangles;
        // The bits of a corner number choose its coordinates, bit 0 for x, bit 1 for y and bit 2
        // for z: corner 5 is (a, 0, c).
        auto at = [&](int i) { return FixturePoint{(i & 1) * a, ((i >> 1) & 1) * b, ((i >> 2) & 1) * c}; };
        // Each face lists its corners around the rim, neighbours differing in one bit; any other
        // order would make the quad cross itself.
        const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto& q : quads) addQuad(triangles, at(q[0]), at(q[1]), at(q[2]), at(q[3]));
        return stlText(triangles);
    };
    const std::pair<const char*, std::string> shapes[] = {
        {"sphere.stl", sphereStl(12, 24)}, {"bar.stl", box(3, 1, 1)},       {"plate.stl", box(4, 4, 0.1)},
        {"pole.stl", box(0.1, 0.1, 5)},     {"lying-pole.stl", box(5, 0.1, 0.1)},
    };
    const int step = 10, frames = 360;
    std::string script = "key Enter\n";
    // Takes 36 snapshots, 10.png to 360.png, ten polls apart.
    for (int frame = step; frame <= frames; frame += step)
        script += "polls " + std::to_string(step) + "\nsnap " + std::to_string(frame) + ".png\n";
    writeFile(dir + "/turn.txt", script + "key Esc\n");
    for (const auto& [name, text] : shapes) {
        writeFile(dir + "/" + name, text);
        RunResult run = runProgram(MORVEX_BIN, {name}, dir,
                                   {{"PC_VIDEO", "none"}, {"PC_SCRIPT", dir + "/turn.txt"}, {"PC_DISPLAY", dir + "/display"}});
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        double largest = 0;
        for (int frame = step; frame <= frames; frame += step) {
            LitBox lit = litBox(dir + "/" + std::to_string(frame) + ".png");
            ASSERT_GE(lit.right, 0) << name << " frame " << frame << " shows nothing";
            // The comparisons are strict: a lit pixel on the outermost line of the area may be the
            // trace of a drawing cut off there.
            EXPECT_GT(lit.left, areaLeft) << name << " frame " << frame;
            EXPECT_GT(lit.top, areaTop) << name << " frame " << frame;
            EXPECT_LT(lit.right, areaRight) << name << " frame " << frame;
            EXPECT_LT(lit.bottom, areaBottom) << name << " frame " << frame;
            // Keeps the greatest share of the area's width or height over all the frames, since a
            // thin shape can look small in many of them. For 0.6, one frame has to span 383 of the
            // 638 columns or 259 of the 431 rows.
            largest = std::max({largest, double(lit.right - lit.left + 1) / (areaRight - areaLeft + 1),
                                double(lit.bottom - lit.top + 1) / (areaBottom - areaTop + 1)});
        }
        EXPECT_GE(largest, 0.6) << name;
    }
}

TEST(OpenModel, UpOverridesTheFormatsAxesAsTheImporterDoes) {
    std::string dir = makeTempDir("open-model-up");
    // Three legs of lengths 3, 2 and 1 along the axes, so that exchanging two axes changes the
    // drawing.
    writeFile(dir + "/legs.obj", "v 0 0 0\nv 3 0 0\nv 0 2 0\nv 0 0 1\nl 1 2\nl 1 3\nl 1 4\n");
    std::filesystem::create_directories(dir + "/imported");
    RunResult import = runProgram(importer, {"legs.obj", "--up", "z", "-o", "imported/object.xxx"}, dir, {});
    ASSERT_EQ(import.status, 0) << import.err;
    std::string imported, named, asFormat;
    EXPECT_EQ(view(dir + "/imported", {}, imported).status, 0);
    EXPECT_EQ(view(dir, {"--up", "z", dir + "/legs.obj"}, named).status, 0);
    EXPECT_EQ(view(dir, {dir + "/legs.obj"}, asFormat).status, 0);
    EXPECT_EQ(named, imported);
    // Without this, the equality above would also hold if both programs ignored --up.
    EXPECT_NE(asFormat, imported);
}

TEST(OpenModel, TheFirstHideOnAModelWithoutTrianglesSaysWhyItPaintsNothing) {
    std::string dir = makeTempDir("open-model-hide");
    // The w and Enter pair comes twice, yet the note is expected once: run.err is compared whole,
    // so a repeated note fails the test.
    writeFile(dir + "/hide.txt", "key Enter\npolls 2\nkey w\nkey Enter\npolls 2\nkey w\nkey Enter\nkey Esc\n");
    const std::string note =
        "morvex: this model has no triangle faces to hide lines with (Hide paints triangles of members; "
        "morvex-import --triangulate adds diagonals to a mesh's faces)\n";
    for (const auto& [example, err] : std::vector<std::pair<std::string, std::string>>{
             {"cube", note}, {"triangles", ""}, {"truss", note}}) {
        RunResult run = runProgram(MORVEX_BIN, {std::string(SOURCE_DIR) + "/examples/" + example + "/object.xxx"}, dir,
                                   {{"PC_VIDEO", "none"}, {"PC_SCRIPT", dir + "/hide.txt"}, {"PC_DISPLAY", dir + "/display"}});
        EXPECT_EQ(run.status, 0) << example;
        EXPECT_EQ(run.err, err) << example;
    }
}
