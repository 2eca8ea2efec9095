#include "importer/mesh_axes.h"

#include <algorithm>

namespace {

// The formats whose files are Z-up as their authoring tools write them, and that Assimp
// reads without turning: CAD and printing formats, Blender, 3ds Max, the Quake family.
constexpr std::string_view zUpExtensions[] = {
    "stl", "3mf", "amf", "blend", "3ds", "ase", "ask", "smd", "vta", "cob", "scn",
    "hmp", "md2", "md3", "mdc", "mdl", "dxf",
};

std::string extensionOf(const std::string& path) {
    size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension;
}

}  // namespace

UpAxis upAxisOfFormat(const std::string& path) {
    std::string extension = extensionOf(path);
    bool zUp = std::find(std::begin(zUpExtensions), std::end(zUpExtensions), extension) != std::end(zUpExtensions);
    return zUp ? UpAxis::z : UpAxis::y;
}

std::optional<UpAxis> upAxisNamed(std::string_view name) {
    if (name == "y" || name == "Y") return UpAxis::y;
    if (name == "z" || name == "Z") return UpAxis::z;
    return std::nullopt;
}

void turnToViewerFrame(Mesh& mesh, UpAxis up) {
    for (MeshPoint& p : mesh.points) p = up == UpAxis::y ? MeshPoint{p.x, p.z, p.y} : MeshPoint{p.x, -p.y, p.z};
}
