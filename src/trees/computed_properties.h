// The " Location", " Geometry" and " Dimensions" sets the program computes for every product
// after the geometry build: names of the project, building and storey, elevations, the box,
// plane areas, thickness and volume. Ifc_Tree::add_location_properties walks the tree.
#pragma once

#include "geometry/math_types.h"

#include <vector>

class Ifc_Tree_Node;
class Ifc_Node;

// Fills the three sets of one node; the project, building and storey are the ones the walk met
// last (any may be null). A storey node also gets its computed elevation. GUI thread.
void compute_location_properties(Ifc_Tree_Node* node, Ifc_Node* project, Ifc_Node* building,
                                 Ifc_Node* storey);

// One plane of a product's faces with the area it holds; largest first.
struct Area_Plane {
    OpenGL::Plane plane;
    double area;
};

// The thickness of a plate or layered product in model units; false when the planes show none
// (no opposite faces, or a later layer thicker than the first).
bool product_thickness(const std::vector<Area_Plane>& planes, double& thickness);
