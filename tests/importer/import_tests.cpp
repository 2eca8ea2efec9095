/*
 * Tests the way from a mesh to a wire model file at three depths. Meshes built in memory go
 * straight to the model builder, its grid fitting, its counting, the weld of near points and the
 * text formatter. Small mesh files written to a temporary folder go through the morvex-import
 * program, whose exit status, output and messages are compared. Last, the viewer runs on models
 * that the importer has just written, and the lines in its trace are counted and checked against
 * the viewport.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>

#include "tests/test_support.h"
#include "importer/mesh_import.h"
#include "importer/mesh_parts.h"
#include "tests/reference/reference_wire_model.h"

namespace {

const std::string importer = std::string(TOOLS_DIR) + "/morvex-import";

// A unit cube as a mesh: eight corners, six square faces.
MeshEdges cubeMesh() {
    MeshEdges mesh;
    // The bits of i are the coordinates: corner 5 is binary 101, so x = 1, y = 0, z = 1.
    for (int i = 0; i < 8; ++i) mesh.points.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
    // Neighbours in a row differ in one bit, so the four sides run along cube edges: 0, 1, 3, 2
    // goes round the square, while 0, 1, 2, 3 would cross it from 1 to 2.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& face : faces)
        for (int s = 0; s < 4; ++s) mesh.edges.push_back({size_t(face[s]), size_t(face[(s + 1) % 4])});
    return mesh;
}

// OBJ counts vertices from 1, and the corners here go round each square, so their order is not
// that of cubeMesh.
const char cubeObj[] =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "f 1 2 3 4\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

}  // namespace

TEST(WireModel, SharedEdgesOnceAndCoordinatesFromZero) {
    WireModel model = buildWireModel(cubeMesh(), 1);
    EXPECT_EQ(model.nodes.size(), 8u);
    EXPECT_EQ(model.members.size(), 12u);  // 24 face sides, each edge shared by two faces
    int32_t low = 1 << 30, high = 0;
    for (const WireNode& n : model.nodes) {
        low = std::min({low, n.x, n.y, n.z});
        high = std::max({high, n.x, n.y, n.z});
    }
    EXPECT_EQ(low, 0);
    // 2400 / sqrt(3) is 1385.64, which rounds to 1386.
    EXPECT_EQ(high, 1386);  // the diagonal of 2400 units over the three axes
}

TEST(WireModel, ZeroLengthEdgesAndMergedPointsAreDropped) {
    MeshEdges mesh;
    // Points 0 and 3 coincide, as do 1 and 2. Of the edges, 1-2, 3-0 and 0-0 then have no length,
    // and 2-3 is 0-1 run backwards, so one member is left. Members number their nodes from 1.
    mesh.points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {0, 0, 0}};
    mesh.edges = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 0}};
    WireModel model = buildWireModel(mesh, 1);
    ASSERT_EQ(model.nodes.size(), 2u);
    ASSERT_EQ(model.members.size(), 1u);
    EXPECT_EQ(model.members[0].start, 1);
    EXPECT_EQ(model.members[0].end, 2);
}

TEST(WireModel, FittingGrowsTheGridUntilTheLimitsHold) {
    MeshEdges mesh;  // a 40 x 40 grid of squares: 1600 nodes, 3120 edges
    const int n = 40;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) mesh.points.push_back({double(i), double(j), 0});
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Edges go only forward along j and i, so none repeats: 40 * 39 in each direction,
            // 3120 in all.
            if (j + 1 < n) mesh.edges.push_back({size_t(i * n + j), size_t(i * n + j + 1)});
            if (i + 1 < n) mesh.edges.push_back({size_t(i * n + j), size_t((i + 1) * n + j)});
        }
    WireModel model = buildWireModel(mesh, 1);
    EXPECT_EQ(model.nodes.size(), 1600u);
    // The model built at grid 1 is over the limits; fitting replaces it in place and returns the
    // grid it settled on.
    int grid = fitWireModel(mesh, model);
    EXPECT_GT(grid, 1);
    EXPECT_LE(model.nodes.size(), wireNodeLimit);
    EXPECT_LE(model.members.size(), wireMemberLimit);
    // Without a lower bound, a fit that collapsed the mesh to almost nothing would pass.
    EXPECT_GT(model.members.size(), 100u);
}

// The builder against the plain one: the same nodes in the same order, the same members, and
// the counts alone the same; on edges that repeat, reverse, fall on one point after snapping,
// and on points that most edges leave unused.
TEST(WireModel, BuilderMatchesThePlainMapAndSetOne) {
    struct Case {
        const char* name;
        int points, edges;
        double spread;  // coordinates from 0 up to this; small ones make many points snap together
        int grid;
    };
    // The last case has axes of up to 1.5e308, so the diagonal of its box is about 2.6e308 and
    // overflows a double, whose largest value is about 1.8e308. The case with spread 0 puts all
    // ten points in one place, which leaves no extent to scale by.
    const Case cases[] = {{"dense, coarse", 300, 2000, 3, 1},    {"dense, fine", 2000, 6000, 1e6, 1},
                          {"sparse", 20000, 500, 50, 1},        {"on a grid", 3000, 9000, 100, 7},
                          {"one point", 10, 40, 0, 1},          {"tiny", 500, 1500, 1e-9, 1},
                          {"a diagonal past the largest double", 500, 1500, 1.5e308, 1}};
    for (const Case& c : cases) {
        // The seed is fixed and starts again for each case, so adding or moving a case does not
        // change the numbers that the others draw.
        std::mt19937 random(29);
        std::uniform_real_distribution<double> coordinate(0, c.spread);
        std::uniform_int_distribution<size_t> point(0, size_t(c.points) - 1);
        MeshEdges mesh;
        for (int i = 0; i < c.points; ++i) mesh.points.push_back({coordinate(random), coordinate(random), coordinate(random)});
        for (int i = 0; i < c.edges; ++i) {
            // Every fifth edge joins a point to itself, and below every seventh is added again in
            // reverse, so both kinds of edge to drop occur in all the cases.
            size_t a = point(random), b = i % 5 == 0 ? a : point(random);
            mesh.edges.push_back({a, b});
            if (i % 7 == 0) mesh.edges.push_back({b, a});
        }
        WireModel fast = buildWireModel(mesh, c.grid), plain = buildWireModelDirect(mesh, c.grid);
        // The sizes must match before the loops below, which index both models by the size of the
        // fast one.
        ASSERT_EQ(fast.nodes.size(), plain.nodes.size()) << c.name;
        ASSERT_EQ(fast.members.size(), plain.members.size()) << c.name;
        for (size_t i = 0; i < fast.nodes.size(); ++i) {
            const WireNode &f = fast.nodes[i], &p = plain.nodes[i];
            ASSERT_TRUE(f.x == p.x && f.y == p.y && f.z == p.z) << c.name << " node " << i;
        }
        for (size_t i = 0; i < fast.members.size(); ++i)
            ASSERT_TRUE(fast.members[i].start == plain.members[i].start && fast.members[i].end == plain.members[i].end)
                << c.name << " member " << i;
        // countWireModel takes no grid, so its counts are comparable only with a model built at
        // grid 1.
        if (c.grid == 1) {
            WireCounts counts = countWireModel(mesh.points, mesh.edges);
            EXPECT_EQ(counts.nodes, plain.nodes.size()) << c.name;
            EXPECT_EQ(counts.members, plain.members.size()) << c.name;
        }
    }
}

// Points far apart on a lattice stay apart, however their cells fall in the weld's table, while
// thousands a hair apart in one spot become one point; a triangle of those goes, one of the
// lattice stays, renumbered.
TEST(NearWeld, PointsAHairApartBecomeOneAndPointsApartStay) {
    Welded welded;
    const int side = 40, cluster = 3000;
    // 64,000 points with 1/39, about 0.026, between neighbours. Point (i, j, k) has the index (i *
    // 40 + j) * 40 + k.
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            for (int k = 0; k < side; ++k) welded.points.push_back({i / 39.0, j / 39.0, k / 39.0});
    const uint32_t firstOfCluster = uint32_t(welded.points.size());
    for (int c = 0; c < cluster; ++c) {
        double hair = c * 1e-9;  // the whole cluster spans well under half of a cell of 1.7e-5
        // Half steps of the lattice put the cluster in the middle of a lattice cube, about 0.013
        // from the nearest lattice plane on each axis and so out of reach of the weld.
        welded.points.push_back({10.5 / 39 + hair, 20.5 / 39 - hair, 30.5 / 39 + hair});
    }
    // positions holds the same points as floats, three to a point and in the same order; the weld
    // has to shrink both lists together.
    for (const MeshPoint& p : welded.points)
        welded.positions.insert(welded.positions.end(), {float(p.x), float(p.y), float(p.z)});
    welded.triangles = {firstOfCluster, firstOfCluster + 1, firstOfCluster + 2, 0, 1, side};
    // The order matters: the turning is worked out from the sides, and both describe the triangles
    // as numbered before the weld. Once the weld has renumbered them, neither fits the triangles
    // any more.
    const SideList sides = sortedSides(welded.triangles, welded.points.size());
    const Turning turning = orientTriangles(welded.triangles, sides);
    // The result counts the points merged away: 3000 become one, so 2999.
    EXPECT_EQ(weldNearPoints(welded, sides, turning), size_t(cluster - 1));
    EXPECT_EQ(welded.points.size(), size_t(side * side * side + 1));
    EXPECT_EQ(welded.positions.size(), 3 * welded.points.size());
    // The lattice comes before the cluster, so its points keep their numbers.
    EXPECT_EQ(welded.triangles, (std::vector<uint32_t>{0, 1, uint32_t(side)}));
    // The point that stays is the first of the cluster, where hair is 0, so an exact comparison
    // holds.
    EXPECT_EQ(welded.points.back().x, 10.5 / 39);
}

TEST(WireModel, FileHasCountsTwoTextLinesAndRealFields) {
    WireModel model{{{0, 0, 0}, {5, 6, 7}}, {{1, 2}}};
    // A line break in the title would push all later lines down by one, so it becomes a question
    // mark, as does the control character.
    EXPECT_EQ(formatWireModel(model, "bad\nname\x01"),
              "2, 1\n"
              "bad?name?\n"
              "Nodes: x, y, z and seven unused numbers; members: two node numbers and six unused numbers\n"
              "0, 0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n"
              "5, 6, 7, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n"
              "1, 2, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n");
}

TEST(MorvexImport, FormatsAndErrors) {
    std::string dir = makeTempDir("import-formats");
    writeFile(dir + "/cube.obj", cubeObj);
    writeFile(dir + "/lines.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\n");
    writeFile(dir + "/square.off", "OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n");
    writeFile(dir + "/square.ply",
              "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
              "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n"
              "4 0 1 2 3\n");
    writeFile(dir + "/tri.stl",
              "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
              "endfacet\nendsolid t\n");
    // A binary STL is an 80-byte header, a 32-bit count and 50 bytes a triangle: normal, three
    // corners and a 16-bit attribute. The numbers are little-endian, and put32 and putFloat copy
    // the host's byte order.
    std::string binary(80, '\0');
    auto put32 = [&](uint32_t v) { binary.append(reinterpret_cast<const char*>(&v), 4); };
    auto putFloat = [&](float v) { binary.append(reinterpret_cast<const char*>(&v), 4); };
    put32(1);
    for (float v : {0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) putFloat(v);
    binary.append(2, '\0');
    writeFile(dir + "/tri-binary.stl", binary);
    writeFile(dir + "/garbage.obj", "this is not a mesh\n");

    struct Case {
        const char* mesh;
        int status;
        const char* out;  // expected standard output, or the start of the error
    } cases[] = {
        {"cube.obj", 0, "out.xxx: 8 nodes, 12 members\n"},
        {"lines.obj", 0, "out.xxx: 3 nodes, 2 members\n"},
        {"square.off", 0, "out.xxx: 4 nodes, 4 members\n"},
        {"square.ply", 0, "out.xxx: 4 nodes, 4 members\n"},
        {"tri.stl", 0, "out.xxx: 3 nodes, 3 members\n"},
        {"tri-binary.stl", 0, "out.xxx: 3 nodes, 3 members\n"},
        {"garbage.obj", 1, "morvex-import: garbage.obj holds no faces or lines"},
        {"missing.obj", 1, "morvex-import: cannot read missing.obj"},
    };
    // The successful cases all write out.xxx in the same folder, so a file named with -o may be
    // replaced, unlike the default one in the next test. Standard output must match in full, an
    // error only in its beginning.
    for (const Case& c : cases) {
        RunResult run = runProgram(importer, {c.mesh, "-o", "out.xxx"}, dir, {});
        EXPECT_EQ(run.status, c.status) << c.mesh << ": " << run.err;
        if (c.status == 0)
            EXPECT_EQ(run.out, c.out) << c.mesh;
        else
            EXPECT_EQ(run.err.rfind(c.out, 0), 0u) << c.mesh << ": " << run.err;
    }
}

TEST(MorvexImport, NeverOverwritesTheDefaultModelAndRefusesOversizedMeshes) {
    std::string dir = makeTempDir("import-safety");
    writeFile(dir + "/cube.obj", cubeObj);
    writeFile(dir + "/object.xxx", "my own model\n");
    RunResult run = runProgram(importer, {"cube.obj"}, dir, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(dir + "/object.xxx"), "my own model\n");

    std::string grid;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j) grid += "v " + std::to_string(i) + " " + std::to_string(j) + " 0\n";
    for (int i = 0; i + 1 < 30; ++i)
        for (int j = 0; j + 1 < 30; ++j) {
            // OBJ numbers from 1, and a row has 30 points: the first face is 1, 2, 32, 31, round
            // the square.
            int a = i * 30 + j + 1;
            grid += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + 31) + " " +
                    std::to_string(a + 30) + "\n";
        }
    writeFile(dir + "/grid.obj", grid);
    // a flat grid is drawn by its outline, unless its inner edges are kept
    run = runProgram(importer, {"grid.obj", "-o", "grid.xxx", "--keep-flat"}, dir, {});
    // 30 * 30 nodes and 2 * 30 * 29 = 1740 members are over the limits; without --fit that is an
    // error and leaves no file behind.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("900 nodes and 1740 members"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/grid.xxx"));
    run = runProgram(importer, {"grid.obj", "-o", "grid.xxx"}, dir, {});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "grid.xxx: 4 nodes, 4 members\n");
    run = runProgram(importer, {"grid.obj", "-o", "grid.xxx", "--fit", "--keep-flat"}, dir, {});
    EXPECT_EQ(run.status, 0) << run.err;
    // 29 * 29 squares of two triangles each make 1682. The report of the fit goes to standard
    // error even though the run succeeds.
    EXPECT_NE(run.err.find("simplified 1682 triangles"), std::string::npos) << run.err;
}

namespace {

// The lines of the viewer's first frame: the line calls between the first two frame delays.
std::vector<std::array<int, 4>> firstFrameLines(const std::string& trace) {
    std::vector<std::array<int, 4>> lines;
    std::istringstream in(trace);
    std::string text;
    int delays = 0;
    while (std::getline(in, text)) {
        // The counter moves only on delay lines, as the left side of the && is tested first. Lines
        // drawn before the first delay are passed over, and with no second delay the reading runs
        // to the end of the trace.
        if (text.rfind("delay ", 0) == 0 && ++delays == 2) break;
        std::array<int, 4> l{};
        if (delays == 1 && std::sscanf(text.c_str(), "line %d %d %d %d", &l[0], &l[1], &l[2], &l[3]) == 4)
            lines.push_back(l);
    }
    return lines;
}

}  // namespace

TEST(MorvexImport, WrittenModelsLoadInTheViewerWithTheReportedMembersInView) {
    std::string dir = makeTempDir("import-roundtrip");
    writeFile(dir + "/cube.obj", cubeObj);
    // The polyline gives three members and the triangle three more, but they share 1-2, which
    // leaves five.
    writeFile(dir + "/lines.obj", "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 1\nl 1 2 3 4\nf 1 2 4\n");
    // The corner at z = 0.5 bends the two triangles along their common edge. Were they in one
    // plane, that edge would be left out as flat and only four members would remain.
    writeFile(dir + "/tri.stl",
              "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
              "endfacet\nfacet normal 0 0 1\nouter loop\nvertex 1 0 0\nvertex 1 1 0.5\nvertex 0 1 0\nendloop\n"
              "endfacet\nendsolid t\n");
    writeFile(dir + "/script.txt", "key Enter\nkey Esc\n");
    struct Case {
        const char* mesh;
        size_t members;
    } cases[] = {{"cube.obj", 12}, {"lines.obj", 5}, {"tri.stl", 5}};
    for (const Case& c : cases) {
        // Each mesh has a folder of its own because the importer runs without -o: it writes its
        // default file, which it refuses to overwrite, and the viewer, started there without
        // arguments, loads it.
        std::string model = dir + "/" + c.mesh + ".d";
        std::filesystem::create_directories(model);
        RunResult import = runProgram(importer, {"../" + std::string(c.mesh)}, model, {});
        ASSERT_EQ(import.status, 0) << import.err;
        // The comma and space before the number keep 5 members from matching 15 members.
        EXPECT_NE(import.out.find(", " + std::to_string(c.members) + " members"), std::string::npos) << import.out;
        RunResult view = runProgram(MORVEX_BIN, {}, model,
                                    {{"PC_VIDEO", "none"},
                                     {"PC_SCRIPT", dir + "/script.txt"},
                                     {"PC_TRACE", model + "/trace.txt"},
                                     {"PC_DISPLAY", model + "/display"}});
        EXPECT_EQ(view.status, 0) << c.mesh << ": " << view.err;
        EXPECT_EQ(view.err, "") << c.mesh;
        auto lines = firstFrameLines(readFile(model + "/trace.txt"));
        // One line call is expected for each member, so a member that is not drawn shows up as a
        // missing line.
        EXPECT_EQ(lines.size(), c.members) << c.mesh;
        for (const auto& l : lines)  // inside the 640x480 drawing viewport, nowhere near its edges
            for (int i = 0; i < 4; i += 2) {
                EXPECT_GT(l[i], 20) << c.mesh;
                EXPECT_LT(l[i], 618) << c.mesh;
                EXPECT_GT(l[i + 1], 20) << c.mesh;
                EXPECT_LT(l[i + 1], 410) << c.mesh;
            }
    }
}
