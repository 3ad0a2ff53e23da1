// Boxes for the measurement tests: a product owning one box mesh with its feature edges.
#pragma once

#include "geometry/solid.h"
#include "model/product/ifc_product.h"

#include <memory>

inline void add_box(OpenGL::Solid& s, const OpenGL::Vector3d& lo, const OpenGL::Vector3d& hi) {
    const double x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    s.add_quad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0});
    s.add_quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});
    s.add_quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
    s.add_quad({x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0});
    s.add_quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0});
    s.add_quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});
}

// Moved by the user offset when one is given.
struct Box_Product {
    Ifc_Product product;
    Box_Product(const OpenGL::Vector3d& lo, const OpenGL::Vector3d& hi,
                const OpenGL::Vector3d& offset = {0, 0, 0}) {
        product.solids.push_back(std::make_unique<OpenGL::Solid>());
        add_box(*product.solids.back(), lo, hi);
        product.solids.back()->compute_edges(0);
        product.offset = offset;
    }
    Ifc_Product* operator->() { return &product; }
};
