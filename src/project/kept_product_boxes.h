// The products' boxes a model cache keeps, held against the meshes the same cache gives them.
#pragma once

#include <vector>

class Ifc_Product;

// Each product read with a kept box is given the box of its own meshes and of the shared meshes
// its mapped items place, as a load computes it (Ifc_Product::compute_mesh_bounds): a kept box that
// is not that box to the bit (smaller, larger or elsewhere than the meshes it stands for) is not
// taken. A product whose mapped items place more than one product may, or whose file's products
// with kept boxes place more together than one build may, is not walked: its box is left unset,
// for the read's bounds to leave the product out or compute its box as for a cache without boxes.
// Each product is decided by its own meshes and counts alone, whatever the order. Returns how many
// kept boxes were not taken.
std::size_t hold_kept_boxes_to_meshes(const std::vector<Ifc_Product*>& products);
