// The view and its pictures: background schemes, fitting the camera to the products, and the
// PNG screenshot.
#include "render/ifc_renderer.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "render/opengl_control.h"
#include "render/render_context.h"

#include <QtGui/QImage>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The middle colour and three_bands reach only render_; view_options keeps just top and bottom.
struct Background_Scheme {
    OpenGL::Color top, middle, bottom;
    bool three_bands;
};

// The position is the scheme's index, and set_colour_scheme checks against the last one, 4, as a
// literal: a new row needs that bound raised too.
const Background_Scheme background_schemes[] = {
    {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, false},
    {{191, 215, 255, 255}, {191, 215, 255, 255}, {255, 255, 255, 255}, false},
    {{191, 215, 255, 255}, {255, 255, 255, 255}, {212, 255, 206, 255}, true},
    {{113, 113, 113, 255}, {113, 113, 113, 255}, {113, 113, 113, 255}, false},
    {{45, 45, 45, 255}, {45, 45, 45, 255}, {45, 45, 45, 255}, false},
};

constexpr int16_t ifc_opening_element = 362, ifc_opening_standard_case = 825, ifc_voiding_feature = 927;

} // namespace

void IfcRenderer::set_colour_scheme(int index) {
    // Stored even when out of range; the colours then stay as they were.
    colour_scheme = index;
    if (index < 0 || index > 4) return;
    const Background_Scheme& s = background_schemes[index];
    view_options.background_top = s.top;
    view_options.background_bottom = s.bottom;
    if (render_) render_->set_background(s.top, s.middle, s.bottom, s.three_bands);
}

// The placed boxes of the shown products, openings left out; false when there is none.
bool IfcRenderer::products_box(OpenGL::Vector3d& min, OpenGL::Vector3d& max) const {
    // Inverted limits, so that the first box replaces them. With no product counted they stay in
    // min and max, so a caller must test the result before using either.
    min = {DBL_MAX, DBL_MAX, DBL_MAX};
    max = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (Ifc_Product* p : drawable_) {
        // A product without a tree node counts as shown.
        if (p->tree_node && !p->tree_node->is_active()) continue;
        if (p->type_code == ifc_opening_element || p->type_code == ifc_opening_standard_case ||
            p->type_code == ifc_voiding_feature)
            continue;
        OpenGL::Vector3d lo, hi;
        p->get_bounding_box(lo, hi);
        // DBL_MAX here marks a product that has no box to add.
        if (lo.x == DBL_MAX) continue;
        min = {std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z)};
        max = {std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z)};
    }
    return min.x != DBL_MAX;
}

Fit_View_Context IfcRenderer::fit_context() const {
    Fit_View_Context context;
    const int w = render_ ? render_->viewport_width() : control_->width();
    const int h = render_ ? render_->viewport_height() : control_->height();
    // At least 2 by 2, so a collapsed view never hands the fitting a zero size to divide by.
    context.viewport = OpenGL::Viewport{0, 0, std::max(w, 2), std::max(h, 2)};
    context.detail_size = detail_size;
    context.has_render = render_ != nullptr;
    OpenGL::Vector3d lo, hi;
    // Without a product box or a scene box, scene_extent keeps the context's own default.
    if (products_box(lo, hi) && scene_min_.x != DBL_MAX) {
        const double dx = scene_max_.x - lo.x, dy = scene_max_.y - lo.y, dz = scene_max_.z - lo.z;
        context.scene_extent = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return context;
}

// The leading :: picks the free function; without it the name would resolve to this member.
// Announcing the camera change and redrawing are left to the caller, as in zoom_to_products.
void IfcRenderer::fit_box(const OpenGL::Vector3d& min, const OpenGL::Vector3d& max, int margin) {
    ::fit_box(camera, min, max, margin, fit_context(), zoom_limits);
}

void IfcRenderer::update_scene_extent() {
    // Cleared first, so that the early returns below leave no values from an earlier scene.
    view_options.flattened_origin = {0, 0, 0};
    view_options.flattened_plane = {0, 0, 0};
    view_options.flattened_offset = 0;
    if (!view_options.flattened_views) return;
    OpenGL::Vector3d lo, hi;
    if (!products_box(lo, hi)) return;
    view_options.flattened_origin = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    // Half the box's size along each axis, measured from the centre stored above.
    view_options.flattened_plane = {(hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2};
    // For a box of 10 by 6 by 4 and a factor of 0.5, kind 6 gives 1.5 (half of y), kind 7 gives
    // 2.5 (half of x) and other kinds give 2 (the whole shortest side).
    const double f = view_options.flattened_factor;
    const int kind = view_options.flattened_kind;
    if (kind == 6)
        view_options.flattened_offset = f * (hi.y - lo.y) / 2;
    else if (kind == 7)
        view_options.flattened_offset = f * (hi.x - lo.x) / 2;
    else
        view_options.flattened_offset = f * std::min({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
}

void IfcRenderer::zoom_to_products() {
    OpenGL::Vector3d lo, hi;
    // With nothing to fit the camera stays put, but the notice and the redraw still follow.
    if (products_box(lo, hi)) fit_box(lo, hi, 40);
    camera_changed();
    redraw(false);
}

// 0 asks for the view's size; larger requests are clamped to it.
QImage IfcRenderer::save_screenshot_png(std::size_t width, std::size_t height) {
    if (!render_) return QImage();
    // A negative size is raised to 0 before the cast, which would otherwise make it enormous.
    const std::size_t view_w = static_cast<std::size_t>(std::max(render_->viewport_width(), 0));
    const std::size_t view_h = static_cast<std::size_t>(std::max(render_->viewport_height(), 0));
    // Each side is limited by itself, so the proportions can change: in a view of 800 by 600, a
    // request for 1000 by 300 gives 800 by 300.
    width = width == 0 ? view_w : std::min(width, view_w);
    height = height == 0 ? view_h : std::min(height, view_h);
    if (width < 1 || height < 1) return QImage();
    return render_offscreen(width, height, 0);
}

// The window buffer Qt keeps for the widget takes the place of both the front and the back buffer.
bool IfcRenderer::read_viewport_pixels(std::vector<uint8_t>& rgb, bool from_offscreen) {
    if (!render_) return false;
    const int w = render_->viewport_width(), h = render_->viewport_height();
    if (w <= 0 || h <= 0) return false;
    // The GL calls below act on the current context, so this comes first.
    control_->make_current();
    if (from_offscreen && uses_offscreen_framebuffers()) {
        // Resolved before it is bound, as glReadPixels cannot read from a multisampled
        // framebuffer.
        render_->resolve_main();
        render_->bind_read_framebuffer();
    } else {
        render_->bind_window_buffer();
    }
    std::vector<uint8_t> rgba(std::size_t(w) * std::size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Puts the window buffer back, so that later GL work does not go on with the offscreen one.
    render_->bind_window_buffer();
    rgb.resize(std::size_t(w) * std::size_t(h) * 3);
    // Drops alpha and keeps GL's row order, bottom row first.
    for (std::size_t i = 0, n = std::size_t(w) * std::size_t(h); i < n; ++i) {
        rgb[i * 3] = rgba[i * 4];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    return true;
}

QImage IfcRenderer::viewport_to_bitmap() {
    std::vector<uint8_t> rgb;
    if (!read_viewport_pixels(rgb, false)) return QImage();
    // render_ needs no test here: the read above fails without it.
    const int w = render_->viewport_width(), h = render_->viewport_height();
    QImage image(w, h, QImage::Format_RGB888);
    if (image.isNull()) return QImage(); // out of memory
    // QImage starts at the top row, so row 0 takes the last row read, h - 1. Rows are copied one
    // at a time because QImage pads its lines to 4 bytes: a width of 5 has 15 bytes of pixels in a
    // line of 16.
    for (int r = 0; r < h; ++r)
        std::memcpy(image.scanLine(r), rgb.data() + std::size_t(h - 1 - r) * std::size_t(w) * 3,
                    std::size_t(w) * 3);
    return image;
}
