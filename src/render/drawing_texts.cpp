// Annotation texts of the model in the 3D view: each product's text objects drawn flat in the plane
// their literal's placement gives, after the product's lines.
#include "render/ifc_renderer.h"

#include "model/product/ifc_product.h"
#include "model/product/text_object.h"
#include "platform/unicode_string.h"
#include "render/record_matrix.h"
#include "render/render_context.h"

#include <GL/gl.h>

#include <cmath>

namespace {

OpenGL::Vector3d normalised(const OpenGL::Vector3d& v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? OpenGL::Vector3d(v.x / length, v.y / length, v.z / length) : v;
}

// What the text objects draw through: the renderer's flat and facing text routines.
class Renderer_Texts final : public Frame_Text_Drawer {
public:
    // product: the modelview the product's matrix was loaded from.
    Renderer_Texts(IfcRenderer& renderer, const OpenGL::Product_Modelview& product)
        : renderer_(renderer), product_(product) {}
    // Far out, the camera, the product's offset and the step to the texts' origin joined in
    // double precision: GL's single-precision sums put texts 5,000 km out a quarter metre off.
    void draw_from_origin(const OpenGL::Vector3d& origin, const std::function<void()>& draw) override {
        if (OpenGL::is_zero_vector(origin)) {
            draw();
            return;
        }
        double m[16];
        OpenGL::record_modelview(product_, nullptr, origin, m);
        glPushMatrix();
        glLoadMatrixd(m);
        draw();
        glPopMatrix();
    }
    void draw_text_at(const OpenGL::Vector3d& position, const char16_t* text) override {
        if (renderer_.render() == nullptr || text == nullptr) return;
        glPushMatrix();
        glTranslated(position.x, position.y, position.z);
        renderer_.render()->draw_text(UnicodeString(text).to_utf32(), text_size(position) / 2, false);
        glPopMatrix();
    }
    void draw_text_in_plane(const std::string& text, const OpenGL::Vector3d& position,
                            const OpenGL::Vector3d& x_direction, const OpenGL::Vector3d& z_direction,
                            double scale, const OpenGL::Color& colour) override {
        glColor3ub(colour.red, colour.green, colour.blue);
        renderer_.draw_text_on_plane(text, position, x_direction, z_direction, scale);
    }

private:
    // The height of a facing text at the point: a fixed share of the view in an orthographic
    // view, growing with the depth in perspective.
    double text_size(const OpenGL::Vector3d& p) const {
        CentralCam& cam = renderer_.camera;
        const double s = cam.scale;
        const OpenGL::Vector3d a = cam.screen_axis();
        const OpenGL::Vector3d e = cam.position;
        const double depth = a.x * (e.x - p.x * s) + a.y * (e.y - p.y * s) + a.z * (e.z - p.z * s);
        if (s == 0) return depth;
        if (cam.field_of_view == 0) return 0.5 * std::fabs(0.75 / s);
        return 0.7 * std::fabs(depth / s / 10);
    }

    IfcRenderer& renderer_;
    const OpenGL::Product_Modelview& product_;
};

} // namespace

void IfcRenderer::draw_text_on_plane(const std::string& text, const OpenGL::Vector3d& point,
                                     const OpenGL::Vector3d& direction, const OpenGL::Vector3d& normal,
                                     double scale) {
    if (render_ == nullptr || text.empty()) return;
    const OpenGL::Vector3d x = normalised(direction);
    const OpenGL::Vector3d z = normalised(normal);
    const OpenGL::Vector3d y = normalised(OpenGL::cross(z, x));
    // Columns of the matrix are the text's axes: its baseline, its up direction and its normal.
    const double m[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, point.x, point.y, point.z, 1};
    glPushMatrix();
    glMultMatrixd(m);
    glScaled(scale, scale, scale);
    render_->draw_plain_text(UnicodeString::from_utf8(text).to_utf32(), false);
    glPopMatrix();
}

void IfcRenderer::draw_product_texts(Ifc_Product& product) {
    if (product.text_objects.empty()) return;
    Renderer_Texts texts(*this, product_modelview_);
    product.draw_text_objects(&texts);
}
