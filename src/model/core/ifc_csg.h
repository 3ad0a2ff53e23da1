// Constructive solid geometry: the five primitives, each building its mesh face
// by face with its exact feature edges, and the CSG solid that takes the mesh of
// its tree of boolean results.
#pragma once

#include "model/core/ifc_swept_solids.h"

#include <initializer_list>

class Ifc_Axis2_Placement3D;

class Ifc_Csg_Primitive_3D : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Csg_Primitive_3D() = default;
    explicit Ifc_Csg_Primitive_3D(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Axis2_Placement3D* Position = nullptr;

protected:
    // The primitive's local system; the identity without Position.
    OpenGL::Matrix placement() const;
    // Appends the edge unless its ends coincide.
    void add_edge(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b);
    // False for a dimension of 1E400 in the file, which would give no points.
    static bool finite(std::initializer_list<double> dimensions);
    // The last step of every primitive: its edges are final, its faces face out.
    void finish();
};

class Ifc_Block : public Ifc_Csg_Primitive_3D {
public:
    Ifc_Block() = default;
    explicit Ifc_Block(const Step_Entity& record);
    void build_mesh() override;

    double XLength = 0;
    double YLength = 0;
    double ZLength = 0;
};

class Ifc_Rectangular_Pyramid : public Ifc_Csg_Primitive_3D {
public:
    Ifc_Rectangular_Pyramid() = default;
    explicit Ifc_Rectangular_Pyramid(const Step_Entity& record);
    void build_mesh() override;

    double XLength = 0;
    double YLength = 0;
    double Height = 0;
};

class Ifc_Right_Circular_Cone : public Ifc_Csg_Primitive_3D {
public:
    Ifc_Right_Circular_Cone() = default;
    explicit Ifc_Right_Circular_Cone(const Step_Entity& record);
    void build_mesh() override;

    double Height = 0;
    double BottomRadius = 0;
};

class Ifc_Right_Circular_Cylinder : public Ifc_Csg_Primitive_3D {
public:
    Ifc_Right_Circular_Cylinder() = default;
    explicit Ifc_Right_Circular_Cylinder(const Step_Entity& record);
    void build_mesh() override;

    double Height = 0;
    double Radius = 0;
};

class Ifc_Sphere : public Ifc_Csg_Primitive_3D {
public:
    Ifc_Sphere() = default;
    explicit Ifc_Sphere(const Step_Entity& record);
    void build_mesh() override;

    double Radius = 0;
};

class Ifc_Csg_Solid : public Ifc_Solid_Model {
public:
    Ifc_Csg_Solid() = default;
    explicit Ifc_Csg_Solid(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // Builds the root item and appends a copy of its faces, whatever the root's class; a root
    // result or CSG solid by the loop of Ifc_Boolean_Result::build_chain.
    void build_mesh() override;
    bool is_built() { return mesh_built_ || mesh().face_count > 0 || TreeRootExpression == nullptr; }
    // Appends the root's faces, a root result or CSG solid built already.
    void build_own();

    Ifc_Geometric_Representation_Item* TreeRootExpression = nullptr;

private:
    // Set once built, also without faces, as a boolean result's.
    bool mesh_built_ = false;
};
