// make-examples: writes the example models of the viewer, one folder each with its object.xxx:
// a cube, a triangulated sphere (for the hidden-line picture) and a ring truss at the
// viewer's full limits of 400 nodes and 800 members.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "importer/wire_model.h"
#include "pc/core/file_policy.h"

namespace {

const char usageText[] =
    "usage: make-examples DIRECTORY\n"
    "\n"
    "Writes the example models into DIRECTORY/cube, DIRECTORY/triangles and\n"
    "DIRECTORY/truss, each as object.xxx (existing files are replaced).\n";

struct Point {
    double x, y, z;
};

struct Edge {
    int a, b;  // node numbers from 1
};

struct Example {
    const char* name;
    const char* title;
    std::vector<Point> nodes;  // file units, all coordinates 0 or more
    std::vector<Edge> members;
};

// The seven real fields of a node (restraints in x, y, z, loads in x, y, z, temperature) and
// the six of a member (area, modulus, density, three end releases): the viewer skips them.
std::string nodeFields(int number) {
    bool restrained = number == 1;
    char text[96];
    std::snprintf(text, sizeof text, "%s, %s, %s, 0.0, -%d.5, 0.0, 2.0E1", restrained ? "1.0" : "0.0",
                  restrained ? "1.0" : "0.0", restrained ? "1.0" : "0.0", number % 10);
    return text;
}

std::string memberFields(int number) {
    char text[96];
    std::snprintf(text, sizeof text, "%d.25, 2.1e5, 7.85E-3, 0, 0, .0", 10 + number % 5);
    return text;
}

std::string formatExample(const Example& example) {
    WireModel model;
    ModelFileText text;
    text.title = example.title;
    text.legend = "x, y, z, 3 restraints, 3 loads, temperature; members: start, end, area, modulus, density, 3 releases";
    for (size_t i = 0; i < example.nodes.size(); ++i) {
        const Point& p = example.nodes[i];
        model.nodes.push_back({static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y)),
                               static_cast<int32_t>(std::lround(p.z))});
        text.nodeFields.push_back(nodeFields(static_cast<int>(i) + 1));
    }
    for (size_t i = 0; i < example.members.size(); ++i) {
        model.members.push_back({example.members[i].a, example.members[i].b});
        text.memberFields.push_back(memberFields(static_cast<int>(i) + 1));
    }
    return formatModelFile(model, text);
}

Example makeCube() {
    constexpr double side = 1400;
    Example cube{"cube", "Cube of 8 nodes and 12 members", {}, {}};
    for (int corner = 0; corner < 8; ++corner) {
        cube.nodes.push_back({corner & 1 ? side : 0, corner & 2 ? side : 0, corner & 4 ? side : 0});
    }
    // Each edge joins two corners whose numbers differ in one bit.
    for (int corner = 0; corner < 8; ++corner) {
        for (int bit : {1, 2, 4}) {
            if (!(corner & bit)) cube.members.push_back({corner + 1, (corner | bit) + 1});
        }
    }
    return cube;
}

// An icosahedron split twice into four: 162 nodes, 480 members, 320 triangles.
Example makeTriangles() {
    constexpr double radius = 1200;
    constexpr int splits = 2;
    const double g = (1 + std::sqrt(5.0)) / 2;
    std::vector<Point> points = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0}, {0, -1, g},  {0, 1, g},
                                 {0, -1, -g}, {0, 1, -g}, {g, 0, -1},  {g, 0, 1},  {-g, 0, -1}, {-g, 0, 1}};
    std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int split = 0; split < splits; ++split) {
        std::map<std::pair<int, int>, int> middles;
        auto middle = [&](int a, int b) {
            auto key = std::minmax(a, b);
            auto found = middles.find(key);
            if (found != middles.end()) return found->second;
            const Point& p = points[a];
            const Point& q = points[b];
            points.push_back({(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2});
            return middles[key] = static_cast<int>(points.size()) - 1;
        };
        std::vector<std::array<int, 3>> finer;
        for (const auto& [a, b, c] : faces) {
            int ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
            finer.push_back({a, ab, ca});
            finer.push_back({b, bc, ab});
            finer.push_back({c, ca, bc});
            finer.push_back({ab, bc, ca});
        }
        faces = finer;
    }
    Example sphere{"triangles", "Sphere of 320 triangles: 162 nodes, 480 members", {}, {}};
    for (const Point& p : points) {
        double length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        sphere.nodes.push_back(
            {radius + radius * p.x / length, radius + radius * p.y / length, radius + radius * p.z / length});
    }
    std::map<std::pair<int, int>, bool> taken;
    for (const auto& face : faces) {
        for (int k = 0; k < 3; ++k) {
            auto key = std::minmax(face[k], face[(k + 1) % 3]);
            if (taken[key]) continue;
            taken[key] = true;
            sphere.members.push_back({face[k] + 1, face[(k + 1) % 3] + 1});
        }
    }
    return sphere;
}

// A ring of 100 square bays: four chords all round and one diagonal in each face of each bay.
Example makeTruss() {
    constexpr int bays = 100;
    constexpr double ringRadius = 1100, halfDepth = 100, pi = 3.14159265358979323846;
    Example truss{"truss", "Ring truss of 100 bays: 400 nodes, 800 members", {}, {}};
    // The four corners of a bay's square section: outward offset in the ring's plane, and height.
    constexpr double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int bay = 0; bay < bays; ++bay) {
        double angle = 2 * pi * bay / bays;
        for (const auto& [out, up] : corners) {
            double r = ringRadius + out * halfDepth;
            truss.nodes.push_back({ringRadius + halfDepth + r * std::cos(angle),
                                   ringRadius + halfDepth + r * std::sin(angle), halfDepth + up * halfDepth});
        }
    }
    auto node = [](int bay, int corner) { return (bay % bays) * 4 + corner + 1; };
    for (int bay = 0; bay < bays; ++bay) {
        for (int corner = 0; corner < 4; ++corner) truss.members.push_back({node(bay, corner), node(bay + 1, corner)});
        for (int corner = 0; corner < 4; ++corner) {
            truss.members.push_back({node(bay, corner), node(bay + 1, (corner + 1) % 4)});
        }
    }
    return truss;
}

bool makeDirectory(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

bool writeExample(const std::string& directory, const Example& example) {
    std::string folder = directory + "/" + example.name;
    if (!makeDirectory(folder)) {
        std::fprintf(stderr, "make-examples: cannot create %s: %s\n", shownPath(folder).c_str(), std::strerror(errno));
        return false;
    }
    std::string path = folder + "/object.xxx";
    std::string text = formatExample(example);
    std::string reason;
    if (writeFileWhole(path, text, reason)) return true;
    std::fprintf(stderr, "make-examples: cannot write %s: %s\n", shownPath(path).c_str(), reason.c_str());
    return false;
}

}  // namespace

int runMakeExamples(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(usageText, stderr);
        return 2;
    }
    std::string directory = argv[1];
    if (!makeDirectory(directory)) {
        std::fprintf(stderr, "make-examples: cannot create %s: %s\n", shownPath(directory).c_str(), std::strerror(errno));
        return 1;
    }
    for (const Example& example : {makeCube(), makeTriangles(), makeTruss()}) {
        if (!writeExample(directory, example)) return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    std::signal(SIGXFSZ, SIG_IGN);  // a file size limit is a write error, never the end of the program
    try {
        return runMakeExamples(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("make-examples: out of memory\n", stderr);  // the last line of defence: the readers bound what they take
        return 1;
    }
}
