// The importer's entries in the page's first module, which starts the examples and linked models
// quickly without the mesh reader (Assimp and meshoptimizer would make it many times larger):
// the page gives a file of the person's own to its second module, morvex-mesh, which has them.
#include "importer/mesh_import.h"

ImportResult importMesh(const std::string& path, const ImportOptions&, const MeshBoxLimits&) {
    ImportResult result;
    result.error = path + " is not a model file; the page reads meshes in its mesh module only";
    return result;
}

std::string fitReportText(const FitReport&) { return {}; }
std::string importTitle(const std::string&) { return {}; }
