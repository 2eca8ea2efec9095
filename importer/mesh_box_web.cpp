// The web page's reading of a mesh: the browser gives no processes, so the page's mesh module
// reads the file itself, after the same checks (checkMeshFile) as natively; the browser's
// sandbox bounds what a reader can do to the person's machine. Memory running out is the box's
// error here too (the web build catches exceptions in the importer).
#include "importer/mesh_box.h"

#include <new>

#include "pc/core/file_policy.h"

bool readMeshInBox(const std::string& path, const MeshBoxLimits& limits, Mesh& mesh, std::string& error,
                   CornerPoints corners) {
    try {
        return readMesh(path, mesh, error, corners);
    } catch (const std::bad_alloc&) {
        mesh = Mesh{};
        error = "the mesh reader needed more than " + std::to_string(limits.megabytes) + " MB for " + shownPath(path);
        return false;
    }
}
