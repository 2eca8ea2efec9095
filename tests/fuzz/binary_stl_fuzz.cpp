// The binary STL reader of our own against Assimp: a file it takes must read through Assimp to
// the same mesh, bit for bit; one it leaves must leave the mesh empty. Input layout:
//   byte 0   bit 0: the count at byte 80 is made what the rest holds, so that sizes match often
//   bytes 1- the file, named mesh.stl
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "importer/binary_stl.h"

namespace {

char stlDirectory[] = "/tmp/binary-stl-fuzz-XXXXXX";

const std::string& stlPath() {
    static const std::string path = [] {
        if (!mkdtemp(stlDirectory)) std::abort();
        std::atexit([] {
            unlink((std::string(stlDirectory) + "/mesh.stl").c_str());
            rmdir(stlDirectory);
        });
        return std::string(stlDirectory) + "/mesh.stl";
    }();
    return path;
}

bool sameMesh(const Mesh& a, const Mesh& b) {
    return a.points.size() == b.points.size() &&
           std::memcmp(a.points.data(), b.points.data(), a.points.size() * sizeof(MeshPoint)) == 0 &&
           a.faceCorners == b.faceCorners && a.faceSizes == b.faceSizes && a.lines.empty() && b.lines.empty() &&
           a.pointPrimitives == b.pointPrimitives;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) && file.size() >= 84) {
        uint32_t holds = static_cast<uint32_t>((file.size() - 84) / 50);
        std::memcpy(file.data() + 80, &holds, 4);
    }
    std::FILE* out = std::fopen(stlPath().c_str(), "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size()) std::abort();
    std::fclose(out);
    std::string error;
    if (!checkMeshFile(stlPath(), error)) return 0;
    Mesh fast;
    if (!readPlainBinaryStl(stlPath(), fast)) {
        if (!fast.points.empty() || !fast.faceCorners.empty() || !fast.faceSizes.empty()) std::abort();
        return 0;
    }
    Mesh byAssimp;
    if (!readCheckedMesh(stlPath(), byAssimp, error) || !sameMesh(fast, byAssimp)) std::abort();
    return 0;
}
