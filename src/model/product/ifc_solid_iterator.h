// Ifc_Solid_Iterator: the meshes of one product in model coordinates - its own solids as they are,
// or transformed copies of the meshes its mapped items reach. Lives on the caller's stack; neither
// it nor the meshes it returns may be shared between threads.
#pragma once

#include "geometry/math_types.h"
#include "geometry/product_area.h"

#include <cstdint>
#include <memory>
#include <vector>

class Ifc_Product;

namespace OpenGL {
class Solid;
}

class Ifc_Solid_Iterator final : public OpenGL::Product_Solids {
public:
    Ifc_Solid_Iterator();
    ~Ifc_Solid_Iterator() override;
    Ifc_Solid_Iterator(const Ifc_Solid_Iterator&) = delete;
    Ifc_Solid_Iterator& operator=(const Ifc_Solid_Iterator&) = delete;

    // Options, set before set_product.
    std::uint8_t copy_faces = 1;    // copies get the faces and colours of their source mesh
    std::uint8_t orient = 0;        // meshes are turned outward as they are collected
    std::uint8_t copy_edges = 0;    // copies get the edge segments of their source mesh
    std::uint8_t prepare_edges = 0; // every collected mesh gets its simplified edge list

    void set_orient_outward(bool on) override { orient = on ? 1 : 0; }
    // Collects the meshes of the product; the product already collected keeps its walk. Own
    // solids returned belong to the product and may be changed by the caller; copies live until
    // the next product, clear or destruction.
    void set_product(Ifc_Product* product) override;
    OpenGL::Solid* first() override;
    // Stops at the end: keeps returning null.
    OpenGL::Solid* next() override;
    OpenGL::Solid* current() const;
    bool current_is_copy() const;
    void clear();
    // Empty (+DBL_MAX / -DBL_MAX) when there are no meshes.
    void get_total_bounds(OpenGL::Vector3d& min, OpenGL::Vector3d& max) const;

private:
    std::uint32_t index_ = 0;
    std::vector<std::unique_ptr<OpenGL::Solid>> copies_;
    std::vector<OpenGL::Solid*> meshes_;
    Ifc_Product* product_ = nullptr;
};
