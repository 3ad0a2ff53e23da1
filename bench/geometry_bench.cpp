// Times the two heavy mesh operations of the model build: a boolean difference of two dense meshes
// (as an opening cut out of a curved element) and the feature-edge extraction of a large mesh.
// Prints triangles per second; run a release build.
#include "bench_support.h"

#include "geometry/feature_edges.h"
#include "geometry/solid.h"

#include <chrono>
#include <cmath>
#include <cstdio>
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

} // namespace

int main() {
    time_difference();
    time_feature_edges();
    time_feature_edges_of_a_dense_small_mesh();
    return 0;
}
