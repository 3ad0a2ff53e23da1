// Times the two heavy mesh operations of the model build: a boolean difference of two dense meshes
// (as an opening cut out of a curved element) and the feature-edge extraction of large meshes.
// Prints triangles per second; run a release build.
#include "bench_support.h"
#include "furniture_model.h"

#include "geometry/difference_series.h"
#include "geometry/face_cells.h"
#include "geometry/face_pool.h"
#include "geometry/feature_edges.h"
#include "geometry/mesh_corners.h"
#include "geometry/solid.h"
#include "geometry/tessellation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

using OpenGL::Solid;
using OpenGL::Vector3d;

// A UV sphere of 4 n² triangles.
void add_sphere(Solid& s, const Vector3d& c, double r, int n) {
    auto at = [&](int ring, int seg) {
        const double th = OpenGL::pi * ring / n, ph = OpenGL::pi * seg / n;
        return Vector3d(c.x + r * std::sin(th) * std::cos(ph), c.y + r * std::sin(th) * std::sin(ph),
                        c.z + r * std::cos(th));
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < 2 * n; ++j) {
            s.add_triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            s.add_triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
}

void time_difference() {
    Solid a, b;
    add_sphere(a, {0, 0, 0}, 1, 50);
    add_sphere(b, {0.8, 0.3, 0.1}, 0.7, 50);
    const double triangles = double(a.face_count) + b.face_count;
    const auto start = std::chrono::steady_clock::now();
    a.subtract(b, 0);
    const double t = seconds_since(start);
    std::printf("boolean difference: %u + %u triangles in %.3f s, %.0f triangles/s, result %u triangles\n",
                unsigned(triangles) - b.face_count, b.face_count, t, triangles / t, a.face_count);
}

void time_feature_edges() {
    // Large enough for the octree method (cells of about 32 units).
    Solid s;
    add_sphere(s, {0, 0, 0}, 1000, 158);
    const auto start = std::chrono::steady_clock::now();
    s.compute_edges(0);
    const double t = seconds_since(start);
    std::printf("feature edges: %u triangles in %.3f s, %.0f triangles/s, %zu segments\n", s.face_count, t,
                s.face_count / t, s.edges.size() / 2);
}

// A mesh of 50,176 triangles inside a few metres, as a furniture or track mesh of a real model:
// too small for the octree's cells, so the crease search is the pairwise method's, and the
// edge-set method of a faceted B-rep; then the crease search in four parts on four threads, as
// the model build runs a large mesh.
void time_feature_edges_of_a_dense_small_mesh() {
    struct Run {
        const char* name;
        bool by_set;
        int parts;
    };
    for (const Run& run : {Run{"crease search", false, 0}, Run{"edge-set method", true, 0},
                           Run{"crease search in 4 parts", false, 4}}) {
        Solid s;
        add_sphere(s, {0, 0, 0}, 2, 112);
        s.edge_set_method = run.by_set ? 1 : 0;
        const auto start = std::chrono::steady_clock::now();
        if (run.parts > 0) {
            OpenGL::Edge_Search_Parts parts(s, run.parts);
            {
                std::vector<std::jthread> threads;
                for (int p = 0; p < run.parts; ++p)
                    threads.emplace_back([&parts, p] { parts.run_part(p); });
            }
            parts.finish();
        } else {
            s.compute_edges(0);
        }
        const double t = seconds_since(start);
        std::printf("feature edges, %s: %u triangles in %.3f s, %.0f triangles/s, %zu segments\n", run.name,
                    s.face_count, t, s.face_count / t, s.edges.size() / 2);
    }
}

// A serrated plate, 4,000 teeth half a millimetre apart on a 2 m profile, extruded 57 mm (32,000
// triangles), as the rail fastenings of a track model: its long edges lie side by side, dozens
// to the width of one of them. The crease search alone, then in eight parts on eight threads.
void time_feature_edges_of_a_fine_profile() {
    for (int parts : {0, 8}) {
        Solid s;
        const int teeth = 4000;
        const auto top = [](int k) { return Vector3d(0, 0.0005 * k, k % 2 == 0 ? 0.0 : 0.0008); };
        const auto bottom = [](int k) { return Vector3d(0, 0.0005 * k, -0.01); };
        const Vector3d length(0.057, 0, 0);
        const auto side = [&](const Vector3d& p, const Vector3d& q) {
            s.add_triangle(p, q, q + length);
            s.add_triangle(q + length, p + length, p);
        };
        for (int k = 0; k < teeth; ++k) {
            side(top(k), top(k + 1));
            side(bottom(k + 1), bottom(k));
            for (const Vector3d& end : {Vector3d(0, 0, 0), length}) {
                const bool front = end.x == 0;
                const Vector3d a = top(k) + end, b = top(k + 1) + end, c = bottom(k + 1) + end,
                               d = bottom(k) + end;
                if (front) {
                    s.add_triangle(a, d, c);
                    s.add_triangle(c, b, a);
                } else {
                    s.add_triangle(a, b, c);
                    s.add_triangle(c, d, a);
                }
            }
        }
        side(bottom(0), top(0));
        side(top(teeth), bottom(teeth));
        const auto start = std::chrono::steady_clock::now();
        if (parts > 0) {
            OpenGL::Edge_Search_Parts search(s, parts);
            {
                std::vector<std::jthread> threads;
                for (int p = 0; p < parts; ++p)
                    threads.emplace_back([&search, p] { search.run_part(p); });
            }
            search.finish();
        } else {
            s.compute_edges(0);
        }
        const double t = seconds_since(start);
        std::printf("feature edges, fine profile, %d parts: %u triangles in %.3f s, %zu segments\n", parts,
                    s.face_count, t, s.edges.size() / 2);
    }
}

// The generated furniture model's 150 item meshes (about 1,333 faces each, 200,000 in all).
std::vector<furniture_model::Shape> furniture_shapes() {
    std::vector<furniture_model::Shape> shapes;
    for (unsigned k = 0; k < 150; ++k)
        shapes.push_back(
            furniture_model::make_shape(k, static_cast<std::size_t>(1333 * (0.5 + (k % 11) / 10.0))));
    return shapes;
}

void add_shape(Solid& solid, const furniture_model::Shape& shape) {
    const auto corner = [&](unsigned c) {
        return Vector3d(shape.xyz[3 * (c - 1)], shape.xyz[3 * (c - 1) + 1], shape.xyz[3 * (c - 1) + 2]);
    };
    for (std::size_t t = 0; t < shape.corners.size(); t += 3)
        solid.add_triangle(corner(shape.corners[t]), corner(shape.corners[t + 1]),
                           corner(shape.corners[t + 2]));
}

// Folds a point's bytes into a 64-bit FNV-1a hash.
void hash_point(std::uint64_t& hash, const Vector3d& p) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&p);
    for (std::size_t b = 0; b < sizeof p; ++b)
        hash = (hash ^ bytes[b]) * 1099511628211ull;
}

// The hash of a mesh's triangle corners and edge ends, in their order: two cuts that give the same
// hash gave the same mesh.
std::uint64_t mesh_hash(const Solid& mesh) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next) {
        hash_point(hash, f->p0);
        hash_point(hash, f->p1);
        hash_point(hash, f->p2);
    }
    for (const Vector3d& p : mesh.edges)
        hash_point(hash, p);
    return hash;
}

struct Furniture_Edges {
    std::size_t faces = 0, points = 0;
    std::uint64_t hash = 1469598103934665603ull;
    double best = 1e9;
};

// One edge search over the meshes of shapes, one after the other on one thread: best of five, and
// the faces, points and hash of the first round's edges.
template <class Search>
Furniture_Edges edges_of(const std::vector<furniture_model::Shape>& shapes, Search search) {
    Furniture_Edges out;
    for (int round = 0; round < 5; ++round) {
        std::vector<Solid> solids(shapes.size());
        for (std::size_t m = 0; m < shapes.size(); ++m)
            add_shape(solids[m], shapes[m]);
        const auto start = std::chrono::steady_clock::now();
        for (Solid& s : solids)
            search(s);
        out.best = std::min(out.best, seconds_since(start));
        if (round > 0) continue;
        for (const Solid& s : solids) {
            out.faces += s.face_count;
            out.points += s.edges.size();
            for (const Vector3d& p : s.edges)
                hash_point(out.hash, p);
        }
    }
    return out;
}

// The crease searches of the generated furniture model's 150 item meshes (a squashed sphere and
// boxes): the item edges of that model's load. The edges' hash tells two builds' results apart.
void time_feature_edges_of_the_furniture_meshes() {
    const Furniture_Edges e = edges_of(furniture_shapes(), [](Solid& s) { s.compute_edges(0); });
    std::printf(
        "furniture_meshes_faces=%zu\nfurniture_meshes_edge_points=%zu\nfurniture_meshes_edge_hash=%016llx\n"
        "furniture_meshes_crease_seconds=%.4f\n",
        e.faces, e.points, static_cast<unsigned long long>(e.hash), e.best);
}

// The edge-set method's outlines of the same meshes (as flat faces of a house's walls and slabs
// take it: every face edge opened or closed once). The outlines' hash tells two builds apart.
void time_edge_sets_of_the_furniture_meshes() {
    const Furniture_Edges e = edges_of(furniture_shapes(), [](Solid& s) { s.compute_edges_by_set(); });
    std::printf("furniture_meshes_edge_set_points=%zu\nfurniture_meshes_edge_set_hash=%016llx\n"
                "furniture_meshes_edge_set_seconds=%.4f\n",
                e.points, static_cast<unsigned long long>(e.hash), e.best);
}

// The edge-set method's outlines of many small meshes of the furniture model's shapes, `faces` faces
// each (a house's faceted walls, slabs and frames are a few dozen to a few hundred faces a mesh),
// one after the other on one thread: best of five, and the points and hash of the first round's.
void time_small_edge_sets(std::size_t faces) {
    constexpr unsigned meshes = 2000;
    std::vector<furniture_model::Shape> shapes;
    for (unsigned k = 0; k < meshes; ++k)
        shapes.push_back(furniture_model::make_shape(k, faces));
    const Furniture_Edges e = edges_of(shapes, [](Solid& s) { s.compute_edges_by_set(); });
    std::printf("small_edge_sets_faces=%zu\nsmall_edge_sets_points=%zu\nsmall_edge_sets_hash=%016llx\n"
                "small_edge_sets_seconds=%.4f\n",
                e.faces, e.points, static_cast<unsigned long long>(e.hash), e.best);
}

// The box corners of the same 150 meshes as placed often (Mesh_Corners::candidate_corners with the
// hull), one after the other on one thread: the shared meshes' corners of that model's load. Best
// of five. The boxes of every mesh under 24 turns and shifts are hashed: two builds that keep other
// corners must still give the same boxes.
void time_hull_corners_of_the_furniture_meshes() {
    const std::vector<furniture_model::Shape> shapes = furniture_shapes();
    std::vector<Solid> solids(shapes.size());
    for (std::size_t m = 0; m < shapes.size(); ++m)
        add_shape(solids[m], shapes[m]);
    double best = 1e9;
    std::size_t kept = 0;
    std::uint64_t hash = 1469598103934665603ull;
    for (int round = 0; round < 5; ++round) {
        std::vector<std::vector<const Vector3d*>> corners(solids.size());
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t m = 0; m < solids.size(); ++m)
            corners[m] = OpenGL::Mesh_Corners::candidate_corners(solids[m], true);
        best = std::min(best, seconds_since(start));
        if (round > 0) continue;
        OpenGL::Mesh_Corners gathered;
        for (std::size_t m = 0; m < solids.size(); ++m) {
            kept += corners[m].size();
            gathered.add(solids[m], std::move(corners[m]));
        }
        for (int turn = 0; turn < 24; ++turn) {
            OpenGL::Matrix matrix;
            matrix.translate(0.37 * turn, -1.3 * turn, 0.01 * turn);
            matrix.rotate(0.29 * turn, 0.3, 0.2 + 0.1 * turn, 1.0);
            for (const Solid& s : solids) {
                Vector3d min, max;
                gathered.transformed_bounds(s, matrix, min, max);
                for (const Vector3d& p : {min, max})
                    hash_point(hash, p);
            }
        }
    }
    std::printf("furniture_meshes_hull_corners=%zu\nfurniture_meshes_box_hash=%016llx\n"
                "furniture_meshes_hull_seconds=%.4f\n",
                kept, static_cast<unsigned long long>(hash), best);
}

// The faces of faceted B-reps as a window or door frame exported by a CAD program has them:
// 60,000 polygons of three to six points (a fifth of the quads with a square hole), each fed to
// the tessellator point by point as the B-rep's faces are, into meshes of 1,000 polygons. Best of
// five, under a thread's own face list as the build's workers have one; the faces made and a
// hash of their points in each mesh's order.
void time_polygons() {
    const OpenGL::Face_Cache_Scope face_list;
    constexpr int polygons = 60000;
    constexpr int per_mesh = 1000;
    std::deque<Vector3d> points; // the file's points, which the tessellator reads in place
    struct Polygon {
        std::size_t first, count, hole;
    };
    std::vector<Polygon> list;
    for (int k = 0; k < polygons; ++k) {
        const double x = (k % 97) * 0.25, y = (k / 97 % 89) * 0.25, z = (k / 8633) * 0.5;
        const int corners = 3 + k % 4;
        const bool holed = corners == 4 && k % 5 == 0;
        Polygon p{points.size(), static_cast<std::size_t>(corners), 0};
        for (int c = 0; c < corners; ++c) {
            const double a = 6.283185307179586 * c / corners + 0.1 * (k % 7);
            points.emplace_back(x + 0.1 * std::cos(a), y + 0.1 * std::sin(a), z + 0.01 * c * (k % 3));
        }
        if (holed) {
            p.hole = 4;
            for (int c = 0; c < 4; ++c) {
                const double a = -6.283185307179586 * c / 4 + 0.1 * (k % 7);
                points.emplace_back(x + 0.03 * std::cos(a), y + 0.03 * std::sin(a), z);
            }
        }
        list.push_back(p);
    }
    double best = 1e30;
    std::size_t faces = 0;
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (int round = 0; round < 5; ++round) {
        std::vector<Solid> meshes(polygons / per_mesh);
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < polygons; ++k) {
            const Polygon& p = list[static_cast<std::size_t>(k)];
            OpenGL::tess_begin_polygon(meshes[static_cast<std::size_t>(k / per_mesh)]);
            for (std::size_t c = 0; c < p.count; ++c)
                OpenGL::tess_vertex(&points[p.first + c]);
            if (p.hole > 0) {
                OpenGL::tess_next_contour();
                for (std::size_t c = 0; c < p.hole; ++c)
                    OpenGL::tess_vertex(&points[p.first + p.count + c]);
            }
            OpenGL::tess_end_polygon();
        }
        best = std::min(best, seconds_since(start));
        if (round > 0) continue;
        for (const Solid& s : meshes)
            for (const OpenGL::Face* f = s.first_face; f != nullptr; f = f->next) {
                ++faces;
                hash_point(hash, f->p0);
                hash_point(hash, f->p1);
                hash_point(hash, f->p2);
            }
    }
    std::printf("polygons=%d\npolygons_faces=%zu\npolygons_hash=%016llx\npolygons_seconds=%.4f\n", polygons,
                faces, static_cast<unsigned long long>(hash), best);
}

// The six faces of the box from lo to hi, each a quad.
void add_box(Solid& s, const Vector3d& lo, const Vector3d& hi) {
    const double x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    s.add_quad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0});
    s.add_quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});
    s.add_quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
    s.add_quad({x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0});
    s.add_quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0});
    s.add_quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});
}

// After the first cut, as the cut stage does: with cell_split_min_cutters or more cuts to come
// the wall's faces are split into cells for them (geometry/face_cells.h).
void split_cells_for_the_rest(Solid& wall, std::vector<Solid*>& cutters) {
    if (cutters.size() - 1 >= OpenGL::cell_split_min_cutters)
        OpenGL::split_faces_into_cells(wall, cutters.data() + 1, cutters.size() - 1);
}

// A wall 0.2 thick cut by openings 0.2 square on a 0.4 pitch in rows of `columns`, as the cut
// stage cuts an element: the first cut by the solid, the rest as a series (or, one_by_one, each
// by the solid, as before the series). bench/make_perforated_wall.py writes a wall like it as an
// IFC file.
void time_perforated_wall(int openings, int columns, bool one_by_one) {
    const int rows = (openings + columns - 1) / columns;
    Solid wall;
    add_box(wall, {0, -0.1, 0}, {0.8 + (columns - 1) * 0.4, 0.1, 0.8 + (rows - 1) * 0.4});
    wall.orient_outward();
    const auto start = std::chrono::steady_clock::now();
    {
        std::vector<Solid> holes(static_cast<std::size_t>(openings));
        std::vector<Solid*> cutters;
        for (int i = 0; i < openings; ++i) {
            const Vector3d lo(0.3 + (i % columns) * 0.4, -0.2, 0.3 + (i / columns) * 0.4);
            add_box(holes[static_cast<std::size_t>(i)], lo, {lo.x + 0.2, 0.2, lo.z + 0.2});
            cutters.push_back(&holes[static_cast<std::size_t>(i)]);
        }
        OpenGL::Difference_Series series(wall, 0, one_by_one ? 0 : std::size_t(openings));
        for (int i = 0; i < openings; ++i) {
            Solid& hole = holes[static_cast<std::size_t>(i)];
            if (i == 0 || one_by_one)
                wall.subtract(hole, 0, true, i > 0);
            else
                series.subtract(hole);
            if (i == 0 && !one_by_one) split_cells_for_the_rest(wall, cutters);
        }
    }
    const double t = seconds_since(start);
    const std::uint64_t hash = mesh_hash(wall);
    std::printf("perforated_wall_openings=%d\nperforated_wall_triangles=%u\nperforated_wall_edges=%zu\n"
                "perforated_wall_hash=%016llx\nperforated_wall_seconds=%.3f\n",
                openings, wall.face_count, wall.edges.size() / 2, static_cast<unsigned long long>(hash), t);
}

// A wall 100 long, 1 thick and 3 high cut by `openings` slits 0.01 wide in one row along it, as
// the cut stage cuts an element (the first cut by the solid, the rest as a series), for each
// count; bench/make_hostile_shapes.py openings writes a wall of that shape as an IFC file (its
// extrusions are triangulated otherwise, so the triangles differ). A slit's faces across the wall
// are tested with rays along it, through every slit cut before. With `at`, the wall and its slits
// lie that far out along x and y (a building at map coordinates, cut where it stands): the
// triangles are the same count, and the time should be about that of the wall at the origin.
void time_slotted_walls(const std::vector<int>& counts, double at) {
    const Vector3d out(at, at, 0);
    for (const int openings : counts) {
        Solid wall;
        add_box(wall, out + Vector3d(-50, -0.5, 0), out + Vector3d(50, 0.5, 3));
        wall.orient_outward();
        const auto start = std::chrono::steady_clock::now();
        {
            std::vector<Solid> slits(static_cast<std::size_t>(openings));
            std::vector<Solid*> cutters;
            for (int i = 0; i < openings; ++i) {
                const double x = -50 + 100.0 * i / openings;
                add_box(slits[static_cast<std::size_t>(i)], out + Vector3d(x - 0.005, -1, 0.5),
                        out + Vector3d(x + 0.005, 1, 2.5));
                cutters.push_back(&slits[static_cast<std::size_t>(i)]);
            }
            OpenGL::Difference_Series series(wall, 0, std::size_t(openings));
            for (int i = 0; i < openings; ++i) {
                Solid& slit = slits[static_cast<std::size_t>(i)];
                if (i == 0)
                    wall.subtract(slit, 0, true, false);
                else
                    series.subtract(slit);
                if (i == 0) split_cells_for_the_rest(wall, cutters);
            }
        }
        const double t = seconds_since(start);
        const std::uint64_t hash = mesh_hash(wall);
        std::printf(
            "slotted_wall_%d_triangles=%u\nslotted_wall_%d_hash=%016llx\nslotted_wall_%d_seconds=%.3f\n",
            openings, wall.face_count, openings, static_cast<unsigned long long>(hash), openings, t);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--slotted-wall") {
        // --slotted-wall [N ...] [--at X]
        std::vector<int> counts;
        double at = 0;
        for (int i = 2; i < argc; ++i) {
            if (std::string(argv[i]) == "--at" && i + 1 < argc)
                at = std::atof(argv[++i]);
            else
                counts.push_back(std::max(1, std::atoi(argv[i])));
        }
        if (counts.empty()) counts = {100, 400, 800, 2000};
        time_slotted_walls(counts, at);
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--perforated-wall") {
        // --perforated-wall N [COLUMNS] [--one-by-one]
        const int openings = std::max(1, std::atoi(argv[2]));
        int columns = 50;
        bool one_by_one = false;
        for (int i = 3; i < argc; ++i) {
            if (std::string(argv[i]) == "--one-by-one")
                one_by_one = true;
            else
                columns = std::max(1, std::atoi(argv[i]));
        }
        time_perforated_wall(openings, columns, one_by_one);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--furniture") {
        time_feature_edges_of_the_furniture_meshes();
        time_hull_corners_of_the_furniture_meshes();
        time_edge_sets_of_the_furniture_meshes();
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--edge-sets") {
        time_small_edge_sets(static_cast<std::size_t>(std::max(1, std::atoi(argv[2]))));
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--polygons") {
        time_polygons();
        return 0;
    }
    time_difference();
    time_feature_edges();
    time_feature_edges_of_a_dense_small_mesh();
    time_feature_edges_of_a_fine_profile();
    time_feature_edges_of_the_furniture_meshes();
    time_hull_corners_of_the_furniture_meshes();
    time_edge_sets_of_the_furniture_meshes();
    time_polygons();
    return 0;
}
