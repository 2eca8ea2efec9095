#pragma once
// A binary STL read here, without Assimp and without the reading box: 80 bytes of header, a
// triangle count, 50 bytes a triangle, so its reading is bounded by its size alone. It takes
// only the files that Assimp reads as binary STL without a fault, and gives exactly the mesh
// that Assimp's reading and the gathering of its scene give.
#include <string>

#include "importer/mesh_reader.h"

// For a file that checkMeshFile passed. True with the mesh when the file is named .stl, its
// size is exactly that of its count of triangles (one or more, within the limits) and every
// coordinate is finite. False, with mesh empty, leaves the file to Assimp, which also gives
// every error (an empty file, trailing bytes, a coordinate that is not a number, ...).
bool readPlainBinaryStl(const std::string& path, Mesh& mesh);
