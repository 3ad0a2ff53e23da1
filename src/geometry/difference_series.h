// Many differences of one mesh in a row (a wall cut by its openings, one after the other) without
// walking the whole mesh at each cut: the faces and feature edges sit in a grid while the series
// lasts, and each cut looks only at those near its operand.
#pragma once

#include "geometry/math_types.h"

#include <cstdint>
#include <memory>

namespace OpenGL {

class Solid;

// While a series lasts it holds the solid's faces and edges: the solid itself has none, and
// nothing else may read or change it. finish (or the destructor) puts them back in the order
// Solid::subtract would have left them. Each subtract gives the faces, their order and the
// edges that solid.subtract(other, worker_index, true, true) would give, and get_bounds answers
// as solid.reset_bounds() and solid.get_bounds would (the signs of zero aside). One thread uses a
// series; the solid's faces must all be valid, as after an earlier difference.
class Difference_Series {
public:
    // Takes the solid's faces and edges whenever it can cut them as a series (a large mesh with
    // feature edges, no uncut copy, no coplanar remeshing), now or after a later cut; until then
    // every call is passed to the solid. cutters is how many differences are to come: it sizes
    // the grid.
    Difference_Series(Solid& solid, int worker_index, std::size_t cutters);
    ~Difference_Series();
    Difference_Series(const Difference_Series&) = delete;
    Difference_Series& operator=(const Difference_Series&) = delete;

    bool get_bounds(Vector3d& min, Vector3d& max);
    // Throws what Solid::subtract throws; the faces are then as before the call.
    void subtract(Solid& other);
    // Gives the faces and edges back to the solid; the series passes every later call on.
    void finish();
    // Whether the faces are held here (for tests).
    bool holds_faces() const;
    // How many faces the test rays of the cuts so far have met (through the cells, or on a kept
    // line), and how many of those the cells gave that lay parallel to the ray (for tests).
    std::uint64_t faces_met_by_rays() const;
    std::uint64_t parallel_faces_met_by_rays() const;
    // Whether the lines of long test rays are kept (from 64 cuts to come on unless set): a ray
    // on a kept line gives the same answer as one whose faces the cells give, counting only
    // what it cannot be sure of. For tests and benchmarks; and how many rays a line answered.
    void keep_ray_lines(bool keep);
    std::uint64_t rays_answered_from_lines() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace OpenGL
