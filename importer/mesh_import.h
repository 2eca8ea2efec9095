#pragma once
// The importer's one call: a mesh file to a model the viewer takes, fitted to its limits on request.
#include <optional>
#include <string>

#include "importer/mesh_axes.h"
#include "importer/mesh_box.h"
#include "importer/mesh_reader.h"
#include "importer/view_size.h"
#include "importer/wire_model.h"

// The angle of --edges features: creases sharper than this are drawn.
constexpr double featureDegreesDefault = 30;

struct ImportOptions {
    bool fit = false;             // simplify a mesh over the limits until it fits them
    bool keepFlatEdges = false;   // draw a side that two triangles of one plane share too
    double featureDegrees = 0;    // not 0: draw only borders and creases sharper than this
    bool triangulate = false;     // add left-out sides so faces close as triangles, while the limits allow
    std::optional<UpAxis> up;     // the file's up axis; none: as the table of formats says
    ViewScreen screen;            // the graphics mode the model is sized for
};

// What a fit did, for the line on standard error.
struct FitReport {
    bool fitted = false;
    size_t nodesBefore = 0, membersBefore = 0;
    size_t nodesAfter = 0, membersAfter = 0;
    size_t trianglesBefore = 0, trianglesKept = 0;
    double error = 0;         // the simplifier's deviation, as a share of the mesh's size
    int grid = 0;             // not 0: nodes were merged on a grid of that many units instead
    bool clustered = false;   // the simplifier that ignores the mesh's topology was needed
    size_t pointsWelded = 0;  // points a hair apart made one before simplifying
    size_t partsDropped = 0;  // parts far below the mesh's size left out
};

struct ImportResult {
    bool ok = false;
    std::string error;  // one line, without the program's name
    WireModel model;
    FitReport fit;
};

// Reads the file in a box (importer/mesh_box.h) within the reader's limits, turns it into the
// viewer's frame, then makes its model.
ImportResult importMesh(const std::string& path, const ImportOptions& options, const MeshBoxLimits& reader = {});
// The model of a mesh that has been read and turned into the viewer's frame: its drawn edges,
// or their fit when asked and needed, sized for the viewer's starting view.
ImportResult wireMesh(const Mesh& mesh, const std::string& name, const ImportOptions& options);
// The stderr line about a fit: what was kept, and how far it deviates.
std::string fitReportText(const FitReport& fit);
// The error about a model over the limits, with the counts, the limits and the way out.
std::string overLimitsText(const std::string& name, const WireCounts& counts, const std::string& remedy);
// The title line of a model made from a mesh file.
std::string importTitle(const std::string& path);
