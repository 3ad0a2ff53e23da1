// Ifc_Product: every placed model object - its placement and representation, the meshes it owns,
// the render records of its display lists with their colours, the user offset, its two bounding
// boxes, its revision state and links, and its record in the binary model cache.
#pragma once

#include "core/seldom_vector.h"
#include "geometry/math_types.h"
#include "geometry/packed_faces.h"
#include "geometry/solid.h"
#include "model/core/ifc_roots.h"
#include "model/product/render_record.h"
#include "model/product/text_object.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Ifc_Geometric_Representation_Item;
class Ifc_Object_Placement;
class Ifc_Product_Representation;
class Ifc_Representation;
class Placed_Counter;
struct Placed_Count;
class UnicodeString;

namespace OpenGL {
class MatrixStack;
class Mesh_Corners;
} // namespace OpenGL

// A mesh reached through a mapped item (not owned) and the matrix that takes it into model
// coordinates.
struct Mapped_Mesh {
    const OpenGL::Solid* mesh = nullptr;
    OpenGL::Matrix matrix;
    // The item whose mesh it is, where an item holds it (its faces may be packed).
    const Ifc_Geometric_Representation_Item* item = nullptr;
};

// One closed outline where a mesh meets a cutting plane; the last point joins the first.
struct Section_Loop {
    uint32_t plane = 0; // index in the planes the sections were built for
    std::vector<OpenGL::Vector3d> points;
};

// The lines where one mesh meets the cutting planes. Record i of the product's section line records
// draws section line i: the renderer compiles the pairs into its line list.
struct Section_Line {
    std::vector<OpenGL::Vector3d> lines; // point pairs, plane after plane
    std::vector<Section_Loop> loops;     // the pairs of each plane chained into closed outlines
};

// The filled faces that close the cut of one mesh by the cutting planes, with its section lines.
// Record i of the product's section cap records draws cap i: the triangles into its face list, the
// pairs into its line list.
struct Section_Cap {
    std::vector<OpenGL::Vector3d> triangles; // three corners per face
    std::vector<OpenGL::Vector3d> lines;     // point pairs
    std::vector<Section_Loop> loops;         // the outlines given to the tessellator
    OpenGL::Color base_colour{192, 192, 192, 255};
    OpenGL::Color face_colour{255, 192, 192, 255};
    OpenGL::Color edge_colour{127, 127, 255, 255};
    std::uint8_t own_colour = 0;
};

// What a product needs of the loaded-file record it came from; the record of the loaded files
// implements it.
class Ifc_File_Frame {
public:
    virtual ~Ifc_File_Frame() = default;
    // Whether a project placed the file (moved, turned or given axes).
    bool is_placed() const;
    OpenGL::Matrix placement;
    OpenGL::Vector3d position_mm{0, 0, 0};
    OpenGL::Vector3d axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int32_t index = -1;
    uint8_t visible = 1;
    Ifc_Tree_Node* root = nullptr;
};

// Shared by the whole model: subtracted from scaled file coordinates.
extern OpenGL::Vector3d global_model_offset;

// Bits of the revision change state.
enum Revision_Change_State : uint16_t {
    revision_unchanged = 1,
    revision_deleted = 2,
    revision_added = 4,
    revision_geometry_old = 8,
    revision_geometry_new = 16,
    revision_material_old = 32,
    revision_material_new = 64,
    revision_properties_old = 128,
    revision_properties_new = 256,
};

// Caps of the counts a product record of the model cache may give.
constexpr uint32_t max_cached_solids = 1u << 16;
constexpr uint32_t max_cached_text_objects = 1u << 16;

class Ifc_Product : public Ifc_Object {
public:
    Ifc_Product();
    explicit Ifc_Product(const Step_Entity& record);
    ~Ifc_Product() override;

    bool is_product() const override { return true; }
    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    // Counts are checked against the bytes left and the caps above before anything is made;
    // a violation throws KvReadException.
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void reset_bounding_box() override;
    // The project of the owning file's root node; before that is set (or without a file record)
    // the project at the top of the product's spatial node; null when neither exists.
    Ifc_Project* get_project() const override;
    void add_quantities(Geometry_Quantities& quantities) override;
    // The object's rows, then a " Profile" set with the parameters of each swept profile. Under a
    // Left_Sets_Sink (model/registry/ifc_attribute_rows.h) the sets' ids are taken and the sets
    // left to the sink.
    void fill_property_panel(Ifc_Tree_Node* node) override;
    // The ids those sets take, UINT32_MAX past that; through tabled, the ids up to their last row.
    uint32_t profile_set_ids(uint32_t* tabled = nullptr) const;
    // Slot 31: the Tag of an element; null for other products.
    virtual Pooled_Text get_tag() const { return nullptr; }

    // Revisions.
    Ifc_Product* newest_revision();
    bool differs_from_revision() const;
    uint8_t revision_file_flag() const;
    void add_revision_flags(uint16_t bits);
    void remove_revision_flags(uint16_t bits);
    bool matches_revision_filter(uint32_t filter) const { return (revision_state & filter) != 0; }
    bool geometry_differs(Ifc_Product* other);
    // Whether geometry_differs(other) answers false without measuring: boxes alike and the very
    // same own faces. Reads the boxes kept and changes nothing: any thread, while neither product
    // changes. False when it cannot tell (a box not kept yet, no mesh on either side).
    bool geometry_alike_unmeasured(const Ifc_Product& other) const;
    bool has_geometry() const;

    // What the shape representations place (see Placed_Count), counted by multiplying.
    Placed_Count placed_count(Placed_Counter& counter) const;
    // Whether the product is left out of the view because its mapped items place more than
    // max_placed_items items or max_placed_triangles triangles: then no walk through its
    // representations places anything (no meshes, boxes, records or quantities). Counted on the
    // first ask unless the geometry build said it first; any thread.
    bool placements_left_out() const;
    void set_placements_left_out(bool left_out);
    // Whether placements_left_out is decided (set, or counted on an ask) without counting.
    bool placements_decided() const { return placement_state_.load(std::memory_order_acquire) != 0; }

    // Placement. The model transform post-multiplies M by F T(p/1000) A T(-c) S(s) P; without an
    // owning file the file factors are left out (a guard: built products always have one).
    void build_model_matrix(OpenGL::Matrix& matrix, double scale);
    void get_model_matrix(OpenGL::Matrix& matrix);
    // The user offset's matrix (offset, then offset_angle about z): the identity until an offset
    // other than none is set. A product keeps no matrix of its own before that; once it has one
    // the matrix stays and is changed in place, so that a reader on another thread never holds a
    // matrix that goes away.
    const OpenGL::Matrix& offset_matrix() const {
        const OpenGL::Matrix* matrix = offset_matrix_.load(std::memory_order_acquire);
        return matrix != nullptr ? *matrix : identity_offset_matrix();
    }
    // The product's own matrix to change in place, made now (the identity) when it had none.
    OpenGL::Matrix& offset_matrix_to_change();
    bool holds_offset_matrix() const { return offset_matrix_.load(std::memory_order_acquire) != nullptr; }
    void update_offset_matrix();
    void set_offset_matrix(const OpenGL::Matrix& matrix);
    // The meshes the product's mapped items reach, each with the matrix that places it in model
    // coordinates (model matrix, then the mappings down to the item), after mapped_meshes. Empty
    // for the own-geometry flag. Direct items are not walked: their meshes are own solids.
    // With faces_as_held, a mesh whose faces are packed is listed as held (its list empty: read it
    // through its item, Ifc_Geometric_Representation_Item::read_held_faces), not unpacked.
    void collect_mapped_meshes(std::vector<Mapped_Mesh>& out, bool faces_as_held = false);
    // With shared_items, the placed copies the geometry build would have given the product of
    // the direct items of its representations, appended to out in the items' order, made by the
    // same arithmetic: placed in file units, then (stage 1 and on) moved into model space by the
    // model's offset and scale, then (stage 2) placed by the product's file when a project placed
    // it. Each call makes them anew; the caller owns them. Nothing without shared_items.
    void make_shared_item_copies(std::vector<std::unique_ptr<OpenGL::Solid>>& out, int stage = 2) const;
    // The box of the copies make_shared_item_copies would make at the stage, without making them;
    // false when there are none.
    bool shared_item_bounds(OpenGL::Vector3d& min, OpenGL::Vector3d& max, int stage = 2) const;
    // Calls visit for each shape representation with a stack whose top is the model matrix;
    // nothing without a product definition shape.
    void for_each_shape(const std::function<void(Ifc_Representation&, OpenGL::MatrixStack&)>& visit);
    // Own solids, then per shape representation extend_mesh_bounds under the model matrix. With
    // corners, the boxes of shared meshes come from their gathered corners (the same values, far
    // quicker for a mesh placed many times); the caller's thread owns them.
    void compute_mesh_bounds(const OpenGL::Mesh_Corners* corners = nullptr);
    // Widens the mesh box by one representation under the stack's top: meshes reached through
    // mapped items (not with the own-geometry flag) and the points of items drawn as lines,
    // mapped or direct.
    void extend_mesh_bounds(const Ifc_Representation& representation, OpenGL::MatrixStack& stack,
                            int depth = 0, const OpenGL::Mesh_Corners* corners = nullptr);
    // The box of the meshes without the offset; false when there is none.
    bool get_mesh_bounds(OpenGL::Vector3d& min, OpenGL::Vector3d& max);
    OpenGL::Vector3d get_mesh_centre();
    OpenGL::Vector3d update_bounding_box();
    // The world box; returns its max corner (min DBL_MAX when empty).
    OpenGL::Vector3d get_bounding_box(OpenGL::Vector3d& min, OpenGL::Vector3d& max);

    // Render records (display lists through display_list_compiler): own solids, then the items
    // reached through mapped items (item records under their matrices) and direct line items.
    virtual void build_render_records();
    void build_representation_records(const Ifc_Representation& representation, OpenGL::MatrixStack& stack,
                                      bool inside_mapping, int depth);
    void release_display_lists();
    // The meshes build_render_records would compile now: the own solids and the meshes of items
    // reached through mapped items whose lists are not compiled yet (in that order, appended).
    // Nothing when the records are built. The items' faces are left as they are held; with packed
    // given, a hold of each mesh's faces while they are packed (null for the others) is appended
    // beside it, which a reader keeps while it reads them (Mesh_Faces).
    void meshes_to_compile(std::vector<const OpenGL::Solid*>& meshes,
                           std::vector<OpenGL::Packed_Faces::Owner>* packed = nullptr) const;
    // Slot 30: the builders of every item of every shape representation, under the tessellation
    // settings of the product's element group (distribution, reinforcing, column and pile, beam
    // and member elements), the default settings set again afterwards.
    virtual void build_item_geometry();
    // The feature edges of every item of every shape representation at the angle (meshes reached
    // through mapped items, which the product does not own).
    void compute_item_edges(double angle);
    // The colour of the section line records by the view options.
    void apply_color(const Colour_View_Options& options);
    // Appends the geometric-item view (possibly null) of each item that the mapped items of the
    // shape representations map; true when out is not empty.
    bool collect_mapped_geometric_items(std::vector<Ifc_Geometric_Representation_Item*>& out);
    // Text objects of the literals of "Text" and "Annotation2D" representations, direct or
    // mapped; nothing when the product has some already (read from the cache, say).
    void build_text_objects();
    // Each text object under the model matrix; nothing without a renderer.
    void draw_text_objects(Frame_Text_Drawer* renderer);
    void release_text_lists();
    bool get_default_color(OpenGL::Color& face, OpenGL::Color& edge) const;
    void set_color(const OpenGL::Color& face, const OpenGL::Color& edge);
    void set_face_colour(const OpenGL::Color& colour);
    void set_face_rgb(const OpenGL::Color& colour);
    void set_face_rgb_edge_colour(const OpenGL::Color& face, const OpenGL::Color& edge);
    void set_edge_colour(const OpenGL::Color& colour);
    void set_edge_rgb(const OpenGL::Color& colour);
    void set_line_rgb(const OpenGL::Color& colour);

    // Replaces the section lines, their records and the section points for the planes: for every
    // mesh the planes cut, the segments where it meets them (the segment ends become the section
    // points). The records' lists are left to the renderer.
    void build_section_lines(const std::vector<OpenGL::Plane>& planes);
    // Replaces the section caps, their records and the section points for the planes: for every
    // mesh the planes cut, the section loops tessellated into cap faces, and the corner points of
    // the loops. Runs on the GUI thread (it uses the one polygon tessellator); never waits on the
    // tessellator, also when a loop gives it no primitive.
    void build_section_caps(const std::vector<OpenGL::Plane>& planes);

    // Cuts the product by the planes, given as shown (with the offset): the parts in order, owned
    // by the caller, or none when no plane divides it. A cut marks the product split and keeps the
    // planes, moved into mesh coordinates, as its split planes (replacing earlier ones); parts cut
    // again by a later plane are deleted. The parts have no STEP id, tree node or table slot yet.
    void split_by_planes(const std::vector<OpenGL::Plane>& planes,
                         std::vector<std::unique_ptr<Ifc_Product>>& out);
    // The same with planes in mesh coordinates, such as the split planes a project kept: they are
    // not moved by the offset again, so a reopened product with an offset is cut where it was.
    void split_by_mesh_planes(const std::vector<OpenGL::Plane>& planes,
                              std::vector<std::unique_ptr<Ifc_Product>>& out);
    // Cuts q by one plane (mesh coordinates) into the part on the side the clip keeps ("+") and the
    // part on the other ("-"), and marks q split; out stays empty when the mesh box is not cut or
    // the meshes do not lie on both sides.
    static void make_split_part(Ifc_Product& q, const OpenGL::Plane& plane,
                                std::vector<std::unique_ptr<Ifc_Product>>& out);

    // The lists most products leave empty take one pointer each (Seldom_Vector), and the small
    // fields stand together after the pointers: a model holds its products by the thousand.
    std::vector<std::unique_ptr<OpenGL::Solid>> solids; // own solids, model coordinates
    std::vector<Mapped_Mesh> mapped_meshes;
    // A split product is replaced by its parts and yields no meshes.
    Seldom_Vector<OpenGL::Plane> split_planes;

    Seldom_Vector<Section_Line> section_lines;
    Seldom_Vector<Section_Cap> section_caps;
    Seldom_Vector<OpenGL::Vector3d> section_points;
    Seldom_Vector<std::unique_ptr<TextObject>> text_objects;

    std::vector<Render_Record> solid_records;
    Seldom_Vector<Render_Record> section_line_records;
    Seldom_Vector<Render_Record> section_cap_records;
    std::vector<Item_Record> item_records;

private:
    std::atomic<OpenGL::Matrix*> offset_matrix_{nullptr};

public:
    // Identities of the model cache: counters handed out while a cache is written, never addresses.
    uint64_t cache_identity = 0;
    uint64_t previous_identity = 0;
    uint64_t next_identity = 0;
    Ifc_Product* previous_revision = nullptr;
    Ifc_Product* next_revision = nullptr;
    Ifc_Object_Placement* ObjectPlacement = nullptr;
    Ifc_Product_Representation* Representation = nullptr;
    Ifc_Tree_Node* tree_node = nullptr; // the spatial node that shows the product
    OpenGL::Vector3d offset{0, 0, 0};
    double offset_angle = 0;
    Ifc_File_Frame* owning_file = nullptr;
    OpenGL::Vector3d mesh_min{DBL_MAX, DBL_MAX, DBL_MAX}, mesh_max{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    OpenGL::Vector3d world_min{DBL_MAX, DBL_MAX, DBL_MAX}, world_max{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    OpenGL::Vector3d centre{0, 0, 0};
    float storey_elevation = 0;
    int32_t added_in_revision = 0;
    float sort_key = 0;
    int32_t owning_file_index = -1; // read from the cache until the file record is linked
    uint16_t revision_state = revision_unchanged;
    uint16_t deleted_in_revision = 0;
    Explicit_Colour face_override;
    Explicit_Colour edge_override;
    bool split = false;
    uint8_t split_part = 0;
    uint8_t needs_rebuild = 1;
    uint8_t colours_applied = 0;
    uint8_t own_geometry = 0;
    uint8_t measured = 0;
    // The product's representations are shared with other products and hold direct items only:
    // their meshes are drawn and reached from the items under the model matrix, as mapped items'
    // are, instead of a placed copy of each (make_shared_item_copies makes them on demand).
    uint8_t shared_items = 0;

private:
    static const OpenGL::Matrix& identity_offset_matrix();
    // 0 not counted yet, 1 drawn, 2 left out (placements_left_out).
    mutable std::atomic<uint8_t> placement_state_{0};
    void for_each_record(void (*apply)(OpenGL::Color&, OpenGL::Color&, const OpenGL::Color&,
                                       const OpenGL::Color&),
                         const OpenGL::Color& face, const OpenGL::Color& edge);
    void read_colour_block(KvBuff& scratch);
};

// Hands out cache identities: a process-wide counter (1, 2, 3 ...), so identities stay unique
// across the caches a session writes and never depend on memory addresses.
uint64_t next_cache_identity();
// Moves the counter past an identity read from a cache, so that products added to a model
// opened from its cache never take the identity of one read. Any thread.
void note_read_cache_identity(uint64_t identity);
// The file record whose products are being built from records; null otherwise.
extern Ifc_File_Frame* current_loading_file;

// 0 in front of the plane, 1 behind it, 2 on it (within 1e-6).
std::uint8_t plane_side(const OpenGL::Plane& plane, const OpenGL::Vector3d& point);
// Whether some plane has box corners on different sides: a box touching a plane with some corners
// counts as cut, a box lying wholly in the plane does not.
bool box_is_cut(const std::vector<OpenGL::Plane>& planes, const OpenGL::Vector3d& min,
                const OpenGL::Vector3d& max);
// A new random GUID as 36 upper-case hexadecimal digits and hyphens (8-4-4-4-12), no braces.
UnicodeString new_guid_text();
