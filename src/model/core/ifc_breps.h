// Faceted boundary representations and the topology they are made of: poly loops,
// face bounds, faces, connected face sets and shells, the manifold and faceted
// B-reps (the class the model cache stores meshes in), B-reps with voids and the
// annotation fill area.
#pragma once

#include "core/dptr_vct.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/core/ifc_swept_solids.h"
#include "step/step_entity.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class Ifc_Cartesian_Point;
class Ifc_Curve;
class Ifc_Texture_Map;
class Ifc_Vertex;

class Ifc_Topological_Representation_Item : public Ifc_Representation_Item {
public:
    Ifc_Topological_Representation_Item() = default;
    explicit Ifc_Topological_Representation_Item(const Step_Entity& record)
        : Ifc_Representation_Item(record) {}
};

class Ifc_Loop : public Ifc_Topological_Representation_Item {
public:
    Ifc_Loop() = default;
    explicit Ifc_Loop(const Step_Entity& record) : Ifc_Topological_Representation_Item(record) {}

    // Slot 32: passes the loop to the open tessellator polygon (last to first when
    // not forward).
    virtual void add_contour(OpenGL::Solid& mesh, bool forward);
    // Slot 33.
    virtual void collect_points(std::vector<OpenGL::Vector3d>& list, bool forward);
};

class Ifc_Poly_Loop : public Ifc_Loop {
public:
    Ifc_Poly_Loop() = default;
    explicit Ifc_Poly_Loop(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // Loops of two points or fewer add nothing. The tessellator reads the points in
    // place, so the point entities must live until the polygon ends.
    void add_contour(OpenGL::Solid& mesh, bool forward) override;
    void collect_points(std::vector<OpenGL::Vector3d>& list, bool forward) override;

    Dptr_vct<Ifc_Cartesian_Point*> Polygon;
};

// A loop of one vertex adds no points to a face.
class Ifc_Vertex_Loop : public Ifc_Loop {
public:
    Ifc_Vertex_Loop() = default;
    explicit Ifc_Vertex_Loop(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Vertex* LoopVertex = nullptr;
};

class Ifc_Face_Bound : public Ifc_Topological_Representation_Item {
public:
    Ifc_Face_Bound() = default;
    explicit Ifc_Face_Bound(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void add_contour(OpenGL::Solid& mesh);
    void collect_points(std::vector<OpenGL::Vector3d>& list);

    // First, in the bytes the base leaves after its item kind (a face bound of 32 bytes, not 40).
    uint8_t Orientation = 1;
    Ifc_Loop* Bound = nullptr;
};

class Ifc_Face_Outer_Bound : public Ifc_Face_Bound {
public:
    Ifc_Face_Outer_Bound() = default;
    explicit Ifc_Face_Outer_Bound(const Step_Entity& record) : Ifc_Face_Bound(record) {}
};

class Ifc_Face : public Ifc_Topological_Representation_Item {
public:
    Ifc_Face() = default;
    explicit Ifc_Face(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // One tessellated polygon: the outer bounds, then every plain bound as a hole.
    void tessellate(OpenGL::Solid& mesh);

    Dptr_vct<Ifc_Face_Bound*> Bounds;
    // Set by the texture map that names this face; not owned.
    Ifc_Texture_Map* texture_map = nullptr;
};

class Ifc_Face_Surface : public Ifc_Face {
public:
    Ifc_Face_Surface() = default;
    explicit Ifc_Face_Surface(const Step_Entity& record);

    Ifc_Node* FaceSurface = nullptr;
    uint8_t SameSense = 0;
};

class Ifc_Connected_Face_Set : public Ifc_Topological_Representation_Item {
public:
    Ifc_Connected_Face_Set() = default;
    explicit Ifc_Connected_Face_Set(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Dptr_vct<Ifc_Face*> CfsFaces;
};

class Ifc_Shell : public Ifc_Connected_Face_Set {
public:
    Ifc_Shell() = default;
    explicit Ifc_Shell(const Step_Entity& record) : Ifc_Connected_Face_Set(record) {}
};

// A closed shell may be the outer shell of any number of B-reps: thousands naming one shell each
// tessellated it again, up to the faces' budget. A shell named by more than one is built once, by
// the first B-rep to be built, and every other copies what it made (paying the budget for its
// copy, as its own build would have); a build that passed a bound is not tried again, its error
// given to each of them. The copy is let go once every B-rep naming the shell has taken it.
class Ifc_Closed_Shell : public Ifc_Shell {
public:
    Ifc_Closed_Shell();
    explicit Ifc_Closed_Shell(const Step_Entity& record);
    ~Ifc_Closed_Shell() override;

    // Counts one more B-rep naming the shell as its outer one; any thread, while entities are made.
    void count_solid();
    // The shell's faces built into mesh (empty), or copied from the build of another B-rep.
    // Throws what the build throws, and OpenGL::Tess_Limit_Error when the budget has no room
    // for a copy. Builder threads: the first build holds the shell's lock while it runs.
    void build_outer(OpenGL::Solid& mesh);

private:
    struct Built;
    std::uint32_t solids_ = 0;
    std::unique_ptr<Built> built_;
};

class Ifc_Open_Shell : public Ifc_Shell {
public:
    Ifc_Open_Shell() = default;
    explicit Ifc_Open_Shell(const Step_Entity& record) : Ifc_Shell(record) {}
};

// The entities of list argument i that are of class T; items that resolve to
// nothing (or to another class) are left out. An empty list takes room for the whole
// list at once: grown item by item, a poly loop's four points were a block taken and
// moved three times (1, 3, 9 items), on the loading thread, for each of a model's loops.
template <typename T> void read_entity_list(const Step_Entity& record, uint32_t i, Dptr_vct<T*>& list) {
    const uint32_t n = record.list_count(i);
    if (n > 1 && list.capacity() == 0) list.grow(n);
    for (uint32_t j = 0; j < n; ++j)
        if (T* item = entity_of_step_id_as<T>(record.get_list_reference_id(i, j))) list.add(item);
}

// The faces one item's mesh is made of, each counted as often as its shells, voids or face set
// list it. A face is a record, but any number of shells may list it and any number of voids one
// shell: a face of 2,000 holes listed by the 2,000 voids of one brep (500 KB) was tessellated
// 1,350 times, for 6 s and 1 GB, before the faces' budget refused it. Here a face listed again
// is built once: its first build pays the budget for the triangles of all its listings as soon
// as their count is known (take_repeated_tessellated_faces), so such a file is refused after one
// build, and every later listing copies what the first one added (its triangles in the order a
// new build would add them, and its feature edges). One thread uses it, for one mesh.
class Face_Listings {
public:
    // Counts one listing of a face (a face record or an indexed face of a face set); every
    // listing is counted before the first make.
    void count(const void* face);
    void count(const Ifc_Connected_Face_Set& face_set);
    // Makes the face's triangles through build, which adds them at the front of mesh (as the
    // tessellator does) and pays for them itself, or copies them when the face was made before.
    // Throws what build throws, and OpenGL::Tess_Limit_Error when the listings still to come
    // are more than the budget has left.
    template <class Build> void make(const void* face, OpenGL::Solid& mesh, Build&& build) {
        if (!repeats_counted_) find_repeats();
        const Listing listing = repeated_.empty() ? Listing::once : make_listed(face, mesh);
        if (listing == Listing::copied) return;
        if (listing == Listing::once) {
            build();
            return;
        }
        const OpenGL::Face* before = mesh.first_face;
        const std::size_t edges_before = mesh.edges.size();
        build();
        keep_first(face, mesh, before, edges_before);
    }
    // Every face of the set in list order, tessellated or copied.
    void tessellate(Ifc_Connected_Face_Set& face_set, OpenGL::Solid& mesh);

private:
    struct Repeated {
        std::size_t listings = 0;
        bool made = false;
        std::vector<OpenGL::Face> triangles; // in the mesh's order
        std::vector<OpenGL::Vector3d> edges;
    };
    enum class Listing { once, first, copied };
    void find_repeats();
    // Copies the triangles and edges of a face made before (copied); first for a face listed
    // again not made yet, once for a face listed once.
    Listing make_listed(const void* face, OpenGL::Solid& mesh);
    void keep_first(const void* face, OpenGL::Solid& mesh, const OpenGL::Face* before,
                    std::size_t edges_before);

    std::vector<const void*> listed_;
    bool repeats_counted_ = false;
    std::vector<std::pair<const void*, Repeated>> repeated_; // sorted by face
};

// The edge method a B-rep or surface model marks its mesh with (the fast method
// unless the settings switch it off).
uint8_t edge_set_method_setting();

class Ifc_Manifold_Solid_Brep : public Ifc_Solid_Model {
public:
    Ifc_Manifold_Solid_Brep() = default;
    explicit Ifc_Manifold_Solid_Brep(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void build_mesh() override;

    Ifc_Closed_Shell* Outer = nullptr;
};

// Read back from the model cache it has no Outer but its stored mesh, which its
// build then keeps.
class Ifc_Faceted_Brep : public Ifc_Manifold_Solid_Brep {
public:
    Ifc_Faceted_Brep();
    explicit Ifc_Faceted_Brep(const Step_Entity& record);

    // Stamps type code 252 first, so that any B-rep class written here comes back
    // as a faceted B-rep.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
};

class Ifc_Annotation_Fill_Area : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Annotation_Fill_Area() = default;
    explicit Ifc_Annotation_Fill_Area(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // Fill areas only record their boundaries.
    void build_mesh() override {}

    Ifc_Curve* OuterBoundary = nullptr;
    // One entry per list item; null where the item did not resolve.
    Dptr_vct<Ifc_Curve*> InnerBoundaries;
};
