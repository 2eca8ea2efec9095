// The web page's reading of a mesh: the browser gives no processes, so the page's mesh module
// reads the file itself, after the same checks (checkMeshFile) as natively; the browser's
// sandbox bounds what a reader can do to the person's machine.
#include "importer/mesh_box.h"

bool readMeshInBox(const std::string& path, const MeshBoxLimits&, Mesh& mesh, std::string& error) {
    return readMesh(path, mesh, error);
}
