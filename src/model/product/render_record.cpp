/*
 * Keeps the colours and display lists of render records and of the item records that point to
 * them. Compiling a solid first copies its own colour, weight and origin into the record, then has
 * the global compiler make the lists; the corner list waits until it is asked for. The colour pass
 * later picks between the base colour and a state's override and writes the face and edge colours,
 * reporting whether a colour was decided here. Item records may borrow the result of the render
 * record they share. Releasing a record gives back its lists and any packed faces held for the
 * corners.
 */
#include "model/product/render_record.h"

#include "geometry/packed_faces.h"
#include "geometry/solid.h"

Display_List_Compiler* display_list_compiler = nullptr;

namespace {

// Each channel is halved with integer division and alpha is kept, so 51 gives 25.
OpenGL::Color halved(const OpenGL::Color& c) {
    return OpenGL::Color{static_cast<uint8_t>(c.red / 2), static_cast<uint8_t>(c.green / 2),
                         static_cast<uint8_t>(c.blue / 2), c.alpha};
}

// Without faces the edges carry the full colour and the face colour is left alone. With faces the
// edges get half of it, so they stand out.
void apply_to(bool has_faces, OpenGL::Color& face, OpenGL::Color& edge, const OpenGL::Color& c) {
    if (!has_faces) {
        edge = c;
        return;
    }
    face = c;
    edge = halved(c);
    // A black face is lifted to 26 in each channel. The edge colour was taken before this and
    // stays black, so edges remain visible on it.
    if (face.red == 0 && face.green == 0 && face.blue == 0) face.red = face.green = face.blue = 26;
}

// The first of the state flags 1 to 3 that is set, 0 for none.
int chosen_override(const Colour_View_Options& options) {
    // The lowest flag wins: with the second and third set the result is 2, which callers use as
    // overrides[1]. The fourth flag is not looked at here; item_record_apply_color tests it
    // itself.
    for (int i = 0; i < 3; ++i)
        if (options.state_flags[i]) return i + 1;
    return 0;
}

// Gives back the record's hold of the packed faces its corner list was to be compiled from.
void forget_corner_faces(Render_Record& record) {
    OpenGL::Packed_Faces::Free()(const_cast<OpenGL::Packed_Faces*>(record.corner_packed));
    record.corner_packed = nullptr;
}

} // namespace

void apply_colour(Render_Record& record, const OpenGL::Color& colour) {
    apply_to(record.face_list != 0, record.face_colour, record.edge_colour, colour);
}

// An item record has no lists of its own; whether it has faces is read from the render record it
// points to.
void apply_colour(Item_Record& record, const OpenGL::Color& colour) {
    const bool faces = record.item_record != nullptr && record.item_record->face_list != 0;
    apply_to(faces, record.face_colour, record.edge_colour, colour);
}

bool render_record_apply_color(Render_Record& record, const Colour_View_Options& options) {
    const int n = chosen_override(options);
    if (n == 0) {
        // False leaves both colours as they were, so the caller can tell that nothing was decided.
        if (!record.own_colour) return false;
        apply_colour(record, record.base_colour);
        return true;
    }
    const Colour_Override& chosen = record.overrides[n - 1];
    if (chosen.present) {
        apply_colour(record, chosen.colour);
        return true;
    }
    apply_colour(record, record.base_colour);
    return record.own_colour != 0;
}

namespace {

// This recolours the shared render record too, before its face and edge colours are copied into
// the item.
bool take_item_render_colour(Item_Record& record, const Colour_View_Options& options) {
    const bool result = render_record_apply_color(*record.item_record, options);
    record.face_colour = record.item_record->face_colour;
    record.edge_colour = record.item_record->edge_colour;
    return result;
}

} // namespace

bool item_record_apply_color(Item_Record& record, const Colour_View_Options& options) {
    if (record.item_record == nullptr) return false;
    // The fourth flag puts the render record's colour ahead of the item's own. Otherwise the order
    // is the item's own colour, the render record's own, the item's override, then the render
    // record's override.
    if (options.state_flags[3]) return take_item_render_colour(record, options);
    if (record.own_colour) {
        apply_colour(record, record.base_colour);
        return true;
    }
    if (record.item_record->own_colour) return take_item_render_colour(record, options);
    const int n = chosen_override(options);
    if (n == 0) return false;
    if (record.overrides[n - 1].present) {
        apply_colour(record, record.overrides[n - 1].colour);
        return true;
    }
    if (!record.item_record->overrides[n - 1].present) {
        apply_colour(record, record.base_colour);
        return record.own_colour != 0;
    }
    return take_item_render_colour(record, options);
}

void compile_solid_display_lists(const OpenGL::Solid& mesh, Render_Record& record,
                                 const OpenGL::Packed_Faces* packed) {
    // An empty packed set counts as none, so the weight, the origin and the lists all come from
    // the mesh itself.
    if (packed != nullptr && packed->face_count() == 0) packed = nullptr;
    record.base_colour = mesh.colour;
    record.own_colour = mesh.colour_set;
    record.draw_weight = packed != nullptr ? packed->face_count() : mesh.face_count;
    record.mesh_flag = mesh.polyline;
    record.origin = mesh.render_origin(packed);
    // The fields above are filled even without a compiler, so colouring works on records that have
    // no lists.
    if (display_list_compiler == nullptr) return;
    forget_corner_faces(record);
    if (packed == nullptr) {
        display_list_compiler->compile_solid(mesh, record);
        return;
    }
    display_list_compiler->compile_held_solid(mesh, packed, record);
    // The corner list is compiled later, maybe after the mesh was unpacked: from these faces.
    if (record.corner_mesh == &mesh) record.corner_packed = packed->hold_again().release();
}

// The mesh must live until this first call, which reads it. Clearing corner_mesh afterwards makes
// later calls return the kept number at once.
unsigned compile_corner_list(Render_Record& record) {
    if (record.corner_list == 0 && record.corner_mesh != nullptr && display_list_compiler != nullptr) {
        const OpenGL::Solid* mesh = record.corner_mesh;
        const OpenGL::Packed_Faces* packed = record.corner_packed;
        const OpenGL::Vector3d origin = record.origin;
        record.corner_list = display_list_compiler->compile_list(
            [mesh, packed, origin] { mesh->draw_corners(origin, packed); });
        record.corner_mesh = nullptr;
        // Given back only after compile_list returns, because the drawing reads the faces through
        // a plain pointer.
        forget_corner_faces(record);
    }
    return record.corner_list;
}

// The pending corner mesh is dropped first, so a later compile_corner_list cannot reach a mesh
// that may be gone.
void release_display_lists(Render_Record& record) {
    record.corner_mesh = nullptr;
    forget_corner_faces(record);
    for (unsigned* list : {&record.face_list, &record.line_list, &record.third_list, &record.fourth_list,
                           &record.corner_list, &record.sample_line_list}) {
        if (*list != 0 && display_list_compiler != nullptr) display_list_compiler->delete_list(*list);
        *list = 0;
    }
}
