// The importer's own reading of binary STL, against Assimp's path on the same file: where it
// takes a file, both must give the same mesh to the bit or the same error, and its reading with
// a point a place must weld alike. Input layout:
//   byte 0   bit 0: the count at byte 80 is made to fit the file's size (cut to whole
//            triangles), so that most inputs are binary STL; bit 1: the name ends .STL
//   bytes 1- the file
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "importer/binary_stl.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/same_mesh.h"

namespace {

constexpr const char* names[] = {"/mesh.stl", "/MESH.STL"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) && file.size() >= 84) {
        uint32_t triangles = static_cast<uint32_t>((file.size() - 84) / 50);
        file.resize(84 + 50 * size_t{triangles});
        std::memcpy(file.data() + 80, &triangles, 4);
    }
    std::string path = fuzzFolder("stl-fuzz") + names[(data[0] >> 1) & 1];
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    std::string error;
    if (!checkMeshFile(path, error)) return 0;
    Mesh own, assimp;
    std::string ownError, assimpError;
    BinaryStlReading reading = readBinaryStl(path, own, ownError);
    if (reading == BinaryStlReading::notTaken) {
        if (!own.points.empty() || !ownError.empty()) std::abort();
        return 0;
    }
    bool assimpRead = readCheckedMesh(path, assimp, assimpError);
    if (assimpRead != (reading == BinaryStlReading::read) || ownError != assimpError) std::abort();
    if (assimpRead && !sameMeshBits(own, assimp)) std::abort();
    Mesh shared;
    std::string sharedError;
    if (readBinaryStl(path, shared, sharedError, CornerPoints::shared) != reading || sharedError != ownError) std::abort();
    if (assimpRead && !sameWeldBits(shared, own)) std::abort();
    return 0;
}
