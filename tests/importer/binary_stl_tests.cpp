// The binary STL read without Assimp against Assimp's own reading, on a table of files at the
// edges of what Assimp takes as binary: the one takes a file only where the other gives exactly
// its mesh, and whatever it leaves reads through the box as before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "importer/binary_stl.h"
#include "importer/mesh_box.h"
#include "tests/test_support.h"

namespace {

using Corners = std::array<float, 9>;

struct StlShape {
    std::vector<Corners> triangles;
    std::string header;   // padded with zeros to 80 bytes
    int64_t countOff;     // claimed count minus the triangles written
    std::string trailing; // bytes after the last triangle
    uint16_t attribute;   // of every triangle
};

StlShape shape(std::vector<Corners> triangles, std::string header = "", int64_t countOff = 0, std::string trailing = "",
               uint16_t attribute = 0) {
    return {std::move(triangles), std::move(header), countOff, std::move(trailing), attribute};
}

std::string binaryStl(const StlShape& shape) {
    std::string data = shape.header;
    data.resize(80, '\0');
    uint32_t count = static_cast<uint32_t>(int64_t(shape.triangles.size()) + shape.countOff);
    data.append(reinterpret_cast<const char*>(&count), 4);
    for (const Corners& t : shape.triangles) {
        const float normal[3] = {0, 0, 1};
        data.append(reinterpret_cast<const char*>(normal), 12);
        data.append(reinterpret_cast<const char*>(t.data()), 36);
        data.append(reinterpret_cast<const char*>(&shape.attribute), 2);
    }
    return data + shape.trailing;
}

const Corners plain = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const Corners other = {0.25f, -1.5f, 2, 3e-3f, 7, -2, 1e6f, 1, 0.1f};
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

// Bit for bit: a coordinate of -0 and one of +0 are different answers.
void expectSameMesh(const Mesh& a, const Mesh& b, const std::string& name) {
    ASSERT_EQ(a.points.size(), b.points.size()) << name;
    const size_t bytes = a.points.size() * sizeof(MeshPoint);
    EXPECT_TRUE(bytes == 0 || std::memcmp(a.points.data(), b.points.data(), bytes) == 0) << name;
    EXPECT_EQ(a.faceCorners, b.faceCorners) << name;
    EXPECT_EQ(a.faceSizes, b.faceSizes) << name;
    EXPECT_EQ(a.lines.size(), b.lines.size()) << name;
    EXPECT_EQ(a.pointPrimitives, b.pointPrimitives) << name;
}

}  // namespace

TEST(BinaryStl, TakesOnlyWhatAssimpReadsAsBinaryAndGivesItsMeshExactly) {
    const std::string dir = makeTempDir("binary-stl");
    std::string solidText = "solid text that an ASCII STL would start with";
    solidText.resize(80, ' ');
    struct Case {
        std::string name;
        StlShape shape;
        bool taken;
    } cases[] = {
        {"plain.stl", shape({plain, other}), true},
        {"upper.STL", shape({plain}), true},
        {"solid.stl", shape({plain, other}, "solid binary"), true},
        {"solid-text.stl", shape({plain}, solidText), true},
        {"colour.stl", shape({plain, other}, "COLOR=\x10\x20\x30\xff", 0, "", 0x8421), true},
        {"signed-zeros.stl", shape({{-0.0f, 0, -0.0f, 1, -0.0f, 0, -0.0f, -0.0f, -0.0f}}), true},
        {"extremes.stl", shape({{3.4e38f, -3.4e38f, 1e-45f, -1e-45f, 1.17e-38f, 0, 0, 1, 0}}), true},
        {"degenerate.stl", shape({{1, 2, 3, 1, 2, 3, 1, 2, 3}, plain}), true},
        {"nan.stl", shape({plain, {0, 0, 0, 1, 0, 0, 0, notANumber, 0}}), false},
        {"inf.stl", shape({{inf, 0, 0, 1, 0, 0, 0, 1, 0}}), false},
        {"minus-inf.stl", shape({plain, plain, {0, 0, 0, 1, 0, 0, 0, 1, -inf}}), false},
        {"empty.stl", shape({}), false},
        {"solid-empty.stl", shape({}, "solid"), false},
        {"trailing.stl", shape({plain}, "", 0, "x"), false},
        {"solid-trailing.stl", shape({plain}, "solid x", 0, "\n"), false},
        {"one-short.stl", shape({plain}, "", 1), false},
        {"one-over.stl", shape({plain, plain}, "", -1), false},
        {"solid-one-over.stl", shape({plain, plain}, "solid", -1), false},
        {"claims-all.stl", shape({plain}, "", 4'000'000'000), false},
        {"ply-header.stl", shape({plain}, "ply\nformat ascii 1.0\n"), false},
        {"stl.obj", shape({plain}), false},
        {".stl", shape({plain}), false},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        writeFile(path, binaryStl(c.shape));
        std::string checkError;
        Mesh fast;
        const bool taken = checkMeshFile(path, checkError) && readPlainBinaryStl(path, fast);
        EXPECT_EQ(taken, c.taken) << c.name;
        if (!taken) {
            EXPECT_TRUE(fast.points.empty() && fast.faceSizes.empty()) << c.name;
        }
        Mesh byAssimp, byBox;
        std::string assimpError, boxError;
        const bool assimpRead = readMesh(path, byAssimp, assimpError);
        const bool boxRead = readMeshInBox(path, {}, byBox, boxError);
        if (taken) {
            EXPECT_TRUE(assimpRead) << c.name << ": " << assimpError;
            expectSameMesh(fast, byAssimp, c.name);
        }
        // What the program gets: the same answer as Assimp's, taken or not.
        EXPECT_EQ(boxRead, assimpRead) << c.name;
        EXPECT_EQ(boxError, assimpError) << c.name;
        if (assimpRead) {
            expectSameMesh(byBox, byAssimp, c.name);
        }
    }
}

TEST(BinaryStl, WhatIsNotARegularFileIsLeftToTheChecks) {
    const std::string dir = makeTempDir("binary-stl-odd");
    Mesh mesh;
    EXPECT_FALSE(readPlainBinaryStl(dir + "/missing.stl", mesh));
    ASSERT_EQ(mkdir((dir + "/folder.stl").c_str(), 0755), 0);
    EXPECT_FALSE(readPlainBinaryStl(dir + "/folder.stl", mesh));
    ASSERT_EQ(mkfifo((dir + "/fifo.stl").c_str(), 0644), 0);
    EXPECT_FALSE(readPlainBinaryStl(dir + "/fifo.stl", mesh));  // without waiting for a writer
    EXPECT_TRUE(mesh.points.empty());
}
