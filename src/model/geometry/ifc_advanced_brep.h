// Advanced boundary representations: edge loops of oriented edge curves bound
// faces that lie on planes, cylinders, spheres, tori, surfaces of revolution or
// B-spline surfaces. A planar face goes through the polygon tessellator; a curved one is
// triangulated in its surface's parameter plane and refined where it bends.
#pragma once

#include "core/dptr_vct.h"
#include "model/core/ifc_breps.h"
#include "model/core/ifc_surfaces.h"
#include "model/registry/generated/ifc_vertex.h"

#include <cfloat>
#include <mutex>
#include <unordered_map>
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

// The points of the edge curves of one B-rep, each edge sampled once from its
// EdgeStart to its EdgeEnd, so that the two faces on either side of an edge take
// the same points and the mesh closes. One builder thread uses it at a time.
class Edge_Samples {
public:
    // The vertices' own points first and last; empty for an edge without curve
    // geometry or vertex points. The list lives as long as this object.
    const std::vector<OpenGL::Vector3d>& of(const Ifc_Edge_Curve& edge);

private:
    std::unordered_map<const Ifc_Edge_Curve*, std::vector<OpenGL::Vector3d>> samples_;
};

class Ifc_Advanced_Face : public Ifc_Face_Surface {
public:
    explicit Ifc_Advanced_Face(const Step_Entity& record);

    // Adds the face's triangles and boundary edges to the solid. Call it from one
    // thread at a time per face (the owning B-rep builds its faces in turn) while
    // holding the polygon tessellator. The samples are those of the B-rep's edges.
    // A bound of a poly loop (which an advanced face may not have) is taken as its points on
    // a plane; on any other surface the points do not tell where the face runs between them,
    // and it throws OpenGL::Tess_Limit_Error naming the face.
    void add_to_tessellator(OpenGL::Solid& solid, Edge_Samples& edges);
    void add_to_tessellator(OpenGL::Solid& solid);
    // Appends the samples of one bound (or the points of a poly loop) to the loop and widens the
    // parameter ranges.
    void sample_bound(Face_Loop& loop, const Ifc_Face_Bound& bound, Edge_Samples& edges);

    // The #n the file wrote, for the messages.
    uint32_t file_number = 0;
    double step = 0;
    double min_edge = 0;
    double flatness = 0.91;
    OpenGL::Vector3d param_scale{1, 1, 1};
    Surface_Parameters param_min{DBL_MAX, DBL_MAX};
    Surface_Parameters param_max{-DBL_MAX, -DBL_MAX};

private:
    struct Face_Mesh;

    OpenGL::Vector3d surface_point(double u, double v);
    Surface_Parameters surface_parameters(const OpenGL::Vector3d& p);
    void add_loop_point(Face_Loop& loop, const OpenGL::Vector3d& p);
    void mend_off_surface_parameters(Face_Loop& loop);
    void snap_to_range_border(Face_Loop& loop);
    void open_sphere_poles(Face_Loop& loop);
    void close_sphere_cap(Face_Loop& loop);
    int loop_winding(const Face_Loop& loop);
    bool join_band(Face_Loop& a, Face_Loop& b, Face_Loop& band);
    bool join_tube_band(Face_Loop& a, Face_Loop& b, Face_Loop& band);
    bool assemble_curved_loops(std::vector<Face_Loop>& loops, Face_Loop& outer,
                               std::vector<Face_Loop>& holes);
    void tessellate_planar(OpenGL::Solid& solid, const std::vector<Face_Loop>& loops);
    // False, with nothing added, when the loops do not make a sound mesh in the
    // parameter plane (where they fold over or touch there).
    bool tessellate_curved(OpenGL::Solid& solid, const Face_Loop& outer, const std::vector<Face_Loop>& holes);
    bool set_density();
    void iso_lengths(double& lu, double& lv);
    void tessellate_loops(Face_Mesh& m, const Face_Loop& outer, const std::vector<Face_Loop>& holes);
    void restore_boundary_chains(Face_Mesh& m, const std::vector<std::vector<int>>& loops);
    bool bends(Face_Mesh& m, const int* corners, int count);
    bool chord_bends(const Face_Mesh& m, const int* corners, int count);
    int split_bending(Face_Mesh& m);
    void flip_to_delaunay(Face_Mesh& m);

    Ifc_Surface* surface_ = nullptr;
};

class Ifc_Advanced_Brep : public Ifc_Manifold_Solid_Brep {
public:
    explicit Ifc_Advanced_Brep(const Step_Entity& record) : Ifc_Manifold_Solid_Brep(record) {}

    // Once, also when several builder threads reach the item.
    void build_mesh() override;

protected:
    // The shell's faces, turned alike; a closed shell faces outwards, or inwards
    // when it bounds a void.
    // A face listed again (by the voids) is copied (Face_Listings).
    void add_shell(Ifc_Connected_Face_Set* shell, Edge_Samples& edges, Face_Listings& listings,
                   bool outwards = true);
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
