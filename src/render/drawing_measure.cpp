// What the measurement modes collected, drawn into the view: the selected areas, the measured
// polygon, the segments with their points and arrows, the hover preview of the next step, and the
// value labels beside them.
#include "render/ifc_renderer.h"

#include "core/ifc_config.h"
#include "geometry/face.h"
#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "render/area_drawing.h"
#include "render/measure_modes.h"
#include "render/record_matrix.h"
#include "render/render_context.h"
#include "render/renderer_navigation.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

using OpenGL::Vector3d;

namespace {

bool mode_in(std::uint8_t mode, std::initializer_list<int> modes) {
    return std::find(modes.begin(), modes.end(), static_cast<int>(mode)) != modes.end();
}

void set_colour(const OpenGL::Color& c) {
    glColor4ub(c.red, c.green, c.blue, c.alpha);
}

// Marks are given less the view's origin (IfcRenderer::view_origin), under the camera's matrix
// stepped there.
void vertex(const Vector3d& p, const Vector3d& o) {
    glVertex3d(p.x - o.x, p.y - o.y, p.z - o.z);
}

// Emits a single vertex; the caller must have opened glBegin, and its primitive decides what the
// vertex becomes.
void draw_point(const MeasurePoint& p, const Vector3d& o) {
    vertex(Segment::world_point(p), o);
}

// Under GL_LINES this is a segment, under GL_POINTS the marks at its two ends; the path drawing
// uses it both ways.
void draw_line(const MeasurePoint& a, const MeasurePoint& b, const Vector3d& o) {
    draw_point(a, o);
    draw_point(b, o);
}

// The faces moved by offset, given less o.
void draw_solid(const OpenGL::Solid& solid, const Vector3d& offset, const Vector3d& o) {
    // Away from the zero origin the offset goes into the value taken off each vertex, since p - (o
    // - offset) = p + offset - o. With an offset of 1000 and o = 990, at is -10 and p = 2 is given
    // as 12, so the large numbers never reach the matrix. At the zero origin the matrix carries
    // the offset instead.
    const Vector3d at = OpenGL::is_zero_vector(o) ? Vector3d(0, 0, 0) : o - offset;
    glPushMatrix();
    if (OpenGL::is_zero_vector(o)) glTranslated(offset.x, offset.y, offset.z);
    glBegin(GL_TRIANGLES);
    for (const OpenGL::Face* f = solid.first_face; f != nullptr; f = f->next)
        f->draw(at);
    glEnd();
    glPopMatrix();
}

// An arrow head whose tip lies at the end of the vector from `from` to `to`: a fifteenth of the
// vector long, with a radius of that length over 3.5.
void draw_arrow_head(const Vector3d& from, const Vector3d& to, const Vector3d& o) {
    Vector3d d = to - from;
    const double length = d.length();
    // Also catches NaN; the division below needs a positive length.
    if (!(length > 0)) return;
    d = Vector3d::scaled(d, 1 / length);
    // A vector 15 long gets a head 1 long with a radius of about 0.29.
    const double h = length / 15, radius = h / 3.5;
    // The helper must not be parallel to d, or the cross product would vanish and u have no
    // direction. The x axis serves while d leans away from it; from 0.6 on, d.y is at most 0.8 and
    // the y axis serves.
    const Vector3d helper = std::fabs(d.x) < 0.6 ? Vector3d(1, 0, 0) : Vector3d(0, 1, 0);
    Vector3d u = OpenGL::cross(d, helper);
    u.normalize();
    const Vector3d v = OpenGL::cross(d, u);
    const Vector3d base = to - Vector3d::scaled(d, h);
    constexpr int sides = 16;
    auto rim = [&](int i) {
        // i = sides repeats the angle of i = 0, which closes both fans below.
        const double a = 2 * OpenGL::pi * i / sides;
        return base + Vector3d::scaled(u, radius * std::cos(a)) + Vector3d::scaled(v, radius * std::sin(a));
    };
    glBegin(GL_TRIANGLE_FAN);
    vertex(to, o);
    for (int i = 0; i <= sides; ++i)
        vertex(rim(i), o);
    glEnd();
    // The base disc runs round the rim backwards, so that it faces away from the tip while the
    // cone's side faces outwards.
    glBegin(GL_TRIANGLE_FAN);
    vertex(base, o);
    for (int i = sides; i >= 0; --i)
        vertex(rim(i), o);
    glEnd();
}

// The selection's faces from the lists made when it last changed, under the camera's own matrix
// (theirs hold model coordinates) when the marks are drawn from an origin o of the view's.
// camera: the main view's or a flattened view's, whichever is loaded.
void draw_areas(const AreaSelection& areas, bool skip_unseen, const CentralCam* camera, const Vector3d& o) {
    const bool moved = !OpenGL::is_zero_vector(o);
    // camera may be null only while o is zero, since it is used unchecked here; the callers pass
    // null in no other case.
    if (moved) {
        glPushMatrix();
        camera->load();
    }
    area_drawing_of(areas).draw(areas, skip_unseen, camera != nullptr ? camera->modelview : nullptr);
    if (moved) glPopMatrix();
}

} // namespace

Measurement& IfcRenderer::measurement() {
    // Created on first use, so this accessor always has an object to return. draw_measurement and
    // draw_measurement_hover test the pointer instead and draw nothing before that.
    if (!measurement_) measurement_ = std::make_shared<Measurement>();
    return *measurement_;
}

void IfcRenderer::clear_measurement() {
    measurement().clear();
}

// Pass 11; in the flattened views (flat: its camera) only the areas and the lines.
void IfcRenderer::draw_measurement(const CentralCam* flat) {
    if (!measurement_ || render_ == nullptr) return;
    Measurement& m = *measurement_;
    const std::uint8_t kind = m.kind;
    glMatrixMode(GL_MODELVIEW);
    if (flat != nullptr) {
        // Given from the view's origin as in the view: the plan squashes what lies near the eye
        // to near the eye.
        const Vector3d o = view_origin();
        glMatrixMode(GL_MODELVIEW);
        flat->load_at(o);
        render_->use_program(false);
        set_colour(view_colours::measurement_half);
        draw_areas(m.areas, skip_unseen_detail, OpenGL::is_zero_vector(o) ? nullptr : flat, o);
        set_colour(view_colours::measurement_line);
        draw_measurement_path(true, o);
        return;
    }
    const Vector3d o = view_origin();
    load_camera_matrix_at(o);
    // The polygon's faces are drawn moved by the offset of the product on which the first segment
    // starts; without a segment or a product they stay where they are.
    const Vector3d polygon_offset = !m.segments.segments.empty() && m.segments.segments.front().start.product
                                        ? m.segments.segments.front().start.product->offset
                                        : Vector3d(0, 0, 0);
    // Faint and stippled through everything, then solid where it is in front.
    for (int step = 0; step < 2; ++step) {
        const bool through = step == 0;
        render_->use_program(!through);
        if (through) {
            glEnable(GL_BLEND);
            glDisable(GL_DEPTH_TEST);
            glDepthMask(GL_FALSE);
            glEnable(GL_POLYGON_STIPPLE);
        } else {
            // The second step also sets the state the code after the loop starts from: no stipple,
            // no blending, depth test and depth writes on.
            glDisable(GL_POLYGON_STIPPLE);
            glDisable(GL_BLEND);
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_TRUE);
        }
        set_colour(view_colours::measurement_half);
        draw_areas(m.areas, skip_unseen_detail, &camera, o);
        if (kind == 22) draw_solid(m.measured_polygon, polygon_offset, o);
    }
    render_->use_program(false);
    load_camera_matrix_at(o);
    const OpenGL::Vector3d centre = camera.centre;
    // Only the heads of two arrows are drawn, one along the oldest area's normal and one along x.
    // With a vector 1.45 long from the view's centre, each head is about 0.097 long.
    if (kind == 25 && m.areas.oldest() != nullptr) {
        const OpenGL::Vector3f n = m.areas.oldest()->plane.n;
        glEnable(GL_BLEND);
        set_colour(view_colours::measurement_half);
        draw_arrow_head(centre, centre + Vector3d(1.45 * n.x, 1.45 * n.y, 1.45 * n.z), o);
        glColor4d(1, 0, 0, 0.5);
        draw_arrow_head(centre, centre + Vector3d(1.45, 0, 0), o);
        glDisable(GL_BLEND);
    }
    // The head sits at the end of the first segment; its shaft is the line that
    // draw_measurement_path draws below.
    if (kind == 18 && !m.segments.segments.empty()) {
        const Segment& s = m.segments.segments.front();
        set_colour(view_colours::measurement_line);
        draw_arrow_head(Segment::world_point(s.start), Segment::world_point(s.end), o);
    }
    // The path is drawn twice. The stippled run ignores depth, so hidden parts show as dashes; the
    // plain run then tests depth and covers the dashes where the path is in front.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(2, 0xCCCC);
    set_colour(view_colours::stippled_measurement_line);
    draw_measurement_path(false, o);
    glDisable(GL_LINE_STIPPLE);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    set_colour(view_colours::measurement_line);
    draw_measurement_path(false, o);
}

void IfcRenderer::draw_measurement_path(bool lines_only, const Vector3d& o) {
    // measurement_ is not tested here; draw_measurement has done so before it calls.
    const Measurement& m = *measurement_;
    const std::uint8_t kind = m.kind;
    const std::vector<Segment>& w = m.segments.segments;
    for (std::size_t i = 0; i < w.size(); ++i) {
        // In kind 21 the third segment is thin and the others are thick; the listed kinds are thin
        // throughout.
        const float width = kind == 21                            ? (i == 2 ? 1.0f : 3.0f)
                            : mode_in(kind, {11, 12, 20, 29, 30}) ? 1.0f
                                                                  : 3.0f;
        // GL does not accept a width change between glBegin and glEnd, so each segment is a batch
        // of its own.
        glLineWidth(width);
        glBegin(GL_LINES);
        draw_line(w[i].start, w[i].end, o);
        glEnd();
    }
    // Once the polygon has faces, a dashed line from the last end to the first start closes its
    // outline; no segment is stored for it.
    if (kind == 22 && m.measured_polygon.first_face != nullptr && !w.empty()) {
        glLineWidth(3);
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(2, 0xCCCC);
        glBegin(GL_LINES);
        draw_line(w.back().end, w.front().start, o);
        glEnd();
        glDisable(GL_LINE_STIPPLE);
    }
    // Put back before the early return, so that both ways out leave a width of 1.
    glLineWidth(1);
    if (lines_only || w.empty()) return;
    glPointSize(10);
    glBegin(GL_POINTS);
    // These kinds mark the first start alone, and 21 also both ends of its second segment. Kind 17
    // marks the starts, 12 and 30 nothing, and the rest both ends of each segment.
    if (mode_in(kind, {20, 21, 29})) {
        draw_point(w.front().start, o);
        if (kind == 21 && w.size() > 1) draw_line(w[1].start, w[1].end, o);
    } else if (kind == 17) {
        for (const Segment& s : w)
            draw_point(s.start, o);
    } else if (!mode_in(kind, {12, 30})) {
        for (const Segment& s : w)
            draw_line(s.start, s.end, o);
    }
    glEnd();
    if (!mode_in(kind, {11, 12, 30})) {
        glPointSize(4);
        // Saves the current colour, so the point colour does not leak into what the caller draws
        // next.
        glPushAttrib(GL_CURRENT_BIT);
        set_colour(view_colours::point);
        glBegin(GL_POINTS);
        draw_point(mode_in(kind, {20, 21, 29}) ? w.front().start : w.back().end, o);
        glEnd();
        glPopAttrib();
    }
    glPointSize(1);
}

// Over the frame in a measurement or cut mode: what the next click would take.
void IfcRenderer::draw_measurement_hover(const CentralCam* flat) {
    if (!measurement_ || render_ == nullptr) return;
    Measurement& m = *measurement_;
    const std::uint8_t mode = navigation().state.mode;
    const bool flattened = flat != nullptr;
    render_->use_program(false);
    glMatrixMode(GL_MODELVIEW);
    const Vector3d o = view_origin();
    if (flattened)
        flat->load_at(o);
    else
        load_camera_matrix_at(o);
    // In a flattened view at the zero origin the area drawing gets no modelview. At another origin
    // draw_areas needs the flattened camera, whose plain matrix it loads for the lists.
    const CentralCam* areas_camera = !flattened ? &camera : OpenGL::is_zero_vector(o) ? nullptr : flat;
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_POLYGON_STIPPLE);
    set_colour(view_colours::measurement_hover);
    glDepthFunc(GL_ALWAYS);
    draw_areas(m.hover_areas, skip_unseen_detail, areas_camera, o);
    glDepthFunc(GL_LEQUAL);
    draw_areas(m.hover_areas, skip_unseen_detail, areas_camera, o);
    glDisable(GL_POLYGON_STIPPLE);
    // From here on lines and points leave the depth buffer as it is, until the mask is set again
    // at the end.
    glDepthMask(GL_FALSE);
    const std::vector<Segment>& h = m.hover_segments.segments;
    const std::vector<Segment>& w = m.segments.segments;
    set_colour(view_colours::measurement_hover);
    glLineWidth(3);
    // Step 0 draws dashes through everything, step 1 solid lines with the depth test. A flattened
    // view starts at step 1 and so has no dashes showing through.
    for (int step = flattened ? 1 : 0; step < 2; ++step) {
        const bool through = step == 0;
        if (through) {
            glDisable(GL_DEPTH_TEST);
            glEnable(GL_LINE_STIPPLE);
            glLineStipple(2, 0xCCCC);
        } else {
            glEnable(GL_DEPTH_TEST);
            glDisable(GL_LINE_STIPPLE);
        }
        glBegin(GL_LINES);
        for (const Segment& s : h)
            draw_line(s.start, s.end, o);
        glEnd();
        // Previews how the polygon would close: from the hovered end back to the start of the
        // path. The width returns to 3 because the next step draws with it.
        if (mode == 22 && !h.empty() && !w.empty()) {
            glLineWidth(1);
            glEnable(GL_LINE_STIPPLE);
            glLineStipple(2, 0xCCCC);
            glBegin(GL_LINES);
            draw_line(h.back().end, w.front().start, o);
            glEnd();
            glDisable(GL_LINE_STIPPLE);
            glLineWidth(3);
        }
    }
    glLineWidth(1);
    glDisable(GL_DEPTH_TEST);
    if (mode != 5 && !h.empty()) {
        // With snapping off the listed modes take a free point, shown smaller at 6 instead of 10;
        // mode 21 does so only for its first segment.
        const bool free_point =
            m.snapping_off && (mode_in(mode, {10, 20, 22, 27, 29, 32}) || (mode == 21 && w.empty()));
        glPointSize(free_point ? 6.0f : 10.0f);
        glBegin(GL_POINTS);
        for (const Segment& s : h)
            draw_point(s.end, o);
        glEnd();
        // Mode 8 is not among the free point modes, so its mark is 10 wide and this dot of 4 lies
        // inside it.
        if (mode == 8) {
            glPointSize(4);
            set_colour(view_colours::point);
            glBegin(GL_POINTS);
            draw_point(h.back().end, o);
            glEnd();
        }
    }
    glPointSize(1);
    glDepthMask(GL_TRUE);
    // The areas above left GL_LEQUAL as the depth function; the following passes get GL_LESS, GL's
    // default.
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
}

Measure_Label_Settings IfcRenderer::label_settings() {
    // The defaults stand for whatever is not replaced below, and for all configured values when
    // there is no configuration.
    Measure_Label_Settings s = measure_label_defaults;
    if (main_config != nullptr) {
        // Values outside 0 to 6 are pulled to the nearer end: 9 becomes 6.
        s.precision = std::clamp<int>(main_config->measure_round, 0, 6);
        s.units.unit_system = static_cast<int>(main_config->get_inter_unit());
        s.units.unit_kg = main_config->unit_kg;
        s.units.counting_unit = counting_unit_text(*main_config);
        s.density = main_config->density;
    }
    s.multiple = measurement().multiple;
    s.hovering = !hover_list.empty() || hovered != nullptr;
    return s;
}

// The label's size follows its distance from the eye in perspective and stays put in an
// orthographic view.
double IfcRenderer::label_height(const Vector3d& at, double factor) {
    const Vector3d a = camera.screen_axis();
    const double s = camera.scale;
    // The distance from the eye along the view axis, in scaled units like camera.position, which
    // is why the point is multiplied by the scale first.
    const double depth = a.dot(camera.position - Vector3d::scaled(at, s));
    // Leaves before the divisions by s below.
    if (s == 0) return depth;
    if (camera.field_of_view == 0) return factor * std::fabs(0.75 / s);
    // Dividing by s returns to world units. With a scale of 2 and the eye 40 scaled units away,
    // the height is 40 / 2 / 10 = 2 times the factor, so the label keeps its size on the screen as
    // the eye moves off.
    return factor * std::fabs(depth / s / 10);
}

// Pass 15, and with hover over the frame in a measurement mode.
void IfcRenderer::draw_measurement_labels(bool hover) {
    if (render_ == nullptr) return;
    const Measure_Label_Settings settings = label_settings();
    // With no mode active the labels follow the kind the measurement was made with, so a finished
    // one keeps them.
    const std::uint8_t mode = navigation().state.mode != 0 ? navigation().state.mode : measurement().kind;
    const std::vector<Measure_Label> labels =
        ::measurement_labels(measurement(), mode, measure_values, settings, hover);
    Measure_Label plane;
    // The label function is not called for the hover pass or an offscreen frame; plane then stays
    // unfilled, and plane_shown keeps it from being used.
    const bool plane_shown =
        !hover && !frame.offscreen &&
        cutting_plane_offset_label(view_options, settings.origin, settings.units.unit_system, plane);
    const bool anchor_shown = !hover && !frame.offscreen && plane_anchor_shown();
    // Leaves before any GL state has changed, so there is nothing to put back.
    if (labels.empty() && !plane_shown && !anchor_shown) return;
    // Without depth test and clip planes, neither the model nor a section cuts into the labels.
    // Both come back at the end, the clip planes according to clipping_on and not to a remembered
    // state.
    glDisable(GL_DEPTH_TEST);
    render_->use_program(false);
    set_clip_planes(false);
    const Vector3d o = view_origin();
    load_camera_matrix_at(o);
    const uint8_t alpha = main_config != nullptr && main_config->back_color == 4 ? 128 : 96;
    for (const Measure_Label& l : labels) {
        glPushMatrix();
        // The matrix is already stepped to o, so the label's place is given less o.
        glTranslated(l.at.x - o.x, l.at.y - o.y, l.at.z - o.z);
        const double size = label_height(l.at, 1) / 2;
        if (l.block) {
            render_->draw_text_block(l.lines[0], l.lines[1], l.lines[2], l.unit, size,
                                     view_colours::measurement_line, alpha);
        } else {
            render_->draw_text_box(l.text, size, view_colours::measurement_line, alpha);
        }
        glPopMatrix();
    }
    if (anchor_shown) draw_plane_anchor(o);
    if (plane_shown) {
        glPushMatrix();
        glTranslated(plane.at.x - o.x, plane.at.y - o.y, plane.at.z - o.z);
        render_->draw_text_box(plane.text, label_height(plane.at, 1) / 2, view_colours::plane_offset, alpha);
        glPopMatrix();
    }
    set_clip_planes(clipping_on());
    glEnable(GL_DEPTH_TEST);
}

void IfcRenderer::measurement_labels() {
    draw_measurement_labels(false);
}

void IfcRenderer::draw_measurement_overlay() {
    const Interaction_State& state = navigation().state;
    if (!state.is_cut_mode()) {
        // Outside the cut modes the point returns to zero, so the first proposal of the next cut
        // turns its normal towards the coordinate origin and not towards an old place.
        cut_preview.point = {0, 0, 0};
        // Out of the cut mode a picked plane is dropped.
        has_pending_cut = false;
    }
    if (!measurement_ || !(state.is_measure_mode() || state.is_cut_mode())) return;
    draw_measurement_hover(nullptr);
    // The preview of the next step shows in the flattened views as well, under their cameras.
    if (state.is_measure_mode()) {
        for (int kind = 0; kind < 3; ++kind)
            for (const CentralCam& flat : flattening_cameras(kind))
                draw_measurement_hover(&flat);
        // Each hover pass above leaves its flattened camera's matrix loaded; this brings back the
        // main one.
        load_camera_matrix();
    }
    if (state.is_measure_mode()) draw_measurement_labels(true);
    if (state.is_cut_mode()) {
        // A plane already picked is drawn first and the proposal under the mouse after it.
        if (has_pending_cut) draw_plane_proposal(pending_cut);
        draw_cut_preview();
    }
}

// The proposed plane's square filled and outlined with its triangles stippled, its normal, and the
// edge end of a cut by edge.
void IfcRenderer::draw_cut_preview() {
    if (!picked_point_on_model_) {
        // Off the model the whole proposal is emptied, including the point against which the next
        // one is turned.
        cut_preview = Cut_Preview{};
        return;
    }
    // The old point goes in as the previous one. The result is built in a separate record, so the
    // old point is still intact while it is read.
    cut_preview =
        compute_cut_preview(navigation().state.mode, picked_point(), measurement(), cut_preview.point);
    draw_plane_proposal(cut_preview);
}

void IfcRenderer::draw_plane_proposal(const Cut_Preview& c) {
    render_->use_program(false);
    const Vector3d o = view_origin();
    load_camera_matrix_at(o);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glPushMatrix();
    // Without a matrix for the plane the square and its normal are left out; the push and pop
    // stand outside the test and stay paired either way.
    if (load_plane_matrix(c.normal, c.point, o)) {
        // The square reaches from -1 to 1 in the plane's own coordinates, where z = 0 is the
        // plane; the matrix gives it place and direction.
        auto square = [](GLenum primitive) {
            glBegin(primitive);
            glVertex3d(-1, -1, 0), glVertex3d(1, -1, 0), glVertex3d(1, 1, 0), glVertex3d(-1, 1, 0);
            glEnd();
        };
        set_colour(view_colours::plane_fill);
        square(GL_QUADS);
        set_colour(view_colours::plane_outline);
        square(GL_LINE_LOOP);
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0xCCCC);
        // Both triangles run counter-clockwise about +z. With front faces culled, their dashed
        // edges and diagonal show only from behind the plane, provided the matrix does not mirror.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glBegin(GL_TRIANGLES);
        glVertex3d(-1, -1, 0), glVertex3d(1, -1, 0), glVertex3d(1, 1, 0);
        glVertex3d(-1, -1, 0), glVertex3d(1, 1, 0), glVertex3d(-1, 1, 0);
        glEnd();
        // Fill mode, back face culling and culling switched off are GL's defaults, put back for
        // the drawing that follows.
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glCullFace(GL_BACK);
        glDisable(GL_CULL_FACE);
        glLineWidth(2);
        glLineStipple(2, 0xCCCC);
        glBegin(GL_LINES);
        // The line along z is the plane's normal, as long as the square's side.
        glVertex3d(0, 0, 0), glVertex3d(0, 0, 2);
        glEnd();
        glDisable(GL_LINE_STIPPLE);
        glLineWidth(1);
    }
    glPopMatrix();
    // Drawn after the pop, because these points are world coordinates less o and not coordinates
    // of the plane. The thick line joins the proposed point to the edge's nearer end.
    if (c.has_second) {
        set_colour(view_colours::plane_outline);
        glPointSize(8);
        glBegin(GL_POINTS);
        vertex(c.second, o);
        glEnd();
        glLineWidth(4);
        glBegin(GL_LINES);
        vertex(c.point, o);
        vertex(c.second, o);
        glEnd();
        glLineWidth(1);
        glPointSize(1);
    }
    glDepthMask(GL_TRUE);
}
