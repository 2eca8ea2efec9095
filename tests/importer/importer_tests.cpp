// The mesh importer as a library and as morvex-import: bounded reading of hostile meshes,
// clear errors, and the fit by simplification.
#include <gtest/gtest.h>
#include <sys/resource.h>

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
    std::vector<std::pair<int, int>> members;
};

ParsedModel parseModelFile(const std::string& text) {
    std::istringstream in(text);
    ParsedModel model;
    size_t members = 0;
    char comma;
    in >> model.nodes >> comma >> members;
    std::string line;
    for (size_t i = 0; i < 3 + model.nodes; ++i) std::getline(in, line);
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
    struct Case {
        const char* mesh;
        const char* message;
    } cases[] = {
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

// The address sanitizer ends the program itself when an allocation fails, so only a plain build sees std::bad_alloc.
TEST(ImporterBounds, AMeshThatTheMemoryLeftCannotHoldIsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reports a failed allocation instead of throwing";
#else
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
    rlimit saved;
    getrlimit(RLIMIT_AS, &saved);
    rlimit bounded = saved;
    bounded.rlim_cur = 120u << 20;
    setrlimit(RLIMIT_AS, &bounded);  // the child inherits it; this process is small
    RunResult run = runProgram(importer, {"grid.obj", "-o", "out.xxx", "--fit"}, dir, {});
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("out of memory"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("bad_alloc"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    std::filesystem::remove(dir + "/grid.obj");
#endif
}

TEST(ImporterBounds, CoordinatesThatAreNotNumbersAndMeshesWithNothingToDrawAreErrors) {
    std::string dir = makeTempDir("importer-errors");
    writeFile(dir + "/nan.obj", "# corner\nv 0 0 0\nv 1 0 0\nv nan 1 0\nf 1 2 3\n");
    writeFile(dir + "/huge.obj", "v 0 0 0\nv 1 0 1e999\nv 0 1 0\nf 1 2 3\n");
    writeFile(dir + "/inf.ply",
              "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
              "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n-inf 0 0\n0 1 0\n3 0 1 2\n");
    writeFile(dir + "/nan.stl", binaryStl({{0, 0, 0, 1, 0, 0, 0, NAN, 0}}, 1));
    writeFile(dir + "/points.obj", "v 0 0 0\nv 1 0 0\np 1 2\n");
    writeFile(dir + "/one-point.obj", "v 1 1 1\nv 1 1 1\nv 1 1 1\nf 1 2 3\n");
    struct Case {
        const char* mesh;
        const char* message;
    } cases[] = {
        {"nan.obj", "nan.obj line 4: the coordinate nan is not a finite number"},
        {"huge.obj", "huge.obj line 2: the coordinate 1e999 is not a finite number"},
        {"inf.ply", "inf.ply line 11: the coordinate -inf is not a finite number"},
        {"nan.stl", "nan.stl: vertex 3 has a coordinate that is not a finite number"},
        {"points.obj", "points.obj holds only points, no faces or lines to draw"},
        {"one-point.obj", "one-point.obj: every edge has zero length; there is nothing to draw"},
    };
    for (const Case& c : cases) {
        RunResult run = runProgram(importer, {c.mesh, "-o", "out.xxx"}, dir, {});
        EXPECT_EQ(run.status, 1) << c.mesh;
        EXPECT_EQ(run.err, "morvex-import: " + std::string(c.message) + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir + "/out.xxx")) << c.mesh;
    }
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"--fast"}, {"a.obj", "b.obj"}, {"nan.obj", "-o"}}) {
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
    RunResult run = runProgram(importer, {"sphere.stl", "-o", "sphere.xxx", "--fit"}, dir, {});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("morvex-import: simplified 9024 triangles to "), std::string::npos) << run.err;
    ParsedModel model = parseModelFile(readFile(dir + "/sphere.xxx"));
    size_t members = model.members.size();
    EXPECT_LE(model.nodes, wireNodeLimit);
    EXPECT_LE(members, wireMemberLimit);
    EXPECT_TRUE(model.nodes >= wireNodeLimit * 9 / 10 || members >= wireMemberLimit * 9 / 10)
        << model.nodes << " nodes, " << members << " members";
    // A closed surface of V nodes and E members has E - V + 2 triangles; each is one of members.
    EXPECT_GE(memberTriangles(model), members - model.nodes + 2);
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
    EXPECT_GE(memberTriangles(model) * 3, members * 2) << members << " members";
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
    EXPECT_EQ(wireMesh(cube, "cube", {}).model.members.size(), 19u);
    ImportResult flat = wireMesh(cube, "cube", {.fit = false, .dropFlatEdges = true});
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
    ImportResult fitted = wireMesh(grid, "grid", {.fit = true, .dropFlatEdges = false});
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
