// Ifc_Product: so far the least of a product that the geometry kernel's callers need - its own
// solids, the meshes its mapped items reach with the matrices that place them, the split flag, and
// the section caps it builds for the renderer's cutting planes. The product classes grow it.
#pragma once

#include "geometry/math_types.h"
#include "geometry/solid.h"
#include "model/ifc_node.h"

#include <cstdint>
#include <memory>
#include <vector>

// A mesh reached through a mapped item (not owned) and the matrix that takes it into model
// coordinates.
struct Mapped_Mesh {
    const OpenGL::Solid* mesh = nullptr;
    OpenGL::Matrix matrix;
};

// The filled faces that close the cut of one mesh by the cutting planes, with its section lines.
struct Section_Cap {
    std::vector<OpenGL::Vector3d> triangles; // three corners per face
    std::vector<OpenGL::Vector3d> lines;     // point pairs
    OpenGL::Color base_colour{192, 192, 192, 255};
    OpenGL::Color face_colour{255, 192, 192, 255};
    OpenGL::Color edge_colour{127, 127, 255, 255};
    std::uint8_t own_colour = 0;
};

class Ifc_Product : public Ifc_Node {
public:
    Ifc_Product();
    explicit Ifc_Product(const Step_Entity& record);
    ~Ifc_Product() override;

    bool is_product() const override { return true; }

    // The box of every mesh the solid iterator gives for the product; false when there is none.
    bool get_mesh_bounds(OpenGL::Vector3d& min, OpenGL::Vector3d& max);

    // Replaces the section caps and section points for the planes: for every mesh the planes cut,
    // the section loops tessellated into cap faces, and the corner points of the loops. Runs on the
    // GUI thread (it uses the one polygon tessellator).
    void build_section_caps(const std::vector<OpenGL::Plane>& planes);

    std::vector<std::unique_ptr<OpenGL::Solid>> solids;
    std::vector<Mapped_Mesh> mapped_meshes;
    // A split product is replaced by its parts and yields no meshes.
    bool split = false;

    std::vector<Section_Cap> section_caps;
    std::vector<OpenGL::Vector3d> section_points;
};

// 0 in front of the plane, 1 behind it, 2 on it (within 1e-6).
std::uint8_t plane_side(const OpenGL::Plane& plane, const OpenGL::Vector3d& point);
