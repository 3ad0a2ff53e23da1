// Boxes for the measurement tests: a product owning one box mesh (the mesh tests' box) with its
// feature edges.
#pragma once

#include "../geometry/solid_fixtures.h"
#include "geometry/solid.h"
#include "model/product/ifc_product.h"

#include <memory>

// Moved by the user offset when one is given.
struct Box_Product {
    Ifc_Product product;
    Box_Product(const OpenGL::Vector3d& lo, const OpenGL::Vector3d& hi,
                const OpenGL::Vector3d& offset = {0, 0, 0}) {
        product.solids.push_back(std::make_unique<OpenGL::Solid>());
        solid_fixtures::add_box(*product.solids.back(), lo, hi);
        product.solids.back()->compute_edges(0);
        product.offset = offset;
    }
    Ifc_Product* operator->() { return &product; }
};
