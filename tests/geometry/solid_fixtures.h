// Meshes and checks shared by the tests of the mesh operations: boxes built through the solid's own
// adders, a watertightness check that tolerates T-junctions, and a settings object for one test.
#pragma once

#include "core/ifc_config.h"
#include "geometry/solid.h"
#include "geometry/tolerant_map.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace solid_fixtures {

using OpenGL::Solid;
using OpenGL::Vector3d;

// The box from lo to hi with outward faces: two triangles per side.
inline void add_box(Solid& s, const Vector3d& lo, const Vector3d& hi) {
    const double x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    s.add_quad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}); // bottom, -z
    s.add_quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}); // top, +z
    s.add_quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}); // -y
    s.add_quad({x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}); // +y
    s.add_quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}); // -x
    s.add_quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}); // +x
}

inline void add_unit_cube(Solid& s) {
    add_box(s, {0, 0, 0}, {1, 1, 1});
}

inline double volume_of(Solid& s) {
    std::uint8_t doubtful = 0;
    return s.volume(doubtful);
}

inline bool is_doubtful(Solid& s) {
    std::uint8_t doubtful = 0;
    s.volume(doubtful);
    return doubtful != 0;
}

// True when every face edge, split at every mesh corner lying on it, is met once in each direction
// by the other faces: the mesh is closed and consistently oriented, T-junctions allowed. Points
// within the kernel's point tolerance (1e-6) are one corner.
inline bool is_closed(const Solid& s, int* open_edges = nullptr) {
    OpenGL::Point_Map<int> ids;
    std::vector<Vector3d> corners;
    for (const OpenGL::Face* f = s.first_face; f; f = f->next) {
        for (const Vector3d* p : {&f->p0, &f->p1, &f->p2}) {
            if (ids.insert(*p, static_cast<int>(corners.size())).second) corners.push_back(*p);
        }
    }
    auto id_of = [&](const Vector3d& p) { return ids.find(p)->second; };
    // The corners by x: a corner within 1e-6 of an edge lies within 1e-6 of its ends' x range.
    std::vector<std::pair<double, int>> by_x;
    for (std::size_t k = 0; k < corners.size(); ++k)
        by_x.push_back({corners[k].x, static_cast<int>(k)});
    std::sort(by_x.begin(), by_x.end());
    std::map<std::pair<int, int>, int> directed;
    for (const OpenGL::Face* f = s.first_face; f; f = f->next) {
        const Vector3d* ring[3] = {&f->p0, &f->p1, &f->p2};
        for (int i = 0; i < 3; ++i) {
            const Vector3d a = *ring[i], b = *ring[(i + 1) % 3];
            const Vector3d ab = b - a;
            const double len2 = ab.dot(ab);
            std::vector<std::pair<double, int>> cuts = {{0.0, id_of(a)}, {1.0, id_of(b)}};
            const auto first = std::lower_bound(by_x.begin(), by_x.end(),
                                                std::pair<double, int>(std::min(a.x, b.x) - 1e-6, -1));
            for (auto at = first; at != by_x.end() && at->first <= std::max(a.x, b.x) + 1e-6; ++at) {
                const int k = at->second;
                const Vector3d& c = corners[static_cast<std::size_t>(k)];
                const double t = (c - a).dot(ab) / len2;
                if (t <= 1e-9 || t >= 1 - 1e-9) continue;
                const Vector3d foot = a + Vector3d::scaled(ab, t);
                if ((c - foot).dot(c - foot) < 1e-12) cuts.push_back({t, k});
            }
            std::sort(cuts.begin(), cuts.end(),
                      [](const auto& l, const auto& r) { return l.first < r.first; });
            for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
                if (cuts[k].second != cuts[k + 1].second) ++directed[{cuts[k].second, cuts[k + 1].second}];
            }
        }
    }
    int open = 0;
    for (const auto& [edge, count] : directed) {
        auto back = directed.find({edge.second, edge.first});
        if (count != 1 || back == directed.end() || back->second != 1) ++open;
    }
    if (open_edges) *open_edges = open;
    return open == 0 && !directed.empty();
}

inline std::vector<OpenGL::Face*> faces_of(const Solid& s) {
    std::vector<OpenGL::Face*> out;
    for (OpenGL::Face* f = s.first_face; f; f = f->next)
        out.push_back(f);
    return out;
}

// Installs a settings object with the defaults (no file behind it) as main_config for one test.
struct Config_Override {
    Ifc_Config config{UnicodeString()};
    Ifc_Config* previous;
    Config_Override() : previous(main_config) { main_config = &config; }
    ~Config_Override() { main_config = previous; }
    Config_Override(const Config_Override&) = delete;
    Config_Override& operator=(const Config_Override&) = delete;
};

} // namespace solid_fixtures
