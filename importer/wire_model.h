#pragma once
// A mesh's edges turned into a model the viewer can load (integer nodes, each edge once), and
// the one writer of the model file text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t wireNodeLimit = 400;
constexpr size_t wireMemberLimit = 800;
// The length along the box diagonal that a model is built and fitted at; the importer then
// scales it to fill the viewer's default view.
constexpr double wireDiagonal = 2400.0;

struct MeshPoint {
    double x, y, z;
};

struct MeshEdge {
    size_t a, b;  // indices into MeshEdges::points
};

struct MeshEdges {
    std::vector<MeshPoint> points;
    std::vector<MeshEdge> edges;
};

struct WireNode {
    int32_t x, y, z;
};

struct WireMember {
    int32_t start, end;  // node numbers from 1
};

struct WireModel {
    std::vector<WireNode> nodes;  // in order of first use
    std::vector<WireMember> members;
};

// The text of a model file beside its nodes and members: the two free lines, and the real
// fields the viewer skips (one string a node or a member; zeros where a list is short).
struct ModelFileText {
    std::string title;
    std::string legend = "Nodes: x, y, z and seven unused numbers; members: two node numbers and six unused numbers";
    std::vector<std::string> nodeFields;
    std::vector<std::string> memberFields;
};

// How many nodes and members a model has, or would have.
struct WireCounts {
    size_t nodes = 0, members = 0;
};

// Scales the mesh into the model range, snaps nodes to a grid of that many units, merges
// nodes that coincide, and keeps each edge of non-zero length once.
WireModel buildWireModel(const MeshEdges& mesh, int grid);
// The same with the length along the box diagonal given.
WireModel buildWireModel(const std::vector<MeshPoint>& points, const std::vector<MeshEdge>& edges, int grid,
                         double diagonal = wireDiagonal);
// The counts of buildWireModel(points, edges, 1), without the model.
WireCounts countWireModel(const std::vector<MeshPoint>& points, const std::vector<MeshEdge>& edges);
// Grows the grid until the model fits the limits; returns the grid used.
int fitWireModel(const MeshEdges& mesh, WireModel& model);
bool fitsViewerLimits(const WireModel& model);
bool fitsViewerLimits(const WireCounts& counts);
// The model file: counts, two text lines, nodes, members.
std::string formatModelFile(const WireModel& model, const ModelFileText& text);
// A model file with a title and no fields of its own.
std::string formatWireModel(const WireModel& model, const std::string& title);
