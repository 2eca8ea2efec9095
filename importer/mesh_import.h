#pragma once
// The importer's one call: a mesh file to a model the viewer takes, fitted to its limits on request.
#include <string>

#include "importer/mesh_box.h"
#include "importer/mesh_reader.h"
#include "importer/wire_model.h"

struct ImportOptions {
    bool fit = false;             // simplify a mesh over the limits until it fits them
    bool dropFlatEdges = false;   // leave out a side that two triangles of one plane share
};

// What a fit did, for the line on standard error.
struct FitReport {
    bool fitted = false;
    size_t nodesBefore = 0, membersBefore = 0;
    size_t nodesAfter = 0, membersAfter = 0;
    size_t trianglesBefore = 0, trianglesKept = 0;
    double error = 0;         // the simplifier's deviation, as a share of the mesh's size
    int grid = 0;             // not 0: nodes were merged on a grid of that many units instead
};

struct ImportResult {
    bool ok = false;
    std::string error;  // one line, without the program's name
    WireModel model;
    FitReport fit;
};

// Reads the file in a box (importer/mesh_box.h) within the reader's limits, then makes its model.
ImportResult importMesh(const std::string& path, const ImportOptions& options, const MeshBoxLimits& reader = {});
// The model of a mesh that has been read: its outlines, or its fit when asked and needed.
ImportResult wireMesh(const Mesh& mesh, const std::string& name, const ImportOptions& options);
// The stderr line about a fit: what was kept, and how far it deviates.
std::string fitReportText(const FitReport& fit);
// The error about a model over the limits, with the counts, the limits and the way out.
std::string overLimitsText(const std::string& name, const WireCounts& counts, const std::string& remedy);
// The title line of a model made from a mesh file.
std::string importTitle(const std::string& path);
