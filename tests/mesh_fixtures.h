#pragma once
// Meshes written as text for the importer's and the viewer's tests.
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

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

using FixturePoint = std::array<double, 3>;
using FixtureTriangle = std::array<FixturePoint, 3>;

// Triangles as an ASCII STL.
inline std::string stlText(const std::vector<FixtureTriangle>& triangles) {
    std::ostringstream out;
    out << "solid fixture\n";
    for (const FixtureTriangle& t : triangles) {
        out << "facet normal 0 0 0\nouter loop\n";
        for (const FixturePoint& p : t) out << "vertex " << p[0] << " " << p[1] << " " << p[2] << "\n";
        out << "endloop\nendfacet\n";
    }
    out << "endsolid fixture\n";
    return out.str();
}

// A quad a, b, c, d (in order around it) as two triangles.
inline void addQuad(std::vector<FixtureTriangle>& triangles, const FixturePoint& a, const FixturePoint& b,
                    const FixturePoint& c, const FixturePoint& d) {
    triangles.push_back({a, b, c});
    triangles.push_back({a, c, d});
}

// A cube of side 1 whose every face is an n x n grid of quads split into triangles.
inline std::vector<FixtureTriangle> tessellatedCube(int n) {
    std::vector<FixtureTriangle> triangles;
    for (int axis = 0; axis < 3; ++axis)
        for (double side : {0.0, 1.0})
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    auto at = [&](int u, int v) {
                        FixturePoint p;
                        p[axis] = side;
                        p[(axis + 1) % 3] = double(u) / n;
                        p[(axis + 2) % 3] = double(v) / n;
                        return p;
                    };
                    addQuad(triangles, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
                }
    return triangles;
}

// A square plate 4 x 4 x 0.5 (Z-up) with a round hole of radius 1 through its middle: top and
// bottom are rings of quads from the hole's rim out to the square, in `segments` steps around.
inline std::vector<FixtureTriangle> plateWithHole(int segments) {
    std::vector<FixtureTriangle> triangles;
    const double thickness = 0.5, radius = 1, half = 2;
    auto rim = [&](int k, double z) {
        double a = 2 * M_PI * (k % segments) / segments;
        return FixturePoint{half + radius * std::cos(a), half + radius * std::sin(a), z};
    };
    auto border = [&](int k, double z) {  // where the ray of step k meets the square
        double a = 2 * M_PI * (k % segments) / segments, c = std::cos(a), s = std::sin(a);
        double reach = half / std::max(std::abs(c), std::abs(s));
        return FixturePoint{std::round((half + reach * c) * 1e9) / 1e9, std::round((half + reach * s) * 1e9) / 1e9, z};
    };
    auto middle = [&](int k, double z) {  // a ring between, so the faces are finely split
        FixturePoint a = rim(k, z), b = border(k, z);
        return FixturePoint{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, z};
    };
    for (int k = 0; k < segments; ++k)
        for (double z : {0.0, thickness}) {
            addQuad(triangles, rim(k, z), middle(k, z), middle(k + 1, z), rim(k + 1, z));
            addQuad(triangles, middle(k, z), border(k, z), border(k + 1, z), middle(k + 1, z));
            if (z == 0) continue;
            addQuad(triangles, rim(k, 0), rim(k + 1, 0), rim(k + 1, z), rim(k, z));
            addQuad(triangles, border(k, 0), border(k + 1, 0), border(k + 1, z), border(k, z));
        }
    return triangles;
}
