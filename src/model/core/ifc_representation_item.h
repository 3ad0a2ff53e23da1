// Bases of the items of shape representations: the representation item with its
// kind code, and the geometric item that embeds its mesh and explicit colour.
#pragma once

#include "geometry/math_types.h"
#include "geometry/packed_faces.h"
#include "geometry/solid.h"
#include "model/core/ifc_node.h"
#include "model/product/render_record.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

class Ifc_Profile_Def;
class KvBuff;
struct TextObject;

// Cache form of one point: x, y and z as doubles.
void write_vector3(KvBuff& block, const OpenGL::Vector3d& p);
OpenGL::Vector3d read_vector3(KvBuff& block);
// x, y and z as 32-bit floats.
void write_vector3f(KvBuff& block, const OpenGL::Vector3f& p);
OpenGL::Vector3f read_vector3f(KvBuff& block);
// An int32 count, then the points; the reader appends to the list. A count the block cannot
// hold throws KvReadException before anything is appended.
void write_vector3_list(KvBuff& block, const std::vector<OpenGL::Vector3d>& points);
void write_vector3_list(KvBuff& block, const OpenGL::Edge_Points& points);
void read_vector3_list(KvBuff& block, std::vector<OpenGL::Vector3d>& points);
// The present flag; when present red, green, blue, alpha and an int32 of flags (bit 0 keep-alpha).
void write_explicit_colour(KvBuff& block, const Explicit_Colour& colour);
void read_explicit_colour(KvBuff& block, Explicit_Colour& colour);

// Sets the value of key in the entity-to-product map of the layer assignment; true when the key
// was in it (nothing is added otherwise).
bool map_item_to_product(Ifc_Item_Map& map, const Ifc_Node* key, int value);

class Ifc_Representation_Item : public Ifc_Node {
public:
    Ifc_Representation_Item() = default;
    explicit Ifc_Representation_Item(const Step_Entity& record) : Ifc_Node(record) {}

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // True, storing the value, when the item itself is a key of the map.
    bool update_item_map(int value, Ifc_Item_Map& map) override;

    // Slot 29: builds the item's geometry (geometric items: their mesh).
    virtual void build_geometry();
    // Slot 30.
    virtual void compute_mesh_edges(double angle);
    // Slot 31: the profile a swept item sweeps; null otherwise.
    virtual Ifc_Profile_Def* get_swept_profile();

    // The type code of the item's family (93 IfcCartesianPoint, 295 plain geometric item ...).
    int16_t item_kind = 0;
};

// One of the four colours a geometric item may carry.
struct Item_Colour {
    bool set = false;
    OpenGL::Color colour{192, 192, 192, 255};
};

// Cache form of one colour: a flag byte, then red, green, blue and alpha when set.
void write_optional_colour(KvBuff& block, const Item_Colour& entry);
// A flag byte missing at the end of the block reads as 0 (no colour). Returns the flag.
bool read_optional_colour(KvBuff& block, Item_Colour& entry);

class Ifc_Geometric_Representation_Item : public Ifc_Representation_Item {
public:
    Ifc_Geometric_Representation_Item();
    explicit Ifc_Geometric_Representation_Item(const Step_Entity& record);

    // Cache level: one block with the four colour entries, then the mesh.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void add_quantities(Geometry_Quantities& quantities) override;
    Ifc_Geometric_Representation_Item* as_geometric_item() override { return this; }
    void build_geometry() override;

    // Slot 32.
    virtual bool has_line_geometry() const;
    // Slot 33.
    virtual void draw_lines(const OpenGL::Matrix& matrix);
    // Slot 34.
    virtual bool extend_line_bounds(const OpenGL::Matrix& matrix, OpenGL::Vector3d& min,
                                    OpenGL::Vector3d& max);
    // Slot 35: fills mesh once; builders return at once when it already has faces.
    virtual void build_mesh();
    // Slot 36 of text literals: fills the text object (text, position, directions, colour);
    // false for items that hold no text.
    virtual bool text_frame(TextObject& out);

    // Releases the display lists of the render record.
    ~Ifc_Geometric_Representation_Item() override;
    // Compiles the item's own display lists once, when its mesh has faces, from its faces as they
    // are held (packed ones are read in place, not unpacked). GUI thread.
    void compile_display_lists();
    // For a mesh placed by a matrix, before its lists are first made (Solid::decide_placed_origin),
    // read from its faces as they are held. One thread.
    void decide_placed_origin(double scale);

    // The item's mesh, made the first time it is asked for: most items (points, directions,
    // curves, profiles' outlines) never hold one. Safe to call from several threads at once.
    // Faces packed by pack_faces are unpacked first.
    OpenGL::Solid& mesh() {
        Mesh_Part& part = mesh_part();
        if (part.packed.load(std::memory_order_acquire) != nullptr) unpack_faces(part);
        return part.mesh;
    }
    // The mesh when the item holds one, else an empty mesh as one made now would be; never makes
    // a mesh (packed faces are unpacked).
    const OpenGL::Solid& mesh() const;
    // The mesh's face count, its faces left packed; 0 without a mesh.
    std::uint32_t held_face_count() const noexcept;
    // Whether the mesh holds faces, in its list or packed; never makes a mesh nor unpacks.
    bool holds_faces() const noexcept;
    // The mesh, made the first time as mesh() makes it, its faces left as they are held: while
    // they are packed its list is empty (faces_packed, held_face_count). For readers of its
    // edges, flags or colours.
    OpenGL::Solid& held_mesh() { return mesh_part().mesh; }
    // As mesh() const, the faces left as they are held.
    const OpenGL::Solid& held_mesh() const;
    // Calls read(const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* packed) once with the
    // mesh as held (the empty mesh mesh() const hands out where the item holds none): packed is
    // its faces while they are packed (the mesh's list is then empty), else null. Packed faces
    // stay held for the call (an unpacking on another thread waits for its end). Never makes a
    // mesh nor unpacks. read must not ask for this or another item's faces again.
    template <class Read> void read_held_faces(Read&& read) const {
        read_held_faces_with(
            [](void* context, const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* packed) {
                (*static_cast<std::remove_reference_t<Read>*>(context))(mesh, packed);
            },
            const_cast<void*>(static_cast<const void*>(std::addressof(read))));
    }
    // A hold of the mesh's faces while they are packed, null while they are not (or the item holds
    // no mesh): the faces stay as they are for as long as it is kept, whoever unpacks the mesh
    // meanwhile, so that a reader may walk them later or on another thread (Mesh_Faces with
    // held_mesh()). Never makes a mesh nor unpacks. Any thread.
    OpenGL::Packed_Faces::Owner hold_packed_faces() const noexcept;
    // Packs the mesh's faces (Packed_Faces) and gives them back to the face pool; mesh() unpacks
    // them as they were. For an item whose faces only its one placed copy shows, once the copy
    // is made; no other thread may read the mesh meanwhile. False, changing nothing, where the
    // mesh has no faces, is packed already, its list disagrees with its count or the packing
    // finds no memory.
    bool pack_faces() noexcept;
    // Takes faces packed already as the mesh's faces, with the hold on them (a model cache's
    // record of faces the saving model held packed, Packed_Faces::from_numbers): as pack_faces
    // leaves the mesh. For a mesh whose own list is empty; no other thread may read it meanwhile.
    void take_packed_faces(OpenGL::Packed_Faces* faces) noexcept;
    // True while the faces are packed.
    bool faces_packed() const noexcept;
    // Frees the mesh with its packed faces and render record: the item then holds none, as before
    // its build. For an item no product shown reaches; no other thread may read the mesh meanwhile.
    void free_mesh() noexcept;
    // True when the item holds a mesh (empty or not).
    bool holds_mesh() const noexcept { return mesh_part_.load(std::memory_order_acquire) != nullptr; }
    // The compiled display lists of the mesh, shared by every product that maps the item; made
    // the first time it is asked for. Safe to call from several threads at once.
    Render_Record& render_record();
    // The record when the item holds one, else null; never makes.
    const Render_Record* held_render_record() const noexcept;

    // The explicit colour (set flag and RGBA), then three optional colours.
    Item_Colour explicit_colour;
    Item_Colour optional_colours[3];

private:
    struct Mesh_Part {
        OpenGL::Solid mesh;
        // Only the items a mapped item places are drawn from their own mesh: an item copied into
        // its products' solids never needs a record (72 bytes), so it is made when first asked for.
        std::atomic<Render_Record*> render_record{nullptr};
        // The faces while they are packed (the mesh's list is then empty), and their count.
        std::atomic<OpenGL::Packed_Faces*> packed{nullptr};
        std::uint32_t packed_faces = 0;

        Mesh_Part() { mesh.placed_by_matrix = 1; }
        Mesh_Part(const Mesh_Part&) = delete;
        Mesh_Part& operator=(const Mesh_Part&) = delete;
        ~Mesh_Part();
    };
    Mesh_Part& mesh_part() {
        Mesh_Part* part = mesh_part_.load(std::memory_order_acquire);
        return part != nullptr ? *part : make_mesh_part();
    }
    Mesh_Part& make_mesh_part();
    static void unpack_faces(Mesh_Part& part);
    using Held_Faces_Reader = void (*)(void* context, const OpenGL::Solid& mesh,
                                       const OpenGL::Packed_Faces* packed);
    void read_held_faces_with(Held_Faces_Reader read, void* context) const;

    std::atomic<Mesh_Part*> mesh_part_{nullptr};
    // Set when build_geometry ran without making a mesh: one made later takes the colours the
    // build gives an item of the default colour.
    std::uint8_t built_without_mesh_ = 0;
};

// Mesh of the model cache: the faces and edge points, the flags, then the oriented flag, the
// volume factor and the colour (older records without these read as an unoriented grey mesh
// without own colour). The faces and edge points are held in whichever of two forms is smaller
// (src/model/core/mesh_record.cpp): each face as nine doubles of corners and three floats of
// normal with the edge points as doubles, or, after the mark 0xFFFFFFFF where the other form has
// its face count, each bitwise distinct corner and normal once and the faces and edge points as
// their numbers. A mesh without faces is always written in the first form. Both read back the
// same faces and edge points bit for bit.
// read_solid_record throws KvReadException on a short or lying record and then leaves the
// mesh with the faces read so far (none when the numbered form lies).
// With packed given (the faces of mesh, whose own list is then empty), the faces are written
// from it: the same bytes as the unpacked mesh writes. With keep_packed too, a numbered record
// begins with the mark 0xFFFFFFFE instead (caches of sub-version 8 on): the faces were packed
// in the saving model, and a reader given their item packs them again once they are read.
// True when the record begins with the mark of faces held packed (0xFFFFFFFE).
bool write_solid_record(KvBuff& block, const OpenGL::Solid& mesh,
                        const OpenGL::Packed_Faces* packed = nullptr, bool keep_packed = false);
// The record of an item whose packed faces are those another item's record holds (caches of
// sub-version 11 on): the mark 0xFFFFFFFD, that item's id and the faces' count, the edge points
// numbered into a table of their own distinct points (the numbered form's layout without normals
// and faces), then the fields every record ends with. The reader gives the item those faces once
// every record of the cache is read (Named_Packed_Faces): the roof grid's 5,000 members' items
// hold three blocks, and each record packed its block again from its numbers.
void write_solid_record_naming(KvBuff& block, const OpenGL::Solid& mesh, const OpenGL::Packed_Faces& packed,
                               std::int32_t holder_id);
// packs: the item whose mesh this is. Where the record says its faces were packed when it was
// written, they are packed straight from the record's numbers (no face is taken from the pool)
// and handed to the item (take_packed_faces); null reads every record into the mesh's list.
// A record naming another item's faces is noted in the thread's Named_Packed_Faces for packs;
// without either it throws KvReadException.
void read_solid_record(KvBuff& block, OpenGL::Solid& mesh,
                       Ifc_Geometric_Representation_Item* packs = nullptr);

// The items of one model cache read whose mesh records name another item's packed faces, noted as
// their records are read (on any of the read's threads) and given the faces once all are read.
class Named_Packed_Faces {
public:
    struct Note {
        Ifc_Geometric_Representation_Item* item;
        std::int32_t holder_id;
        std::uint32_t faces;
    };
    // Any thread. Throws std::bad_alloc.
    void note(const Note& note);
    // The notes so far, in no particular order; the call forgets them.
    std::vector<Note> take();

private:
    std::mutex lock_;
    std::vector<Note> notes_;
};
// For the calling thread (null: a record naming faces is refused).
void set_named_packed_faces(Named_Packed_Faces* notes) noexcept;
Named_Packed_Faces* named_packed_faces() noexcept;

// The packed faces a model cache's writing has written whole in an item's record, each with that
// item's id: a later item holding the same block names it (write_solid_record_naming). Set for the
// writing thread while one cache is written, null otherwise (every record then holds its faces).
struct Written_Packed_Faces {
    std::unordered_map<const OpenGL::Packed_Faces*, std::int32_t> holders;
};
void set_written_packed_faces(Written_Packed_Faces* written) noexcept;
Written_Packed_Faces* written_packed_faces() noexcept;

// Parts of items that their meshes leave out without the item failing (triangles or curve
// segments naming points past their list), a line each in the user's language naming the item's
// record, for the geometry build's report. Noted where the items are made from their records; any
// thread.
void note_item_part_left_out(std::string line);
// The lines noted since the last call, in the order noted; the call forgets them.
std::vector<std::string> take_item_parts_left_out();
// A new mesh read from its record; throws as read_solid_record (the mesh is then freed).
std::unique_ptr<OpenGL::Solid> new_solid_from_record(KvBuff& block);

// Takes the mesh records read_solid_record meets on the thread that set it, in place of reading
// them: the model cache reader has its workers read the meshes while it goes on with the other
// records. take is given the empty mesh and the rest of its block (the record runs to the end
// of the block; the block is then left at its end), and the item read_solid_record was given.
class Mesh_Record_Sink {
public:
    virtual void take(OpenGL::Solid& mesh, const KvBuff& record,
                      Ifc_Geometric_Representation_Item* packs) = 0;

protected:
    ~Mesh_Record_Sink() = default;
};
// For the calling thread; null reads the meshes where they are met again.
void set_mesh_record_sink(Mesh_Record_Sink* sink) noexcept;
