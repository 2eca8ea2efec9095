#include "importer/mesh_fit.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "importer/float_place.h"
#include "importer/place_table.h"

namespace {

constexpr float anyError = 1.0f;           // the whole size of the mesh: the count alone decides
constexpr size_t nearbyTargets = 32;       // below the largest fit, tried for a smaller error
constexpr double straightDegrees = 0.573;  // directions closer than this: one line

using Vector = std::array<double, 3>;

Vector minus(const MeshPoint& a, const MeshPoint& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vector normal(const std::vector<uint32_t>& triangles, size_t t, const std::vector<MeshPoint>& points) {
    const MeshPoint& a = points[triangles[3 * t]];
    return cross(minus(points[triangles[3 * t + 1]], a), minus(points[triangles[3 * t + 2]], a));
}

// Two directions at most the angle apart whose cosine is given.
bool within(const Vector& n, const Vector& m, double cosine) {
    double size = std::sqrt(dot(n, n) * dot(m, m));
    return size > 0 && dot(n, m) >= cosine * size;
}

double cosineOf(double degrees) { return std::cos(degrees * M_PI / 180); }

MeshEdge ordered(size_t a, size_t b) { return {std::min(a, b), std::max(a, b)}; }
bool before(const MeshEdge& p, const MeshEdge& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; }
bool same(const MeshEdge& p, const MeshEdge& q) { return p.a == q.a && p.b == q.b; }

struct Sides {
    std::vector<MeshEdge> drawn, leftOut;
};

// Whether the left-out sides are listed too: only the triangulation adds them back.
enum class LeftOut { dropped, listed };

// The sides of the triangles, each once: drawn, or left out by the rule (and the fans' diagonals).
Sides triangleSides(const std::vector<uint32_t>& triangles, const SideList& list, const std::vector<MeshPoint>& points,
                    const std::vector<MeshEdge>& diagonals, double foldDegrees, LeftOut leftOut) {
    double cosine = cosineOf(foldDegrees);
    Sides out;
    out.drawn.reserve(list.entries.size() / 2);  // a closed mesh's sides, each between two triangles
    for (uint32_t low = 0; low + 1 < list.first.size(); ++low) {
        const uint32_t end = list.first[low + 1];
        for (uint32_t i = list.first[low]; i < end;) {
            uint32_t j = i + 1;
            while (j < end && higherEnd(list.entries[j]) == higherEnd(list.entries[i])) ++j;
            const MeshEdge ends{low, higherEnd(list.entries[i])};
            bool diagonal = !diagonals.empty() && std::binary_search(diagonals.begin(), diagonals.end(), ends, before);
            bool folded = foldDegrees >= 0 && j - i == 2 &&
                          within(normal(triangles, sideOf(list.entries[i]) / 3, points),
                                 normal(triangles, sideOf(list.entries[i + 1]) / 3, points), cosine);
            if (!diagonal && !folded) out.drawn.push_back(ends);
            else if (leftOut == LeftOut::listed) out.leftOut.push_back(ends);
            i = j;
        }
    }
    return out;
}

// Straight chains through points that join nothing else become one edge each: a chain runs on
// while each of its edges keeps the direction of its first within straightDegrees.
void joinStraightChains(const std::vector<MeshPoint>& points, std::vector<MeshEdge>& edges) {
    for (MeshEdge& e : edges) e = ordered(e.a, e.b);
    // the triangles' sides come sorted: only what follows them (the lines) is sorted and merged in
    const auto sorted = std::is_sorted_until(edges.begin(), edges.end(), before);
    std::sort(sorted, edges.end(), before);
    std::inplace_merge(edges.begin(), sorted, edges.end(), before);
    // sorted, each edge's copies stand together: one pass keeps the first of each but those of no length
    size_t kept = 0;
    for (const MeshEdge& e : edges)
        if (e.a != e.b && (kept == 0 || !same(e, edges[kept - 1]))) edges[kept++] = e;
    edges.resize(kept);
    // each point's edges, one list after another
    // first[p] counts up to the end of p's edges, and down to their start as they are filled in
    // from the last edge, so that each point's edges stay in their order
    std::vector<uint32_t> first(points.size() + 1, 0);
    for (const MeshEdge& e : edges) ++first[e.a], ++first[e.b];
    for (size_t p = 1; p < points.size(); ++p) first[p] += first[p - 1];
    first[points.size()] = uint32_t(2 * edges.size());
    std::vector<uint32_t> incident(2 * edges.size());
    for (uint32_t e = uint32_t(edges.size()); e-- > 0;) incident[--first[edges[e].b]] = e, incident[--first[edges[e].a]] = e;
    auto degree = [&](size_t p) { return first[p + 1] - first[p]; };
    auto other = [&](size_t e, size_t p) { return edges[e].a == p ? edges[e].b : edges[e].a; };
    double cosine = cosineOf(straightDegrees);
    auto passable = [&](size_t p) {
        if (degree(p) != 2) return false;
        size_t a = other(incident[first[p]], p), b = other(incident[first[p] + 1], p);
        return within(minus(points[p], points[a]), minus(points[b], points[p]), cosine);
    };
    std::vector<bool> walked(edges.size(), false);
    std::vector<MeshEdge> joined;
    joined.reserve(edges.size());
    auto walk = [&](size_t start, size_t edge) {
        size_t at = other(edge, start), chainStart = start;
        walked[edge] = true;
        Vector direction = minus(points[at], points[start]);
        while (passable(at)) {
            size_t next = incident[first[at]] == edge ? incident[first[at] + 1] : incident[first[at]];
            if (walked[next]) break;
            size_t beyond = other(next, at);
            Vector step = minus(points[beyond], points[at]);
            if (!within(direction, step, cosine)) joined.push_back({chainStart, at}), chainStart = at, direction = step;
            walked[next] = true;
            edge = next;
            at = beyond;
        }
        joined.push_back({chainStart, at});
    };
    for (size_t p = 0; p < points.size(); ++p) {
        if (degree(p) == 0 || passable(p)) continue;
        for (size_t k = first[p]; k < first[p + 1]; ++k)
            if (!walked[incident[k]]) walk(p, incident[k]);
    }
    for (size_t e = 0; e < edges.size(); ++e)
        if (!walked[e]) joined.push_back(edges[e]);  // a closed straight loop cannot be; kept as it is
    edges = std::move(joined);
}

// The sloppy simplifier ignores the mesh's topology: the fallback for a mesh whose winding or
// seams keep the careful one from taking it apart far enough (its triangles stay triangles).
std::vector<uint32_t> simplified(const Welded& welded, const std::vector<uint32_t>& triangles, size_t target,
                                 bool sloppy, float& error) {
    std::vector<uint32_t> out(triangles.size());
    size_t n = sloppy ? meshopt_simplifySloppy(out.data(), triangles.data(), triangles.size(), welded.positions.data(),
                                               welded.points.size(), 3 * sizeof(float), target * 3, anyError, &error)
                      : meshopt_simplify(out.data(), triangles.data(), triangles.size(), welded.positions.data(),
                                         welded.points.size(), 3 * sizeof(float), target * 3, anyError, 0, &error);
    out.resize(n);
    return out;
}

// The careful simplifier on a copy of the whole mesh's triangles, which it overwrites.
std::vector<uint32_t> simplifiedInPlace(const Welded& welded, size_t target, float& error) {
    std::vector<uint32_t> out = welded.triangles;
    out.resize(meshopt_simplify(out.data(), out.data(), out.size(), welded.positions.data(), welded.points.size(),
                                3 * sizeof(float), target * 3, anyError, 0, &error));
    return out;
}

// The vertices that a few triangles use, for the careful simplifier's trials: its tables are as
// long as the vertex buffer it is given, so each trial would pay for the whole mesh. They keep
// their order, so every comparison of indices comes out as before; the corners of the whole
// mesh's box go along, unused, where no used vertex stands on one, so the simplifier scales
// the positions as it does for the whole mesh. (The welded points stand each on a place of
// its own: no unused vertex shares one with a used one.)
struct Compacted {
    std::vector<float> positions;
    std::vector<uint32_t> triangles;  // into positions
    std::vector<uint32_t> welded;     // the welded vertex of each used one
};

Compacted compacted(const Welded& welded, const std::vector<uint32_t>& triangles) {
    Compacted out;
    if (welded.positions.empty()) return out;
    out.welded = triangles;
    std::sort(out.welded.begin(), out.welded.end());
    out.welded.erase(std::unique(out.welded.begin(), out.welded.end()), out.welded.end());
    out.triangles.reserve(triangles.size());
    for (uint32_t corner : triangles)
        out.triangles.push_back(uint32_t(std::lower_bound(out.welded.begin(), out.welded.end(), corner) - out.welded.begin()));
    std::array<float, 3> low{}, high{};
    for (size_t k = 0; k < 3; ++k) {
        low[k] = high[k] = welded.positions[k];
        for (size_t i = k; i < welded.positions.size(); i += 3) {
            low[k] = std::min(low[k], welded.positions[i]);
            high[k] = std::max(high[k], welded.positions[i]);
        }
    }
    for (uint32_t vertex : out.welded)
        out.positions.insert(out.positions.end(), welded.positions.begin() + 3 * ptrdiff_t(vertex),
                             welded.positions.begin() + 3 * ptrdiff_t(vertex) + 3);
    for (const std::array<float, 3>& corner : {low, high}) {
        bool standing = false;
        for (size_t v = 0; v < out.positions.size() / 3 && !standing; ++v)
            standing = std::equal(corner.begin(), corner.end(), out.positions.begin() + 3 * ptrdiff_t(v));
        if (!standing) out.positions.insert(out.positions.end(), corner.begin(), corner.end());
    }
    return out;
}

// A trial of the careful simplifier on the compacted vertices, its triangles in welded numbers.
std::vector<uint32_t> simplifiedCompacted(const Compacted& compact, size_t target, float& error) {
    std::vector<uint32_t> out(compact.triangles.size());
    out.resize(meshopt_simplify(out.data(), compact.triangles.data(), compact.triangles.size(),
                                compact.positions.data(), compact.positions.size() / 3, 3 * sizeof(float), target * 3,
                                anyError, 0, &error));
    for (uint32_t& corner : out) corner = compact.welded[corner];
    return out;
}

// The drawn and left-out edges of the triangles with the mesh's lines.
Sides sidesOf(const std::vector<MeshPoint>& points, const std::vector<uint32_t>& triangles, const SideList& list,
              const std::vector<MeshEdge>& lines, const std::vector<MeshEdge>& diagonals, const EdgeRule& rule,
              LeftOut leftOut) {
    Sides sides = triangleSides(triangles, list, points, diagonals, rule.foldDegrees, leftOut);
    sides.drawn.insert(sides.drawn.end(), lines.begin(), lines.end());
    joinStraightChains(points, sides.drawn);
    return sides;
}

// A few triangles and the mesh's lines on the points they use alone, numbered in the order of
// the whole mesh's: their sides and chains come out as those of the whole numbering would.
struct Local {
    std::vector<MeshPoint> points;
    std::vector<uint32_t> triangles;
    std::vector<MeshEdge> lines;
};

Local localOf(const Welded& welded, const std::vector<uint32_t>& triangles) {
    std::vector<uint32_t> used = triangles;
    for (const MeshEdge& line : welded.lines) used.insert(used.end(), {uint32_t(line.a), uint32_t(line.b)});
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    auto local = [&](size_t point) {
        return uint32_t(std::lower_bound(used.begin(), used.end(), uint32_t(point)) - used.begin());
    };
    Local out;
    out.points.reserve(used.size());
    for (uint32_t point : used) out.points.push_back(welded.points[point]);
    out.triangles.reserve(triangles.size());
    for (uint32_t corner : triangles) out.triangles.push_back(local(corner));
    for (const MeshEdge& line : welded.lines) out.lines.push_back({local(line.a), local(line.b)});
    return out;
}

// The left-out sides whose ends are both drawn, as many as the member limit leaves room for.
void addLeftOutSides(const Sides& sides, size_t pointCount, size_t members, std::vector<MeshEdge>& edges) {
    std::vector<bool> drawn(pointCount, false);
    for (const MeshEdge& e : sides.drawn) drawn[e.a] = drawn[e.b] = true;
    for (const MeshEdge& e : sides.leftOut) {
        if (members >= wireMemberLimit) break;
        if (drawn[e.a] && drawn[e.b]) edges.push_back(e), ++members;
    }
}

FloatPlace floatPlaceOf(const MeshPoint& p) {
    return floatPlace(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

}  // namespace

// Points on one float place (bit for bit) become one, numbered in the order first met; each
// keeps the last of its points, and the positions are those floats. A mesh read with a point
// a place is welded already: its points keep their numbers.
Welded weldMesh(const Mesh& mesh) {
    Welded welded;
    std::vector<uint32_t> remap(mesh.points.size());
    if (mesh.pointsOnePlaceEach) {
        for (size_t i = 0; i < mesh.points.size(); ++i) remap[i] = uint32_t(i);
        welded.points = mesh.points;
    } else {
        PlaceTable<FloatPlace> table;
        constexpr size_t ahead = 16;  // points whose slots are fetched while this one is looked up
        for (size_t i = 0; i < mesh.points.size(); ++i) {
            if (i + ahead < mesh.points.size()) prefetchPlace(table, floatPlaceOf(mesh.points[i + ahead]));
            remap[i] = placeId(table, floatPlaceOf(mesh.points[i]));
        }
        welded.points.resize(table.places.size());
        for (size_t i = 0; i < mesh.points.size(); ++i) welded.points[remap[i]] = mesh.points[i];
    }
    welded.positions.reserve(3 * welded.points.size());
    for (const MeshPoint& p : welded.points)
        welded.positions.insert(welded.positions.end(), {float(p.x), float(p.y), float(p.z)});
    size_t count = 0;
    for (uint32_t n : mesh.faceSizes) count += n - 2;
    welded.triangles.reserve(3 * count);
    size_t at = 0;
    for (uint32_t n : mesh.faceSizes) {
        const uint32_t* face = mesh.faceCorners.data() + at;
        for (uint32_t c = 1; c + 1 < n; ++c) {
            // degenerate triangles give the simplifier nothing
            uint32_t a = remap[face[0]], b = remap[face[c]], d = remap[face[c + 1]];
            if (a != b && b != d && d != a) welded.triangles.insert(welded.triangles.end(), {a, b, d});
        }
        for (uint32_t c = 2; c + 1 < n; ++c) welded.diagonals.push_back(ordered(remap[face[0]], remap[face[c]]));
        at += n;
    }
    std::sort(welded.diagonals.begin(), welded.diagonals.end(), before);
    for (const MeshEdge& line : mesh.lines) welded.lines.push_back({remap[line.a], remap[line.b]});
    return welded;
}

namespace {

WireModel modelOf(const std::vector<MeshPoint>& points, const std::vector<uint32_t>& triangles, const SideList& list,
                  const std::vector<MeshEdge>& lines, const std::vector<MeshEdge>& diagonals, const EdgeRule& rule) {
    Sides sides = sidesOf(points, triangles, list, lines, diagonals, rule,
                          rule.triangulate ? LeftOut::listed : LeftOut::dropped);
    WireModel model = buildWireModel(points, sides.drawn, 1);
    if (!rule.triangulate || !fitsViewerLimits(model)) return model;
    addLeftOutSides(sides, points.size(), model.members.size(), sides.drawn);
    return buildWireModel(points, sides.drawn, 1);
}

WireModel localModel(const Welded& welded, const std::vector<uint32_t>& triangles, const EdgeRule& rule) {
    const Local local = localOf(welded, triangles);
    const SideList list = sortedSides(local.triangles, local.points.size());
    return modelOf(local.points, local.triangles, list, local.lines, {}, rule);
}

}  // namespace

EdgeRule edgeRuleOf(const ImportOptions& options) {
    constexpr double flatDegrees = 0.573;  // normals closer than this: one plane
    EdgeRule rule;
    rule.foldDegrees = options.featureDegrees > 0 ? options.featureDegrees : options.keepFlatEdges ? -1 : flatDegrees;
    rule.triangulate = options.triangulate;
    return rule;
}

std::vector<MeshEdge> drawnEdges(const Welded& welded, const SideList& sides, const EdgeRule& rule) {
    return sidesOf(welded.points, welded.triangles, sides, welded.lines, welded.diagonals, rule, LeftOut::dropped).drawn;
}

WireModel modelOfMesh(const Welded& welded, const SideList& sides, const EdgeRule& rule) {
    return modelOf(welded.points, welded.triangles, sides, welded.lines, welded.diagonals, rule);
}

namespace {

bool fitsDrawn(const Welded& welded, const std::vector<uint32_t>& triangles, const EdgeRule& rule) {
    const Local local = localOf(welded, triangles);
    const SideList list = sortedSides(local.triangles, local.points.size());
    return fitsViewerLimits(
        countWireModel(local.points, sidesOf(local.points, local.triangles, list, local.lines, {}, rule, LeftOut::dropped).drawn));
}

// The most triangles whose drawn edges fit the viewer's limits with one simplifier; false when none do.
bool largestFit(const Welded& welded, const EdgeRule& rule, bool sloppy, std::vector<uint32_t>& best, float& error) {
    float firstError = 0;
    std::vector<uint32_t> working;
    if (welded.triangles.size() / 3 <= firstStepTriangles) working = welded.triangles;
    else if (sloppy) working = simplified(welded, welded.triangles, firstStepTriangles, true, firstError);
    else working = simplifiedInPlace(welded, firstStepTriangles, firstError);

    // The sloppy simplifier may take an unused vertex into a cell: it is given them all.
    const Compacted compact = sloppy ? Compacted{} : compacted(welded, working);
    auto trialOf = [&](size_t target, float& trialError) {
        return sloppy ? simplified(welded, working, target, true, trialError)
                      : simplifiedCompacted(compact, target, trialError);
    };

    // Each target's trial, made once: the search below and the nearby targets meet some twice.
    struct Trial {
        std::vector<uint32_t> triangles;
        float error = 0;
        int fits = -1;  // unknown until asked
    };
    std::map<size_t, Trial> trials;
    auto trialAt = [&](size_t target) -> Trial& {
        auto [at, added] = trials.try_emplace(target);
        if (added) at->second.triangles = trialOf(target, at->second.error);
        return at->second;
    };
    auto fits = [&](Trial& trial) {
        if (trial.fits < 0) trial.fits = !trial.triangles.empty() && fitsDrawn(welded, trial.triangles, rule);
        return trial.fits == 1;
    };

    // The largest target whose result fits; a smaller target never keeps more triangles.
    size_t low = 0, high = working.size() / 3;
    bool found = false;
    while (low <= high) {
        size_t middle = low + (high - low) / 2;
        Trial& trial = trialAt(middle);
        if (fits(trial)) {
            if (!found || trial.triangles.size() > best.size()) best = trial.triangles, error = firstError + trial.error;
            found = true;
            low = middle + 1;
        } else {
            if (middle == 0) break;
            high = middle - 1;
        }
    }
    // The simplifier's error does not fall steadily with the count: of the targets just below
    // the largest that fits, the one that deviates least.
    size_t largest = low;
    for (size_t target = largest; found && target + nearbyTargets > largest && target > 1; --target) {
        Trial& trial = trialAt(target - 1);
        if (firstError + trial.error < error && fits(trial)) best = trial.triangles, error = firstError + trial.error;
    }
    return found;
}

}  // namespace

WireModel fitMesh(const Welded& welded, const EdgeRule& rule, FitReport& report) {
    report.trianglesBefore = welded.triangles.size() / 3;
    std::vector<uint32_t> best;
    float error = 0;
    bool careful = largestFit(welded, rule, false, best, error);
    report.clustered = !careful;
    if (!careful && !largestFit(welded, rule, true, best, error)) {
        report.clustered = false;
        // the lines alone are over the limits: merge on a grid
        MeshEdges edges{welded.points, drawnEdges(welded, sortedSides(welded.triangles, welded.points.size()), rule)};
        WireModel model = buildWireModel(edges, 1);
        report.grid = fitWireModel(edges, model);
        return model;
    }
    report.trianglesKept = best.size() / 3;
    report.error = static_cast<double>(error);
    return localModel(welded, best, rule);
}
