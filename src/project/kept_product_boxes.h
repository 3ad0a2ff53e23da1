// The products' boxes a model cache keeps, held against the meshes the same cache gives them.
#pragma once

#include <cstddef>
#include <vector>

class Ifc_Product;

// Each product read with a kept box keeps it only where its meshes agree: the box must hold its
// own meshes' box, its lines' and, for each shared mesh a mapped item places, that mesh's lowest
// and highest points along each axis placed, and lie within those boxes and the shared meshes'
// corners' boxes placed (under placements that only move the meshes, the box a load computes, to
// the bit). Elsewhere the product is given the box of its meshes as a load computes it
// (Ifc_Product::compute_mesh_bounds). A product whose mapped items place more than one product may,
// or whose file's products with kept boxes place more together than one build may, is not walked:
// its box is left unset, for the read's bounds to leave the product out or compute its box as for a
// cache without boxes. Each product is decided by its own meshes and counts alone, whatever the
// order. Returns how many kept boxes were not taken.
std::size_t hold_kept_boxes_to_meshes(const std::vector<Ifc_Product*>& products);
