// The importer's checks of a mesh file before Assimp reads it: header counts against the
// file's size and the limits, and the line scan of the text formats. Input layout:
//   byte 0   the file's name ending: 0 .obj, 1 .stl, 2 .ply, 3 .off (the content decides too)
//   bytes 1- the file
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "importer/mesh_reader.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

constexpr const char* names[] = {"/mesh.obj", "/mesh.stl", "/mesh.ply", "/mesh.off"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string path = fuzzFolder("mesh-fuzz") + names[data[0] % 4];
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 1) std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    std::string error;
    if (!checkMeshFile(path, error) && error.empty()) std::abort();  // a refusal always says why
    return 0;
}
