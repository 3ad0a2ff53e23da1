// Advanced boundary representations: edge loops of oriented edge curves bound
// faces that lie on planes, cylinders, tori, surfaces of revolution or B-spline
// surfaces. A planar face goes through the polygon tessellator; a curved one is
// triangulated in its surface's parameter plane and refined where it bends.
#pragma once

#include "core/dptr_vct.h"
#include "model/generated/ifc_vertex.h"
#include "model/ifc_breps.h"
#include "model/ifc_surfaces.h"

#include <cfloat>
#include <mutex>
#include <vector>

class Ifc_Curve;
class Ifc_Point;
class Ifc_Surface;

class Ifc_Vertex_Point : public Ifc_Vertex {
public:
    explicit Ifc_Vertex_Point(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Point* VertexGeometry = nullptr;
};

class Ifc_Edge : public Ifc_Topological_Representation_Item {
public:
    explicit Ifc_Edge(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Vertex* EdgeStart = nullptr;
    Ifc_Vertex* EdgeEnd = nullptr;
};

class Ifc_Edge_Curve : public Ifc_Edge {
public:
    explicit Ifc_Edge_Curve(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Curve* EdgeGeometry = nullptr;
    bool SameSense = true;
};

class Ifc_Oriented_Edge : public Ifc_Edge {
public:
    explicit Ifc_Oriented_Edge(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Edge* EdgeElement = nullptr;
    bool Orientation = true;
};

class Ifc_Edge_Loop : public Ifc_Loop {
public:
    explicit Ifc_Edge_Loop(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Dptr_vct<Ifc_Oriented_Edge*> EdgeList;
};

// A loop of a face in the surface's parameter plane, (u, v, 0), with its 3-D points.
struct Face_Loop {
    std::vector<OpenGL::Vector3d> parameters;
    std::vector<OpenGL::Vector3d> points;
};

class Ifc_Advanced_Face : public Ifc_Face_Surface {
public:
    explicit Ifc_Advanced_Face(const Step_Entity& record);

    // Adds the face's triangles and boundary edges to the solid. Call it from one
    // thread at a time per face (the owning B-rep builds its faces in turn).
    void add_to_tessellator(OpenGL::Solid& solid);
    // Appends the samples of one bound to the loop and widens the parameter ranges.
    void sample_bound(Face_Loop& loop, const Ifc_Face_Bound& bound);

    double step = 0;
    double min_edge = 0;
    double flatness = 0.91;
    OpenGL::Vector3d param_scale{1, 1, 1};
    Surface_Parameters param_min{DBL_MAX, DBL_MAX};
    Surface_Parameters param_max{-DBL_MAX, -DBL_MAX};

private:
    OpenGL::Vector3d surface_point(double u, double v);
    Surface_Parameters surface_parameters(const OpenGL::Vector3d& p);
    void assemble_loops(Face_Loop& outer, std::vector<Face_Loop>& inner);
    void tessellate_planar(OpenGL::Solid& solid, const Face_Loop& outer, const std::vector<Face_Loop>& inner);
    void tessellate_curved(OpenGL::Solid& solid, const Face_Loop& outer, const std::vector<Face_Loop>& inner);
    bool set_density();
    void thin_loop(Face_Loop& mesh_points, const Face_Loop& loop);
    void refine_interior(Face_Loop& mesh_points, const std::vector<int>& triangles, const Face_Loop& outer,
                         const std::vector<Face_Loop>& inner);
    void refine_boundary(Face_Loop& mesh_points, const std::vector<int>& triangles,
                         const std::vector<OpenGL::Vector3d>& loop);
    bool in_domain(const OpenGL::Vector3d& p, const Face_Loop& outer,
                   const std::vector<Face_Loop>& inner) const;

    Ifc_Surface* surface_ = nullptr;
};

class Ifc_Advanced_Brep : public Ifc_Manifold_Solid_Brep {
public:
    explicit Ifc_Advanced_Brep(const Step_Entity& record) : Ifc_Manifold_Solid_Brep(record) {}

    // Once, also when several builder threads reach the item.
    void build_mesh() override;

protected:
    void add_shell(Ifc_Connected_Face_Set* shell);
    std::mutex build_lock_;
};

class Ifc_Advanced_Brep_With_Voids : public Ifc_Advanced_Brep {
public:
    explicit Ifc_Advanced_Brep_With_Voids(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The outer shell, then every void shell as it stands.
    void build_mesh() override;

    Dptr_vct<Ifc_Closed_Shell*> Voids;
};

// The point of a vertex; false for a vertex without a point.
bool vertex_point(const Ifc_Vertex* vertex, OpenGL::Vector3d& out);
