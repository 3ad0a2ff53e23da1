// The passes that need the cutting planes or other cameras: user clip planes, the flattened plan
// and elevation views, the slice-mode passes, and the hover overlay drawn over a frame.
#include "render/ifc_renderer.h"
#include "render/record_matrix.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "render/render_context.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

void set_colour(const OpenGL::Color& c) {
    glColor4ub(c.red, c.green, c.blue, c.alpha);
}
void call(unsigned list) {
    if (list != 0) glCallList(list);
}

bool active(const Ifc_Product& p) {
    return p.tree_node == nullptr || p.tree_node->is_active();
}
bool shown(const Ifc_Product& p) {
    return p.tree_node == nullptr || (p.tree_node->is_active() && p.tree_node->is_visible());
}
bool selected(const Ifc_Product& p) {
    return p.tree_node != nullptr && p.tree_node->is_selected();
}

// Each record of a product with its colours, items under their matrices.
// The product's matrix is loaded; mv is what it was loaded from.
template <typename Draw>
uint32_t for_each_record(const Ifc_Product& p, const OpenGL::Product_Modelview& mv, Draw draw) {
    uint32_t weight = 0;
    for (const Render_Record& r : p.solid_records) {
        const OpenGL::Record_Matrix at(mv, nullptr, r.origin);
        draw(r, r.face_colour, r.edge_colour);
        weight += r.draw_weight;
    }
    for (const Item_Record& item : p.item_records) {
        if (item.item_record == nullptr) continue;
        const OpenGL::Record_Matrix placed(mv, &item.matrix, item.item_record->origin);
        draw(*item.item_record, item.face_colour, item.edge_colour);
        weight += item.item_record->draw_weight;
    }
    return weight;
}

} // namespace

// The planes are given in model coordinates: they are loaded under the camera matrix.
void IfcRenderer::set_clip_planes(bool on) {
    load_clip_planes(on, -1);
}

void IfcRenderer::set_clip_planes_except(int index) {
    load_clip_planes(index != -2, index);
}

void IfcRenderer::load_clip_planes(bool on, int except) {
    GLint available = 6;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &available);
    const std::vector<Clip_Equation> equations = clip_plane_equations(view_options);
    const std::vector<bool> enabled = clip_planes_enabled(view_options, true, except);
    const int count = std::min<int>(available, static_cast<int>(enabled.size()));
    // GL turns a plane into eye coordinates by its single-precision modelview: far out, the planes
    // are given from the view's origin, under the camera's matrix stepped there in double
    // precision, so that they cut where the products' lists (drawn the same way) lie.
    const OpenGL::Vector3d origin = view_origin();
    if (on) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        load_camera_matrix_at(origin);
    }
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const GLenum plane = static_cast<GLenum>(GL_CLIP_PLANE0 + i);
        if (on && enabled[static_cast<std::size_t>(i)] && static_cast<std::size_t>(i) < equations.size()) {
            Clip_Equation e = equations[static_cast<std::size_t>(i)];
            e[3] += e[0] * origin.x + e[1] * origin.y + e[2] * origin.z;
            glClipPlane(plane, e.data());
            glEnable(plane);
            any = true;
        } else {
            glDisable(plane);
        }
    }
    render_->set_user_clipping(any);
    if (on) glPopMatrix();
}

bool IfcRenderer::clipping_on() const {
    return view_options.cutting != 0 && !view_options.cutting_planes.empty();
}

// Pass 5 (slice mode): the lines of the selected products whole, through the slab.
bool IfcRenderer::selected_lines_in_slice() {
    if (!view_options.slice_mode()) return true;
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    render_->use_program(false);
    set_clip_planes(false);
    const bool done = frame.walk(drawable_.size(), [&](std::size_t i) -> uint32_t {
        const Ifc_Product& p = *drawable_[i];
        if (!shown(p) || !selected(p)) return 0;
        load_product_matrix(p);
        return for_each_record(p, product_modelview_,
                               [](const Render_Record& r, const OpenGL::Color&, const OpenGL::Color& edge) {
                                   set_colour(edge);
                                   call(r.line_list);
                               });
    });
    set_clip_planes(clipping_on());
    return done;
}

// Pass 13 (slice mode): the whole model as a faint ghost around the slab.
bool IfcRenderer::slice_ghost() {
    if (!view_options.slice_mode()) return true;
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    render_->use_program(false);
    set_clip_planes(false);
    const bool done = frame.walk(draw_order.size(), [&](std::size_t i) -> uint32_t {
        const Ifc_Product& p = *draw_order[i];
        if (!shown(p)) return 0;
        const uint8_t alpha = selected(p) || p.measured ? 26 : 5;
        load_product_matrix(p);
        return for_each_record(
            p, product_modelview_,
            [alpha](const Render_Record& r, const OpenGL::Color& face, const OpenGL::Color&) {
                glColor4ub(face.red, face.green, face.blue, alpha);
                call(r.face_list);
            });
    });
    glDepthMask(GL_TRUE);
    set_clip_planes(clipping_on());
    return done;
}

// The flattening cameras of the chosen kind of flattened view for one of the passes 6 to 8.
std::vector<CentralCam> IfcRenderer::flattening_cameras(int pass_kind) const {
    std::vector<CentralCam> cameras;
    if (!view_options.flattened_views) return cameras;
    const int k = view_options.flattened_kind;
    const bool draws = k == 5                         ? pass_kind <= 2
                       : (k == 0 || k == 6 || k == 7) ? pass_kind == 0
                                                      : k == pass_kind;
    if (!draws) return cameras;
    CentralCam flat = camera;
    if (k == 6 || k == 7)
        flat.apply_side_flattened(k == 6, view_options.flattened_origin, view_options.flattened_plane,
                                  view_options.flattened_offset);
    else
        flat.apply_flattened(k == 5 ? pass_kind : k, view_options.flattened_origin,
                             view_options.flattened_plane, view_options.flattened_offset);
    cameras.push_back(flat);
    return cameras;
}

// Passes 6 to 8: the plan or elevations squashed onto planes beside the model; selected products
// filled, everything else as lines.
bool IfcRenderer::flattened_view(int kind) {
    const std::vector<CentralCam> cameras = flattening_cameras(kind);
    if (cameras.empty()) return true;
    const CentralCam& flat = cameras.front();
    set_clip_planes(false);
    glEnable(GL_BLEND);
    glDepthMask(GL_TRUE);
    render_->use_colour_program();
    glLineWidth(view_options.flattened_thick_lines ? 2.0f : 1.0f);
    const bool all_edges = view_options.flattened_edges_of_all != 0;
    const bool done = frame.walk(drawable_.size(), [&](std::size_t i) -> uint32_t {
        const Ifc_Product& p = *drawable_[i];
        if (!active(p)) return 0;
        glMatrixMode(GL_MODELVIEW);
        load_product_matrix_under(flat.modelview, p);
        const bool marked = selected(p) || p.measured;
        const bool lines = shown(p) || all_edges;
        return for_each_record(
            p, product_modelview_,
            [&](const Render_Record& r, const OpenGL::Color& face, const OpenGL::Color& edge) {
                if (marked && (face.alpha != 0 || edge.alpha != 0)) {
                    set_colour(face);
                    call(r.face_list);
                }
                if (!lines) return;
                if (marked) {
                    if (edge.alpha != 0 || all_edges) {
                        set_colour(edge);
                        call(r.line_list);
                    }
                } else if (face.alpha != 0 || all_edges) {
                    glColor4ub(face.red, face.green, face.blue, 255);
                    call(r.line_list);
                }
            });
    });
    // What was measured is squashed with the model: its areas and its lines.
    if (done) {
        draw_measurement(&flat);
        glEnable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
    // The plug-ins draw into the flattened view too, under its camera.
    const bool plugins_allowed =
        !frame.model_loaded_pending && !(frame.offscreen && (frame.offscreen_options & offscreen_no_plugins));
    if (done && plugins_allowed) {
        // Their marks are given from the view's origin, as the measurement above: the plan
        // squashes what lies near the eye to near the eye.
        plugin_marks_origin = view_origin();
        glMatrixMode(GL_MODELVIEW);
        flat.load_at(plugin_marks_origin);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        render_->use_program(true);
        plugins->notify_draw(0, true);
        plugins->notify_draw(1, true);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        plugins->notify_draw(2, true);
        glDepthMask(GL_TRUE);
        plugin_marks_origin = {0, 0, 0};
    }
    set_clip_planes(clipping_on());
    glLineWidth(1);
    load_camera_matrix();
    return done;
}

void IfcRenderer::plugin_phase(int phase) {
    plugin_marks_origin = view_origin();
    load_camera_matrix_at(plugin_marks_origin);
    // The see-through marks of the overlay phase leave the depths as they found them, as the model's
    // see-through faces do: a label behind one shows through it whole. Written, they hid the label's
    // text while its faint box still showed through them, as through a solid face.
    if (phase == 2) glDepthMask(GL_FALSE);
    plugins->notify_draw(phase, false);
    if (phase == 2) glDepthMask(GL_TRUE);
    plugin_marks_origin = {0, 0, 0};
}

View_Plugins& no_view_plugins() {
    static View_Plugins none;
    return none;
}

// Over the frame: the hovered products in their face colour at a quarter alpha with green lines,
// here and in the flattened views.
void IfcRenderer::draw_hover_overlay() {
    if (hover_list.empty() || frame.offscreen) return;
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_MULTISAMPLE);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_POLYGON_OFFSET_FILL);
    render_->use_program(false);
    set_clip_planes(clipping_on() && !view_options.slice_mode());
    std::vector<CentralCam> cameras{camera};
    for (int kind = 0; kind < 3; ++kind)
        for (const CentralCam& flat : flattening_cameras(kind))
            cameras.push_back(flat);
    if (!view_options.slice_mode()) {
        for (std::size_t c = 0; c < cameras.size(); ++c) {
            glLineWidth(2);
            for (const Ifc_Product* p : hover_list) {
                if (p == nullptr) continue;
                glMatrixMode(GL_MODELVIEW);
                load_product_matrix_under(cameras[c].modelview, *p);
                for_each_record(*p, product_modelview_,
                                [](const Render_Record& r, const OpenGL::Color& face, const OpenGL::Color&) {
                                    glColor4ub(face.red, face.green, face.blue, 64);
                                    call(r.face_list);
                                    glColor4ub(0, 128, 0, 255);
                                    call(r.line_list);
                                });
            }
            if (c == 0) set_clip_planes(false);
        }
    }
    set_clip_planes(false);
    glDepthMask(GL_TRUE);
    glLineWidth(1);
    glDepthFunc(GL_LESS);
    glEnable(GL_POLYGON_OFFSET_FILL);
    load_camera_matrix();
}
