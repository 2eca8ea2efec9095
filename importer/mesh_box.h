#pragma once
// Reads a mesh with Assimp in a child process of its own, bounded in memory and in time, so
// that a reader that crashes, loops or takes all memory ends the child, never the program.
#include <cstdint>
#include <string>

#include "importer/mesh_reader.h"

struct MeshBoxLimits {
    unsigned seconds = 30;      // of processor time, and of waiting for the answer
    uint64_t megabytes = 2048;  // of address space (of allocations under the address sanitizer)
};

// Checks the file here (checkMeshFile), reads a binary STL here too (importer/binary_stl.h),
// and anything else in the child (readCheckedMesh), which hands back only the mesh. A crash, a limit or an answer out of bounds is a one-line error.
bool readMeshInBox(const std::string& path, const MeshBoxLimits& limits, Mesh& mesh, std::string& error,
                   CornerPoints corners = CornerPoints::asRead);
