// Pass 1 of the frame: the section caps that close solids where the cutting planes open them,
// either by counting faces in the stencil buffer and filling the plane where the count is not
// zero, or from the cap faces each product tessellated for the current planes.
#include "render/ifc_renderer.h"
#include "render/record_matrix.h"

#include "geometry/tessellation.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "render/render_context.h"
#include "step/generated/ifc_entity_types.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

namespace {

void call(unsigned list) {
    if (list != 0) glCallList(list);
}

bool never_capped(int32_t type) {
    return type == IfcDoor || type == IfcSpace || type == IfcWindow;
}

bool never_given_caps(int32_t type) {
    return never_capped(type) || type == IfcOpeningElement || type == IfcOpeningStandardCase;
}

// A hidden product gets no cap, even when it is measured.
bool takes_part(const Ifc_Product& p) {
    if (never_capped(p.type_code)) return false;
    const Ifc_Tree_Node* node = p.tree_node;
    return node == nullptr || (node->is_visible() && (node->is_active() || p.measured));
}

// The plane a cap face was cut by: the nearest to its centre. Caps face away from the side the
// plane keeps, towards the viewer who looks into the cut.
OpenGL::Vector3d cap_normal(const std::vector<OpenGL::Plane>& planes, const OpenGL::Vector3d& a,
                            const OpenGL::Vector3d& b, const OpenGL::Vector3d& c) {
    const OpenGL::Vector3d centre{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
    const OpenGL::Plane* nearest = nullptr;
    double best = DBL_MAX;
    for (const OpenGL::Plane& plane : planes) {
        const double distance = std::fabs(OpenGL::plane_distance(plane, centre));
        if (distance < best) best = distance, nearest = &plane;
    }
    if (nearest == nullptr) return {0, 0, 1};
    return {-double(nearest->n.x), -double(nearest->n.y), -double(nearest->n.z)};
}

bool never_given_lines(int32_t type) {
    return type == IfcOpeningElement || type == IfcOpeningStandardCase || type == IfcVoidingFeature ||
           type == IfcSpace;
}

bool same_planes(const std::vector<OpenGL::Plane>& a, const std::vector<OpenGL::Plane>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const OpenGL::Plane& p, const OpenGL::Plane& q) { return p.n == q.n && p.d == q.d; });
}

// One list of GL_LINES from point pairs, given relative to origin; 0 without pairs or a compiler.
unsigned compile_pairs(const std::vector<OpenGL::Vector3d>& pairs,
                       const OpenGL::Vector3d& origin = OpenGL::Vector3d(0, 0, 0)) {
    if (display_list_compiler == nullptr || pairs.size() < 2) return 0;
    return display_list_compiler->compile_list([&] {
        glBegin(GL_LINES);
        for (const OpenGL::Vector3d& v : pairs)
            glVertex3d(v.x - origin.x, v.y - origin.y, v.z - origin.z);
        glEnd();
    });
}

// Caps are drawn relative to a point of their own. GL holds vertices and matrices in single
// precision: a cap 2.5 km from the origin, seen from a few metres, has its vertices and the camera's
// translation rounded by some 0.1 mm, which is several depth steps and more than the depth offsets
// that keep caps in one plane apart. Relative to its own corner a cap's vertices are exact to a
// micrometre, and the matrix that brings that corner to the eye is made in double precision.
OpenGL::Vector3d cap_origin(const Section_Cap& cap) {
    if (!cap.triangles.empty()) return cap.triangles.front();
    if (!cap.lines.empty()) return cap.lines.front();
    return {0, 0, 0};
}

// Caps of different products often lie in one plane: sleepers set in their ballast, a column in
// its slab, each cut where the other is. Drawn with equal depths they fight pixel by pixel into
// stripes. The smaller cap is the one set into the larger, so it is pulled towards the viewer by a
// depth offset that grows as its area shrinks: a cap of 1 m2 by 26 depth steps, 1 dm2 by 40, one
// of 10,000 m2 or more by none; that is a few millionths of the depth range, too little to show
// through the faces that meet the cap.
double cap_depth_offset(const std::vector<OpenGL::Vector3d>& triangles) {
    double area = 0;
    for (std::size_t v = 0; v + 2 < triangles.size(); v += 3)
        area +=
            0.5 * OpenGL::cross(triangles[v + 1] - triangles[v], triangles[v + 2] - triangles[v]).length();
    constexpr double largest_area = 1e4, steps_per_halving = 2, most_steps = 64;
    if (!(area > 0)) return most_steps;
    return std::clamp(steps_per_halving * std::log2(largest_area / area), 0.0, most_steps);
}

// The records of the filled caps with their lists: one per cap of the product, the faces as
// triangles with the plane's normal, the section lines as pairs.
void compile_section_cap_lists(Ifc_Product& p, const std::vector<OpenGL::Plane>& planes) {
    if (p.section_cap_records.size() != p.section_caps.size()) {
        for (Render_Record& r : p.section_cap_records)
            release_display_lists(r);
        p.section_cap_records.assign(p.section_caps.size(), Render_Record{});
        for (std::size_t i = 0; i < p.section_caps.size(); ++i) {
            const Section_Cap& cap = p.section_caps[i];
            Render_Record& r = p.section_cap_records[i];
            r.draw_weight = static_cast<uint32_t>(cap.triangles.size());
            r.base_colour = cap.base_colour;
            r.own_colour = cap.own_colour;
            r.face_colour = cap.face_colour;
            r.edge_colour = cap.edge_colour;
        }
    }
    if (display_list_compiler == nullptr) return;
    for (std::size_t i = 0; i < p.section_caps.size(); ++i) {
        const Section_Cap& cap = p.section_caps[i];
        Render_Record& r = p.section_cap_records[i];
        const OpenGL::Vector3d origin = cap_origin(cap);
        if (r.face_list == 0 && cap.triangles.size() >= 3)
            r.face_list = display_list_compiler->compile_list([&] {
                glPolygonOffset(0, static_cast<float>(-cap_depth_offset(cap.triangles)));
                glBegin(GL_TRIANGLES);
                for (std::size_t v = 0; v + 2 < cap.triangles.size(); v += 3) {
                    const OpenGL::Vector3d &a = cap.triangles[v], &b = cap.triangles[v + 1],
                                           &c = cap.triangles[v + 2];
                    const OpenGL::Vector3d n = cap_normal(planes, a, b, c);
                    glNormal3d(n.x, n.y, n.z);
                    for (const OpenGL::Vector3d* corner : {&a, &b, &c})
                        glVertex3d(corner->x - origin.x, corner->y - origin.y, corner->z - origin.z);
                }
                glEnd();
            });
        if (r.line_list == 0) r.line_list = compile_pairs(cap.lines, origin);
    }
}

} // namespace

void IfcRenderer::recalc_cross_sections() {
    const std::vector<OpenGL::Plane> planes = cutting_planes_as_planes(view_options);
    for (Ifc_Product* p : drawable_) {
        if (never_given_lines(p->type_code)) continue;
        p->build_section_lines(planes);
        for (std::size_t i = 0; i < p->section_lines.size() && i < p->section_line_records.size(); ++i)
            if (Render_Record& r = p->section_line_records[i]; r.line_list == 0) {
                const std::vector<OpenGL::Vector3d>& lines = p->section_lines[i].lines;
                r.origin =
                    lines.empty() ? OpenGL::Vector3d{0, 0, 0} : OpenGL::render_origin_near(lines.front());
                r.line_list = compile_pairs(lines, r.origin);
            }
        p->apply_color(view_options.colours);
    }
    section_line_planes_ = planes;
}

// Section lines follow the planes whenever they change, whether caps are drawn or not.
void IfcRenderer::update_cross_sections() {
    if (clipping_on() && !same_planes(cutting_planes_as_planes(view_options), section_line_planes_))
        recalc_cross_sections();
}

bool IfcRenderer::section_caps_need_rebuild() const {
    return section_caps_stale || !same_planes(cutting_planes_as_planes(view_options), section_cap_planes_);
}

// While the caps are rebuilt, the tessellator's end and error callbacks signal the cap builder that
// its polygon is done; the mode ends with the loop, also when a build throws.
namespace {
struct Section_Cap_Mode {
    Section_Cap_Mode() { OpenGL::set_section_cap_mode(true); }
    ~Section_Cap_Mode() { OpenGL::set_section_cap_mode(false); }
    Section_Cap_Mode(const Section_Cap_Mode&) = delete;
    Section_Cap_Mode& operator=(const Section_Cap_Mode&) = delete;
};
} // namespace

void IfcRenderer::rebuild_section_caps() {
    const std::vector<OpenGL::Plane> planes = cutting_planes_as_planes(view_options);
    if (!planes.empty()) {
        const Section_Cap_Mode mode;
        for (frame.resume_index = 0; frame.resume_index < drawable_.size(); ++frame.resume_index) {
            Ifc_Product& p = *drawable_[frame.resume_index];
            if (never_given_caps(p.type_code)) continue;
            if (p.tree_node != nullptr && !(p.tree_node->is_active() && p.tree_node->is_visible())) continue;
            p.build_section_caps(planes);
            compile_section_cap_lists(p, planes);
        }
    }
    section_cap_planes_ = planes;
    section_caps_stale = false;
}

bool IfcRenderer::draw_section_caps(uint32_t plane) {
    if (plane == 0) update_cross_sections();
    if (!clipping_on() || !view_options.fill_slice || render_ == nullptr || !render_->shaders_available() ||
        plane >= view_options.cutting_planes.size())
        return true;
    if (!fast_fill && section_caps_need_rebuild()) rebuild_section_caps();
    glDisable(GL_BLEND);
    if (fast_fill) {
        begin_stencil_count();
    } else {
        glDepthMask(GL_TRUE);
        render_->use_program(!(frame.offscreen && (frame.offscreen_options & offscreen_unlit)));
    }
    frame.resume_index = 0;
    const bool done = frame.walk(drawable_.size(), [&](std::size_t i) -> uint32_t {
        Ifc_Product& p = *drawable_[i];
        if (!takes_part(p)) return 0;
        load_product_matrix(p);
        return fast_fill ? count_cut_faces(p) : draw_filled_caps(p);
    });
    if (!fast_fill) {
        set_clip_planes(clipping_on());
        frame.resume_index = 0;
        return done;
    }
    fill_counted_plane(plane);
    return done;
}

// Colour, depth and stencil state for counting: front faces up, back faces down.
void IfcRenderer::begin_stencil_count() {
    render_->use_program(false);
    glEnable(GL_STENCIL_TEST);
    glStencilMask(1);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilMaskSeparate(GL_FRONT, 1);
    glStencilFuncSeparate(GL_FRONT, GL_ALWAYS, 0, 1);
    glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    glStencilMaskSeparate(GL_BACK, 1);
    glStencilFuncSeparate(GL_BACK, GL_ALWAYS, 0, 1);
    glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
}

uint32_t IfcRenderer::count_cut_faces(Ifc_Product& p) {
    uint32_t weight = 0;
    for (const Render_Record& r : p.solid_records) {
        if (r.face_colour.alpha == 0) continue;
        const OpenGL::Record_Matrix at(product_modelview_, nullptr, r.origin);
        call(r.face_list);
        weight += r.draw_weight;
    }
    for (const Item_Record& item : p.item_records) {
        if (item.item_record == nullptr || item.face_colour.alpha == 0) continue;
        const OpenGL::Record_Matrix placed(product_modelview_, &item.matrix, item.item_record->origin);
        call(item.item_record->face_list);
        weight += item.item_record->draw_weight;
    }
    return weight;
}

uint32_t IfcRenderer::draw_filled_caps(Ifc_Product& p) {
    uint32_t weight = 0;
    for (std::size_t i = 0; i < p.section_cap_records.size(); ++i) {
        const Render_Record& r = p.section_cap_records[i];
        if (r.face_colour.alpha != 255 || i >= p.section_caps.size()) continue;
        // The product's matrix and the step to the cap's own origin, in double precision.
        OpenGL::Matrix to_eye;
        std::copy(std::begin(camera.modelview), std::end(camera.modelview), std::begin(to_eye.m));
        to_eye.multiply(p.offset_matrix());
        const OpenGL::Vector3d origin = cap_origin(p.section_caps[i]);
        to_eye.translate(origin.x, origin.y, origin.z);
        glLoadMatrixd(to_eye.m);
        glColor4ub(r.face_colour.red, r.face_colour.green, r.face_colour.blue, 255);
        // The face list sets its own depth offset (cap_depth_offset); the passes' offset returns.
        glPushAttrib(GL_POLYGON_BIT);
        glEnable(GL_POLYGON_OFFSET_FILL);
        call(r.face_list);
        glPopAttrib();
        glColor4ub(r.edge_colour.red, r.edge_colour.green, r.edge_colour.blue, 255);
        call(r.line_list);
        weight += r.draw_weight;
    }
    return weight;
}

// The plane's square where the count is not zero: there the plane has opened a closed solid. It is
// clipped by the other planes, not by its own; in slice mode by none.
void IfcRenderer::fill_counted_plane(uint32_t plane) {
    glStencilFuncSeparate(GL_BACK, GL_NOTEQUAL, 0, 1);
    glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilFuncSeparate(GL_FRONT, GL_NOTEQUAL, 0, 1);
    glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    load_camera_matrix();
    glColor4d(0.5, 0.5, 1.0, 1.0);
    const bool slicing = view_options.slice_mode();
    uint32_t capped = plane;
    if (slicing && view_options.current_plane_valid())
        capped = static_cast<uint32_t>(view_options.current_plane);
    set_clip_planes_except(slicing ? -2 : static_cast<int>(capped));
    const CuttingPlane& c = view_options.cutting_planes[capped];
    draw_plane_square(c.normal, c.point);
    glStencilMask(0);
    glDisable(GL_STENCIL_TEST);
    set_clip_planes(clipping_on());
}

bool IfcRenderer::load_plane_matrix(const OpenGL::Vector3d& n, const OpenGL::Vector3d& point,
                                    const OpenGL::Vector3d& origin) {
    OpenGL::Vector3d lo, hi;
    if (!products_box(lo, hi)) return false;
    const OpenGL::Vector3d centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    const double along = n.dot(centre - point);
    const OpenGL::Vector3d on_plane = centre - OpenGL::Vector3d::scaled(n, along);
    const double turn =
        std::fabs(n.x) <= 1e-6 && std::fabs(n.z) <= 1e-6 ? 0 : std::atan2(n.x, n.z) * 180 / OpenGL::pi;
    const bool zero = std::fabs(n.x) <= 1e-6 && std::fabs(n.y) <= 1e-6 && std::fabs(n.z) <= 1e-6;
    const double tilt = zero ? 0 : -std::atan2(n.y, std::sqrt(n.x * n.x + n.z * n.z)) * 180 / OpenGL::pi;
    const double half = (hi - lo).length() / 2;
    glTranslated(on_plane.x - origin.x, on_plane.y - origin.y, on_plane.z - origin.z);
    glRotated(turn, 0, 1, 0);
    glRotated(tilt, 1, 0, 0);
    glScaled(half, half, half);
    return true;
}

void IfcRenderer::draw_plane_square(const OpenGL::Vector3d& normal, const OpenGL::Vector3d& point) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (load_plane_matrix(normal, point)) {
        glBegin(GL_QUADS);
        glVertex3d(-1, -1, 0), glVertex3d(1, -1, 0), glVertex3d(1, 1, 0), glVertex3d(-1, 1, 0);
        glEnd();
    }
    glPopMatrix();
}
