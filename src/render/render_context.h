// OpenGL::Render: the GL state of one rendering context - the fixed settings, the two lights, the
// GLSL 1.10 programs and the switch between them, the background gradient, the off-screen
// framebuffers (main image, its resolve copy and the identification image), the generated
// environment texture and the outline fonts. Every call runs with the owning context current.
#pragma once

#include "geometry/math_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OpenGL {

class DrawFont;
class Label_Batch;

// A label of the 3D scene: a bold title over a plain subtitle in a box of the label's colour,
// anchored at the origin of the modelview in use, above it or (below) under it, with a pointer
// to the anchor as a callout or a line and a dot.
struct Label {
    const std::u32string* title = nullptr;
    const std::u32string* subtitle = nullptr;
    uint8_t red = 255, green = 255, blue = 255;
    bool callout = false;
    bool below = false;
};

// The parts of a label that are drawn apart: the box faintly, everything solid, or the shape alone
// in the caller's colour.
enum class Label_Part { faint, solid, shape };

// A 2D RGBA8 texture of width x height pixels (rows from the bottom up; null pixels leave it unset),
// clamped at its edges, filtered linearly or (nearest) not at all; the texture bound before stays
// bound. With the context current.
unsigned make_rgba_texture(int width, int height, const void* pixels, bool nearest);

class Render {
public:
    // samples: the multisample count of the window buffer; window_fbo: the buffer the widget
    // presents (Qt's default framebuffer object, not 0).
    Render(int samples, unsigned window_fbo);
    ~Render();
    Render(const Render&) = delete;
    Render& operator=(const Render&) = delete;

    // Ignores a size with a side of 0.
    void set_viewport_size(int width, int height);
    int viewport_width() const { return viewport_width_; }
    int viewport_height() const { return viewport_height_; }
    double aspect() const { return aspect_; }
    int max_viewport(int axis) const { return max_viewport_[axis]; }
    // Qt may move the window buffer between frames: the control tells it before each paint.
    void set_window_buffer(unsigned fbo) { window_fbo_ = fbo; }
    int samples() const { return samples_; }
    // A new sample count for the main image: the framebuffers are made again at their size (the
    // picture in them is gone; the caller draws a new frame). With the context current.
    void set_samples(int samples);

    // Programs: lit false draws flat vertex colours; lit true by the lighting mode
    // (0 standard, 1 metallic, 2 none, 3 back faces).
    void use_program(bool lit);
    // The same colours from programs without texture coordinates and clip vertex, for untextured
    // faces and lines: the full program of use_program while a user clip plane is on, in the
    // lighting modes other than the standard one, or when the lean programs could not be made.
    void use_lean_program(bool lit);
    bool lean_program_in_use() const;
    bool lean_lit_program_in_use() const {
        return current_program_ != 0 && current_program_ == lean_lit_program_;
    }
    bool lean_line_program_in_use() const {
        return current_program_ != 0 && current_program_ == lean_line_program_;
    }
    // The lean plain program with the colour from set_line_colour instead of the vertices: for
    // lines of one colour per list (the lean plain program when it could not be made).
    void use_line_program();
    // glColor, and the line program's colour while it is in use (the same sums: 0 to 255 as the
    // driver turns bytes into floats).
    void set_line_colour(const Color& c);
    bool lean_programs = true; // false: the full programs draw everything (tests compare the two)
    // Whether a user clip plane is on: a lean program in use gives way to its full form at once.
    void set_user_clipping(bool on);
    bool user_clipping() const { return user_clipping_; }
    // The colour program: very light colours are darkened (flattened views).
    void use_colour_program();
    bool shaders_available() const { return shaders_available_; }
    unsigned program_in_use() const { return current_program_; }
    int lighting_mode = 0;
    bool debug_programs = false; // the back-face program is built (command line "-debug")

    // Background: two or three bands from top to bottom; drawn under everything else.
    void set_background(const Color& top, const Color& middle, const Color& bottom, bool three_bands);
    void draw_background();
    // True when every band of the background has one colour: draw_background then gives every
    // pixel it covers exactly that colour, which a clear of the colour gives as well.
    bool background_is_uniform() const;
    // Clears the bound framebuffer's colour to the uniform background's colour, with its depth.
    void clear_to_uniform_background();
    // The bound framebuffer cleared to one colour between the background's top and bottom: no
    // program runs (nothing for the driver to compile), depth cleared too.
    void clear_to_background_colour();

    // Off-screen framebuffers.
    bool create_framebuffers(int width, int height);
    void delete_framebuffers();
    bool recreate_framebuffers(int width, int height);
    void ensure_framebuffers();
    void invalidate_framebuffers() { framebuffers_enabled_ = false; }
    void set_framebuffers_enabled(bool on) { framebuffers_enabled_ = on && framebuffers_available_; }
    // With samples, resolves the main image into the single-sample copy that is read back.
    void resolve_main();
    // The light directions under the modelview matrix in use.
    void load_light_positions();
    bool framebuffers_enabled() const { return framebuffers_enabled_; }
    // Counts the creations of the framebuffers: what was drawn into them before is gone.
    unsigned framebuffer_generation() const { return framebuffer_generation_; }
    bool framebuffers_available() const { return framebuffers_available_; }
    void bind_main_framebuffer();
    // A frame drawn into the single-sample copy instead of the multisampled picture (the view
    // turning under a drag on the software driver): bind_main_framebuffer binds the copy,
    // resolve_to_window puts it in the window as it is, and resolve_main leaves it (it holds the
    // frame a read-back wants). Nothing changes without samples or without the copy.
    void set_one_sample_frame(bool on) { one_sample_frame_ = on; }
    bool one_sample_frame() const { return one_sample_frame_ && samples_ != 0 && resolve_fbo_ != 0; }
    void bind_identification_framebuffer();
    void bind_window_buffer();
    void resolve_to_window();
    // With samples, the driver's code for resolve_to_window made ahead by a resolve of a few
    // pixels of the same formats, once per context: for a caller that waits anyway (the software
    // driver compiles that code at the first resolve, some 75 ms). Keeps the bindings it changes.
    void warm_resolve();
    bool resolve_warm() const { return samples_ == 0 || resolve_warm_; }
    void bind_read_framebuffer();
    // True when draw_background, drawn now into the bound main framebuffer, gives every sample of
    // it its colour (the viewport is the whole framebuffer, no test, blend, cull or clip plane on).
    bool background_covers_main_framebuffer();
    // A copy of the identification image (colour and depth) kept beside it: keep copies the image
    // in, restore copies it back; false when there is none to take or to give.
    bool keep_identification_image();
    bool restore_identification_image();

    unsigned environment_texture() const { return environment_texture_; }

    // The axis tripod at the origin of the modelview in use: x red, y green, z blue.
    void draw_axes(double length);
    // The twelve edges of a box.
    void draw_box_edges(const Vector3d& min, const Vector3d& max);
    // The edges of many boxes of one colour in one draw, each box as draw_box_edges gives them
    // under its own matrix: per box 22 floats, the box's corners (the low corner's x, y, z, then
    // the high corner's) and the product of the projection and the box's modelview matrix as
    // the driver forms it (column-major). Only while the line program is in use (then the line
    // program is in use again after it); false when it cannot (no instanced drawing, or another
    // program in use) and nothing was drawn. box_edge_batch_ready tells beforehand.
    bool box_edge_batch_ready();
    bool draw_box_edge_batch(const std::vector<float>& boxes, const Color& colour);
    // The lit faces of many boxes of the current colour in one draw, each box as the opaque pass
    // draws a box alone under its own matrix: per box 31 floats, the two corners and the
    // projection-modelview product as for the edges, then the box's normal matrix as the driver
    // forms it (its three columns). Only while the lean lit program is in use (then in use again
    // after it); false when it cannot and nothing was drawn. box_face_batch_ready tells beforehand.
    bool box_face_batch_ready();
    bool draw_box_face_batch(const std::vector<float>& boxes);

    // Text in the scene, in font units (one em is 1), drawn with the bold font unless said.
    // draw_text faces the viewer with billboard_text and takes the size with scale_text.
    void draw_text(const std::u32string& text, double size, bool right_aligned);
    // The text facing the viewer on a white box of alpha box_alpha, in colour (RGBA).
    void draw_text_box(const std::u32string& text, double size, const Color& colour, uint8_t box_alpha);
    // Three lines in one box, the length unit's symbol after the second (a measured value).
    void draw_text_block(const std::u32string& first, const std::u32string& second,
                         const std::u32string& third, const std::u32string& unit, double size,
                         const Color& colour, uint8_t box_alpha);
    // The label at the origin of the modelview: the box faintly through what is in front, then box
    // and texts solid; keep_colours draws only its shape, once, in the caller's colour (for picking).
    void draw_label(const Label& label, double size, bool keep_colours);
    void draw_label_part(const Label& label, double size, Label_Part part);
    // The rectangle a label covers (the dot at the anchor and the lines' width aside) and that of
    // its box, in ems from its anchor; false when it draws nothing.
    bool label_bounds(const Label& label, Vector2d& lo, Vector2d& hi, Vector2d& box_lo, Vector2d& box_hi);
    // The label's shape (box and pointer) as triangles in ems from its anchor; empty when it draws
    // nothing.
    std::vector<Vector2d> label_triangles(const Label& label);
    // Labels drawn together, at the end of a drawing step (made at the first use).
    Label_Batch& label_batch();
    // Selects again the program that program_in_use() named (after a fixed-function step).
    void return_to_program(unsigned program) { select(program); }
    // The modelview keeps its position and scale but loses its rotation: what follows faces the viewer.
    static void billboard();
    // The settings use_bilboard_text and use_scale_text.
    bool billboard_text = true;
    bool scale_text = true;
    void draw_plain_text(const std::u32string& text, bool bold);
    Vector2d measure_text(const std::u32string& text, bool bold);
    DrawFont* font(bool bold) const { return bold ? bold_font_.get() : normal_font_.get(); }
    // The one family the scene's text is drawn in (installed from Debian).
    static const std::string& scene_font_family();
    // The lean lit and line programs' sources, for contexts that make copies of their own.
    static std::string lean_lit_vertex_source();
    static std::string lean_fragment_source();
    static std::string lean_line_vertex_source();
    static std::string lean_line_fragment_source();

private:
    void set_fixed_state();
    void set_lights();
    void build_programs();
    void build_lean_programs();
    void build_line_program();
    unsigned late_program(unsigned& program, const char* vertex_source, const char* fragment_source);
    void make_pending_framebuffers();
    void make_environment_texture();
    void select(unsigned program);

    int samples_ = 0;
    unsigned window_fbo_ = 0;
    int viewport_width_ = 0, viewport_height_ = 0;
    double aspect_ = 1.0;
    int max_viewport_[2] = {0, 0};

    bool three_band_background_ = false;
    Color background_[3] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};

    bool have_shader_entry_points_ = false, have_framebuffer_entry_points_ = false;
    bool shaders_available_ = false;
    unsigned current_program_ = 0;
    unsigned plain_program_ = 0, colour_program_ = 0, lit_program_ = 0, debug_program_ = 0,
             metallic_program_ = 0;
    unsigned lean_plain_program_ = 0, lean_lit_program_ = 0, lean_line_program_ = 0;
    int line_colour_location_ = -1;
    // The line program keeps its colour between uses: the value last given, so that the same
    // colour is not sent again (each new value costs the driver a new set of constants).
    uint32_t line_colour_sent_ = 0;
    unsigned box_edge_program_ = 0, box_edge_corners_ = 0;
    int box_edge_colour_location_ = -1, box_edge_attributes_[7] = {-1, -1, -1, -1, -1, -1, -1};
    bool box_edge_batch_tried_ = false;
    void build_box_edge_program();
    unsigned box_face_program_ = 0, box_face_corners_ = 0;
    int box_face_attributes_[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool box_face_batch_tried_ = false;
    void build_box_face_program();
    bool line_colour_known_ = false;
    bool user_clipping_ = false;

    bool framebuffers_available_ = false, framebuffers_enabled_ = false;
    // Made at the first size the view gets, or at the first use before it.
    bool framebuffers_pending_ = false;
    unsigned plain_fragment_shader_ = 0; // shared by the programs made later
    unsigned main_fbo_ = 0, main_colour_ = 0, main_depth_ = 0;
    unsigned pick_fbo_ = 0, pick_colour_ = 0, pick_depth_ = 0;
    unsigned resolve_fbo_ = 0, resolve_colour_ = 0, resolve_depth_ = 0;
    unsigned kept_pick_fbo_ = 0, kept_pick_colour_ = 0, kept_pick_depth_ = 0;
    unsigned kept_pick_generation_ = 0; // the framebuffers' generation the copy was made in
    int fbo_width_ = 0, fbo_height_ = 0;
    int clip_planes_ = -1; // GL_MAX_CLIP_PLANES once asked
    unsigned framebuffer_generation_ = 0;
    bool resolve_warm_ = false; // a resolve ran in this context
    bool one_sample_frame_ = false;

    unsigned environment_texture_ = 0;
    std::unique_ptr<DrawFont> normal_font_, bold_font_;
    std::unique_ptr<Label_Batch> label_batch_;
};

} // namespace OpenGL
