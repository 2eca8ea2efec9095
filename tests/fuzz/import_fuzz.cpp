// The whole import path, as morvex-import and the viewer take it: the checks, the reading box
// (Assimp in a child process), the outlines and the fit. Input layout:
//   byte 0   the file's name ending, one of every format Assimp reads (the content decides too)
//   byte 1   bit 0: fit to the viewer's limits, bit 1: keep flat sides, bit 2: triangulate,
//            bit 3: features only, bit 4: an up axis of its own, bit 5: that axis is z
//   bytes 2- the file
// A reader that crashes, loops or takes all memory ends its child, within the smaller limits
// below; the importer must come back with a model within the limits or a one-line error.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "importer/mesh_import.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

constexpr const char* endings[] = {
    "3d",   "3ds",  "3mf",     "ac",     "ac3d",     "acc",      "amf",     "ase",    "ask",  "assbin", "b3d",
    "blend", "bsp", "bvh",     "cob",    "csm",      "dae",      "dxf",     "enff",   "fbx",  "glb",    "gltf",
    "hmp",  "ifc",  "ifczip",  "iqm",    "irr",      "irrmesh",  "lwo",     "lws",    "lxo",  "md2",    "md3",
    "md5anim", "md5camera", "md5mesh", "mdc", "mdl", "mesh",     "mesh.xml", "mot",   "ms3d", "ndo",    "nff",
    "obj",  "off",  "ogex",    "pk3",    "ply",      "pmx",      "prj",     "q3o",    "q3s",  "raw",    "scn",
    "sib",  "smd",  "step",    "stl",    "stp",      "ter",      "uc",      "vta",    "x",    "x3d",    "x3db",
    "xgl",  "xml",  "zae",     "zgl"};
constexpr size_t endingCount = sizeof endings / sizeof endings[0];
constexpr MeshBoxLimits fuzzLimits{.seconds = 1, .megabytes = 512};  // a loop costs a second, not thirty


}  // namespace

int fuzzImport(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::string path = fuzzFolder("import-fuzz") + "/mesh." + endings[data[0] % endingCount];
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 2) std::fwrite(data + 2, 1, size - 2, file);
    std::fclose(file);
    ImportOptions options;
    options.fit = (data[1] & 1) != 0;
    options.keepFlatEdges = (data[1] & 2) != 0;
    options.triangulate = (data[1] & 4) != 0;
    if (data[1] & 8) options.featureDegrees = featureDegreesDefault;
    if (data[1] & 16) options.up = (data[1] & 32) ? UpAxis::z : UpAxis::y;
    ImportResult result = importMesh(path, options, fuzzLimits);
    std::remove(path.c_str());
    if (!result.ok && (result.error.empty() || result.error.find('\n') != std::string::npos)) __builtin_trap();
    if (result.ok && (result.model.members.empty() || !fitsViewerLimits(result.model))) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzImport(data, size); }
