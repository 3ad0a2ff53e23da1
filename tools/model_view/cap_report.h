// What the filled section caps of a model look like in numbers: for every product the planes cut,
// the area of each mesh's tessellated cap against the area of its cross-section, so that a cap with
// holes or stray faces shows without looking at every sleeper of a railway.
#pragma once

#include "geometry/math_types.h"

#include <cstdio>
#include <functional>
#include <vector>

class Ifc_Product;

struct Mesh_Cap_Figures {
    unsigned faces = 0;
    double cap_area = 0;        // the triangles of the mesh's cap
    double section_area = 0;    // the cross-section, from the oriented face cuts
    std::size_t segments = 0;   // face cuts of all planes
    std::size_t open_ends = 0;  // segment ends that no other segment meets within the gap tolerance
    std::size_t loops = 0;
};

// Builds the product's caps for the planes and measures them mesh by mesh, in the order of the
// product's solid iterator. The section area is what the cap of a closed mesh must come to; a mesh
// with open ends has no one cross-section.
std::vector<Mesh_Cap_Figures> measure_caps(Ifc_Product& product, const std::vector<OpenGL::Plane>& planes);

// The planes a product is cut by.
using Product_Planes = std::function<std::vector<OpenGL::Plane>(Ifc_Product&)>;

// One block per product with a closed mesh whose cap differs from its cross-section by more than
// the tolerance (a fraction of the section's area), the worst first, at most `most` of them; then a
// summary with the count of open meshes.
void report_caps(const std::vector<Ifc_Product*>& products, const Product_Planes& planes, double tolerance,
                 std::size_t most, std::FILE* out);
