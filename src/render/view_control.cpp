// The view and its pictures: background schemes, fitting the camera to the products, and the
// PNG screenshot.
#include "render/ifc_renderer.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "render/opengl_control.h"
#include "render/render_context.h"

#include <QtGui/QImage>

#include <algorithm>
#include <cmath>

namespace {

struct Background_Scheme {
    OpenGL::Color top, middle, bottom;
    bool three_bands;
};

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
    colour_scheme = index;
    if (index < 0 || index > 4) return;
    const Background_Scheme& s = background_schemes[index];
    view_options.background_top = s.top;
    view_options.background_bottom = s.bottom;
    if (render_) render_->set_background(s.top, s.middle, s.bottom, s.three_bands);
}

// The placed boxes of the shown products, openings left out; false when there is none.
bool IfcRenderer::products_box(OpenGL::Vector3d& min, OpenGL::Vector3d& max) const {
    min = {DBL_MAX, DBL_MAX, DBL_MAX};
    max = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (Ifc_Product* p : drawable_) {
        if (p->tree_node && !p->tree_node->is_active()) continue;
        if (p->type_code == ifc_opening_element || p->type_code == ifc_opening_standard_case ||
            p->type_code == ifc_voiding_feature)
            continue;
        OpenGL::Vector3d lo, hi;
        p->get_bounding_box(lo, hi);
        if (lo.x == DBL_MAX) continue;
        min = {std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z)};
        max = {std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z)};
    }
    return min.x != DBL_MAX;
}

// The camera looks at the box centre from its current direction, far enough for the box's
// sphere to fit the narrower side of the view.
void IfcRenderer::fit_camera_to_box(const OpenGL::Vector3d& min, const OpenGL::Vector3d& max) {
    const OpenGL::Vector3d c{(min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2};
    const double dx = max.x - min.x, dy = max.y - min.y, dz = max.z - min.z;
    const double radius = std::max(0.5 * std::sqrt(dx * dx + dy * dy + dz * dz), 1e-6);
    const double aspect = render_ ? render_->aspect() : double(control_->width()) / std::max(control_->height(), 1);
    camera.centre = c;
    if (camera.field_of_view != 0) {
        camera.scale = 1;
        camera.position = {0, 0, 0};
        camera.apply();
        OpenGL::Vector3d axis = camera.screen_axis();
        const double half = camera.field_of_view * OpenGL::pi / 360;
        const double half_narrow = aspect < 1 ? std::atan(std::tan(half) * aspect) : half;
        const double distance = radius / std::sin(half_narrow);
        camera.position = c + OpenGL::Vector3d::scaled(axis, distance);
        camera.near_plane = std::max(distance - radius * 1.5, distance / 1000);
    } else {
        // Orthographic: the view shows +-4 units vertically (times the aspect across).
        camera.scale = 4.0 / (radius * (aspect < 1 ? 1 / aspect : 1));
        camera.position = {0, 0, 0};
        camera.apply();
        OpenGL::Vector3d axis = camera.screen_axis();
        const OpenGL::Vector3d scaled_centre = OpenGL::Vector3d::scaled(c, camera.scale);
        camera.position = scaled_centre + OpenGL::Vector3d::scaled(axis, 500.0);
    }
    camera.apply();
}

void IfcRenderer::zoom_to_products() {
    OpenGL::Vector3d lo, hi;
    if (products_box(lo, hi)) fit_camera_to_box(lo, hi);
    redraw(false);
}

// 0 asks for the view's size; larger requests are clamped to it.
QImage IfcRenderer::save_screenshot_png(std::size_t width, std::size_t height) {
    if (!render_) return QImage();
    const std::size_t view_w = static_cast<std::size_t>(std::max(render_->viewport_width(), 0));
    const std::size_t view_h = static_cast<std::size_t>(std::max(render_->viewport_height(), 0));
    width = width == 0 ? view_w : std::min(width, view_w);
    height = height == 0 ? view_h : std::min(height, view_h);
    if (width < 1 || height < 1) return QImage();
    return render_offscreen(width, height, 0);
}
