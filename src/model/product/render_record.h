// The records in which products and geometric items keep their compiled display lists with the
// colours to draw them in, the colour choice of one record, and the seam behind which display
// lists are compiled (so that colours and records work without a GL context).
#pragma once

#include "geometry/math_types.h"

#include <cstdint>
#include <functional>

namespace OpenGL {
class Packed_Faces;
class Solid;
} // namespace OpenGL

// An explicit colour of a product. With keep_alpha set applying it changes red, green, blue only.
struct Explicit_Colour {
    uint8_t present = 0;
    OpenGL::Color colour{192, 192, 192, 255};
    uint8_t keep_alpha = 0;
};

// A colour chosen by one of the three state flags of the view options.
struct Colour_Override {
    uint8_t present = 0;
    OpenGL::Color colour{192, 192, 192, 255};
};

struct Render_Record {
    unsigned face_list = 0; // GL display list names, 0 for none
    unsigned line_list = 0;
    unsigned third_list = 0;
    unsigned fourth_list = 0;
    // The faces' corners without normals, in the face list's order: for the passes that draw faces
    // unlit (the identification image, transparent faces). The driver shares the corners that
    // faces have in common, which it cannot do while each corner carries its face's normal.
    // Compiled the first time such a pass draws the record (compile_corner_list), so that the
    // first picture of a model, which draws its faces lit, does not wait for them.
    unsigned corner_list = 0;
    // The line list's segments once each, either way round, for drawing with samples: a segment
    // with samples lights the same samples in both directions, so its second listing adds nothing
    // there (without samples the two directions light different end pixels). 0 when the line list
    // holds few segments twice: the line list serves then.
    unsigned sample_line_list = 0;
    OpenGL::Color face_colour{192, 192, 192, 255};
    OpenGL::Color edge_colour{192, 192, 192, 255};
    OpenGL::Color base_colour{192, 192, 192, 255};
    Colour_Override overrides[3];
    uint8_t own_colour = 0;
    uint32_t draw_weight = 0;
    uint8_t mesh_flag = 0;
    // The face list's faces close around their solid, turned outwards (set when it is compiled):
    // the opaque pass may cull their back faces.
    uint8_t closed = 0;
    // The mesh whose corner list is still to be compiled (null once it is, or when there is none):
    // the mesh the record was compiled from, which lives as long as the record's lists.
    const OpenGL::Solid* corner_mesh = nullptr;
    // With corner_mesh, its faces when it was compiled from them packed: a hold of them
    // (Packed_Faces::hold_again), given back when the corner list is compiled or the lists are
    // released. Only the records of shared item meshes hold one, and those are never copied.
    const OpenGL::Packed_Faces* corner_packed = nullptr;
    // The point the lists' corners are given relative to (OpenGL::render_origin_near): zero for
    // geometry near the origin of the coordinates, else a point of its own that the passes step to
    // in double precision (OpenGL::Record_Matrix).
    OpenGL::Vector3d origin{0, 0, 0};
};

// One geometric item reached through a mapped item; its lists belong to the item.
struct Item_Record {
    Render_Record* item_record = nullptr;
    OpenGL::Color face_colour{192, 192, 192, 255};
    OpenGL::Color edge_colour{192, 192, 192, 255};
    OpenGL::Color base_colour{192, 192, 192, 255};
    Colour_Override overrides[3];
    uint8_t own_colour = 0;
    OpenGL::Matrix matrix;
};

// What the colouring reads of the renderer's view options.
struct Colour_View_Options {
    uint8_t general_alpha = 255;
    uint8_t transparent_alpha = 26;
    uint8_t opaque_alpha = 255;
    uint8_t edges = 1;
    uint8_t state_colours = 0;
    uint8_t selection_highlight = 1;
    uint8_t openings = 0;
    uint8_t revision_colouring = 0;
    uint32_t revision_filter = 0x1FF;
    const class Ifc_Tree_Node* current_node = nullptr;
    uint8_t line_colour_mode = 0;
    OpenGL::Color fixed_line_colour{0, 0, 0, 255};
    uint8_t state_flags[4] = {0, 0, 0, 0}; // flags 1 to 3 choose an override, flag 4 forces the item's
    int back_color = 0;                    // background scheme of the settings
    bool per_product_transparency = false;
};

// Applies one colour: a face record takes it with edges of half its red, green and blue (a black
// face is lifted to 26,26,26 so that it stays visible); a line record takes it as edge colour.
void apply_colour(Render_Record& record, const OpenGL::Color& colour);
void apply_colour(Item_Record& record, const OpenGL::Color& colour);
// The colour of a record chosen by the state flags; true when the record's own colour won.
bool render_record_apply_color(Render_Record& record, const Colour_View_Options& options);
bool item_record_apply_color(Item_Record& record, const Colour_View_Options& options);

// Compiles and releases display lists. The renderer installs the GL implementation; without one
// records are built without lists, which is all colour logic and tests need.
class Display_List_Compiler {
public:
    virtual ~Display_List_Compiler() = default;
    // Fills the lists of the record from the mesh.
    virtual void compile_solid(const OpenGL::Solid& mesh, Render_Record& record) = 0;
    // As compile_solid, packed: the mesh's faces while they are packed (its own list is then
    // empty), read in place; they stay held for the call. Null: compile_solid.
    virtual void compile_held_solid(const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* packed,
                                    Render_Record& record) {
        (void)packed;
        compile_solid(mesh, record);
    }
    // Generates one list and compiles what draw issues into it; returns its name.
    virtual unsigned compile_list(const std::function<void()>& draw) = 0;
    // Deletes one list name.
    virtual void delete_list(unsigned list) = 0;
    // Draws a compiled list in the current frame.
    virtual void call_list(unsigned /*list*/) {}
};
// Null until the renderer installs one; GUI thread only.
extern Display_List_Compiler* display_list_compiler;

// Copies the mesh's colour and flags into the record, then lets the compiler (when installed) make
// the lists. packed: the mesh's faces while they are packed, read in place (Mesh_Faces); the
// caller holds them for the call, and a corner list still to come takes a hold of its own.
void compile_solid_display_lists(const OpenGL::Solid& mesh, Render_Record& record,
                                 const OpenGL::Packed_Faces* packed = nullptr);
// Compiles the record's corner list now if it is still to be made (a compiler installed, a GL
// context current); the list to draw the faces unlit, 0 when the record has none.
unsigned compile_corner_list(Render_Record& record);
// Deletes every list of the record (face, line, third, textured, corner and the line list for
// samples) and zeroes them.
void release_display_lists(Render_Record& record);
