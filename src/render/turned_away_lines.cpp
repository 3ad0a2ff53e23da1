#include "render/turned_away_lines.h"

#include "geometry/face.h"
#include "geometry/mesh_faces.h"
#include "geometry/solid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace OpenGL {

namespace {

// Bins of the direction between a segment's two face normals: each face of a cube split 8 by 8,
// so that a group's normals spread over some ten degrees or less and a group turned away from the
// eye is found over most of the half of the directions that turn away. (Split 4 by 4, the groups'
// spread of some twenty degrees kept the furniture export's frames from leaving out a fifth of the
// segments they leave out now.)
constexpr int cells_a_side = 8;
constexpr int bins = 6 * cells_a_side * cells_a_side;

// What the tests keep off the borderline: faces seen nearly edge-on are drawn whole.
constexpr double margin_radians = 1e-3;

uint64_t bits_of(double d) {
    if (d == 0) d = 0; // +0 and -0 are one corner
    uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    return v;
}

uint64_t edge_hash(const Vector3d& a, const Vector3d& b) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (double d : {a.x, a.y, a.z, b.x, b.y, b.z}) {
        h ^= bits_of(d) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
    }
    return h ^ (h >> 31);
}

bool same_corner(const Vector3d& a, const Vector3d& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

int bin_of(const Vector3d& d) {
    const double ax = std::abs(d.x), ay = std::abs(d.y), az = std::abs(d.z);
    int face;
    double u, v, major;
    if (ax >= ay && ax >= az) {
        face = d.x >= 0 ? 0 : 1, major = ax, u = d.y, v = d.z;
    } else if (ay >= az) {
        face = d.y >= 0 ? 2 : 3, major = ay, u = d.x, v = d.z;
    } else {
        face = d.z >= 0 ? 4 : 5, major = az, u = d.x, v = d.y;
    }
    const auto cell = [major](double w) {
        const int c = static_cast<int>((w / major + 1) * 0.5 * cells_a_side);
        return std::clamp(c, 0, cells_a_side - 1);
    };
    return (face * cells_a_side + cell(u)) * cells_a_side + cell(v);
}

double angle_between(const double a[3], const Vector3d& b) {
    const double d = a[0] * b.x + a[1] * b.y + a[2] * b.z;
    return std::acos(std::clamp(d, -1.0, 1.0));
}

struct Directed_Edge {
    uint64_t hash;
    uint32_t face;
    uint8_t from; // the face's corner the edge starts at
    bool operator<(const Directed_Edge& o) const { return hash < o.hash; }
};

const Vector3d& corner(const Face& f, int k) {
    return k == 0 ? f.p0 : k == 1 ? f.p1 : f.p2;
}

} // namespace

std::vector<Segment_Group> group_segments_by_faces(const Solid& mesh, std::vector<Vector3d>& ends,
                                                   const Vector3d& origin, const Packed_Faces* packed) {
    std::vector<Segment_Group> groups;
    const std::size_t segments = ends.size() / 2;
    if (segments == 0 || segments > UINT32_MAX / 2) return groups;
    const Mesh_Faces walk(mesh, packed);
    // Packed faces are read into copies that last the call (the walk hands each out in one place).
    std::vector<Face> copies;
    if (walk.packed()) copies.reserve(walk.count());
    std::vector<const Face*> faces;
    std::vector<Vector3d> normals;
    std::vector<Directed_Edge> edges;
    walk.for_each([&](const Face& face) {
        const Vector3d n = cross(face.p1 - face.p0, face.p2 - face.p0);
        const double length = n.length();
        if (!(length > 0) || !std::isfinite(length)) return;
        const Face* f = &face;
        if (walk.packed()) {
            copies.push_back(face);
            f = &copies.back();
        }
        const auto number = static_cast<uint32_t>(faces.size());
        faces.push_back(f);
        normals.push_back(Vector3d{n.x / length, n.y / length, n.z / length});
        for (uint8_t k = 0; k < 3; ++k)
            edges.push_back({edge_hash(corner(*f, k), corner(*f, (k + 1) % 3)), number, k});
    });
    if (faces.empty()) return groups;
    std::sort(edges.begin(), edges.end());
    // The one face running from a to b, or -1 (none, or more than one).
    const auto face_along = [&](const Vector3d& a, const Vector3d& b) -> long {
        const Directed_Edge key{edge_hash(a, b), 0, 0};
        long found = -1;
        for (auto it = std::lower_bound(edges.begin(), edges.end(), key);
             it != edges.end() && it->hash == key.hash; ++it) {
            const Face& f = *faces[it->face];
            if (!same_corner(corner(f, it->from), a) || !same_corner(corner(f, (it->from + 1) % 3), b))
                continue;
            if (found >= 0) return -1;
            found = it->face;
        }
        return found;
    };
    std::vector<int> bin(segments, bins);
    std::vector<std::array<uint32_t, 2>> faces_of(segments);
    std::size_t grouped = 0;
    for (std::size_t s = 0; s < segments; ++s) {
        const long one = face_along(ends[2 * s], ends[2 * s + 1]);
        const long other = face_along(ends[2 * s + 1], ends[2 * s]);
        if (one < 0 || other < 0) continue;
        const Vector3d between = normals[std::size_t(one)] + normals[std::size_t(other)];
        if (!(between.length() > 1e-6)) continue;
        bin[s] = bin_of(between);
        faces_of[s] = {uint32_t(one), uint32_t(other)};
        ++grouped;
    }
    if (grouped == 0) return groups;
    // The segments by bin, in their order within a bin; the ungrouped last.
    std::vector<uint32_t> order(segments);
    for (std::size_t s = 0; s < segments; ++s)
        order[s] = static_cast<uint32_t>(s);
    std::stable_sort(order.begin(), order.end(), [&bin](uint32_t a, uint32_t b) { return bin[a] < bin[b]; });
    std::vector<Vector3d> sorted;
    sorted.reserve(ends.size());
    for (std::size_t i = 0; i < segments;) {
        const int b = bin[order[i]];
        std::size_t j = i;
        while (j < segments && bin[order[j]] == b)
            ++j;
        if (b < bins) {
            Segment_Group g;
            g.first = static_cast<uint32_t>(2 * i);
            g.count = static_cast<uint32_t>(2 * (j - i));
            Vector3d sum{0, 0, 0};
            Vector3d lo = ends[2 * order[i]] - origin, hi = lo;
            for (std::size_t k = i; k < j; ++k) {
                const uint32_t s = order[k];
                sum = sum + normals[faces_of[s][0]] + normals[faces_of[s][1]];
                for (int e = 0; e < 2; ++e) {
                    const Vector3d p = ends[2 * s + e] - origin;
                    lo = Vector3d{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                    hi = Vector3d{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
                }
            }
            const double length = sum.length();
            if (length > 0) {
                g.axis[0] = sum.x / length, g.axis[1] = sum.y / length, g.axis[2] = sum.z / length;
                g.centre[0] = (lo.x + hi.x) / 2, g.centre[1] = (lo.y + hi.y) / 2,
                g.centre[2] = (lo.z + hi.z) / 2;
                double spread = 0, radius = 0;
                for (std::size_t k = i; k < j; ++k) {
                    const uint32_t s = order[k];
                    spread = std::max({spread, angle_between(g.axis, normals[faces_of[s][0]]),
                                       angle_between(g.axis, normals[faces_of[s][1]])});
                    for (int e = 0; e < 2; ++e) {
                        const Vector3d p = ends[2 * s + e] - origin;
                        const double dx = p.x - g.centre[0], dy = p.y - g.centre[1], dz = p.z - g.centre[2];
                        radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz));
                    }
                }
                // The buffers hold the ends in single precision: room for their rounding.
                const double size = std::max({std::abs(lo.x), std::abs(lo.y), std::abs(lo.z), std::abs(hi.x),
                                              std::abs(hi.y), std::abs(hi.z)});
                g.spread = spread + 1e-9;
                g.radius = radius + 1e-6 * (size + radius) + 1e-9;
                groups.push_back(g);
            }
        }
        for (std::size_t k = i; k < j; ++k) {
            sorted.push_back(ends[2 * order[k]]);
            sorted.push_back(ends[2 * order[k] + 1]);
        }
        i = j;
    }
    // A bin whose normals summed to nothing was left without a group: its segments are drawn
    // always, so they go behind the groups with the ungrouped.
    std::vector<Vector3d> out;
    out.reserve(ends.size());
    std::vector<Segment_Group> kept;
    kept.reserve(groups.size());
    std::vector<bool> in_group(segments, false);
    for (Segment_Group g : groups) {
        for (uint32_t e = g.first; e < g.first + g.count; e += 2)
            in_group[e / 2] = true;
        const uint32_t first = static_cast<uint32_t>(out.size());
        out.insert(out.end(), sorted.begin() + g.first, sorted.begin() + g.first + g.count);
        g.first = first;
        kept.push_back(g);
    }
    for (std::size_t s = 0; s < segments; ++s)
        if (!in_group[s]) {
            out.push_back(sorted[2 * s]);
            out.push_back(sorted[2 * s + 1]);
        }
    ends = std::move(out);
    return kept;
}

bool eye_in_list(const double m[16], const double projection[16], double eye[4]) {
    bool perspective;
    if (projection[3] == 0 && projection[7] == 0 && projection[11] == -1 && projection[15] == 0)
        perspective = true;
    else if (projection[3] == 0 && projection[7] == 0 && projection[11] == 0 && projection[15] == 1)
        perspective = false;
    else
        return false;
    if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1) return false;
    // The inverse of the upper 3 x 3 (rows r, columns c: m[c * 4 + r]).
    const auto a = [m](int r, int c) { return m[c * 4 + r]; };
    const double c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1), c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2),
                 c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
    const double det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
    if (!(std::abs(det) > 1e-300) || !std::isfinite(det)) return false;
    double inverse[3][3] = {
        {c00, a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2), a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)},
        {c01, a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0), a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)},
        {c02, a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1), a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)}};
    for (auto& row : inverse)
        for (double& v : row)
            v /= det;
    if (perspective) {
        const double t[3] = {m[12], m[13], m[14]};
        for (int r = 0; r < 3; ++r)
            eye[r] = -(inverse[r][0] * t[0] + inverse[r][1] * t[1] + inverse[r][2] * t[2]);
        eye[3] = 1;
    } else {
        for (int r = 0; r < 3; ++r)
            eye[r] = inverse[r][2];
        eye[3] = 0;
    }
    return std::isfinite(eye[0]) && std::isfinite(eye[1]) && std::isfinite(eye[2]);
}

bool group_turned_away(const Segment_Group& g, const double eye[4]) {
    // The direction from the eye towards the group's points, and how far they may stray from it.
    double d[3];
    if (eye[3] == 0) {
        d[0] = -eye[0], d[1] = -eye[1], d[2] = -eye[2];
    } else {
        d[0] = g.centre[0] - eye[0], d[1] = g.centre[1] - eye[1], d[2] = g.centre[2] - eye[2];
    }
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 0)) return false;
    double stray_sine = 0;
    if (eye[3] != 0) {
        if (!(length > g.radius * (1 + 1e-9))) return false;
        stray_sine = g.radius / length;
    }
    const double cosine = (g.axis[0] * d[0] + g.axis[1] * d[1] + g.axis[2] * d[2]) / length;
    // Every face normal within spread of the axis makes less than a right angle with every
    // direction from the eye to the group's points: every face of the group turns away. With
    // towards the angle of the axis from the eye's direction and stray the sphere's angle, that is
    // towards + stray + spread < pi/2 - margin; towards below a right angle keeps the sum under pi,
    // where the cosine falls, so the sum's cosine is compared instead, without inverse functions
    // (a frame makes this test for every group of every product drawn).
    const double room = g.spread + margin_radians;
    if (!(cosine > 0) || !(room < std::numbers::pi / 2)) return false;
    const double c = std::min(cosine, 1.0);
    const double sum_cosine = c * std::sqrt(1 - stray_sine * stray_sine) - std::sqrt(1 - c * c) * stray_sine;
    return sum_cosine > std::sin(room);
}

uint32_t runs_to_draw(const std::vector<Segment_Group>& groups, uint32_t ends, const double eye[4],
                      std::vector<int>& firsts, std::vector<int>& counts) {
    uint32_t left_out = 0;
    firsts.clear();
    counts.clear();
    uint32_t at = 0;
    const auto draw = [&](uint32_t first, uint32_t count) {
        if (count == 0) return;
        if (!counts.empty() && uint32_t(firsts.back() + counts.back()) == first)
            counts.back() += static_cast<int>(count);
        else {
            firsts.push_back(static_cast<int>(first));
            counts.push_back(static_cast<int>(count));
        }
    };
    for (const Segment_Group& g : groups) {
        if (g.first > at) draw(at, g.first - at);
        if (!group_turned_away(g, eye))
            draw(g.first, g.count);
        else
            ++left_out;
        at = g.first + g.count;
    }
    if (ends > at) draw(at, ends - at);
    return left_out;
}

} // namespace OpenGL
