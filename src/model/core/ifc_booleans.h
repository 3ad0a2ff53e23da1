// Boolean results and half-space solids: unions, intersections and differences
// of two solids (nested differences flattened into one list of subtractions), the
// clipping result, plain, boxed and polygonal bounded half spaces, and the
// bounding box of a boxed half space.
#pragma once

#include "core/dptr_vct.h"
#include "model/core/ifc_representation_item.h"

#include <vector>

namespace OpenGL {
struct Half_Space_Plane;
}
class Ifc_Axis2_Placement3D;
class Ifc_Cartesian_Point;
class Ifc_Curve;

class Ifc_Boolean_Result : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Boolean_Result() = default;
    explicit Ifc_Boolean_Result(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    Ifc_Profile_Def* get_swept_profile() override;
    // The first build flattens a chain of differences for good: ((A - B) - C)
    // becomes A with the list [C, B]. The results below are built first, by a loop, at any depth.
    void build_mesh() override;
    // Builds top, a boolean result or a CSG solid, after the results and CSG solids its build
    // builds, each after those below it, by a loop: a chain of results and CSG solids naming one
    // another is built at any depth.
    static void build_chain(Ifc_Geometric_Representation_Item& top);

    int16_t Operator = -1;
    // Set by the geometry build on a clipping result that only other items build on (none of the
    // products' representations lists it): they copy its faces, never its edges, so its cut
    // computes none.
    uint8_t edges_unused = 0;
    Ifc_Geometric_Representation_Item* FirstOperand = nullptr;
    // Starts with SecondOperand (a null entry when it did not resolve).
    Dptr_vct<Ifc_Geometric_Representation_Item*> second_operands;

protected:
    bool is_built() { return mesh_built_ || mesh().face_count > 0; }
    // The boolean results and CSG solids among the operands this result's own build builds
    // (after flattening the differences below it, as that build does first).
    virtual void results_built_below(std::vector<Ifc_Geometric_Representation_Item*>& out);
    // Builds this result alone, its operand results built already.
    virtual void build_own();
    void flatten_differences();
    // The mesh of the operands, into an empty mesh.
    void build_result();
    // Set once the mesh is built, also when it has no faces: a result whose operands are empty
    // is not built again at every use, which for results uniting the one below with itself was
    // twice as many builds at every level.
    bool mesh_built_ = false;
    // Unites or intersects the mesh with the first operand in the list.
    void combine_with(Ifc_Geometric_Representation_Item& second);
    void build_difference(const Dptr_vct<Ifc_Geometric_Representation_Item*>& operands);
    // The explicit colour of FirstOperand when this item has none of its own.
    void take_first_operand_colour();
};

// Boolean results and CSG solids: the items whose builds Ifc_Boolean_Result::build_chain orders.
bool is_chain_link(const Ifc_Geometric_Representation_Item* item);

class Ifc_Boolean_Clipping_Result : public Ifc_Boolean_Result {
public:
    Ifc_Boolean_Clipping_Result() = default;
    explicit Ifc_Boolean_Clipping_Result(const Step_Entity& record) : Ifc_Boolean_Result(record) {}

    // The clipping result writes no cache block.
    void write_cache(KvBuff&, KvBuff&, int) override {}

protected:
    void results_built_below(std::vector<Ifc_Geometric_Representation_Item*>& out) override;
    void build_own() override;

private:
    void build_clipped();
};

class Ifc_Half_Space_Solid : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Half_Space_Solid() = default;
    explicit Ifc_Half_Space_Solid(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    // The plane of the base surface in its own coordinates; false when the base
    // surface is not a plane.
    bool base_plane(OpenGL::Half_Space_Plane& out) const;
    // The normal and point of the base plane, normal (0, 0, 1) without an Axis.
    bool plane_normal_and_point(OpenGL::Vector3d& n, OpenGL::Vector3d& p0) const;

    // The surface entity, when its class exists; the plane is read from its record.
    Ifc_Node* BaseSurface = nullptr;
    uint8_t AgreementFlag = 0;
    bool base_is_plane = false;
    // Position of the base plane, when it is one.
    Ifc_Axis2_Placement3D* plane_position = nullptr;
};

class Ifc_Polygonal_Bounded_Half_Space : public Ifc_Half_Space_Solid {
public:
    Ifc_Polygonal_Bounded_Half_Space() = default;
    explicit Ifc_Polygonal_Bounded_Half_Space(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The prism is made only through build_bounded_prism.
    void build_mesh() override {}
    // Rebuilds the mesh as the prism over the boundary, depth / 2 to either side
    // of its plane, cut by the base plane so that the material side remains.
    void build_bounded_prism(double depth);

    Ifc_Axis2_Placement3D* Position = nullptr;
    Ifc_Curve* PolygonalBoundary = nullptr;
};

class Ifc_Bounding_Box : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Bounding_Box() = default;
    explicit Ifc_Bounding_Box(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Cartesian_Point* Corner = nullptr;
    double XDim = 0;
    double YDim = 0;
    double ZDim = 0;
};

class Ifc_Boxed_Half_Space : public Ifc_Half_Space_Solid {
public:
    Ifc_Boxed_Half_Space() = default;
    explicit Ifc_Boxed_Half_Space(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The enclosure box, moved by the base plane's placement.
    void build_mesh() override;

    Ifc_Bounding_Box* Enclosure = nullptr;
};
