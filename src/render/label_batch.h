// OpenGL::Label_Batch: labels of one drawing step gathered and drawn together. Each distinct label
// (texts, colour, pointer, side and size on the screen) is drawn once into two pictures, its faint
// box and its solid form, which every label of that look then shows as one textured quad; the
// shapes of the identification image go out as one list of triangles.
#pragma once

#include "geometry/math_types.h"
#include "render/label_overlay.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace OpenGL {

class Render;
struct Label;

class Label_Batch {
public:
    explicit Label_Batch(Render& render);
    ~Label_Batch();
    Label_Batch(const Label_Batch&) = delete;
    Label_Batch& operator=(const Label_Batch&) = delete;

    // The label at position (model coordinates, under the modelview in use now), one em being size
    // model units, as Render::draw_label draws it at the translated origin.
    void add(const Label& label, const Vector3d& position, double size);
    // Its shape alone in the colour (the identification image).
    void add_shape(const Label& label, const Vector3d& position, double size, const std::uint8_t (&rgb)[3]);
    bool empty() const { return labels_.empty(); }
    // Draws what was gathered under the projection and viewport in use and forgets it: the faint
    // boxes of all labels first, then the solid labels, then the shapes. The GL state is left as
    // it was. With the context current.
    void draw();

    // The pictures kept (two per look), for tests.
    std::size_t picture_count() const { return 2 * pictures_.size(); }
    // Pictures are made in a framebuffer of their own; false draws each label as Render::draw_label does.
    bool use_pictures = true;
    // false: each label's pictures are blended into the frame as quads of their own, not put
    // together first (tests compare the two).
    bool use_overlay = true;
    // false: the identification shapes are drawn whole, not only where no nearer box hides them
    // (tests compare the two).
    bool cut_boxes = true;
    // How many drawing steps put their labels together into one picture, for tests.
    unsigned overlay_draws() const { return overlay_draws_; }

private:
    struct Gathered {
        std::u32string title, subtitle;
        bool has_title = false, has_subtitle = false;
        std::uint8_t rgb[3] = {0, 0, 0};
        bool callout = false, below = false;
        bool shape = false;
        Vector3d eye;      // the anchor in eye coordinates
        double em[3] = {}; // the eye length of one em along x, y and z
    };
    using Look = std::tuple<std::u32string, std::u32string, bool, bool, std::uint32_t, bool, bool, long>;
    struct Picture {
        unsigned faint = 0, solid = 0;
        int width = 0, height = 0;
        double anchor_x = 0, anchor_y = 0; // the anchor in pixels of the picture, whole numbers
        // Rectangles of pixels (left, bottom, right, top): the box first, then about the anchor.
        std::vector<std::array<double, 4>> parts;
        double em_pixels = 0;
        unsigned last_used = 0;
        // The pictures' texels (rows from the bottom up), read back at their first overlay.
        mutable std::vector<std::uint32_t> faint_texels, solid_texels;
    };

    struct Shown {
        const Picture* picture = nullptr;
        std::size_t part = 0;
        Vector3d origin;               // the picture's lower left corner in eye coordinates
        double unit_x = 0, unit_y = 0; // the eye length of a window pixel along x and y
        int left = 0, bottom = 0;      // the window pixel of the picture's lower left texel
    };

    Gathered& gather(const Label& label, const Vector3d& position, double size);
    Label view_of(const Gathered& g) const;
    void draw_pictures(const std::vector<Shown>& quads);
    // The pictures put together into one and drawn as one quad; false when this frame's state
    // does not allow it (nothing drawn then).
    bool draw_overlay(const std::vector<Shown>& quads);
    bool overlay_possible(const double (&projection)[16]) const;
    bool read_depths(const std::vector<Shown>& quads, const Overlay_Area& area,
                     const double (&projection)[16], std::vector<std::uint32_t>& label_depths);
    bool make_scratch(int width, int height);
    // The depths the depth buffer gets from quads at these eye depths under the projection p, as
    // the driver computes them (seen 0 where the near or far plane clips the quad away); false
    // when they cannot be found.
    bool point_depths(const std::vector<double>& eye_z, const double (&p)[16],
                      std::vector<std::uint32_t>& depths, std::vector<std::uint8_t>& seen);
    void show_overlay(const Overlay_Area& area, const int (&viewport)[4]);
    bool make_depth_program();
    void release_overlay();
    void draw_shapes();
    void draw_one(const Gathered& g);
    Picture* picture_for(const Gathered& g, double em_pixels);
    bool make_picture(const Gathered& g, Picture& picture);
    static void set_parts(Picture& picture, const Vector2d& box_lo, const Vector2d& box_hi, bool below);
    void render_part(const Gathered& g, const Picture& picture, unsigned texture, int part);
    void forget_old_pictures();

    Render& render_;
    std::vector<Gathered> labels_;
    std::map<Look, Picture> pictures_;
    unsigned draws_ = 0;
    unsigned fbo_ = 0, multisample_fbo_ = 0, multisample_colour_ = 0;
    int multisample_width_ = 0, multisample_height_ = 0;
    // The overlay's framebuffer for reading depths back, its two textures and the program that
    // writes the labels' depths.
    unsigned scratch_fbo_ = 0, scratch_colour_ = 0, scratch_depth_ = 0;
    int scratch_width_ = 0, scratch_height_ = 0;
    unsigned overlay_colour_ = 0, overlay_depth_ = 0;
    int overlay_width_ = 0, overlay_height_ = 0;
    unsigned depth_program_ = 0;
    bool depth_program_failed_ = false;
    unsigned overlay_draws_ = 0;
    std::vector<std::uint32_t> depths_;
    std::vector<std::uint8_t> seen_; // per quad: its label lies within the near and far planes
    Overlay_Picture overlay_;
};

} // namespace OpenGL
