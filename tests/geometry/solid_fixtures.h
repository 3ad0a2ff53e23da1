// Meshes and checks shared by the tests of the mesh operations: boxes built through the solid's own
// adders, a watertightness check that tolerates T-junctions, and a settings object for one test.
#pragma once

#include "core/ifc_config.h"
#include "geometry/solid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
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

using Key = std::tuple<long long, long long, long long>;

inline Key key_of(const Vector3d& p) {
    return {std::llround(p.x * 1e6), std::llround(p.y * 1e6), std::llround(p.z * 1e6)};
}

// True when every face edge, split at every mesh corner lying on it, is met once in each direction
// by the other faces: the mesh is closed and consistently oriented, T-junctions allowed.
inline bool is_closed(const Solid& s, int* open_edges = nullptr) {
    std::vector<Vector3d> corners;
    std::map<Key, int> seen;
    for (const OpenGL::Face* f = s.first_face; f; f = f->next) {
        for (const Vector3d* p : {&f->p0, &f->p1, &f->p2}) {
            if (seen.emplace(key_of(*p), 0).second) corners.push_back(*p);
        }
    }
    std::map<std::pair<Key, Key>, int> directed;
    for (const OpenGL::Face* f = s.first_face; f; f = f->next) {
        const Vector3d* ring[3] = {&f->p0, &f->p1, &f->p2};
        for (int i = 0; i < 3; ++i) {
            const Vector3d a = *ring[i], b = *ring[(i + 1) % 3];
            const Vector3d ab = b - a;
            const double len2 = ab.dot(ab);
            std::vector<std::pair<double, Vector3d>> cuts = {{0.0, a}, {1.0, b}};
            for (const Vector3d& c : corners) {
                const double t = (c - a).dot(ab) / len2;
                if (t <= 1e-9 || t >= 1 - 1e-9) continue;
                const Vector3d foot = a + Vector3d::scaled(ab, t);
                if ((c - foot).dot(c - foot) < 1e-12) cuts.push_back({t, c});
            }
            std::sort(cuts.begin(), cuts.end(),
                      [](const auto& l, const auto& r) { return l.first < r.first; });
            for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
                const Key from = key_of(cuts[k].second), to = key_of(cuts[k + 1].second);
                if (from != to) ++directed[{from, to}];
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
