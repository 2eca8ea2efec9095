#pragma once
// What helps the fit of meshes that the simplifier cannot take apart far enough: points a hair
// apart (seams written twice) welded, and parts far below the model's size left out.
#include <cstddef>

#include "importer/mesh_fit.h"

// Points that fall in one cell of a grid of nearShare of the mesh's size, or of the same grid
// shifted by half a cell, are moved onto one of them; returns how many points moved.
size_t weldNearPoints(Mesh& mesh);
// Leaves out the triangles of every connected part whose box is under tinyShare of the whole
// mesh's box (its diagonal), unless what is left spans under half of it; returns how many
// parts were left out.
size_t dropTinyParts(Welded& welded);

constexpr double nearShare = 1e-5;
constexpr double tinyShare = 0.01;
