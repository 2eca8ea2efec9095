// The importer's entries for the web build, which has no mesh reader: Assimp and meshoptimizer
// are not built for the web. Model files load as in the native build; a mesh is refused with
// the way out.
#include "importer/mesh_import.h"

ImportResult importMesh(const std::string& path, const ImportOptions&) {
    ImportResult result;
    result.error = path + " is not a model file, and the web page reads no meshes: convert it with "
                          "morvex-import and give the page the model file";
    return result;
}

// Only ever asked about an import that succeeded, which never happens here.
std::string fitReportText(const FitReport&) { return {}; }
std::string importTitle(const std::string&) { return {}; }
