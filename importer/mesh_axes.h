#pragma once
// Which way is up in a mesh file, and the turn into the viewer's frame: +x right, +y toward
// the eye, +z up, as the viewer's default view shows them.
#include <optional>
#include <string>
#include <string_view>

#include "importer/mesh_reader.h"

enum class UpAxis { y, z };

// The up axis of a file's format, by its name's extension: Y-up unless the table says Z-up
// (what Assimp turns into its own Y-up frame as it reads, Collada's up_axis too, counts as Y-up).
UpAxis upAxisOfFormat(const std::string& path);
// "y" or "z", as --up takes it.
std::optional<UpAxis> upAxisNamed(std::string_view name);
// Puts the mesh in the viewer's frame: a Y-up source (X, Y, Z) as (X, Z, Y), a Z-up one as
// (X, -Y, Z). Both are reflections, which the viewer's left-handed frame needs.
void turnToViewerFrame(Mesh& mesh, UpAxis up);
