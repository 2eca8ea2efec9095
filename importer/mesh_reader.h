#pragma once
// Reads a 3-D mesh file (OBJ, STL, PLY, OFF, and whatever else Assimp reads) into plain
// points, faces and lines in world coordinates, within stated bounds of size and count.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "importer/wire_model.h"

// What the importer reads at most; a file beyond one of these is refused before it is read whole.
constexpr uint64_t meshFileByteLimit = uint64_t{256} << 20;
constexpr uint64_t meshVertexLimit = 1'000'000;
constexpr uint64_t meshFaceLimit = 1'000'000;  // faces and lines together
// Some readers give every corner of a face a vertex of its own: this many, after reading.
constexpr uint64_t meshCornerLimit = 4'000'000;

struct Mesh {
    std::vector<MeshPoint> points;
    std::vector<uint32_t> faceCorners;  // the corners of every face of three or more, one after another
    std::vector<uint32_t> faceSizes;    // how many corners each face has
    std::vector<MeshEdge> lines;        // line primitives, and the pieces of polylines
    size_t pointPrimitives = 0;         // lone points: nothing to draw
    // every point on a float place of its own (read with CornerPoints::shared): welded already.
    // Turning the mesh keeps it so; anything that moves points apart or together must clear it.
    bool pointsOnePlaceEach = false;
};

// Whether corners on one float place may come as one point, numbered in the order first met,
// as the importer's weld makes them anyway: the binary STL reader then welds as it reads,
// rather than giving every corner a point of its own as Assimp does.
enum class CornerPoints { asRead, shared };

// The checks before Assimp reads a file: its size, the counts its header claims, and for text
// formats its lines (counted up to the limits, coordinates that are not finite numbers).
bool checkMeshFile(const std::string& path, std::string& error);
// Which of checkMeshFile's checks a file gets, from its name and its first meshHeadBytes bytes.
enum class MeshFileKind { ply, off, stl, obj, other };
constexpr size_t meshHeadBytes = 512;
MeshFileKind meshFileKind(const std::string& path, std::string_view head);
// The error for a vertex (counted from 0) with a coordinate that is not a finite float.
std::string nonFiniteVertexError(const std::string& path, uint64_t vertex);
// Reads a file that checkMeshFile passed with Assimp, through an I/O system that opens only
// regular files within the size bound, and gathers its node tree. Fills mesh, or returns false
// with a one-line error (without the program's name); throws std::bad_alloc when memory runs out.
bool readCheckedMesh(const std::string& path, Mesh& mesh, std::string& error);
// Both (a binary STL through importer/binary_stl.h), in this process (the importer itself
// reads in a box: importer/mesh_box.h).
bool readMesh(const std::string& path, Mesh& mesh, std::string& error, CornerPoints corners = CornerPoints::asRead);

// The outline of every face and every line, as the edges the viewer draws.
MeshEdges meshOutlines(const Mesh& mesh);
// The same edges, without a copy of the points.
std::vector<MeshEdge> meshOutlineEdges(const Mesh& mesh);
