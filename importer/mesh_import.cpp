/*
 * Makes a wire model from a mesh, or an error text saying why there is none. importMesh reads a
 * file, turns it and welds it, while wireMesh starts from a mesh in memory; both then go through
 * wireWelded. That step counts the drawn edges first, and builds the model at once when they fit
 * or hands the mesh to fitMesh when they don't. Since ok is set only at its end, an early return
 * carries just the error.
 */
#include "importer/mesh_import.h"

#include <cstdio>
#include <utility>

#include "importer/mesh_fit.h"
#include "importer/mesh_parts.h"
#include "pc/core/file_policy.h"

namespace {

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A mesh over the limits is only counted here: its model at full size is never made.
ImportResult wireWelded(Welded welded, const std::string& name, const ImportOptions& options) {
    ImportResult result;
    SideList sides = sortedSides(welded.triangles, welded.points.size());
    const Turning turning = orientTriangles(welded.triangles, sides);
    EdgeRule rule = edgeRuleOf(options);
    std::vector<MeshEdge> edges = drawnEdges(welded, sides, rule);
    const WireCounts counts = countWireModel(welded.points, edges);
    if (counts.members == 0) {
        // The degrees are cut to a whole number, so 30.7 reads as 30.
        result.error = options.featureDegrees > 0 ? name + " has no borders and no creases sharper than " +
                                                        std::to_string(static_cast<int>(options.featureDegrees)) +
                                                        " degrees; there is nothing to draw"
                                                  : name + ": every edge has zero length; there is nothing to draw";
        return result;
    }
    if (fitsViewerLimits(counts)) {
        // The edges already counted are enough for a plain model. Triangulating needs the left-out
        // sides as well, which drawnEdges drops, so modelOfMesh works the sides out again.
        result.model = rule.triangulate ? modelOfMesh(welded, sides, rule) : buildWireModel(welded.points, edges, 1);
    } else {
        if (!options.fit) {
            result.error = overLimitsText(name, counts, "use --fit to simplify it until it fits");
            return result;
        }
        result.fit.fitted = true;
        result.fit.nodesBefore = counts.nodes;
        result.fit.membersBefore = counts.members;
        edges = {};  // counted: the fit draws its own
        // seams written twice a hair apart keep the careful simplifier from taking a mesh apart,
        // and parts far below the model's size only take members from its shape
        result.fit.pointsWelded = weldNearPoints(welded, sides, turning);
        // weldNearPoints is the last to need this list; fitMesh sorts new sides for the triangles
        // it is trying.
        sides = {};
        result.fit.partsDropped = dropTinyParts(welded);
        result.model = fitMesh(welded, rule, result.fit);
        result.fit.nodesAfter = result.model.nodes.size();
        result.fit.membersAfter = result.model.members.size();
    }
    result.model = sizedForStartingTurn(result.model, options.screen);
    result.ok = true;
    return result;
}

}  // namespace

// The points are taken as they stand, with no turn to the viewer's frame, and the name goes into
// errors unchanged.
ImportResult wireMesh(const Mesh& mesh, const std::string& name, const ImportOptions& options) {
    return wireWelded(weldMesh(mesh), name, options);
}

ImportResult importMesh(const std::string& path, const ImportOptions& options, const MeshBoxLimits& reader) {
    Welded welded;
    {
        Mesh mesh;
        ImportResult refusal;
        if (!readMeshInBox(path, reader, mesh, refusal.error, CornerPoints::shared)) return refusal;
        // An axis given in the options wins over the format's own. The turn must come before
        // welding, which copies the points and derives the float positions from them.
        turnToViewerFrame(mesh, options.up ? *options.up : upAxisOfFormat(path));
        welded = weldMesh(mesh);
    }  // the mesh as read goes before the stages that follow take their memory
    return wireWelded(std::move(welded), shownPath(baseName(path)), options);
}

std::string fitReportText(const FitReport& fit) {
    char text[480];
    // A grid above 0 means that no simplified mesh was kept, so fitMesh never set trianglesKept or
    // error, and this wording leaves them out. Otherwise error is a fraction of the mesh's size:
    // 0.0123 prints as 1.23 %.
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
    std::string line = text;
    // Never joined to the grid wording, as fitMesh clears clustered before it merges on a grid.
    if (fit.clustered) line += " by clustering, as the mesh's seams keep it from being taken apart";
    if (fit.pointsWelded > 0) line += "; made " + std::to_string(fit.pointsWelded) + " points a hair apart one";
    if (fit.partsDropped > 0)
        line += "; left out " + std::to_string(fit.partsDropped) + " parts under " +
                std::to_string(static_cast<int>(tinyShare * 100)) + " % of its size";
    return line;
}

// The remedy is the caller's own wording, put in the closing brackets; wireWelded names --fit
// there.
std::string overLimitsText(const std::string& name, const WireCounts& counts, const std::string& remedy) {
    return name + " gives " + std::to_string(counts.nodes) + " nodes and " + std::to_string(counts.members) +
           " members; the viewer takes at most " +
           std::to_string(wireNodeLimit) + " nodes and " + std::to_string(wireMemberLimit) + " members (" + remedy +
           ")";
}

std::string importTitle(const std::string& path) { return "Imported from " + baseName(path) + " by morvex-import"; }
