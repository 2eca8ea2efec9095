#include "importer/mesh_import.h"

#include <cstdio>

#include "importer/mesh_fit.h"
#include "pc/core/file_policy.h"

namespace {

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The outlines of the faces and the lines; triangles lose their flat sides when asked.
MeshEdges drawnEdges(const Mesh& mesh, bool dropFlat) {
    if (!dropFlat) return meshOutlines(mesh);
    Mesh polygons = mesh, triangles;
    polygons.faceCorners.clear();
    polygons.faceSizes.clear();
    std::vector<uint32_t> corners;
    size_t at = 0;
    for (uint32_t n : mesh.faceSizes) {
        if (n == 3) {
            corners.insert(corners.end(), mesh.faceCorners.begin() + at, mesh.faceCorners.begin() + at + 3);
        } else {
            polygons.faceCorners.insert(polygons.faceCorners.end(), mesh.faceCorners.begin() + at,
                                        mesh.faceCorners.begin() + at + n);
            polygons.faceSizes.push_back(n);
        }
        at += n;
    }
    MeshEdges edges = meshOutlines(polygons);
    addTriangleSides(corners, mesh.points, true, edges.edges);
    return edges;
}

}  // namespace

ImportResult wireMesh(const Mesh& mesh, const std::string& name, const ImportOptions& options) {
    ImportResult result;
    result.model = buildWireModel(drawnEdges(mesh, options.dropFlatEdges), 1);
    if (result.model.members.empty()) {
        result.error = name + ": every edge has zero length; there is nothing to draw";
        return result;
    }
    if (!fitsViewerLimits(result.model)) {
        if (!options.fit) {
            result.error = overLimitsText(name, result.model, "use --fit to simplify it until it fits");
            return result;
        }
        result.fit.fitted = true;
        result.fit.nodesBefore = result.model.nodes.size();
        result.fit.membersBefore = result.model.members.size();
        result.model = fitMesh(mesh, options.dropFlatEdges, result.fit);
        result.fit.nodesAfter = result.model.nodes.size();
        result.fit.membersAfter = result.model.members.size();
    }
    result.ok = true;
    return result;
}

ImportResult importMesh(const std::string& path, const ImportOptions& options) {
    Mesh mesh;
    ImportResult result;
    if (!readMesh(path, mesh, result.error)) return result;
    return wireMesh(mesh, shownPath(baseName(path)), options);
}

std::string fitReportText(const FitReport& fit) {
    char text[320];
    if (fit.grid > 0) {
        std::snprintf(text, sizeof text,
                      "merged nodes on a grid of %d units: %zu nodes became %zu, %zu members became %zu", fit.grid,
                      fit.nodesBefore, fit.nodesAfter, fit.membersBefore, fit.membersAfter);
    } else {
        std::snprintf(text, sizeof text,
                      "simplified %zu triangles to %zu: %zu nodes became %zu, %zu members became %zu "
                      "(error %.2f %% of the mesh's size)",
                      fit.trianglesBefore, fit.trianglesKept, fit.nodesBefore, fit.nodesAfter, fit.membersBefore,
                      fit.membersAfter, fit.error * 100);
    }
    return text;
}

std::string overLimitsText(const std::string& name, const WireModel& model, const std::string& remedy) {
    return name + " gives " + std::to_string(model.nodes.size()) + " nodes and " +
           std::to_string(model.members.size()) + " members; the viewer takes at most " +
           std::to_string(wireNodeLimit) + " nodes and " + std::to_string(wireMemberLimit) + " members (" + remedy +
           ")";
}

std::string importTitle(const std::string& path) { return "Imported from " + baseName(path) + " by morvex-import"; }
