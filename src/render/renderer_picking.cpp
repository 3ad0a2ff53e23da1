// Picking through the identification image: every pickable product drawn in the flat colour of
// its index, one pixel read back, and the depth at that pixel unprojected to the picked point.
#include "render/ifc_renderer.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "render/closed_meshes.h"
#include "render/face_culling.h"
#include "render/opengl_control.h"
#include "render/pick_ids.h"
#include "render/render_context.h"
#include "render/screen_extent.h"

#include <QtCore/QTimer>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <chrono>
#include <cstring>

namespace {

constexpr int16_t ifc_opening_element = 362, ifc_opening_standard_case = 825, ifc_voiding_feature = 927;
constexpr int16_t ifc_alignment = 939, ifc_alignment_horizontal = 1051, ifc_alignment_vertical = 1055;

bool is_opening(int16_t type) {
    return type == ifc_opening_element || type == ifc_opening_standard_case || type == ifc_voiding_feature;
}

bool has_faces(const Ifc_Product& p) {
    for (const Render_Record& r : p.solid_records)
        if (r.face_list != 0) return true;
    for (const Item_Record& item : p.item_records)
        if (item.item_record != nullptr && item.item_record->face_list != 0) return true;
    return false;
}

bool is_alignment(int16_t type) {
    return type == ifc_alignment || type == ifc_alignment_horizontal || type == ifc_alignment_vertical;
}

} // namespace

bool IfcRenderer::is_pickable(const Ifc_Product& p) const {
    const Ifc_Tree_Node* node = p.tree_node;
    if (node == nullptr || !node->is_visible() || !node->is_active()) return false;
    if (!view_options.openings_as_objects && is_opening(p.type_code) && !node->is_selected()) return false;
    if (view_options.pick_skips_transparent && node->is_transparent()) return false;
    return true;
}

Ifc_Product* IfcRenderer::product_of_index(uint32_t index) const {
    return index < drawable_.size() ? drawable_[index] : nullptr;
}

// Line items are drawn 5 pixels wide so that they are easy to hit. A product whose index does not
// fit in the image's 24 bits is left out: its colour would name another product or the background.
// The back faces of closed meshes go as in the opaque pass: seen from outside with nothing cut
// away, each lies behind a front face of the same product, so no pixel changes its index (boxes
// and textured records are drawn whole, as there).
void IfcRenderer::draw_identification_products(bool flattening) {
    if (before_paint_hook) before_paint_hook(*this);
    glLineWidth(5);
    const OpenGL::Screen_Extent_Test test = extent_test();
    const bool culling = !flattening && back_faces_may_go();
    const bool camera_mirrors = OpenGL::mirrors(camera.modelview);
    OpenGL::Face_Culling faces;
    const auto draw_faces = [&](Render_Record& r, bool may_cull, bool mirrored) {
        faces.set(may_cull && r.closed != 0 && r.fourth_list == 0, mirrored);
        glCallList(unlit_face_list(r));
    };
    // A tile of the image walks the products listed for it, in the same order.
    const std::vector<uint32_t>* listed = flattening ? nullptr : region_products_;
    const std::size_t count = listed != nullptr ? listed->size() : drawable_.size();
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = listed != nullptr ? (*listed)[k] : k;
        Ifc_Product& p = *drawable_[i];
        uint8_t rgb[3];
        if (!is_pickable(p) || !encode_pick_index(static_cast<uint32_t>(i), rgb)) continue;
        if (!flattening && !region_may_hold(i)) continue;
        const OpenGL::Screen_Extent extent = screen_extent(p, test);
        if (extent == OpenGL::Screen_Extent::outside) continue;
        prepare_product(p);
        glColor3ub(rgb[0], rgb[1], rgb[2]);
        if (extent == OpenGL::Screen_Extent::below_a_pixel) {
            faces.set(false, false);
            // Line-only products (axes, curves) are hit through their box's edges.
            draw_stand_in(p, true, !has_faces(p), false);
            continue;
        }
        OpenGL::Vector3d lo, hi;
        const bool may_cull =
            culling && p.get_mesh_bounds(lo, hi) && test.beyond_near_plane(lo, hi, p.offset_matrix());
        const bool mirrored = camera_mirrors != OpenGL::mirrors(p.offset_matrix());
        load_product_matrix(p);
        const bool lines_too = is_alignment(p.type_code);
        for (Render_Record& r : p.solid_records) {
            const OpenGL::Record_Matrix at(product_modelview_, nullptr, r.origin);
            if (r.face_list != 0) draw_faces(r, may_cull, mirrored);
            if (lines_too && r.line_list != 0) glCallList(r.line_list);
        }
        for (const Item_Record& item : p.item_records) {
            if (item.item_record == nullptr) continue;
            const OpenGL::Record_Matrix placed(product_modelview_, &item.matrix, item.item_record->origin);
            if (item.item_record->face_list != 0)
                draw_faces(*item.item_record, may_cull, mirrored != OpenGL::mirrors(item.matrix));
            // Items that are only lines (axes, curves) have no faces to hit.
            if (item.item_record->face_list == 0 && item.item_record->line_list != 0)
                glCallList(item.item_record->line_list);
        }
    }
    faces.end();
    glLineWidth(1);
    if (after_paint_hook) after_paint_hook(*this);
}

void IfcRenderer::draw_identification_pass(bool off_screen, int x, int y) {
    if (identification_region_ == nullptr && identification_part_ == Identification_Part::whole)
        ++identification_draws;
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_BLEND);
    render_->use_lean_program(false);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(1, 1, 1, 1);
    // The plug-ins' step of an image put together from tiles draws on what the tiles drew.
    if (identification_part_ != Identification_Part::plugins_only)
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    if (!off_screen) {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        gluPickMatrix(x, y, 3, 3, viewport);
    }
    camera.project(render_->aspect());
    glMatrixMode(GL_MODELVIEW);
    // What the cutting planes take away cannot be picked.
    set_clip_planes(clipping_on() && !view_options.slice_mode());
    if (identification_part_ == Identification_Part::plugins_only) {
    } else if (identification_region_ != nullptr || !off_screen) {
        draw_identification_products();
    } else {
        draw_kept_identification_products();
    }
    // Plug-ins draw with the program every other pass gives them; the tiles leave them to the
    // image's last step.
    if (identification_part_ != Identification_Part::tile_products) {
        render_->use_program(false);
        plugin_marks_origin = view_origin();
        load_camera_matrix_at(plugin_marks_origin);
        plugins->draw_identification(static_cast<uint32_t>(drawable_.size()));
        plugin_marks_origin = {0, 0, 0};
        render_->use_lean_program(false);
    }
    for (int kind = 0; kind < 3; ++kind) {
        for (const CentralCam& flat : flattening_cameras(kind)) {
            CentralCam saved = camera;
            camera = flat;
            set_clip_planes(false);
            draw_identification_products(true);
            camera = saved;
        }
    }
    set_clip_planes(false);
    glEnable(GL_MULTISAMPLE);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

namespace {

// A 64-bit mix of the words of everything the identification image is drawn from.
struct Signature {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    void add(uint64_t v) {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 0xff51afd7ed558ccdull;
    }
    void add(double d) {
        uint64_t v;
        std::memcpy(&v, &d, sizeof v);
        add(v);
    }
    void add(const OpenGL::Vector3d& p) { add(p.x), add(p.y), add(p.z); }
    void add(const double* m, int n) {
        for (int i = 0; i < n; ++i)
            add(m[i]);
    }
};

} // namespace

// The camera and projection, the viewport and its framebuffers, the options that decide what
// can be picked and where, and per product its place in the list, its node's flags, its offset
// and its lists. A plug-in container draws items of its own that no signature can see.
uint64_t IfcRenderer::identification_signature() const {
    return plugins != &no_view_plugins() ? 0 : products_identification_signature();
}

uint64_t IfcRenderer::products_identification_signature() const {
    Signature s;
    double projection[16];
    camera.projection_matrix(render_->aspect(), projection);
    s.add(projection, 16);
    s.add(camera.modelview, 16);
    s.add(uint64_t(render_->viewport_width()) << 32 | uint64_t(render_->viewport_height()));
    s.add(uint64_t(render_->framebuffer_generation()));
    const ViewOptions& v = view_options;
    s.add(uint64_t(clipping_on()) | uint64_t(v.slice_mode()) << 1 | uint64_t(v.openings_as_objects) << 2 |
          uint64_t(v.pick_skips_transparent) << 3 | uint64_t(v.flattened_views) << 4 |
          uint64_t(v.flattened_kind) << 8);
    for (const CuttingPlane& c : v.cutting_planes)
        s.add(c.normal), s.add(c.point);
    s.add(v.flattened_origin), s.add(v.flattened_plane), s.add(v.flattened_offset);
    s.add(uint64_t(drawable_.size()) | uint64_t(skip_unseen_detail) << 63);
    for (const Ifc_Product* p : drawable_) {
        s.add(uint64_t(reinterpret_cast<uintptr_t>(p)));
        const uint64_t flags = p->tree_node ? p->tree_node->view_flags : 0;
        s.add(flags | uint64_t(p->needs_rebuild) << 8 | uint64_t(p->solid_records.size()) << 16 |
              uint64_t(p->item_records.size()) << 40);
        s.add(p->offset_matrix().m, 16);
    }
    const uint64_t signature = s.h;
    return signature == 0 ? 1 : signature;
}

// Pass 16: the identification image of the complete frame, so that hovering reads one pixel. A
// frame drawn from what the image in the framebuffer was drawn from finds it there already. On
// screen a new image is drawn once the frame has gone to the window, when the event loop is idle,
// a few tiles per event (a pick that comes before draws the pixels around its point at once): the
// picture is not held back by it, nor a click by the whole image.
void IfcRenderer::identification_image() {
    const uint64_t signature = identification_signature();
    if (signature != 0 && signature == identification_signature_) {
        identification_done_ = true;
        return;
    }
    if (!frame.offscreen) {
        identification_done_ = false;
        post_idle_identification();
        return;
    }
    render_->bind_identification_framebuffer();
    draw_identification_pass(true, 0, 0);
    identification_signature_ = signature;
    identification_done_ = true;
    render_->bind_main_framebuffer();
}

void IfcRenderer::post_idle_identification() {
    if (identification_posted_) return;
    identification_posted_ = true;
    // A zero timer runs after the paint and its swap, once the events before it are handled; the
    // widget carries it, so it goes with the view.
    QTimer::singleShot(0, control_, [this] {
        identification_posted_ = false;
        // A frame restarted since (the camera moved, say) posts again when it completes.
        if (!frame.is_complete() || frame.restart || identification_done_ || !render_ ||
            !uses_offscreen_framebuffers())
            return;
        control_->make_current();
        // About a frame of an animation per event: the events that wait (a click) come between.
        const double idle_budget_s = idle_identification_budget_s;
        if (!start_identification_tiles()) {
            refresh_identification();
            return;
        }
        // The tiles draw the faces from their corner lists, which the picture did not need: they
        // are compiled first, a share per event, so that no tile (nor a click) waits for many.
        if (use_corner_lists && !compile_idle_corner_lists(idle_budget_s)) {
            post_idle_identification();
            return;
        }
        if (!identification_done_ && !draw_identification_tiles(idle_budget_s)) post_idle_identification();
    });
}

bool IfcRenderer::compile_idle_corner_lists(double budget_s) {
    const auto start = std::chrono::steady_clock::now();
    while (corner_lists_from_ < drawable_.size()) {
        Ifc_Product& p = *drawable_[corner_lists_from_++];
        // A product not drawn yet compiles its lists, the corner lists too, when it is.
        if (p.needs_rebuild) continue;
        bool compiled = false;
        for (Render_Record& r : p.solid_records)
            compiled |= r.corner_list == 0 && compile_corner_list(r) != 0;
        for (const Item_Record& item : p.item_records)
            if (item.item_record != nullptr)
                compiled |= item.item_record->corner_list == 0 && compile_corner_list(*item.item_record) != 0;
        if (compiled &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= budget_s)
            return corner_lists_from_ >= drawable_.size();
    }
    return true;
}

void IfcRenderer::refresh_identification() {
    if (!render_ || !uses_offscreen_framebuffers() || identification_done_) return;
    control_->make_current();
    render_->bind_identification_framebuffer();
    glViewport(0, 0, render_->viewport_width(), render_->viewport_height());
    camera.apply();
    draw_identification_pass(true, 0, 0);
    identification_done_ = true;
    identification_signature_ = identification_signature();
    render_->bind_window_buffer();
}

uint32_t IfcRenderer::read_pick_index(int x, int y) {
    if (!render_ || x < 0 || y < 0 || x >= render_->viewport_width() || y >= render_->viewport_height())
        return 0xFFFFFFFFu;
    uint8_t pixel[4] = {255, 255, 255, 255};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return decode_pick_index(pixel);
}

// The depth under the pixel, unprojected: the picked point, and unless hovering the orbit centre.
void IfcRenderer::unproject_pixel(int x, int y, bool hover) {
    float depth = 1;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // Off the model the point stays where it was, but nothing lies under the pointer to propose a
    // plane on.
    picked_point_on_model_ = false;
    if (!(depth < 1)) return;
    double projection[16];
    camera.projection_matrix(render_->aspect(), projection);
    const OpenGL::Viewport viewport{0, 0, render_->viewport_width(), render_->viewport_height()};
    OpenGL::Vector3d point;
    if (!OpenGL::unproject_point(OpenGL::Vector3d(x + 0.5, y + 0.5, depth), camera.modelview, projection,
                                 viewport, point))
        return;
    picked_point_ = point;
    picked_point_on_model_ = true;
    if (!hover) camera.centre = point;
}

// With off-screen framebuffers the image of the last complete frame is read (the pixels around
// the point drawn first when the image is not whole yet); without them it is drawn into the
// window buffer for the 3 x 3 pixels around the point.
Ifc_Product* IfcRenderer::pick_at_pixel(int x, int y, Mouse_Button, unsigned, bool hover) {
    if (!render_) return nullptr;
    control_->make_current();
    const int gl_y = render_->viewport_height() - y - 1;
    if (uses_offscreen_framebuffers()) {
        if (!identification_done_) draw_identification_around(x, gl_y);
        render_->bind_identification_framebuffer();
    } else {
        render_->bind_window_buffer();
        glViewport(0, 0, render_->viewport_width(), render_->viewport_height());
        camera.apply();
        draw_identification_pass(false, x, gl_y);
    }
    // The depth of the identification image belongs to the same camera as its colours.
    const uint32_t index = read_pick_index(x, gl_y);
    unproject_pixel(x, gl_y, hover);
    render_->bind_window_buffer();
    if (!uses_offscreen_framebuffers()) redraw(false); // the window buffer holds the pick image now
    const uint32_t products = static_cast<uint32_t>(drawable_.size());
    if (classify_pick_index(index, products).kind == Pick_Target::plugin_item)
        plugins->notify_draw_object_click(index - products, hover ? 1 : 0);
    Ifc_Product* picked = product_of_index(index);
    if (!hover) {
        last_click_product = picked;
        last_click_point = picked_point_;
    }
    return picked;
}
