// ProductArea: a product's surface area by plane, and whether the product is plate-like (two
// dominant parallel faces of nearly equal area and little else), with the area to report for it.
// Used by the computed " Dimensions" property group and the plug-in area query.
#pragma once

#include "geometry/math_types.h"
#include "geometry/tolerant_map.h"

#include <cstdint>
#include <functional>
#include <vector>

class Ifc_Product;

// An optional double: set is 0 (unset) or 1 (set).
struct Optional_Number {
    std::int32_t set = 0;
    double value = 0.0;
};

void clear_optional_number(Optional_Number& number);
void set_optional_number(Optional_Number& number, double value);

// A plane of ProductArea::plane_areas with its area; plane points into that map.
struct Plane_Len {
    const OpenGL::Plane* plane;
    double len;
};

namespace OpenGL {

class Solid;

// The meshes of one product as the measurement walks them. The entity model implements it with
// Ifc_Solid_Iterator (the product's own meshes, or transformed copies of its items' meshes); the
// kernel cannot see products itself. Solids returned stay valid until the next set_product or the
// walker's destruction.
class Product_Solids {
public:
    virtual ~Product_Solids() = default;
    // Turns every collected mesh outward (Solid::orient_outward) as it is collected; set before
    // set_product.
    virtual void set_orient_outward(bool on) = 0;
    virtual void set_product(Ifc_Product* product) = 0;
    // Null at the end.
    virtual Solid* first() = 0;
    virtual Solid* next() = 0;
};

} // namespace OpenGL

// Evaluates at construction; read it right after. The plane keys are ordered and merged by
// OpenGL::Plane_Map, which applies the tolerances of OpenGL::Plane_less (1e-6 on the normal, 1e-4
// on d) as a consistent order; the template argument names that ordering and std::less<Plane> is
// the only one used. Runs on the GUI thread: collecting re-orients the product's meshes.
template <class Plane_Order = std::less<OpenGL::Plane>> class ProductArea {
public:
    enum State : std::int32_t {
        state_none = 0,
        state_valid = 1,
        state_no_faces = 3,
        state_pair_differs = 4,
        state_rest_too_large = 5,
    };

    ProductArea(Ifc_Product* product, OpenGL::Product_Solids& solids);

    void evaluate();
    void collect();
    void sort_planes();
    // By the setting auto_move_plane_type: 0 a0, 1 a1, 2 their mean, any other value 0.
    double combine(double a0, double a1) const;

    std::int32_t state = state_none;
    Optional_Number result;
    Optional_Number pair_difference;
    Optional_Number rest_ratio;
    std::vector<double> areas;
    OpenGL::Plane_Map<double> plane_areas;
    double total_area = 0;
    std::vector<Plane_Len> planes;
    Ifc_Product* product;

private:
    OpenGL::Product_Solids& solids_;
};

extern template class ProductArea<std::less<OpenGL::Plane>>;
