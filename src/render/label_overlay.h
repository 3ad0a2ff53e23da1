// OpenGL::compose_label_overlay: the labels of one drawing step put together on the processor into
// one picture over the window's rectangle, as the faint and solid passes of their textured quads
// would blend them one by one into the frame, so that the frame draws one quad instead of many
// stacked ones. No GL here: the depths come from the caller, read back from the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OpenGL {

// One part of a label's pictures where it is shown: window pixels [x0, x1) x [y0, y1) show texel
// (x - left, y - bottom) of the pictures (rows from the bottom up, RGBA bytes times their alpha).
struct Overlay_Quad {
    const std::uint32_t* faint = nullptr;
    const std::uint32_t* solid = nullptr;
    int stride = 0; // texels per row of the pictures
    int left = 0, bottom = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The label's depth as the depth buffer holds it (the same unsigned scale as the frame's).
    std::uint32_t depth = 0;
    // Clip planes: a pixel is drawn where a * x + b * y + c >= 0 at its centre for every plane.
    int planes = 0;
    double plane[6][3] = {};
};

// The window rectangle of the picture: pixels [x, x + width) x [y, y + height).
struct Overlay_Area {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Overlay_Picture {
    std::vector<std::uint32_t> colour; // RGBA bytes times their alpha, rows from the bottom up
    std::vector<std::uint8_t> written; // 1 where a solid label set the depth
};

// The quads in their order: first the faint picture of every quad where its depth lies behind the
// frame's (greater), then the solid one where its texel is not transparent and its depth is not
// behind the depth there (less or equal; a solid texel drawn sets the depth). depth holds the
// frame's depths of the area (rows from the bottom up) and is left with the labels' depths where
// they were drawn. The rows are shared out among up to threads threads (the caller's among them).
void compose_label_overlay(const Overlay_Area& area, const std::vector<Overlay_Quad>& quads,
                           std::vector<std::uint32_t>& depth, Overlay_Picture& picture, int threads);

// A label's box in the identification image: its window rectangle (x0 < x1, y0 < y1) and its
// depth as the depth buffer holds it.
struct Shape_Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint32_t depth = 0;
};

// A piece of a box still to be drawn: window pixels [x0, x1) x [y0, y1), except that an edge
// marked own is the box's own edge there (the driver decides the pixels along it as before).
struct Box_Piece {
    std::size_t box = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool own_left = false, own_right = false, own_bottom = false, own_top = false;
};

// The boxes drawn in their order with the depth test less or equal, each only where it can leave
// something: not over a whole pixel of a box drawn before it at a lesser depth (the depth test
// refuses it there), nor of one drawn after it at the same depth (that one covers it there).
// The pieces come in the boxes' order; pieces outside the area (the viewport) are left out, and
// a box without a finite window rectangle gives none. False (no pieces) when the depths are not in
// the boxes' order, nearest first.
bool visible_box_pieces(const std::vector<Shape_Box>& boxes, const Overlay_Area& area,
                        std::vector<Box_Piece>& pieces);

} // namespace OpenGL
