// The storeys of the 3D view and how the view spreads them apart: each storey after the lowest
// moves by the gap or overlap of its box with the one below it times the spread factors, and up
// by the model's height times the vertical factor. Plain arithmetic; the renderer applies the
// offsets to the products.
#pragma once

#include "geometry/math_types.h"

#include <cfloat>
#include <vector>

class Ifc_Tree_Node;
class Lay_Tree_Node;

// A storey of the attached model, ordered by elevation, else by the lowest z of its box.
struct Storey {
    Ifc_Tree_Node* node = nullptr;
    // The storey's node in the layer view (merged storeys of several files share one); null when
    // the storeys were taken from the model tree.
    Lay_Tree_Node* layer = nullptr;
    bool has_elevation = false;
    double elevation = 0;
    // The file's height (metres) of the placement the storey is placed relative to, normally its
    // building's: the elevation counts from there, so a site placed at a survey height lifts it.
    double base_z = 0;
    OpenGL::Vector3d min{DBL_MAX, DBL_MAX, DBL_MAX}, max{-DBL_MAX, -DBL_MAX, -DBL_MAX};
};
bool operator<(const Storey& a, const Storey& b);

// The offset of each storey (in the given ascending order, the first one's is zero) for the spread
// factors; model_min_z and model_height come from the mesh bounds of the whole model. With no
// vertical factor and a horizontal one of at least side_by_side_factor the storeys stand side by
// side on the model's lowest level.
std::vector<OpenGL::Vector3d> storey_explode_offsets(const std::vector<const Storey*>& ascending,
                                                     double model_min_z, double model_height, double fx,
                                                     double fy, double fz);
constexpr double side_by_side_factor = 1.24;
