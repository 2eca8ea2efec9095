#pragma once
// Meshes written as text for the importer's and the viewer's tests.
#include <cmath>
#include <sstream>
#include <string>

// A unit cube of six square faces, as an OBJ.
inline const char cubeObjText[] =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "f 1 2 3 4\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

// A closed UV sphere of rings x segments quads split into triangles (a fan at each pole),
// as an ASCII STL: 2 x rings x segments - 2 x segments triangles.
inline std::string sphereStl(int rings, int segments) {
    auto point = [&](int r, int s) {
        double theta = M_PI * r / rings, phi = 2 * M_PI * (s % segments) / segments;  // one seam
        std::ostringstream out;
        out << std::sin(theta) * std::cos(phi) << " " << std::sin(theta) * std::sin(phi) << " " << std::cos(theta);
        return out.str();
    };
    std::string text = "solid sphere\n";
    auto facet = [&](const std::string& a, const std::string& b, const std::string& c) {
        text += "facet normal 0 0 0\nouter loop\nvertex " + a + "\nvertex " + b + "\nvertex " + c +
                "\nendloop\nendfacet\n";
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            if (r > 0) facet(point(r, s), point(r + 1, s), point(r, s + 1));
            if (r + 1 < rings) facet(point(r, s + 1), point(r + 1, s), point(r + 1, s + 1));
        }
    return text + "endsolid sphere\n";
}
