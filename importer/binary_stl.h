#pragma once
// Reads a binary STL in this process, without Assimp and without the reading box: the format
// is bounded (an 80-byte header, a count, 50 bytes a triangle) and reading it is one pass over
// the file with nothing in it to trust. The mesh is exactly the one that Assimp's reader and
// the gathering of its scene give: every triangle with three corners of its own, in the file's
// order, as single-precision numbers.
#include <string>

#include "importer/mesh_reader.h"

enum class BinaryStlReading { notTaken, read, refused };

// For a file that checkMeshFile passed. Takes only what both checkMeshFile and Assimp take for
// a binary STL beyond doubt: checked as an STL, 1 to meshFaceLimit triangles, and exactly
// 84 + 50 bytes a triangle long. refused comes with Assimp's path's error (a coordinate that is
// not finite); notTaken leaves mesh and error empty, for the usual reading (a file that changed
// while read included). With CornerPoints::shared the corners on one float place are one point.
BinaryStlReading readBinaryStl(const std::string& path, Mesh& mesh, std::string& error,
                               CornerPoints corners = CornerPoints::asRead);
