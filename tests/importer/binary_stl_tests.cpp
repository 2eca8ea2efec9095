// The importer's own reading of binary STL against Assimp's path on the same files: which files
// it takes, and for those the same mesh to the bit (points, their order, the faces) or the same
// error. What it does not take goes the usual way, with Assimp's answer. Read with a point a
// place, as the importer reads, the mesh welds as the one of every corner its own.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "importer/binary_stl.h"
#include "importer/mesh_box.h"
#include "tests/same_mesh.h"
#include "tests/test_support.h"

namespace {

using Triangle = std::array<float, 9>;

struct StlFile {
    std::string header;  // up to 80 bytes, the rest zeros
    std::vector<Triangle> triangles;
    int64_t countOff = 0;  // the header's count against the triangles written
    std::string after;     // bytes past the triangles
    uint16_t attribute = 0;
};

StlFile stl(std::string header, std::vector<Triangle> triangles, int64_t countOff = 0, std::string after = "",
            uint16_t attribute = 0) {
    return {std::move(header), std::move(triangles), countOff, std::move(after), attribute};
}

std::string stlBytes(const StlFile& f) {
    std::string data = f.header.substr(0, 80);
    data.resize(80, '\0');
    uint32_t count = static_cast<uint32_t>(int64_t(f.triangles.size()) + f.countOff);
    data.append(reinterpret_cast<const char*>(&count), 4);
    for (const Triangle& t : f.triangles) {
        const float normal[3] = {0, 0, 1};
        data.append(reinterpret_cast<const char*>(normal), sizeof normal);
        data.append(reinterpret_cast<const char*>(t.data()), sizeof(float) * t.size());
        data.append(reinterpret_cast<const char*>(&f.attribute), 2);
    }
    return data + f.after;
}

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
const Triangle plain = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const Triangle signedZeros = {-0.0f, 0, -0.0f, -1.5f, -0.0f, 2.25f, -0.0f, -0.0f, -0.0f};
const Triangle extremes = {FLT_MAX, -FLT_MAX, FLT_MIN, 1e-45f, -1e-45f, 3.0e38f, 1, 2, 3};
const Triangle degenerate = {5, 5, 5, 5, 5, 5, 5, 5, 5};

}  // namespace

TEST(BinaryStl, TakesExactlyTheBinaryFilesAndGivesAssimpsMeshOrError) {
    const std::string dir = makeTempDir("binary-stl");
    struct Case {
        const char* name;
        StlFile file;
        BinaryStlReading reading;
    } cases[] = {
        {"plain.stl", stl("", {plain, signedZeros}), BinaryStlReading::read},
        {"solid-header.stl", stl("solid made by a CAD program", {plain, extremes}), BinaryStlReading::read},
        {"spaced-solid.stl", stl("  solid x", {plain}), BinaryStlReading::read},
        {"colours.stl", stl("COLOR=\x10\x20\x30\xff MATERIAL=", {plain, plain}, 0, "", 0x8421), BinaryStlReading::read},
        {"degenerate.stl", stl("", {degenerate, degenerate, plain}), BinaryStlReading::read},
        {"shared.stl", stl("", {plain, signedZeros, plain, {1, 0, 0, 0, 1, 0, 1, 1, 0}, signedZeros}),
         BinaryStlReading::read},
        {"SHOUTING.STL", stl("", {extremes}), BinaryStlReading::read},
        {"nan.stl", stl("", {plain, {0, 0, 0, 1, 0, 0, 0, notANumber, 0}}), BinaryStlReading::refused},
        {"nan-after-shared.stl", stl("", {plain, plain, plain, {0, 0, 0, 1, 0, 0, notANumber, 1, 0}}),
         BinaryStlReading::refused},
        {"inf.stl", stl("", {{infinity, 0, 0, 1, 0, 0, 0, 1, 0}}), BinaryStlReading::refused},
        {"minus-inf.stl", stl("solid", {plain, plain, {0, 0, 0, 1, 0, -infinity, 0, 1, 0}}), BinaryStlReading::refused},
        // not binary beyond doubt: Assimp's path decides, and the two must still agree
        {"trailing.stl", stl("", {plain}, 0, "xyz"), BinaryStlReading::notTaken},
        {"solid-trailing.stl", stl("solid x", {plain}, 0, "\n"), BinaryStlReading::notTaken},
        {"short.stl", stl("", {plain}, 1), BinaryStlReading::notTaken},
        {"empty.stl", stl("", {}), BinaryStlReading::notTaken},
        {"empty-solid.stl", stl("solid", {}), BinaryStlReading::notTaken},
        {"ply-header.stl", stl("ply\nformat binary_little_endian 1.0\n", {plain}), BinaryStlReading::notTaken},
        {"off-header.stl", stl("OFF 3 1", {plain}), BinaryStlReading::notTaken},
        {"named.obj", stl("", {plain}), BinaryStlReading::notTaken},
        // Assimp cuts or swaps the bytes of a file that starts like text with a byte order mark
        {"utf8-mark.stl", stl("\xEF\xBB\xBF", {plain, extremes}), BinaryStlReading::notTaken},
        {"utf16-be-mark.stl", stl("\xFE\xFF solid", {extremes}), BinaryStlReading::notTaken},
        {"utf16-le-mark.stl", stl("\xFF\xFE", {plain, signedZeros}), BinaryStlReading::notTaken},
        {"utf32-be-mark.stl", stl(std::string("\0\0\xFE\xFF", 4), {plain, extremes}), BinaryStlReading::notTaken},
        {"utf32-le-mark.stl", stl(std::string("\xFE\xFF\0\0", 4), {extremes}), BinaryStlReading::notTaken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        writeFile(path, stlBytes(c.file));
        Mesh assimp, own, boxed;
        std::string assimpError, ownError, boxError;
        bool assimpRead = checkMeshFile(path, assimpError) && readCheckedMesh(path, assimp, assimpError);
        std::string checkError;
        if (checkMeshFile(path, checkError)) {  // what the reading is for
            EXPECT_EQ(readBinaryStl(path, own, ownError), c.reading);
            if (c.reading == BinaryStlReading::notTaken) {
                EXPECT_TRUE(own.points.empty() && ownError.empty());
            }
        }
        // the importer's own reading: here for the binary files, in the box for the rest
        EXPECT_EQ(readMeshInBox(path, {}, boxed, boxError), assimpRead);
        EXPECT_EQ(boxError, assimpError);
        EXPECT_TRUE(sameMeshBits(boxed, assimpRead ? assimp : Mesh{}));
        if (c.reading == BinaryStlReading::read) {
            EXPECT_EQ(boxed.points.size(), 3 * c.file.triangles.size());
        }
        Mesh shared;
        std::string sharedError;
        EXPECT_EQ(readMeshInBox(path, {}, shared, sharedError, CornerPoints::shared), assimpRead);
        EXPECT_EQ(sharedError, assimpError);
        if (assimpRead) {
            EXPECT_TRUE(sameWeldBits(shared, assimp));
        }
        if (c.reading == BinaryStlReading::read) {
            EXPECT_EQ(shared.points.size(), weldMesh(assimp).points.size());
        }
    }
}

TEST(BinaryStl, AFileThatIsNotThereOrNotRegularIsLeftToTheUsualReading) {
    const std::string dir = makeTempDir("binary-stl-absent");
    for (const std::string& path : {dir + "/absent.stl", dir}) {
        Mesh mesh;
        std::string error;
        EXPECT_EQ(readBinaryStl(path, mesh, error), BinaryStlReading::notTaken);
        EXPECT_TRUE(error.empty());
    }
}
