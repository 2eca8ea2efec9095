#pragma once
// What helps meshes that the simplifier cannot take apart far enough, and the side test: the
// triangles turned one way round, points a hair apart (seams written twice) welded, and parts
// far below the model's size left out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "importer/mesh_fit.h"
#include "importer/mesh_sides.h"

// What turning the triangles one way round did.
struct Turning {
    size_t turned = 0;
    bool consistent = false;  // every two neighbours now run their shared side in opposite directions
};

// Turns triangles over so that neighbours (two triangles on a side) run their shared side in
// opposite directions, as exporters that mix windings do not; in each connected part the way
// most of its triangles run wins. The sides stay theirs.
Turning orientTriangles(std::vector<uint32_t>& triangles, const SideList& sides);
// Points that fall in one cell of a grid of nearShare of the mesh's size, or of the same grid
// shifted by half a cell, become one; the triangles that collapse go, and the rest stay turned
// one way round: turned again unless the turning before (of these sides) left every two
// neighbours opposite and the weld makes no two triangles that run a side alike neighbours.
// Returns how many points were merged into others.
size_t weldNearPoints(Welded& welded, const SideList& sides, const Turning& turning);
// Leaves out the triangles of every connected part whose box is under tinyShare of the whole
// mesh's box (its diagonal), unless what is left spans under half of it; returns how many
// parts were left out.
size_t dropTinyParts(Welded& welded);

constexpr double nearShare = 1e-5;
constexpr double tinyShare = 0.01;
