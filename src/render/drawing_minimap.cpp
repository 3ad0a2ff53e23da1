// The storey minimap over a corner of the view: the storey the viewer is on seen from above, its
// doors, stairs and windows as outlines, the selection, and the eye with its view direction.
#include "render/ifc_renderer.h"
#include "render/record_matrix.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "render/render_context.h"
#include "step/generated/ifc_entity_types.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace {

void call(unsigned list) {
    if (list != 0) glCallList(list);
}

// The minimap's texts lie flat on its square at their pixel sizes, whatever the view's labels
// do: a text that faces the viewer undoes the caption's turn and runs out of the square.
class Flat_Minimap_Texts {
public:
    explicit Flat_Minimap_Texts(OpenGL::Render& render)
        : render_(render), billboard_(render.billboard_text), scaled_(render.scale_text) {
        render_.billboard_text = false;
        render_.scale_text = true;
    }
    ~Flat_Minimap_Texts() {
        render_.billboard_text = billboard_;
        render_.scale_text = scaled_;
    }
    Flat_Minimap_Texts(const Flat_Minimap_Texts&) = delete;
    Flat_Minimap_Texts& operator=(const Flat_Minimap_Texts&) = delete;

private:
    OpenGL::Render& render_;
    bool billboard_, scaled_;
};

bool shown(const Ifc_Product& p) {
    return p.tree_node == nullptr || (p.tree_node->is_active() && p.tree_node->is_visible());
}

int32_t parent_type(const Ifc_Product& p) {
    const Smp_Node* up = p.tree_node != nullptr ? p.tree_node->parent() : nullptr;
    return up != nullptr ? static_cast<const Ifc_Tree_Node*>(up)->type_code : 0;
}

// Each record of the product (items under their matrices) with whether it has faces.
// The product's matrix is loaded under the plan's modelview.
template <typename Draw> void for_each_list_record(const Ifc_Product& p, const double* plan, Draw draw) {
    const OpenGL::Product_Modelview mv{plan, &p.offset_matrix()};
    for (const Render_Record& r : p.solid_records) {
        const OpenGL::Record_Matrix at(mv, nullptr, r.origin);
        draw(r);
    }
    for (const Item_Record& item : p.item_records) {
        if (item.item_record == nullptr) continue;
        const OpenGL::Record_Matrix placed(mv, &item.matrix, item.item_record->origin);
        draw(*item.item_record);
    }
}

// The storey's name on one line.
std::u32string one_line(std::u32string text) {
    std::replace(text.begin(), text.end(), U'\n', U' ');
    std::replace(text.begin(), text.end(), U'\r', U' ');
    return text;
}

} // namespace

double IfcRenderer::minimap_eye_height() const {
    return camera.scaled_position().z + global_model_offset.z;
}

const Storey* IfcRenderer::minimap_shown_storey(bool& from_selection) const {
    std::vector<float> elevations;
    for (const Ifc_Product* p : drawable_)
        if (p->tree_node != nullptr && p->tree_node->is_selected()) elevations.push_back(p->storey_elevation);
    const Minimap_Reference reference = minimap_reference(elevations, minimap_eye_height());
    from_selection = reference.from_selection;
    return minimap_storey(storeys_, reference.height, global_model_offset.z, reference.from_selection);
}

// The plan camera, refitted after a model was attached: orthographic, looking down, fitted to the
// square of the follow radius around the eye or to the placed box of the products without the site.
CentralCam IfcRenderer::minimap_plan_camera() {
    const Fit_View_Context square = minimap_context();
    const bool follow = minimap_follow_radius > 0 && camera.is_perspective();
    const OpenGL::Vector3d eye = camera.scaled_position();
    if (!minimap_refit) {
        CentralCam plan = minimap_camera;
        if (follow) {
            plan.position = {eye.x * plan.scale, eye.y * plan.scale, 0};
            plan.apply();
        }
        return plan;
    }
    CentralCam plan = camera;
    plan.field_of_view = 0;
    plan.oblique = false;
    plan.angle_x = 0;
    plan.angle_y = 90;
    plan.angle_z = 90;
    OpenGL::Vector3d lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    if (follow) {
        const double r = minimap_follow_radius;
        lo = {eye.x - r, eye.y - r, 0};
        hi = {eye.x + r, eye.y + r, 0};
    } else {
        for (Ifc_Product* p : drawable_) {
            OpenGL::Vector3d a, b;
            if (p->type_code == IfcSite) continue;
            p->get_bounding_box(a, b);
            if (a.x == DBL_MAX) continue;
            lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
            hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
        }
    }
    Zoom_Limits limits;
    ::fit_box(plan, lo, hi, follow ? 0 : fit_margin_px, square, limits);
    plan.apply();
    minimap_camera = plan;
    minimap_refit = false;
    minimap_marker_radius = lo.x == DBL_MAX ? 0 : 0.49 * (hi - lo).length();
    return plan;
}

Fit_View_Context IfcRenderer::minimap_context() const {
    Fit_View_Context context = fit_context();
    context.viewport = OpenGL::Viewport{0, 0, minimap.size, minimap.size};
    return context;
}

bool IfcRenderer::minimap_shown() const {
    if (!minimap.visible || minimap_view_mode || !minimap_area_shown || render_ == nullptr) return false;
    return minimap_fits(minimap, render_->viewport_width(), render_->viewport_height());
}

void IfcRenderer::draw_minimap() {
    if (!minimap_shown()) return;
    int x = 0, y = 0;
    minimap_corner(minimap, render_->viewport_width(), render_->viewport_height(), x, y);
    const int size = minimap.size;
    glViewport(x, y, size, size);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, size, 0, size);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    render_->use_program(false);
    if (minimap.background) draw_minimap_background(size);
    if (!storeys_.empty() && !drawable_.empty() && frame.is_complete()) {
        bool from_selection = false;
        if (const Storey* storey = minimap_shown_storey(from_selection)) {
            draw_minimap_plan(*storey);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            gluOrtho2D(0, size, 0, size);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            draw_minimap_texts(*storey, from_selection, size);
        }
    }
    end_minimap();
}

void IfcRenderer::draw_minimap_background(int size) {
    const uint8_t grey = colour_scheme == 4 ? 50 : colour_scheme == 3 ? 120 : 250;
    glEnable(GL_BLEND);
    glColor4ub(grey, grey, grey, 128);
    glRectd(0, 0, size, size);
    glDisable(GL_BLEND);
    glColor4ub(0, 0, 0, 255);
    glBegin(GL_LINE_LOOP);
    glVertex2d(0.5, 0.5), glVertex2d(size - 0.5, 0.5), glVertex2d(size - 0.5, size - 0.5),
        glVertex2d(0.5, size - 0.5);
    glEnd();
}

void IfcRenderer::draw_minimap_texts(const Storey& storey, bool from_selection, int size) {
    const Flat_Minimap_Texts flat(*render_);
    const bool dark = colour_scheme == 3 || colour_scheme == 4;
    glEnable(GL_BLEND);
    if (from_selection)
        dark ? glColor4ub(37, 177, 66, 255) : glColor4ub(0, 128, 0, 255);
    else {
        const uint8_t g = colour_scheme == 4 ? 200 : 0;
        glColor4ub(g, g, g, 255);
    }
    if (storey.node != nullptr && storey.node->get_name() != nullptr) {
        glPushMatrix();
        glTranslated(10, 10, 0);
        render_->draw_text(one_line(UnicodeString(storey.node->get_name()).to_utf32()), 20, false);
        glPopMatrix();
    }
    if (!minimap_caption.empty()) {
        const uint8_t g = colour_scheme == 4 ? 200 : 40;
        glColor4ub(g, g, g, 255);
        glPushMatrix();
        // Centred by the average advance of a glyph, about half an em.
        glTranslated(size - 6, size / 2.0 - 0.25 * 14 * double(minimap_caption.size()), 0);
        glRotated(90, 0, 0, 1);
        render_->draw_text(minimap_caption, 14, false);
        glPopMatrix();
    }
    glDisable(GL_BLEND);
}

void IfcRenderer::draw_minimap_plan(const Storey& storey) {
    const CentralCam plan = minimap_plan_camera();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    plan.project(1.0);
    glMatrixMode(GL_MODELVIEW);
    const float level = static_cast<float>(storey.has_elevation ? storey.elevation : storey.min.z);
    std::vector<std::pair<const Ifc_Product*, Minimap_Drawing>> on_storey;
    for (Ifc_Product* p : drawable_) {
        if (!shown(*p) ||
            std::fabs(double(p->storey_elevation) - double(level)) > minimap_elevation_tolerance)
            continue;
        const Minimap_Drawing how = minimap_drawing(p->type_code, parent_type(*p), minimap);
        if (how == Minimap_Drawing::none) continue;
        // Products the view culled have not built their lists yet.
        prepare_product(*p);
        on_storey.emplace_back(p, how);
    }
    const auto place = [&](const Ifc_Product& p) {
        glLoadMatrixd(plan.modelview);
        glMultMatrixd(p.offset_matrix().m);
    };
    glColor4ub(0, 0, 0, 255);
    for (const auto& [p, how] : on_storey) {
        if (how != Minimap_Drawing::filled && how != Minimap_Drawing::door) continue;
        place(*p);
        for_each_list_record(*p, plan.modelview,
                             [door = how == Minimap_Drawing::door](const Render_Record& r) {
                                 if (!door) call(r.face_list);
                                 if (!door || r.face_list == 0) call(r.line_list);
                             });
    }
    for (const auto& [p, how] : on_storey) {
        if (how == Minimap_Drawing::door)
            glColor4ub(193, 138, 108, 255);
        else if (how == Minimap_Drawing::stair)
            glColor4ub(96, 96, 96, 255);
        else if (how == Minimap_Drawing::window)
            glColor4ub(100, 177, 255, 255);
        else
            continue;
        place(*p);
        for_each_list_record(*p, plan.modelview, [](const Render_Record& r) {
            if (r.face_list != 0) call(r.line_list);
        });
    }
    draw_minimap_selection(plan, level);
    draw_minimap_eye(plan);
}

void IfcRenderer::draw_minimap_selection(const CentralCam& plan, float level) {
    glEnable(GL_BLEND);
    for (const Ifc_Product* p : drawable_) {
        if (p->tree_node == nullptr || !p->tree_node->is_selected() || !shown(*p)) continue;
        if (std::fabs(double(p->storey_elevation) - double(level)) > minimap_elevation_tolerance) continue;
        glLoadMatrixd(plan.modelview);
        glMultMatrixd(p->offset_matrix().m);
        glColor4ub(37, 177, 66, 32);
        for_each_list_record(*p, plan.modelview, [](const Render_Record& r) { call(r.face_list); });
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0xCCCC);
        glColor4ub(37, 177, 66, 16);
        for_each_list_record(*p, plan.modelview, [](const Render_Record& r) { call(r.line_list); });
        glDisable(GL_LINE_STIPPLE);
    }
    glDisable(GL_BLEND);
}

// The eye as a point, the view direction as an arrow in the plan with a faint cone of view.
void IfcRenderer::draw_minimap_eye(const CentralCam& plan) {
    const OpenGL::Vector3d eye = camera.scaled_position();
    // Far out the plan's camera and the step to the eye are joined in double precision: GL's
    // single-precision matrix would put the mark up to a quarter metre beside the eye, and it
    // would jump as the eye moves.
    const OpenGL::Vector3d at{eye.x, eye.y, 0};
    if (OpenGL::is_far_from_origin(at) || !OpenGL::is_zero_vector(view_origin()))
        plan.load_at(at);
    else {
        glLoadMatrixd(plan.modelview);
        glTranslated(at.x, at.y, 0);
    }
    const double heading = minimap_heading_degrees();
    const double a = 0.4 * minimap_marker_radius;
    glPushMatrix();
    glRotated(heading, 0, 0, 1);
    if (a > 0) draw_minimap_arrow(a);
    glPopMatrix();
    // The point last, so that the cone does not tint it.
    glPointSize(8);
    glColor4ub(255, 0, 255, 255);
    glBegin(GL_POINTS);
    glVertex3d(0, 0, 0);
    glEnd();
    glPointSize(1);
}

void IfcRenderer::draw_minimap_arrow(double a) {
    glEnable(GL_BLEND);
    glColor4ub(64, 64, 255, 64);
    glBegin(GL_TRIANGLES);
    glVertex3d(0, 0, 0), glVertex3d(a, 0.6 * a, 0), glVertex3d(a, -0.6 * a, 0);
    glEnd();
    glColor4ub(64, 64, 255, 255);
    glBegin(GL_TRIANGLES);
    glVertex3d(0.15 * a, 0.04 * a, 0), glVertex3d(0.15 * a, -0.04 * a, 0), glVertex3d(0.45 * a, -0.04 * a, 0);
    glVertex3d(0.15 * a, 0.04 * a, 0), glVertex3d(0.45 * a, -0.04 * a, 0), glVertex3d(0.45 * a, 0.04 * a, 0);
    glVertex3d(0.45 * a, 0.1 * a, 0), glVertex3d(0.45 * a, -0.1 * a, 0), glVertex3d(0.6 * a, 0, 0);
    glEnd();
    glDisable(GL_BLEND);
}

// The direction the eye looks, in the plan: the view axis of the camera without its height.
double IfcRenderer::minimap_heading_degrees() const {
    // The modelview's third row is the eye's backward axis in world coordinates.
    const double fx = -camera.modelview[2], fy = -camera.modelview[6];
    if (std::fabs(fx) < 1e-12 && std::fabs(fy) < 1e-12) return 90;
    return std::atan2(fy, fx) * 180 / OpenGL::pi;
}

void IfcRenderer::end_minimap() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(0, 0, std::max(render_->viewport_width(), 2), std::max(render_->viewport_height(), 2));
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}
