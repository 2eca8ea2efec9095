// The mesh importer as a library and as morvex-import: bounded reading of hostile meshes,
// clear errors, and the fit by simplification.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "importer/mesh_import.h"
#include "tests/mesh_fixtures.h"
#include "tests/test_support.h"

namespace {

const std::string importer = std::string(TOOLS_DIR) + "/morvex-import";
constexpr uint64_t memoryLimitMb = 1024;

// Runs the importer with its memory bounded: an address-space limit, or under the address
// sanitizer (which reserves terabytes of address space) its resident-size limit.
RunResult runBounded(const std::vector<std::string>& args, const std::string& dir) {
#if defined(__SANITIZE_ADDRESS__)
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string bounded = std::string(options ? options : "") + ":hard_rss_limit_mb=" + std::to_string(memoryLimitMb);
    return runProgram(importer, args, dir, {{"ASAN_OPTIONS", bounded}});
#else
    rlimit saved;
    getrlimit(RLIMIT_AS, &saved);
    rlimit bounded = saved;
    bounded.rlim_cur = memoryLimitMb << 20;
    setrlimit(RLIMIT_AS, &bounded);  // the child inherits it; this process is small
    RunResult run = runProgram(importer, args, dir, {});
    setrlimit(RLIMIT_AS, &saved);
    return run;
#endif
}

std::string binaryStl(const std::vector<std::array<float, 9>>& triangles, uint32_t claimed) {
    std::string data(80, '\0');
    data.append(reinterpret_cast<const char*>(&claimed), 4);
    for (const auto& t : triangles) {
        float normal[3] = {0, 0, 1};
        data.append(reinterpret_cast<const char*>(normal), 12);
        data.append(reinterpret_cast<const char*>(t.data()), 36);
        data.append(2, '\0');
    }
    return data;
}

// The node and member numbers of a model file (nodes from 1).
struct ParsedModel {
    size_t nodes = 0;
    std::vector<std::array<int, 3>> points;  // node k at k - 1
    std::vector<std::pair<int, int>> members;
};

ParsedModel parseModelFile(const std::string& text) {
    std::istringstream in(text);
    ParsedModel model;
    size_t members = 0;
    char comma;
    in >> model.nodes >> comma >> members;
    std::string line;
    for (size_t i = 0; i < 3; ++i) std::getline(in, line);
    for (size_t i = 0; i < model.nodes && std::getline(in, line); ++i) {
        std::array<int, 3> p{};
        std::sscanf(line.c_str(), "%d, %d, %d", &p[0], &p[1], &p[2]);
        model.points.push_back(p);
    }
    for (size_t i = 0; i < members && std::getline(in, line); ++i) {
        int a = 0, b = 0;
        std::sscanf(line.c_str(), "%d, %d", &a, &b);
        model.members.push_back({a, b});
    }
    return model;
}

// The triangles that members close (three members joining three nodes).
size_t memberTriangles(const ParsedModel& model) {
    std::map<int, std::set<int>> next;
    for (auto [a, b] : model.members) next[a].insert(b), next[b].insert(a);
    size_t count = 0;
    for (auto [a, b] : model.members)
        for (int c : next[a])
            if (c > a && c > b && next[b].count(c)) ++count;
    return count;
}

// The deviation that a fit's line on standard error reports, in per cent.
double reportedError(const std::string& err) {
    size_t at = err.find("(error ");
    return at == std::string::npos ? -1 : std::atof(err.c_str() + at + 7);
}

}  // namespace

TEST(ImporterBounds, HostileHeadersAndHugeMeshesEndWithTheirMessageInBoundedMemory) {
    std::string dir = makeTempDir("importer-bombs");
    writeFile(dir + "/claims.ply",
              "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float x\nproperty float y\n"
              "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n");
    writeFile(dir + "/small-claims.ply",
              "ply\nformat binary_little_endian 1.0\nelement vertex 90000\nproperty float x\nproperty float y\n"
              "property float z\nend_header\n" + std::string(64, '\0'));
    writeFile(dir + "/claims.off", "OFF\n353535235358 6 0\n-0.5 -0.5 0.5\n0.5 -0.5 0.5\n");
    writeFile(dir + "/few.off", "OFF\n# a comment\n900000 6 0\n-0.5 -0.5 0.5\n0.5 -0.5 0.5\n");
    writeFile(dir + "/claims.stl", binaryStl({{0, 0, 0, 1, 0, 0, 0, 1, 0}}, 4000000000u));
    writeFile(dir + "/short.stl", binaryStl({{0, 0, 0, 1, 0, 0, 0, 1, 0}}, 500000u));
    {
        std::string faces = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
        std::string line = "f 1 2 3\n";
        faces.reserve(faces.size() + line.size() * 10'000'000);
        for (int i = 0; i < 10'000'000; ++i) faces += line;
        writeFile(dir + "/ten-million.obj", faces);
    }
    const std::string plyTriangleHead = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                        "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                                        "end_header\n0 0 0\n1 0 0\n0 1 0\n";
    writeFile(dir + "/list.ply", plyTriangleHead + "100000000 0 1 2\n");  // 188 bytes took 2.5 GB
    {
        std::string binary = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                             "property float y\nproperty float z\nelement face 1\n"
                             "property list int int vertex_indices\nend_header\n";
        const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const int32_t face[4] = {100'000'000, 0, 1, 2};
        binary.append(reinterpret_cast<const char*>(corners), sizeof corners);
        binary.append(reinterpret_cast<const char*>(face), sizeof face);
        writeFile(dir + "/list-binary.ply", binary);
    }
    writeFile(dir + "/countless.off", "2000000 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");  // no OFF keyword
    {
        std::string groups = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", materials = groups;
        for (int i = 0; i <= 100'000; ++i) groups += "g part" + std::to_string(i) + "\n";
        for (int i = 0; i <= 10'000; ++i) materials += "usemtl m" + std::to_string(i) + "\nf 1 2 3\n";
        writeFile(dir + "/groups.obj", groups);
        writeFile(dir + "/materials.obj", materials);
    }
    struct Case {
        const char* mesh;
        const char* message;
    } cases[] = {
        {"list.ply", "list.ply: a list in its face record 1 claims 100000000 values, more than the 7 bytes after it can hold"},
        {"list-binary.ply", "list-binary.ply: a list in its face record 1 claims 100000000 values, more than the 12 bytes"},
        {"countless.off", "countless.off holds 2000000 vertices;"},
        {"groups.obj", "groups.obj holds more than 100000 groups; the importer reads at most 100000"},
        {"materials.obj", "materials.obj holds more than 10000 material changes; the importer reads at most 10000"},
        {"claims.ply", "claims.ply holds 2000000000 vertices; the importer reads at most 1000000 vertices"},
        {"small-claims.ply", "small-claims.ply: its header claims 90000 vertices, more than its"},
        {"claims.off", "claims.off holds 353535235358 vertices;"},
        {"few.off", "few.off: its header claims 900000 vertices, more than its 54 bytes can hold"},
        {"claims.stl", "claims.stl holds 4000000000 triangles;"},
        {"short.stl", "short.stl: its header claims 500000 triangles, more than its 134 bytes"},
        {"ten-million.obj", "ten-million.obj holds more than 1000000 faces; the importer reads at most"},
    };
    for (const Case& c : cases)
        for (bool fit : {false, true}) {
            std::vector<std::string> args = {c.mesh, "-o", "out.xxx"};
            if (fit) args.push_back("--fit");
            RunResult run = runBounded(args, dir);
            EXPECT_EQ(run.status, 1) << c.mesh << ": " << run.err;
            EXPECT_NE(run.err.find("morvex-import: " + std::string(c.message)), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
    std::filesystem::remove(dir + "/ten-million.obj");
}

// The address sanitizer ends a program itself when an allocation fails, and its limit of resident
// memory is a thread of its own, which the reading child does not have: only a plain build limits
// the child by the address space it was given. A sanitized test runs the importer of a plain build
// (scripts/test builds one and names it in MORVEX_PLAIN_IMPORTER); without one it is skipped.
TEST(ImporterBounds, AMeshThatTheMemoryLeftCannotHoldIsOutOfMemory) {
    std::string program = importer;
#if defined(__SANITIZE_ADDRESS__)
    const char* plain = std::getenv("MORVEX_PLAIN_IMPORTER");
    if (plain == nullptr || *plain == '\0')
        GTEST_SKIP() << "the address sanitizer reports a failed allocation instead of throwing; "
                        "scripts/test runs this against a plain build's importer";
    program = plain;
#endif
    std::string dir = makeTempDir("importer-memory");
    std::string grid;
    constexpr int side = 600;  // 720,000 triangles: within the counts, beyond 120 MB of address space
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) grid += "v " + std::to_string(i) + " " + std::to_string(j) + " 0\n";
    for (int i = 0; i + 1 < side; ++i)
        for (int j = 0; j + 1 < side; ++j) {
            std::string a = std::to_string(i * side + j + 1), b = std::to_string(i * side + j + 2);
            std::string c = std::to_string((i + 1) * side + j + 1), d = std::to_string((i + 1) * side + j + 2);
            grid += "f " + a + " " + b + " " + c + "\nf " + b + " " + d + " " + c + "\n";
        }
    writeFile(dir + "/grid.obj", grid);
    // a binary STL is read without the box, within the same memory
    std::vector<std::array<float, 9>> strip(1'000'000);
    for (size_t i = 0; i < strip.size(); ++i) strip[i] = {float(i), 0, 0, float(i + 1), 0, 0, float(i), 1, 0};
    writeFile(dir + "/strip.stl", binaryStl(strip, uint32_t(strip.size())));
    for (const std::string mesh : {"grid.obj", "strip.stl"}) {
        // The limit is the child's alone: this process may be a sanitized one, which needs its address space.
        RunResult run = runProgram("/bin/sh", {"-c", "ulimit -v 122880 && exec \"$0\" \"$@\"", program, mesh, "-o",
                                               "out.xxx", "--fit"},
                                   dir, {});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "morvex-import: the mesh reader needed more than 120 MB for " + mesh + "\n");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        std::filesystem::remove(dir + "/" + mesh);
    }
}

TEST(ImporterBox, TinyFilesThatCrashedOrHungTheReaderAreRefusedByTheirHeader) {
    std::string dir = makeTempDir("importer-tiny");
    const std::string triangle = "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                                 "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    writeFile(dir + "/cut-format.ply", std::string("ply\nformat binary_\0\0\0", 21));  // a crash in Assimp
    writeFile(dir + "/no-end.ply", "ply\nformat ascii 1.0\n");                        // Assimp looped for ever
    writeFile(dir + "/end-in-comment.ply", "ply\nformat ascii 1.0\ncomment end_header\n");
    writeFile(dir + "/bad-format.ply", "ply\nformat binary_ 1.0\n" + triangle);
    writeFile(dir + "/no-format.ply", "ply\n" + triangle);
    writeFile(dir + "/bad-type.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty quad x\nend_header\n");
    writeFile(dir + "/twice.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nelement vertex 1\n"
                                  "property float x\nend_header\n0\n0\n");  // Assimp wrote past its buffers
    writeFile(dir + "/short.ply", "ply\nformat ascii 1.0\n" + triangle + "0 0 0\n1 0 0\n0 1 0\n3 0 1\n");
    struct Case {
        const char* mesh;
        const char* message;
    } cases[] = {
        {"cut-format.ply", "cut-format.ply: its PLY header has no end_header line"},
        {"no-end.ply", "no-end.ply: its PLY header has no end_header line"},
        {"end-in-comment.ply", "end-in-comment.ply: its PLY header has no end_header line"},
        {"bad-format.ply", "bad-format.ply: line 2 of its PLY header is not a known format"},
        {"no-format.ply", "no-format.ply: its PLY header names no format (ascii, binary_little_endian or binary_big_endian)"},
        {"bad-type.ply", "bad-type.ply: line 4 of its PLY header is not a property of known types"},
        {"twice.ply", "twice.ply: its PLY header names the element vertex twice"},
        {"short.ply", "short.ply ends within its 1 face records"},
    };
    for (const Case& c : cases) {
        RunResult run = runBounded({c.mesh, "-o", "out.xxx"}, dir);
        EXPECT_EQ(run.status, 1) << c.mesh;
        EXPECT_EQ(run.err, "morvex-import: " + std::string(c.message) + "\n");
    }
    // What the checks must still let through: a PLY as text and in binary, an OFF without its keyword.
    writeFile(dir + "/triangle.ply", "ply\r\nformat ascii 1.0\r\n" + triangle + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    std::string binary = "ply\nformat binary_big_endian 1.0\n" + triangle;
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int shift : {24, 16, 8, 0}) binary += static_cast<char>(bits >> shift);
    }
    binary += std::string("\3\0\0\0\0\0\0\0\1\0\0\0\2", 13);
    writeFile(dir + "/triangle-binary.ply", binary);
    writeFile(dir + "/countless.off", "3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    for (const char* mesh : {"triangle.ply", "triangle-binary.ply", "countless.off"}) {
        RunResult run = runBounded({mesh, "-o", "out.xxx"}, dir);
        EXPECT_EQ(run.status, 0) << mesh << ": " << run.err;
        EXPECT_EQ(run.out, "out.xxx: 3 nodes, 3 members\n") << mesh;
    }
}

// A reader that loops, crashes or takes all memory ends its child, never the importer: one line, status 1.
TEST(ImporterBox, AReaderThatHangsCrashesOrTakesAllMemoryEndsWithOneLine) {
    std::string dir = makeTempDir("importer-box");
    writeFile(dir + "/hang.smd", "mat\nnodes\n");                        // Assimp's SMD reader loops
    writeFile(dir + "/bomb.x", "xof 0302txt 0032\nMesh m {\n-1;");     // 29 bytes ask for 48 GB
    RunResult hang = runProgram("/bin/sh", {"-c", "ulimit -t 2; exec \"$0\" \"$@\"", importer, "hang.smd", "-o", "out.xxx"},
                                dir, {});
    EXPECT_EQ(hang.status, 1);
    EXPECT_EQ(hang.err, "morvex-import: the mesh reader took more than 2 s on hang.smd\n");
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit = "2048";  // the box's own: the sanitizer's limit of resident memory stays with the parent
#else
    const std::string limit = std::to_string(memoryLimitMb);
#endif
    RunResult bomb = runBounded({"bomb.x", "-o", "out.xxx"}, dir);
    EXPECT_EQ(bomb.status, 1);
    EXPECT_EQ(bomb.err, "morvex-import: the mesh reader needed more than " + limit + " MB for bomb.x\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.xxx"));

    // The reader is a child in a process group of its own; a crash of it is said as such.
    pid_t run = startProgram({importer, "hang.smd", "-o", "out.xxx"}, dir, {}, "crash");
    pid_t reader = firstChild(run, std::chrono::seconds(10));
    ASSERT_GT(reader, 0);
    EXPECT_TRUE(settlesAsItsOwnGroup(reader, SIGSEGV, std::chrono::seconds(10)));
    kill(reader, SIGSEGV);
    EXPECT_EQ(waitForEnd(run, std::chrono::seconds(10)), 1);
    EXPECT_EQ(readFile(dir + "/crash-stderr.txt"), "morvex-import: the mesh reader crashed on hang.smd (Segmentation fault)\n");

    // It ends with the importer, however that ends.
    run = startProgram({importer, "hang.smd", "-o", "out.xxx"}, dir, {}, "killed");
    reader = firstChild(run, std::chrono::seconds(10));
    ASSERT_GT(reader, 0);
    kill(run, SIGKILL);
    EXPECT_EQ(waitForEnd(run, std::chrono::seconds(10)), 128 + SIGKILL);
    EXPECT_TRUE(processEnds(reader, std::chrono::seconds(5)));
}

// An OBJ's material libraries may name anything: only regular files are opened, so a FIFO
// without a writer or a device cannot hold the reader up.
TEST(ImporterBox, MaterialLibrariesThatAreNotRegularFilesAreLeftOut) {
    std::string dir = makeTempDir("importer-fifo");
    ASSERT_EQ(mkfifo((dir + "/fifo.mtl").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir + "/zero.mtl");
    writeFile(dir + "/tri.obj", "mtllib fifo.mtl\nmtllib zero.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n");
    RunResult run = runProgram("/usr/bin/timeout", {"20", importer, "tri.obj", "-o", "out.xxx"}, dir, {});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "out.xxx: 3 nodes, 3 members\n");
}

TEST(ImporterMessages, NamesItEchoesAreEscaped) {
    std::string dir = makeTempDir("importer-names");
    writeFile(dir + "/cube.obj", cubeObjText);
    RunResult named = runProgram(importer, {"cube.obj", "-o", "a\x1b[2Jb.xxx"}, dir, {});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out.rfind("a\\x1B[2Jb.xxx: ", 0), 0u) << named.out;
    RunResult option = runProgram(importer, {"--\x1b]0;x\x07", "cube.obj"}, dir, {});
    EXPECT_EQ(option.status, 2);
    EXPECT_EQ(option.err, "morvex-import: unknown option --\\x1B]0;x\\x07 (see --help)\n");
    RunResult viewer = runProgram(MORVEX_BIN, {"--\x1b[2J"}, dir, {});
    EXPECT_EQ(viewer.err, "morvex: unknown option --\\x1B[2J (see --help)\n");
}

TEST(ImporterBounds, CoordinatesThatAreNotNumbersAndMeshesWithNothingToDrawAreErrors) {
    std::string dir = makeTempDir("importer-errors");
    writeFile(dir + "/nan.obj", "# corner\nv 0 0 0\nv 1 0 0\nv nan 1 0\nf 1 2 3\n");
    writeFile(dir + "/huge.obj", "v 0 0 0\nv 1 0 1e999\nv 0 1 0\nf 1 2 3\n");
    writeFile(dir + "/digits.obj", "v 0 0 0\nv 1 0 " + std::string(400, '9') + "\nv 0 1 0\nf 1 2 3\n");  // no exponent
    // Assimp takes the whole part as a 64-bit count: one past its largest wraps round to a wrong point
    writeFile(dir + "/wraps.obj", "v 0 0 0\nv 1 0 18446744073709551616\nv 0 1 0\nf 1 2 3\n");
    writeFile(dir + "/wraps.off", "OFF\n3 1 0\n0 0 0\n-000099999999999999999999.5 1 0\n0 0 1\n3 0 1 2\n");
    writeFile(dir + "/whole-parts-that-fit.obj",
              "v 0 0 0\nv 18446744073709551615 0 0\nv 0 00000000000000000000000000001 0\nv 0 0 -1e25\nf 1 2 3 4\n");
    writeFile(dir + "/inf.ply",
              "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
              "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n-inf 0 0\n0 1 0\n3 0 1 2\n");
    writeFile(dir + "/nan.stl", binaryStl({{0, 0, 0, 1, 0, 0, 0, NAN, 0}}, 1));
    writeFile(dir + "/points.obj", "v 0 0 0\nv 1 0 0\np 1 2\n");
    writeFile(dir + "/vertices.obj", "v 0 0 0\nv 1 0 0\n");
    writeFile(dir + "/points.off", "OFF\n2 0 0\n0 0 0\n1 0 0\n");
    // a scanner's cloud: binary doubles with normals; and a triangle whose double is finite
    // but beyond what the reader's single precision holds
    auto binaryPly = [](const std::vector<std::array<double, 3>>& points, bool face) {
        std::string text = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(points.size()) +
                           "\nproperty double x\nproperty double y\nproperty double z\nproperty double nx\n"
                           "property double ny\nproperty double nz\n";
        if (face) text += "element face 1\nproperty list uchar int vertex_indices\n";
        text += "end_header\n";
        for (const auto& p : points) {
            const double values[6] = {p[0], p[1], p[2], 0, 0, 1};
            text.append(reinterpret_cast<const char*>(values), sizeof values);
        }
        if (face) {
            const int32_t corners[3] = {0, 1, 2};
            text += '\3';
            text.append(reinterpret_cast<const char*>(corners), sizeof corners);
        }
        return text;
    };
    writeFile(dir + "/cloud.ply", binaryPly({{0.5, -1.25, 3}, {1e-300, 2, 1e300}, {7, 8, 9}}, false));
    writeFile(dir + "/beyond.ply", binaryPly({{0, 0, 0}, {1e39, 0, 0}, {0, 1, 0}}, true));
    writeFile(dir + "/one-point.obj", "v 1 1 1\nv 1 1 1\nv 1 1 1\nf 1 2 3\n");
    struct Case {
        const char* mesh;
        const char* message;
    } cases[] = {
        {"nan.obj", "nan.obj line 4: the coordinate nan is not a finite number"},
        {"huge.obj", "huge.obj line 2: the coordinate 1e999 is not a finite number"},
        {"digits.obj", "digits.obj line 2: the coordinate 9999999999999999999999999999999999999999 is not a finite number"},
        {"inf.ply", "inf.ply line 11: the coordinate -inf is not a finite number"},
        {"wraps.obj", "wraps.obj line 2: the coordinate 18446744073709551616 has more whole digits than the reader "
                      "takes; write it with an exponent"},
        {"wraps.off", "wraps.off line 4: the coordinate -000099999999999999999999.5 has more whole digits than the "
                      "reader takes; write it with an exponent"},
        {"nan.stl", "nan.stl: vertex 3 has a coordinate that is infinite, not a number, or beyond 3.4e38 (the "
                    "largest the reader keeps)"},
        {"beyond.ply", "beyond.ply: vertex 2 has a coordinate that is infinite, not a number, or beyond 3.4e38 (the "
                       "largest the reader keeps)"},
        {"points.obj", "points.obj holds only points (a point cloud), no faces or lines to draw"},
        {"vertices.obj", "vertices.obj holds only points (a point cloud), no faces or lines to draw"},
        {"points.off", "points.off holds only points (a point cloud), no faces or lines to draw"},
        {"cloud.ply", "cloud.ply holds only points (a point cloud), no faces or lines to draw"},
        {"one-point.obj", "one-point.obj: every edge has zero length; there is nothing to draw"},
    };
    for (const Case& c : cases) {
        RunResult run = runProgram(importer, {c.mesh, "-o", "out.xxx"}, dir, {});
        EXPECT_EQ(run.status, 1) << c.mesh;
        EXPECT_EQ(run.err, "morvex-import: " + std::string(c.message) + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir + "/out.xxx")) << c.mesh;
    }
    RunResult fits = runProgram(importer, {"whole-parts-that-fit.obj", "-o", "fits.xxx"}, dir, {});
    EXPECT_EQ(fits.status, 0) << fits.err;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"--fast"}, {"a.obj", "b.obj"}, {"nan.obj", "-o"}, {"nan.obj", "--up", "x"}, {"nan.obj", "--up"},
             {"nan.obj", "--edges", "some"}, {"nan.obj", "--edges=features=0"}, {"nan.obj", "--edges=features=9x"}}) {
        RunResult run = runProgram(importer, args, dir, {});
        EXPECT_EQ(run.status, 2) << (args.empty() ? "" : args[0]) << ": " << run.err;
        EXPECT_EQ(run.err.rfind("morvex-import: ", 0), 0u) << run.err;
    }
}

TEST(ImporterBounds, NodeTransformsArePlacedWithoutAssimpsOwnSteps) {
    // A geometry node beside a camera node and a light node: Assimp's pre-transform step stops on it.
    std::string dir = makeTempDir("importer-ogex");
    writeFile(dir + "/placed.ogex", R"(Metric (key = "distance") {float {1.0}}
GeometryNode $node1
{
    Name {string {"Triangle"}}
    ObjectRef {ref {$geometry1}}
    Transform {float[16] {{2.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 5.0, 0.0, 0.0, 1.0}}}
}
LightNode $node2 { Name {string {"Lamp"}} ObjectRef {ref {$light1}} }
CameraNode $node3 { Name {string {"Camera"}} ObjectRef {ref {$camera1}} }
GeometryObject $geometry1
{
    Mesh (primitive = "triangles")
    {
        VertexArray (attrib = "position") {float[3] {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}}}
        IndexArray {unsigned_int32[3] {{0, 1, 2}}}
    }
}
LightObject $light1 (type = "point") { Color (attrib = "light") {float[3] {{1.0, 1.0, 1.0}}} }
CameraObject $camera1 { Param (attrib = "fov") {float {0.85}} }
)");
    Mesh mesh;
    std::string error;
    ASSERT_TRUE(readMesh(dir + "/placed.ogex", mesh, error)) << error;
    ASSERT_EQ(mesh.points.size(), 3u);
    EXPECT_EQ(mesh.points[1].x, 7.0);  // scaled by two, moved by five
    RunResult run = runProgram(importer, {"placed.ogex", "-o", "out.xxx"}, dir, {});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "out.xxx: 3 nodes, 3 members\n");
}

TEST(ImporterFit, ASphereKeepsItsTrianglesAndUsesMostOfALimit) {
    std::string dir = makeTempDir("importer-fit");
    writeFile(dir + "/sphere.stl", sphereStl(48, 96));
    // the sphere's rings are of planar quads: leaving out their diagonals buys a finer fit
    RunResult flatLeftOut = runProgram(importer, {"sphere.stl", "-o", "drawn.xxx", "--fit"}, dir, {});
    ASSERT_EQ(flatLeftOut.status, 0) << flatLeftOut.err;
    RunResult run = runProgram(importer, {"sphere.stl", "-o", "sphere.xxx", "--fit", "--keep-flat"}, dir, {});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_GT(reportedError(flatLeftOut.err), 0) << flatLeftOut.err;
    EXPECT_LE(reportedError(flatLeftOut.err), reportedError(run.err)) << flatLeftOut.err << run.err;
    EXPECT_NE(run.err.find("morvex-import: simplified 9024 triangles to "), std::string::npos) << run.err;
    ParsedModel model = parseModelFile(readFile(dir + "/sphere.xxx"));
    size_t members = model.members.size();
    EXPECT_LE(model.nodes, wireNodeLimit);
    EXPECT_LE(members, wireMemberLimit);
    EXPECT_TRUE(model.nodes >= wireNodeLimit * 9 / 10 || members >= wireMemberLimit * 9 / 10)
        << model.nodes << " nodes, " << members << " members";
    // A closed surface of V nodes and E members has E - V + 2 triangles; members close nearly
    // all of them (a seam of the simplified sphere may open one).
    EXPECT_GE(memberTriangles(model) * 100, (members - model.nodes + 2) * 99);
}

TEST(ImporterFit, AMeshOfMixedWindingIsSimplifiedNotMergedOnAGrid) {
    // The sphere with every other facet turned over: no edge has a neighbour the other way round.
    std::string text = sphereStl(48, 96), mixed;
    std::istringstream in(text);
    std::string line, first;
    for (size_t facet = 0, corner = 0; std::getline(in, line);) {
        bool vertex = line.rfind("vertex ", 0) == 0;
        if (vertex && facet % 2 == 1 && corner == 1) first = line;  // the second corner goes after the third
        else mixed += line + "\n";
        if (vertex && facet % 2 == 1 && corner == 2) mixed += first + "\n";
        if (vertex && ++corner == 3) corner = 0, ++facet;
    }
    std::string dir = makeTempDir("importer-fit");
    writeFile(dir + "/mixed.stl", mixed);
    RunResult run = runProgram(importer, {"mixed.stl", "-o", "mixed.xxx", "--fit"}, dir, {});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("morvex-import: simplified 9024 triangles to "), std::string::npos) << run.err;
    ParsedModel model = parseModelFile(readFile(dir + "/mixed.xxx"));
    size_t members = model.members.size();
    EXPECT_LE(model.nodes, wireNodeLimit);
    EXPECT_LE(members, wireMemberLimit);
    EXPECT_GE(members, wireMemberLimit * 3 / 4);
    // turned one way round first, it is simplified as the sphere itself is, without clustering
    EXPECT_EQ(run.err.find("clustering"), std::string::npos) << run.err;
    writeFile(dir + "/sphere.stl", text);
    RunResult plain = runProgram(importer, {"sphere.stl", "-o", "sphere.xxx", "--fit"}, dir, {});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(run.err.substr(run.err.find(": simplified")), plain.err.substr(plain.err.find(": simplified")));
    auto afterTitle = [](const std::string& file) { return file.substr(file.find('\n', file.find('\n') + 1)); };
    EXPECT_EQ(afterTitle(readFile(dir + "/mixed.xxx")), afterTitle(readFile(dir + "/sphere.xxx")));
}

TEST(ImporterFit, FlatSidesCanBeLeftOutAndLinesAreKept) {
    // A cube of twelve triangles, and a line beside it.
    Mesh cube;
    for (int i = 0; i < 8; ++i) cube.points.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
    const uint32_t quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        cube.faceCorners.insert(cube.faceCorners.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
        cube.faceSizes.insert(cube.faceSizes.end(), {3, 3});
    }
    cube.points.push_back({3, 3, 3});
    cube.lines.push_back({7, 8});
    ImportOptions keepFlat;
    keepFlat.keepFlatEdges = true;
    EXPECT_EQ(wireMesh(cube, "cube", keepFlat).model.members.size(), 19u);
    ImportResult flat = wireMesh(cube, "cube", {});
    EXPECT_EQ(flat.model.members.size(), 13u);
    EXPECT_EQ(flat.model.nodes.size(), 9u);

    // The same over the limits: a grid of 2 x 30 x 30 triangles with the line; the fit keeps the line.
    Mesh grid;
    const int n = 31;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) grid.points.push_back({double(i), double(j), std::sin(i * 0.3) * std::cos(j * 0.2) * 3});
    for (uint32_t i = 0; i + 1 < n; ++i)
        for (uint32_t j = 0; j + 1 < n; ++j) {
            uint32_t a = i * n + j;
            grid.faceCorners.insert(grid.faceCorners.end(), {a, a + 1, a + n + 1, a, a + n + 1, a + n});
            grid.faceSizes.insert(grid.faceSizes.end(), {3, 3});
        }
    grid.points.push_back({-20, -20, 40});
    grid.lines.push_back({0, grid.points.size() - 1});
    ImportOptions fit;
    fit.fit = true;
    ImportResult fitted = wireMesh(grid, "grid", fit);
    ASSERT_TRUE(fitted.ok) << fitted.error;
    EXPECT_TRUE(fitted.fit.fitted);
    EXPECT_EQ(fitted.fit.grid, 0);
    EXPECT_LE(fitted.model.members.size(), wireMemberLimit);
    EXPECT_GE(fitted.model.members.size(), wireMemberLimit * 9 / 10);
    // the line's far end is the one node at the top corner
    int32_t top = 0;
    for (const WireNode& node : fitted.model.nodes) top = std::max(top, node.z);
    size_t atTop = 0;
    for (const WireNode& node : fitted.model.nodes) atTop += node.z == top;
    EXPECT_EQ(atTop, 1u);
    EXPECT_NE(fitReportText(fitted.fit).find("simplified 1800 triangles to "), std::string::npos);
}

namespace {

// A mesh written to a folder and imported; the model file parsed.
ParsedModel imported(const std::string& dir, const std::string& name, const std::string& text,
                     std::vector<std::string> args, std::string* err = nullptr) {
    writeFile(dir + "/" + name, text);
    args.insert(args.begin(), {name, "-o", name + ".xxx"});
    RunResult run = runProgram(importer, args, dir, {});
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    if (err) *err = run.err;
    return parseModelFile(readFile(dir + "/" + name + ".xxx"));
}

// The legs from the node where three legs meet, each at right angles: the node whose
// neighbours each differ from it in one coordinate; as unit steps with the lengths.
std::map<std::string, int> legsOf(const ParsedModel& model) {
    std::map<int, std::set<int>> next;
    for (auto [a, b] : model.members) next[a].insert(b), next[b].insert(a);
    for (const auto& [node, neighbours] : next) {
        const auto& o = model.points[node - 1];
        std::map<std::string, int> legs;
        for (int n : neighbours) {
            const auto& p = model.points[n - 1];
            int differing = 0;
            std::string leg;
            for (int axis = 0; axis < 3; ++axis)
                if (p[axis] != o[axis]) ++differing, leg = std::string(p[axis] > o[axis] ? "+" : "-") + "xyz"[axis];
            if (differing == 1) legs[leg] = std::abs((p[0] - o[0]) + (p[1] - o[1]) + (p[2] - o[2]));
        }
        if (legs.size() == 3) return legs;
    }
    return {};
}

}  // namespace

TEST(ImporterAxes, YUpAndZUpSourcesStandUprightAndUnmirroredInTheViewersFrame) {
    std::string dir = makeTempDir("importer-axes");
    // legs along +X (3), +Y (2), +Z (1)
    const std::string legs = "v 0 0 0\nv 3 0 0\nv 0 2 0\nv 0 0 1\nl 1 2\nl 1 3\nl 1 4\n";
    std::vector<FixtureTriangle> tetrahedron;
    const FixturePoint o{0, 0, 0}, x{3, 0, 0}, y{0, 2, 0}, z{0, 0, 1};
    for (const FixtureTriangle& t : {FixtureTriangle{o, y, x}, {o, x, z}, {o, z, y}, {x, y, z}}) tetrahedron.push_back(t);
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> args;
        std::map<std::string, int> order;  // the legs from longest (3) to shortest (1)
    } cases[] = {
        {"legs.obj", legs, {}, {{"+x", 3}, {"+z", 2}, {"+y", 1}}},
        {"legs.stl", stlText(tetrahedron), {}, {{"+x", 3}, {"-y", 2}, {"+z", 1}}},
        {"legs-z.obj", legs, {"--up", "z"}, {{"+x", 3}, {"-y", 2}, {"+z", 1}}},
        {"legs-y.stl", stlText(tetrahedron), {"--up=y"}, {{"+x", 3}, {"+z", 2}, {"+y", 1}}},
    };
    for (const Case& c : cases) {
        std::map<std::string, int> found = legsOf(imported(dir, c.name, c.text, c.args));
        ASSERT_EQ(found.size(), 3u) << c.name;
        for (const auto& [leg, rank] : c.order) {
            ASSERT_TRUE(found.count(leg)) << c.name << " has no leg " << leg;
            for (const auto& [other, otherRank] : c.order) {
                if (otherRank >= rank) continue;
                EXPECT_GT(found[leg], found[other]) << c.name << ": " << leg << " " << other;
            }
        }
    }
}

TEST(ImporterEdges, FlatFacesAreDrawnByTheirEdgesAndBordersAlone) {
    std::string dir = makeTempDir("importer-edges");
    // a cube whose faces are grids of 8 x 8 quads of triangles: its twelve edges, one member each
    ParsedModel cube = imported(dir, "cube.stl", stlText(tessellatedCube(8)), {});
    EXPECT_EQ(cube.nodes, 8u);
    EXPECT_EQ(cube.members.size(), 12u);
    for (auto [a, b] : cube.members) {
        const auto &p = cube.points[a - 1], &q = cube.points[b - 1];
        int shared = (p[0] == q[0]) + (p[1] == q[1]) + (p[2] == q[2]);
        EXPECT_EQ(shared, 2) << "member " << a << "-" << b << " is not on an edge of the cube";
    }
    // a plate with a round hole: the square's sides, the corners, the hole's rims and the facets
    // of its wall; nothing of the rings of quads on the plate's faces
    const int segments = 32;
    std::string text = stlText(plateWithHole(segments));
    ParsedModel plate = imported(dir, "plate.stl", text, {});
    EXPECT_EQ(plate.nodes, 2u * segments + 8);
    EXPECT_EQ(plate.members.size(), 3u * segments + 12);
    int32_t largest = 0;
    for (const auto& p : plate.points) largest = std::max({largest, p[0], p[1]});
    for (auto [a, b] : plate.members) {
        const auto &p = plate.points[a - 1], &q = plate.points[b - 1];
        if (p[2] != q[2]) continue;  // up the wall or a corner
        // in the plate's own units: 4 across, the hole's centre at (2, 2)
        double mx = (p[0] + q[0]) * 2.0 / largest, my = (p[1] + q[1]) * 2.0 / largest;
        bool onSquare = std::min({mx, my, 4 - mx, 4 - my}) < 0.01;
        double fromCentre = std::hypot(mx - 2, my - 2);
        EXPECT_TRUE(onSquare || (fromCentre > 0.98 && fromCentre < 1.01))
            << "member " << a << "-" << b << " lies inside a flat face at " << mx << ", " << my;
    }
    // with --keep-flat the rings' sides are drawn; with --edges features the wall's shallow
    // facets go, the rims and the square stay
    EXPECT_GT(imported(dir, "plate-flat.stl", text, {"--keep-flat"}).members.size(), 10u * segments);
    ParsedModel features = imported(dir, "plate-features.stl", text, {"--edges", "features"});
    EXPECT_EQ(features.nodes, 2u * segments + 8);
    EXPECT_EQ(features.members.size(), 2u * segments + 12);
    EXPECT_EQ(imported(dir, "plate-10.stl", text, {"--edges=features=10"}).members.size(), 3u * segments + 12);
}

TEST(ImporterEdges, TriangulateAddsTheDiagonalsThatCloseFacesWithinTheLimits) {
    std::string dir = makeTempDir("importer-triangulate");
    ParsedModel quads = imported(dir, "cube.obj", cubeObjText, {});
    EXPECT_EQ(quads.members.size(), 12u);
    EXPECT_EQ(memberTriangles(quads), 0u);
    ParsedModel triangles = imported(dir, "cube-t.obj", cubeObjText, {"--triangulate"});
    EXPECT_EQ(triangles.nodes, 8u);
    EXPECT_EQ(triangles.members.size(), 18u);
    EXPECT_EQ(memberTriangles(triangles), 12u);
    // a fine grid of quads: its diagonals as many as the member limit leaves room for
    std::string grid;
    const int n = 20;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) grid += "v " + std::to_string(i) + " 0 " + std::to_string(j) + "\n";
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            int a = i * n + j + 1;
            grid += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + n + 1) + " " +
                    std::to_string(a + n) + "\n";
        }
    ParsedModel filled = imported(dir, "grid.obj", grid, {"--keep-flat", "--triangulate"});
    EXPECT_EQ(filled.nodes, 400u);
    EXPECT_EQ(filled.members.size(), wireMemberLimit);
}

TEST(ImporterFit, SeamsAHairApartAreWeldedAndTinyPartsLeftOutBeforeSimplifying) {
    std::string dir = makeTempDir("importer-hard");
    // a sphere whose every triangle has corners of its own, each moved by a millionth
    std::string sphere = sphereStl(24, 48), seamy;
    std::istringstream lines(sphere);
    std::string line;
    int corner = 0;
    while (std::getline(lines, line)) {
        double x, y, z;
        if (std::sscanf(line.c_str(), "vertex %lf %lf %lf", &x, &y, &z) == 3) {
            double jitter = ((corner++ % 7) - 3) * 3e-7;
            std::ostringstream moved;
            moved.precision(12);
            moved << "vertex " << x + jitter << " " << y - jitter << " " << z + jitter;
            line = moved.str();
        }
        seamy += line + "\n";
    }
    // a sphere with a hundred grains of dust on it
    std::vector<FixtureTriangle> dust;
    for (int k = 0; k < 100; ++k) {
        double a = k * 0.7, b = k * 0.3, s = 0.005;
        FixturePoint o{1.1 * std::cos(a) * std::cos(b), 1.1 * std::sin(a) * std::cos(b), 1.1 * std::sin(b)};
        FixturePoint x{o[0] + s, o[1], o[2]}, y{o[0], o[1] + s, o[2]}, z{o[0], o[1], o[2] + s};
        for (const FixtureTriangle& t : {FixtureTriangle{o, y, x}, {o, x, z}, {o, z, y}, {x, y, z}}) dust.push_back(t);
    }
    std::string dusty = sphere.substr(0, sphere.rfind("endsolid")) + stlText(dust).substr(std::strlen("solid fixture\n"));
    struct Case {
        const char* name;
        const std::string& text;
        const char* note;
    } cases[] = {
        {"seamy.stl", seamy, " points a hair apart one"},
        {"dusty.stl", dusty, "; left out 100 parts under 1 % of its size"},
    };
    for (const Case& c : cases) {
        std::string err;
        ParsedModel model = imported(dir, c.name, c.text, {"--fit"}, &err);
        EXPECT_NE(err.find(c.note), std::string::npos) << err;
        EXPECT_EQ(err.find("clustering"), std::string::npos) << err;
        EXPECT_GE(model.members.size(), wireMemberLimit * 9 / 10) << err;
        EXPECT_LT(reportedError(err), 3) << err;
    }
}

TEST(ImporterFit, HalvesWoundOppositeWaysAndAHairApartAreTurnedOneWayOnceWelded) {
    // A sphere whose lower half writes the equator again a millionth higher: apart as read, one
    // once the near points are welded. Wound the other way, that half must be turned over after
    // the weld too, and the sphere simplified as when both halves run alike.
    auto sphere = [](bool lowerTurned) {
        const int rings = 24, segments = 48;
        auto point = [&](int r, int s, bool lower) {
            double theta = M_PI * r / rings, phi = 2 * M_PI * (s % segments) / segments;
            double nudge = lower && r == rings / 2 ? 1e-6 : 0;
            return std::array<float, 3>{float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                                        float(std::cos(theta) + nudge)};
        };
        std::vector<std::array<float, 9>> triangles;
        auto add = [&](int r0, int s0, int r1, int s1, int r2, int s2, bool lower) {
            auto a = point(r0, s0, lower), b = point(r1, s1, lower), c = point(r2, s2, lower);
            if (lower && lowerTurned) std::swap(b, c);
            triangles.push_back({a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
        };
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s) {
                bool lower = r >= rings / 2;
                if (r > 0) add(r, s, r + 1, s, r, s + 1, lower);
                if (r + 1 < rings) add(r, s + 1, r + 1, s, r + 1, s + 1, lower);
            }
        return binaryStl(triangles, uint32_t(triangles.size()));
    };
    std::string dir = makeTempDir("importer-halves"), alikeErr, turnedErr;
    imported(dir, "alike.stl", sphere(false), {"--fit"}, &alikeErr);
    imported(dir, "turned.stl", sphere(true), {"--fit"}, &turnedErr);
    EXPECT_NE(alikeErr.find(" points a hair apart one"), std::string::npos) << alikeErr;
    EXPECT_EQ(turnedErr.find("clustering"), std::string::npos) << turnedErr;
    ASSERT_NE(turnedErr.find(": simplified"), std::string::npos) << turnedErr;
    EXPECT_EQ(turnedErr.substr(turnedErr.find(": simplified")), alikeErr.substr(alikeErr.find(": simplified")));
    auto afterTitle = [](const std::string& file) { return file.substr(file.find('\n', file.find('\n') + 1)); };
    EXPECT_EQ(afterTitle(readFile(dir + "/turned.stl.xxx")), afterTitle(readFile(dir + "/alike.stl.xxx")));
}
