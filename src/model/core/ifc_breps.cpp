/*
 * Turns the loops of faces into triangles and gathers them into the meshes of B-rep solids. A face
 * hands the contours of its bounds to the tessellator; a face set sends its faces through
 * Face_Listings, which copies the triangles of a face it has already made; a closed shell keeps
 * its finished mesh for the other B-reps naming it. Both kinds of reuse depend on counting first:
 * the listings before the first face is made, the B-reps before the first shell is built.
 */
#include "model/core/ifc_breps.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_swept_solids.h"
#include "model/registry/generated/ifc_vertex.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/ifc_config.h"
#include "geometry/face_pool.h"
#include "geometry/tessellation.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"

#include "model/core/striped_locks.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>

using OpenGL::Vector3d;

uint8_t edge_set_method_setting() {
    // The conditional binds more loosely than the or, so a missing configuration gives 1, just as
    // the fast setting does.
    return main_config == nullptr || main_config->use_fast_edge_detection ? 1 : 0;
}

// ---------------------------------------------------------------- faces listed again

void Face_Listings::count(const void* face) {
    listed_.push_back(face);
    repeats_counted_ = false;
}

void Face_Listings::count(const Ifc_Connected_Face_Set& face_set) {
    for (const Ifc_Face* face : face_set.CfsFaces)
        if (face != nullptr) count(face);
}

// Sorting the listings finds the faces listed twice or more without a table of every face: the
// faces of a mesh are almost always each listed once, and then nothing more is kept.
void Face_Listings::find_repeats() {
    repeats_counted_ = true;
    // std::less orders unrelated pointers consistently, which the plain operator does not promise.
    std::sort(listed_.begin(), listed_.end(), std::less<const void*>());
    // Each run of equal pointers is one face: A, A, B, C, C gives entries for A and C with 2
    // listings each and none for B. The runs come in sorted order, so repeated_ is sorted as
    // find_face needs it.
    for (std::size_t i = 0; i < listed_.size();) {
        std::size_t j = i + 1;
        while (j < listed_.size() && listed_[j] == listed_[i])
            ++j;
        if (j - i > 1) {
            repeated_.emplace_back(listed_[i], Repeated{});
            repeated_.back().second.listings = j - i;
        }
        i = j;
    }
    // Swapping with an empty vector frees the memory, which clear would keep.
    std::vector<const void*>().swap(listed_);
}

namespace {

// Binary search over entries sorted by face pointer. The lower bound can land on the next larger
// pointer, so equality is tested before the entry counts as found.
template <class Entries> auto find_face(Entries& entries, const void* face) {
    const auto at =
        std::lower_bound(entries.begin(), entries.end(), face, [](const auto& entry, const void* key) {
            return std::less<const void*>()(entry.first, key);
        });
    return at != entries.end() && at->first == face ? at : entries.end();
}

} // namespace

// Answers once for a face without a repeat entry and first for a repeated face whose triangles are
// not kept yet. Otherwise it appends the kept triangles and edges to the mesh and answers copied.
Face_Listings::Listing Face_Listings::make_listed(const void* face, OpenGL::Solid& mesh) {
    const auto at = find_face(repeated_, face);
    if (at == repeated_.end()) return Listing::once;
    const Repeated& r = at->second;
    if (!r.made) return Listing::first;
    // As the tessellator's polygon would: the mesh's bounds and orientation are to be found again.
    mesh.oriented = 0;
    mesh.volume_factor = 1.0;
    mesh.reset_bounds();
    // The kept triangles run from the head of the mesh's list, where new faces go, so adding them
    // from last to first restores their order.
    for (auto f = r.triangles.rbegin(); f != r.triangles.rend(); ++f) {
        OpenGL::Face* copy = OpenGL::new_face();
        copy->assign(*f);
        mesh.add_face(copy);
    }
    for (const Vector3d& p : r.edges)
        mesh.edges.push_back(p);
    return Listing::copied;
}

// Keeps what the first tessellation of a repeated face added to the mesh. The caller passes the
// list head and the edge count from before that tessellation, and the face must have an entry in
// repeated_, as the lookup is not tested.
void Face_Listings::keep_first(const void* face, OpenGL::Solid& mesh, const OpenGL::Face* before,
                               std::size_t edges_before) {
    Repeated& r = find_face(repeated_, face)->second;
    // New faces stand in front of the old head, so the walk ends there; with a null head it takes
    // the whole list.
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr && f != before; f = f->next)
        r.triangles.push_back(*f);
    for (std::size_t i = edges_before; i < mesh.edges.size(); ++i)
        r.edges.push_back(mesh.edges[i]);
    r.made = true;
    // The first listing is made already, so a face of 4 triangles listed 3 times passes 4 and 2.
    take_repeated_tessellated_faces(r.triangles.size(), r.listings - 1);
}

void Face_Listings::tessellate(Ifc_Connected_Face_Set& face_set, OpenGL::Solid& mesh) {
    for (Ifc_Face* face : face_set.CfsFaces)
        if (face != nullptr) make(face, mesh, [&] { face->tessellate(mesh); });
}

// ---------------------------------------------------------------- loops and bounds

void Ifc_Loop::add_contour(OpenGL::Solid&, bool) {}
// A loop class that overrides neither function contributes no contour and no points.
void Ifc_Loop::collect_points(std::vector<Vector3d>&, bool) {}

Ifc_Poly_Loop::Ifc_Poly_Loop(const Step_Entity& record) : Ifc_Loop(record) {
    read_entity_list(record, 0, Polygon);
}

void Ifc_Poly_Loop::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    // An entity can be reached through several references; the check keeps its references from
    // being renumbered a second time.
    if (visited) return;
    renumber_items(Polygon, target, source);
    Ifc_Loop::renumber(target, source);
}

Ifc_Vertex_Loop::Ifc_Vertex_Loop(const Step_Entity& record) : Ifc_Loop(record) {
    LoopVertex = referenced_as<Ifc_Vertex>(record, 0);
}

void Ifc_Vertex_Loop::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(LoopVertex, target, source);
    Ifc_Loop::renumber(target, source);
}

void Ifc_Poly_Loop::add_contour(OpenGL::Solid&, bool forward) {
    const uint32_t n = Polygon.count();
    // One or two points enclose no area, so such a loop sends no vertex at all.
    if (n <= 2) return;
    // Backward order starts at the last point: with 4 points the indices are 3, 2, 1, 0.
    for (uint32_t i = 0; i < n; ++i)
        OpenGL::tess_vertex(&Polygon[forward ? i : n - 1 - i]->Coordinates);
}

void Ifc_Poly_Loop::collect_points(std::vector<Vector3d>& list, bool forward) {
    const uint32_t n = Polygon.count();
    // The same limit as in add_contour, so a loop that gives no contour gives no points either.
    if (n <= 2) return;
    for (uint32_t i = 0; i < n; ++i)
        list.push_back(Polygon[forward ? i : n - 1 - i]->Coordinates);
}

Ifc_Face_Bound::Ifc_Face_Bound(const Step_Entity& record) : Ifc_Topological_Representation_Item(record) {
    Bound = referenced_as<Ifc_Loop>(record, 0);
    Orientation = record.get_boolean(1);
}

void Ifc_Face_Bound::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Bound, target, source);
    Ifc_Topological_Representation_Item::renumber(target, source);
}

void Ifc_Face_Bound::add_contour(OpenGL::Solid& mesh) {
    // A zero Orientation makes the loop run backward, which reverses the winding of its contour.
    if (Bound != nullptr) Bound->add_contour(mesh, Orientation != 0);
}

void Ifc_Face_Bound::collect_points(std::vector<Vector3d>& list) {
    if (Bound != nullptr) Bound->collect_points(list, Orientation != 0);
}

// ---------------------------------------------------------------- faces and face sets

Ifc_Face::Ifc_Face(const Step_Entity& record) : Ifc_Topological_Representation_Item(record) {
    read_entity_list(record, 0, Bounds);
}

void Ifc_Face::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(Bounds, target, source);
    Ifc_Topological_Representation_Item::renumber(target, source);
}

// Texture coordinates of the faces named by a texture map come with the texture
// map class (subsystem of presentation styles); until then faces are untextured.
void Ifc_Face::tessellate(OpenGL::Solid& mesh) {
    if (Bounds.empty()) return;
    const std::uint32_t before = mesh.face_count;
    OpenGL::tess_begin_polygon(mesh);
    // The outer bound goes first wherever it stands in the list, and the inner bounds follow in a
    // second pass, each opened as a new contour. A bound with any other type code is left out.
    for (Ifc_Face_Bound* bound : Bounds)
        if (bound->type_code == IfcFaceOuterBound) bound->add_contour(mesh);
    for (Ifc_Face_Bound* bound : Bounds)
        if (bound->type_code == IfcFaceBound) {
            OpenGL::tess_next_contour();
            bound->add_contour(mesh);
        }
    OpenGL::tess_end_polygon();
    // The mesh collects the triangles of many faces, so only the difference belongs to this one:
    // 10 before and 14 after passes 4.
    take_tessellated_faces(mesh.face_count - before);
}

Ifc_Face_Surface::Ifc_Face_Surface(const Step_Entity& record) : Ifc_Face(record) {
    FaceSurface = entity_of_attribute(record, 1);
    SameSense = record.get_boolean(2);
}

Ifc_Connected_Face_Set::Ifc_Connected_Face_Set(const Step_Entity& record)
    : Ifc_Topological_Representation_Item(record) {
    read_entity_list(record, 0, CfsFaces);
}

void Ifc_Connected_Face_Set::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(CfsFaces, target, source);
    Ifc_Topological_Representation_Item::renumber(target, source);
}

// ---------------------------------------------------------------- B-reps

// ---------------------------------------------------------------- shells named by many B-reps

struct Ifc_Closed_Shell::Built {
    // Starts at none; the first shared build leads to kept or failed, and the last expected copy
    // turns kept into released.
    enum class State { none, kept, failed, released } state = State::none;
    std::uint32_t copies_left = 0;       // B-reps still to take the copy
    std::vector<OpenGL::Face> triangles; // in the mesh's order
    OpenGL::Edge_Points edges;
    OpenGL::BoundingBox bounds;
    std::uint8_t oriented = 0;
    double volume_factor = 1.0;
    // Holds the limit error of the first build, to be thrown again for the other B-reps.
    std::exception_ptr failure;
};

namespace {
// Only declared, as a tag type that names the set of locks used by build_outer.
struct Shared_Shell_Locks;
} // namespace

// The constructors and the destructor are defined below Built because destroying the object behind
// built_ needs its complete type.
Ifc_Closed_Shell::Ifc_Closed_Shell() = default;
Ifc_Closed_Shell::Ifc_Closed_Shell(const Step_Entity& record) : Ifc_Shell(record) {}
Ifc_Closed_Shell::~Ifc_Closed_Shell() = default;

void Ifc_Closed_Shell::count_solid() {
    // Relaxed order is enough: the increment must not be lost between threads, but it publishes no
    // other data.
    std::atomic_ref<std::uint32_t>(solids_).fetch_add(1, std::memory_order_relaxed);
}

// Fills the mesh with the faces of this shell. When several B-reps name the shell, the first call
// tessellates and keeps the result, and later calls copy it until the expected number of copies is
// taken.
void Ifc_Closed_Shell::build_outer(OpenGL::Solid& mesh) {
    const auto tessellate = [this, &mesh] {
        Face_Listings listings;
        listings.count(*this);
        listings.tessellate(*this, mesh);
    };
    // A shell named by fewer than two B-reps has nobody to share with, so it takes no lock and
    // keeps no copy.
    if (std::atomic_ref<std::uint32_t>(solids_).load(std::memory_order_relaxed) < 2) {
        tessellate();
        return;
    }
    // Taken for the first build, which the others wait for; a B-rep's build never builds another
    // B-rep, so a thread holds one stripe at a time.
    const std::lock_guard<std::mutex> guard(striped_lock<Shared_Shell_Locks, 8>(this));
    if (!built_) built_ = std::make_unique<Built>();
    Built& b = *built_;
    switch (b.state) {
    case Built::State::released:
        // The kept data is gone after the last expected copy, so a further build tessellates
        // afresh.
        tessellate();
        return;
    case Built::State::failed:
        std::rethrow_exception(b.failure);
    case Built::State::kept: {
        take_copied_shell_faces(b.triangles.size());
        // As the tessellator's polygons would leave it.
        mesh.oriented = b.oriented;
        mesh.volume_factor = b.volume_factor;
        // These fields and the edges below are assigned, not merged, which relies on the mesh
        // having no faces yet; build_mesh of the B-rep returns early when it has some.
        mesh.bounds = b.bounds;
        for (auto f = b.triangles.rbegin(); f != b.triangles.rend(); ++f) {
            OpenGL::Face* copy = OpenGL::new_face();
            copy->assign(*f);
            mesh.add_face(copy);
        }
        mesh.edges = b.edges;
        // The lock is still held here, so no other thread can be reading the triangles when the
        // last copy frees them.
        if (--b.copies_left == 0) {
            b.state = Built::State::released;
            std::vector<OpenGL::Face>().swap(b.triangles);
            b.edges = OpenGL::Edge_Points();
        }
        return;
    }
    case Built::State::none:
        break;
    }
    try {
        tessellate();
    } catch (const OpenGL::Tess_Limit_Error&) {
        // Only the limit error is remembered. Another exception leaves the state at none, and the
        // next B-rep tries the build again.
        b.state = Built::State::failed;
        b.failure = std::current_exception();
        throw;
    }
    b.state = Built::State::kept;
    // This B-rep has its mesh already: with 3 B-reps 2 copies are left, and the third one's build
    // brings the count to 0. The count is at least 2 on this path, so the subtraction cannot wrap.
    b.copies_left = std::atomic_ref<std::uint32_t>(solids_).load(std::memory_order_relaxed) - 1;
    b.triangles.reserve(mesh.face_count);
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next)
        b.triangles.push_back(*f);
    b.edges = mesh.edges;
    b.bounds = mesh.bounds;
    b.oriented = mesh.oriented;
    b.volume_factor = mesh.volume_factor;
}

Ifc_Manifold_Solid_Brep::Ifc_Manifold_Solid_Brep(const Step_Entity& record) : Ifc_Solid_Model(record) {
    Outer = referenced_as<Ifc_Closed_Shell>(record, 0);
    // Each B-rep read from a record counts itself here, so the records must be read before the
    // first build for the number of copies to be right.
    if (Outer != nullptr) Outer->count_solid();
}

void Ifc_Manifold_Solid_Brep::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Outer, target, source);
    Ifc_Solid_Model::renumber(target, source);
}

void Ifc_Manifold_Solid_Brep::build_mesh() {
    // A mesh with faces is taken as finished; an empty one goes through the build again.
    if (mesh().face_count > 0) return;
    if (Outer != nullptr) Outer->build_outer(mesh());
    mesh().edge_set_method = edge_set_method_setting();
}

Ifc_Faceted_Brep::Ifc_Faceted_Brep() {
    item_kind = IfcFacetedBrep;
}

Ifc_Faceted_Brep::Ifc_Faceted_Brep(const Step_Entity& record) : Ifc_Manifold_Solid_Brep(record) {
    item_kind = IfcFacetedBrep;
}

void Ifc_Faceted_Brep::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    // Set before the base class writes the record, so the write sees this type code.
    type_code = IfcFacetedBrep;
    Ifc_Geometric_Representation_Item::write_cache(record, scratch, file);
}

void Ifc_Faceted_Brep::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Geometric_Representation_Item::read_cache(record, scratch);
}

// ---------------------------------------------------------------- annotation fill area

Ifc_Annotation_Fill_Area::Ifc_Annotation_Fill_Area(const Step_Entity& record)
    : Ifc_Geometric_Representation_Item(record) {
    item_kind = 295;
    OuterBoundary = referenced_as<Ifc_Curve>(record, 0);
    const uint32_t n = record.list_count(1);
    // The inner boundaries are resolved one by one, in the order of the record's list.
    for (uint32_t j = 0; j < n; ++j)
        InnerBoundaries.add(entity_of_step_id_as<Ifc_Curve>(record.get_list_reference_id(1, j)));
}

void Ifc_Annotation_Fill_Area::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(OuterBoundary, target, source);
    renumber_items(InnerBoundaries, target, source);
    Ifc_Geometric_Representation_Item::renumber(target, source);
}
