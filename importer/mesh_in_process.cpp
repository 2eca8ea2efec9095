// The box's call where there are no processes to read in (the web page): the same checks, then
// Assimp in this process; memory running out is the box's error here too.
#include "importer/mesh_box.h"

#include <new>

#include "pc/core/file_policy.h"

bool readMeshInBox(const std::string& path, const MeshBoxLimits& limits, Mesh& mesh, std::string& error) {
    try {
        return readMesh(path, mesh, error);
    } catch (const std::bad_alloc&) {
        mesh = Mesh{};
        error = "the mesh reader needed more than " + std::to_string(limits.megabytes) + " MB for " + shownPath(path);
        return false;
    }
}
