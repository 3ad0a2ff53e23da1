/*
 * Adds up the triangle areas of a product's meshes by plane, sorts the sums largest first and
 * decides from the top three whether the product passes as plate-like. The constructor runs the
 * whole chain: evaluate calls sort_planes, which calls collect, and each step reads the members
 * the one before it filled. On a rejection, state tells which test failed, the ratios worked out
 * so far stay set and result stays unset.
 */
#include "geometry/product_area.h"

#include "core/ifc_config.h"
#include "geometry/solid.h"

#include <algorithm>
#include <cmath>

void clear_optional_number(Optional_Number& number) {
    number.set = 0;
    number.value = 0.0;
}

void set_optional_number(Optional_Number& number, double value) {
    number.value = value;
    number.set = 1;
}

namespace {

// The defaults of Ifc_Config, for when no settings object exists (tests, tools).
double max_planes_difference() {
    return main_config ? main_config->max_planes_difference : 0.05;
}
double plane_difference_from_rest() {
    return main_config ? main_config->plane_difference_from_rest : 0.25;
}
int auto_move_plane_type() {
    return main_config ? main_config->auto_move_plane_type : 2;
}

// Descending, with NaN (from corrupt coordinates) last, so that the sort always has a strict weak
// ordering.
bool larger_first(double a, double b) {
    if (std::isnan(a)) return false;
    return std::isnan(b) || a > b;
}

} // namespace

template <class Plane_Order>
ProductArea<Plane_Order>::ProductArea(Ifc_Product* product_, OpenGL::Product_Solids& solids)
    : product(product_), solids_(solids) {
    clear_optional_number(result);
    clear_optional_number(pair_difference);
    clear_optional_number(rest_ratio);
    evaluate();
}

template <class Plane_Order> void ProductArea<Plane_Order>::collect() {
    total_area = 0;
    solids_.set_orient_outward(true);
    solids_.set_product(product);
    for (OpenGL::Solid* s = solids_.first(); s; s = solids_.next()) {
        for (const OpenGL::Face* f = s->first_face; f; f = f->next) {
            // With d = -(n . p0) the plane is n . x + d = 0, so coplanar triangles with the same
            // normal arrive at one d whichever corner is p0, and share a key.
            const OpenGL::Plane key(f->normal, -OpenGL::dot_float_double(f->normal, f->p0));
            // Legs of 3 and 4 give 12 / 2 = 6. A degenerate triangle adds 0 but still creates its
            // plane's entry.
            const double a = 0.5 * OpenGL::cross(f->p1 - f->p0, f->p2 - f->p0).length();
            plane_areas[key] += a;
            total_area += a;
        }
    }
}

template <class Plane_Order> void ProductArea<Plane_Order>::sort_planes() {
    collect();
    areas.clear();
    planes.clear();
    for (const auto& [plane, area] : plane_areas) {
        areas.push_back(area);
        planes.push_back({&plane, area});
    }
    // Both sorts are stable, start from the map's order and use the same test, so areas[i] and
    // planes[i] keep describing the same plane.
    std::stable_sort(areas.begin(), areas.end(), larger_first);
    std::stable_sort(planes.begin(), planes.end(),
                     [](const Plane_Len& a, const Plane_Len& b) { return larger_first(a.len, b.len); });
}

template <class Plane_Order> double ProductArea<Plane_Order>::combine(double a0, double a1) const {
    switch (auto_move_plane_type()) {
    case 0:
        return a0;
    case 1:
        return a1;
    case 2:
        return (a0 + a1) / 2;
    default:
        return 0;
    }
}

// A ratio exactly at its limit passes: the tests reject only values above it.
template <class Plane_Order> void ProductArea<Plane_Order>::evaluate() {
    sort_planes();
    const std::size_t n = areas.size();
    // Planes whose faces are all degenerate have no area to compare; without this the ratios
    // below would divide 0 by 0.
    if (n == 0 || !(areas[0] > 0)) {
        state = state_no_faces;
        return;
    }
    const double a0 = areas[0];
    if (n == 1) {
        state = state_valid;
        set_optional_number(result, a0);
        return;
    }
    const double a1 = areas[1];
    // As a0 is the larger, the ratio is at most 1. With the limit at 0.05, areas 10 and 9.6 give
    // 0.04 and pass; 10 and 9.4 give 0.06 and fail.
    set_optional_number(pair_difference, std::fabs(a0 - a1) / a0);
    if (pair_difference.value > max_planes_difference()) {
        state = state_pair_differs;
        return;
    }
    if (n >= 3) {
        // The third area is the largest of the rest, so this one comparison covers them all.
        set_optional_number(rest_ratio, areas[2] / a0);
        if (rest_ratio.value > plane_difference_from_rest()) {
            state = state_rest_too_large;
            return;
        }
    }
    state = state_valid;
    set_optional_number(result, combine(a0, a1));
}

template class ProductArea<std::less<OpenGL::Plane>>;
