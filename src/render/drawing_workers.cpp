// The opaque products and their lines of a complete frame drawn by worker contexts (see
// frame_workers.h): the frames and products they can draw exactly as the view's own context
// would; any other frame is drawn by the passes as always.
#include "render/ifc_renderer.h"

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "render/closed_meshes.h"
#include "render/face_culling.h"
#include "render/frame_workers.h"
#include "render/render_context.h"
#include "render/screen_extent.h"

#include <QtGui/QOpenGLContext>

#include <GL/gl.h>

namespace {

constexpr int16_t grid_type = 298;

bool shown(const Ifc_Product& p) {
    const Ifc_Tree_Node* node = p.tree_node;
    return node == nullptr || (node->is_active() && node->is_visible());
}

uint64_t weight(const OpenGL::Run_Draw& d) {
    return d.buffer != nullptr ? static_cast<uint64_t>(d.buffer->count) : 2;
}

// Splits draws into `runs` consecutive runs of about equal weight.
std::vector<std::vector<OpenGL::Run_Draw>> split(const std::vector<OpenGL::Run_Draw>& draws,
                                                 std::size_t runs) {
    uint64_t total = 0;
    for (const OpenGL::Run_Draw& d : draws)
        total += weight(d);
    std::vector<std::vector<OpenGL::Run_Draw>> out(runs);
    uint64_t done = 0;
    for (const OpenGL::Run_Draw& d : draws) {
        const std::size_t run = total == 0 ? 0 : std::min<std::size_t>(runs - 1, done * runs / total);
        out[run].push_back(d);
        done += weight(d);
    }
    return out;
}

} // namespace

void IfcRenderer::release_frame_workers() {
    workers_.reset();
}

bool IfcRenderer::draw_by_workers() {
    workers_drew_lines_ = false;
    if (frame_workers <= 0 || render_ == nullptr) return false;
    OpenGL::product_buffers().enabled = true;
    if (frame.offscreen) return false;
    // Made at the first frame the view draws with workers, while it draws it alone (it compiles
    // the products' lists then), so that they are ready for the next one.
    if (!workers_ || workers_->asked() != frame_workers)
        workers_ =
            std::make_unique<OpenGL::Frame_Workers>(QOpenGLContext::currentContext(), frame_workers,
                                                    render_->viewport_width(), render_->viewport_height());
    if (frame.pass != 0 || frame.resume_index != 0 || frame.restart || frame.offscreen || frame.interaction)
        return false;
    if (plugins != &no_view_plugins() || clipping_on() || view_options.slice_mode() ||
        !view_options.cutting_planes.empty() || !uses_offscreen_framebuffers())
        return false;
    GLint sample_buffers = 1, viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sample_buffers);
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (sample_buffers != 0 || viewport[0] != 0 || viewport[1] != 0 ||
        viewport[2] != render_->viewport_width() || viewport[3] != render_->viewport_height() ||
        viewport[2] <= 0 || viewport[3] <= 0)
        return false;
    for (GLenum cap : {GL_LINE_SMOOTH, GL_LINE_STIPPLE, GL_SCISSOR_TEST, GL_FOG, GL_TEXTURE_2D, GL_ALPHA_TEST,
                       GL_COLOR_LOGIC_OP, GL_POLYGON_STIPPLE})
        if (glIsEnabled(cap)) return false;
    render_->use_line_program();
    const bool line_program = render_->lean_line_program_in_use();
    render_->use_lean_program(true);
    if (!line_program || !render_->lean_lit_program_in_use()) return false;

    OpenGL::Run_Frame run_frame;
    run_frame.width = viewport[2];
    run_frame.height = viewport[3];
    glGetFloatv(GL_PROJECTION_MATRIX, run_frame.projection);
    std::copy(camera.modelview, camera.modelview + 16, run_frame.camera);
    const OpenGL::Screen_Extent_Test test = extent_test();
    const bool culling = back_faces_may_go();
    const bool camera_mirrors = OpenGL::mirrors(camera.modelview);
    std::vector<OpenGL::Run_Draw> faces, lines;
    bool any_face_colour = false, any_normal = false, any_line = false, any_stipple = false;
    OpenGL::Color face_colour{0, 0, 0, 0}, line_colour{0, 0, 0, 0};
    OpenGL::Vector3f normal{0, 0, 0};
    const OpenGL::Product_Buffers& buffers = OpenGL::product_buffers();
    auto add_face = [&](const Render_Record& r, const OpenGL::Color& c, const double* placement,
                        const double* item, bool may_cull, bool mirrored, bool colours_applied) {
        if (r.fourth_list != 0) return false;
        if (c.alpha != 255) return true;
        if (r.third_list != 0 && !colours_applied) return false;
        any_face_colour = true;
        face_colour = c;
        if (r.face_list == 0) return true;
        const OpenGL::Product_Buffer* b = buffers.find(r.face_list);
        if (b == nullptr || !b->normals) return false;
        OpenGL::Run_Draw d;
        d.placement = placement, d.item = item, d.buffer = b;
        d.red = c.red, d.green = c.green, d.blue = c.blue;
        d.cull = may_cull && r.closed != 0, d.mirrored = mirrored;
        faces.push_back(d);
        any_normal = true;
        normal = b->last_normal;
        return true;
    };
    auto add_line = [&](const Render_Record& r, const OpenGL::Color& c, const double* placement,
                        const double* item, bool stippled) {
        if (c.alpha != 255) return true;
        any_line = true;
        line_colour = c;
        if (r.line_list == 0) return true;
        // Lines without a buffer (the curves of line geometry, listed as they are drawn) are
        // called from their display list.
        const OpenGL::Product_Buffer* b = buffers.find(r.line_list);
        if (b != nullptr && b->normals) return false;
        OpenGL::Run_Draw d;
        d.placement = placement, d.item = item, d.buffer = b, d.list = r.line_list;
        d.stippled = stippled;
        any_stipple |= stippled;
        d.red = c.red, d.green = c.green, d.blue = c.blue, d.alpha = c.alpha;
        lines.push_back(d);
        return true;
    };
    for (Ifc_Product* product : drawable_) {
        Ifc_Product& p = *product;
        const bool faces_shown = shown(p) || p.measured;
        if (!faces_shown) continue;
        const OpenGL::Screen_Extent extent = screen_extent(p, test);
        if (extent == OpenGL::Screen_Extent::outside) continue;
        if (extent == OpenGL::Screen_Extent::below_a_pixel || p.needs_rebuild) return false;
        if (!p.text_objects.empty()) return false;
        const bool stippled = p.type_code == grid_type;
        OpenGL::Vector3d lo, hi;
        const bool may_cull =
            culling && p.get_mesh_bounds(lo, hi) && test.beyond_near_plane(lo, hi, p.offset_matrix);
        const bool mirrored = camera_mirrors != OpenGL::mirrors(p.offset_matrix);
        for (const Render_Record& r : p.solid_records)
            if (!add_face(r, r.face_colour, p.offset_matrix.m, nullptr, may_cull, mirrored,
                          p.colours_applied != 0))
                return false;
        for (const Item_Record& item : p.item_records) {
            if (item.item_record == nullptr) continue;
            if (!add_face(*item.item_record, item.face_colour, p.offset_matrix.m, item.matrix.m, may_cull,
                          mirrored != OpenGL::mirrors(item.matrix), p.colours_applied != 0))
                return false;
        }
        if (!shown(p)) continue;
        for (const Render_Record& r : p.solid_records)
            if (!add_line(r, r.edge_colour, p.offset_matrix.m, nullptr, stippled)) return false;
        for (const Item_Record& item : p.item_records) {
            if (item.item_record == nullptr) continue;
            if (!add_line(*item.item_record, item.edge_colour, p.offset_matrix.m, item.matrix.m, stippled))
                return false;
        }
    }
    if (!workers_->ready()) return false;
    const std::size_t runs = static_cast<std::size_t>(workers_->count());
    run_frame.faces = split(faces, runs);
    run_frame.lines = split(lines, runs);
    if (!workers_->draw(run_frame)) return false;

    // The state the two passes leave in the view's context.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    if (any_normal) glNormal3f(normal.x, normal.y, normal.z);
    if (any_face_colour) glColor4ub(face_colour.red, face_colour.green, face_colour.blue, 255);
    render_->use_program(true);
    frame.visit_count += static_cast<uint32_t>(drawable_.size());
    workers_drew_lines_ = true;
    ++frames_by_workers;
    lines_colour_ = line_colour;
    lines_coloured_ = any_line;
    lines_stippled_ = any_stipple;
    return true;
}

// The product lines pass after the workers drew the lines: only the state it would leave.
void IfcRenderer::after_worker_lines() {
    workers_drew_lines_ = false;
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    render_->use_line_program();
    if (lines_coloured_) render_->set_line_colour(lines_colour_);
    if (lines_stippled_) glLineStipple(1, 0xCCCC);
    glDepthFunc(GL_LESS);
    glLineWidth(1);
    render_->use_program(false);
    frame.visit_count += static_cast<uint32_t>(drawable_.size());
}
