// The opaque products and their lines of a complete frame drawn by worker contexts (see
// frame_workers.h): the frames and products they can draw exactly as the view's own context
// would; any other frame is drawn by the passes as always.
#include "render/ifc_renderer.h"

#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "render/closed_meshes.h"
#include "render/face_culling.h"
#include "render/frame_workers.h"
#include "render/gl_display_lists.h"
#include "render/record_matrix.h"
#include "render/render_context.h"
#include "render/screen_extent.h"

#include <QtGui/QOpenGLContext>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <utility>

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
    workers_ahead_untried_ = false;
    workers_lines_drawn_ = false;
    frame.fresh_after_drag = 0;
}

void IfcRenderer::make_frame_workers(int count, int samples) {
    workers_ = std::make_unique<OpenGL::Frame_Workers>(QOpenGLContext::currentContext(), count,
                                                       render_->viewport_width(), render_->viewport_height(),
                                                       samples);
    frame.fresh_after_drag = 1;
}

bool IfcRenderer::software_driver() {
    static const bool software = [] {
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        return name != nullptr && software_renderer(name);
    }();
    return software;
}

int IfcRenderer::automatic_frame_workers(int samples) {
    // Only a renderer that sets triangles up on the processors gains: a graphics card draws the
    // frame faster from one context than the composition of several would take.
    return software_driver() ? OpenGL::workers_for_this_process(samples) : 0;
}

bool IfcRenderer::workers_take_samples() {
    static const bool takes = [] {
        const QOpenGLContext* context = QOpenGLContext::currentContext();
        if (context == nullptr || context->format().majorVersion() < 4) return false;
        GLint depth_samples = 0, colour_samples = 0;
        glGetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &depth_samples);
        glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colour_samples);
        return glGetError() == GL_NO_ERROR && depth_samples > 0 && colour_samples > 0;
    }();
    return takes;
}

namespace {

// The faces' corners and the lines' ends of the meshes a product would compile (meshes is room).
// Packed faces count as their list would.
uint64_t weight_to_compile(const Ifc_Product& product, std::vector<const OpenGL::Solid*>& meshes,
                           std::vector<OpenGL::Packed_Faces::Owner>& packed) {
    meshes.clear();
    packed.clear();
    product.meshes_to_compile(meshes, &packed);
    uint64_t weight = 0;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const std::uint32_t faces = packed[i] != nullptr ? packed[i]->face_count() : meshes[i]->face_count;
        weight += 3 * static_cast<uint64_t>(faces) + meshes[i]->edges.size();
    }
    return weight;
}

} // namespace

// The faces' corners and the lines' ends of the meshes the products shown would compile, up to
// the mark.
uint64_t IfcRenderer::model_weight_for_workers() const {
    uint64_t weight = 0;
    std::vector<const OpenGL::Solid*> meshes;
    std::vector<OpenGL::Packed_Faces::Owner> packed;
    for (const Ifc_Product* p : drawable_) {
        if (!shown(*p)) continue;
        weight += weight_to_compile(*p, meshes, packed);
        if (weight >= frame_workers_from) break;
    }
    return weight;
}

// The same of the products the frame would draw whole (shown, in the view, not below a pixel,
// without texts): what a frame of the model as the view stands gives the workers, found before
// any product is made ready for it.
uint64_t IfcRenderer::frame_weight_for_workers() const {
    uint64_t weight = 0;
    std::vector<const OpenGL::Solid*> meshes;
    std::vector<OpenGL::Packed_Faces::Owner> packed;
    const OpenGL::Screen_Extent_Test test = extent_test();
    for (Ifc_Product* p : drawable_) {
        if (!shown(*p) || !p->text_objects.empty()) continue;
        if (screen_extent(*p, test) != OpenGL::Screen_Extent::visible) continue;
        weight += weight_to_compile(*p, meshes, packed);
        if (weight >= frame_workers_from) break;
    }
    return weight;
}

// The state the workers draw in, as the view's context has it at the top of a product pass; false
// when they cannot draw the pass exactly (then the view's context does). Fills in the frame's size,
// samples and matrices.
bool IfcRenderer::workers_may_draw(OpenGL::Run_Frame& run_frame) {
    if (frame.offscreen || frame.restart || frame.interaction || frame.resume_index != 0) return false;
    if (clipping_on() || view_options.slice_mode() || !view_options.cutting_planes.empty() ||
        !uses_offscreen_framebuffers())
        return false;
    GLint sample_buffers = 1, samples = 0, viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sample_buffers);
    if (sample_buffers != 0) glGetIntegerv(GL_SAMPLES, &samples);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // With samples, the runs' samples are put together by programs that read multisampled
    // textures: at most four runs, and the view's own count of samples.
    if ((sample_buffers != 0 && (samples <= 0 || samples != render_->samples() || !workers_take_samples() ||
                                 !glIsEnabled(GL_MULTISAMPLE))) ||
        viewport[0] != 0 || viewport[1] != 0 || viewport[2] != render_->viewport_width() ||
        viewport[3] != render_->viewport_height() || viewport[2] <= 0 || viewport[3] <= 0)
        return false;
    for (GLenum cap : {GL_LINE_SMOOTH, GL_LINE_STIPPLE, GL_SCISSOR_TEST, GL_FOG, GL_TEXTURE_2D, GL_ALPHA_TEST,
                       GL_COLOR_LOGIC_OP, GL_POLYGON_STIPPLE, GL_STENCIL_TEST, GL_SAMPLE_ALPHA_TO_COVERAGE,
                       GL_SAMPLE_ALPHA_TO_ONE, GL_SAMPLE_COVERAGE, GL_SAMPLE_MASK, GL_SAMPLE_SHADING,
                       GL_DEPTH_CLAMP, GL_RASTERIZER_DISCARD})
        if (glIsEnabled(cap)) return false;
    for (GLenum plane = GL_CLIP_PLANE0; plane < GL_CLIP_PLANE0 + 6; ++plane)
        if (glIsEnabled(plane)) return false;
    GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    GLfloat range[2] = {0, 0};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glGetFloatv(GL_DEPTH_RANGE, range);
    if (!glIsEnabled(GL_DEPTH_TEST) || !mask[0] || !mask[1] || !mask[2] || !mask[3] || range[0] != 0 ||
        range[1] != 1)
        return false;
    run_frame.samples = sample_buffers != 0 ? samples : 0;
    run_frame.width = viewport[2];
    run_frame.height = viewport[3];
    glGetFloatv(GL_PROJECTION_MATRIX, run_frame.projection);
    std::copy(camera.modelview, camera.modelview + 16, run_frame.camera);
    return true;
}

// The opaque products' faces and their lines of the frame as the two passes would draw them, in
// the draw order; false when a product is one the workers cannot draw.
bool IfcRenderer::gather_worker_draws(bool with_faces, const OpenGL::Run_Frame& run_frame,
                                      OpenGL::Run_Draws& out) {
    const OpenGL::Screen_Extent_Test test = extent_test();
    const bool culling = back_faces_may_go();
    const bool camera_mirrors = OpenGL::mirrors(camera.modelview);
    const OpenGL::Product_Buffers& buffers = OpenGL::product_buffers();
    // The workers join their matrices in the driver's single precision as the passes do; what the
    // passes draw from an origin of its own (OpenGL::Record_Matrix) they draw under the product's
    // offset, the item's matrix and the step to that origin joined here in double precision.
    auto place = [&out](OpenGL::Run_Draw& d, const Render_Record& r, const double* placement,
                        const double* item) {
        OpenGL::Matrix item_matrix;
        if (item != nullptr) std::copy(item, item + 16, item_matrix.m);
        if (!OpenGL::drawn_from_own_origin(item != nullptr ? &item_matrix : nullptr, r.origin)) {
            d.placement = placement, d.item = item;
            return;
        }
        OpenGL::Matrix offset;
        std::copy(placement, placement + 16, offset.m);
        OpenGL::Matrix& joined = out.joined.emplace_back(
            OpenGL::record_placement(&offset, item != nullptr ? &item_matrix : nullptr, r.origin));
        d.placement = joined.m, d.item = nullptr, d.joined = true;
    };
    auto add_face = [&](const Render_Record& r, const OpenGL::Color& c, const double* placement,
                        const double* item, bool may_cull, bool mirrored, bool colours_applied) {
        if (r.fourth_list != 0) return false;
        if (c.alpha != 255) return true;
        if (r.third_list != 0 && !colours_applied) return false;
        out.any_face_colour = true;
        out.face_colour = c;
        if (r.face_list == 0) return true;
        const OpenGL::Product_Buffer* b = buffers.find(r.face_list);
        if (b == nullptr || !b->normals) return false;
        OpenGL::Run_Draw d;
        place(d, r, placement, item);
        d.buffer = b;
        d.red = c.red, d.green = c.green, d.blue = c.blue;
        d.cull = may_cull && r.closed != 0, d.mirrored = mirrored;
        out.faces.push_back(d);
        out.last_face_whole = true;
        out.any_normal = true;
        out.normal = b->last_normal;
        return true;
    };
    // As the product lines pass: with samples, a product wholly in the view volume takes the list
    // of each segment once.
    const bool once_with_samples = sample_line_lists && run_frame.samples != 0 && !render_->user_clipping();
    auto add_line = [&](const Render_Record& r, const OpenGL::Color& c, const double* placement,
                        const double* item, bool stippled, bool once, bool back_faces_culled) {
        if (c.alpha != 255) return true;
        out.any_line = true;
        out.line_colour = c;
        const unsigned list = once && r.sample_line_list != 0 ? r.sample_line_list : r.line_list;
        if (list == 0) return true;
        // Lines without a buffer (the curves of line geometry, listed as they are drawn) are
        // called from their display list.
        const OpenGL::Product_Buffer* b = buffers.find(list);
        if (b != nullptr && b->normals) return false;
        if (b == nullptr && list == r.sample_line_list) return false;
        OpenGL::Run_Draw d;
        place(d, r, placement, item);
        d.buffer = b, d.list = list;
        d.stippled = stippled;
        d.turned_away_out = turned_away_lines_out && back_faces_culled && list == r.sample_line_list &&
                            b != nullptr && b->groups != nullptr;
        lines_drawn_turning_away += d.turned_away_out;
        out.any_stipple |= stippled;
        d.red = c.red, d.green = c.green, d.blue = c.blue, d.alpha = c.alpha;
        out.lines.push_back(d);
        out.last_line_whole = true;
        return true;
    };
    for (std::size_t i = 0; i < drawable_.size(); ++i) {
        Ifc_Product& p = *drawable_[i];
        const bool faces_shown = shown(p) || p.measured;
        if (!faces_shown || (!with_faces && !shown(p))) continue;
        const OpenGL::Screen_Extent extent = screen_extent(p, test);
        if (extent == OpenGL::Screen_Extent::outside) continue;
        if (with_faces) {
            // Made as the opaque pass makes them, in the draw order (no picture comes of it).
            prepare_product(p);
            if (p.needs_rebuild) return false;
        }
        // A product below a pixel is drawn as its box by the view's context after the runs are
        // put together (see opaque_products), in the draw order among the others below a pixel.
        if (extent == OpenGL::Screen_Extent::below_a_pixel) {
            out.faces_stand_ins |= with_faces;
            out.last_face_whole = false;
            if (shown(p)) {
                out.last_line_whole = false;
                out.lines_stand_ins = true;
            }
            continue;
        }
        if (!p.text_objects.empty()) return false;
        const bool stippled = p.type_code == grid_type;
        OpenGL::Vector3d lo, hi;
        if (with_faces) {
            const bool may_cull =
                culling && p.get_mesh_bounds(lo, hi) && test.beyond_near_plane(lo, hi, p.offset_matrix());
            const bool mirrored = camera_mirrors != OpenGL::mirrors(p.offset_matrix());
            for (const Render_Record& r : p.solid_records)
                if (!add_face(r, r.face_colour, p.offset_matrix().m, nullptr, may_cull, mirrored,
                              p.colours_applied != 0))
                    return false;
            for (const Item_Record& item : p.item_records) {
                if (item.item_record == nullptr) continue;
                if (!add_face(*item.item_record, item.face_colour, p.offset_matrix().m, item.matrix.m,
                              may_cull, mirrored != OpenGL::mirrors(item.matrix), p.colours_applied != 0))
                    return false;
            }
        }
        if (!shown(p)) continue;
        bool once = false;
        if (once_with_samples && !stippled) {
            once = p.get_mesh_bounds(lo, hi) && test.inside_view_volume(lo, hi, p.offset_matrix());
            out.lines_once += once;
        }
        const bool may_cull =
            once && faces_shown && culling && test.beyond_near_plane(lo, hi, p.offset_matrix());
        for (const Render_Record& r : p.solid_records)
            if (!add_line(r, r.edge_colour, p.offset_matrix().m, nullptr, stippled, once,
                          may_cull && back_faces_culled(r, r.face_colour, p.colours_applied != 0)))
                return false;
        for (const Item_Record& item : p.item_records) {
            if (item.item_record == nullptr) continue;
            if (!add_line(*item.item_record, item.edge_colour, p.offset_matrix().m, item.matrix.m, stippled,
                          once,
                          may_cull &&
                              back_faces_culled(*item.item_record, item.face_colour, p.colours_applied != 0)))
                return false;
        }
    }
    return true;
}

void IfcRenderer::weigh_model_for_workers() {
    if (std::exchange(model_weighed_, true)) return;
    if (model_weight_for_workers() >= frame_workers_from) OpenGL::product_buffers().enabled = true;
}

// The faces' stage, at the top of the opaque pass: the workers draw the opaque products' faces
// and the view's context puts them together into its framebuffer. Their lines follow at the top of
// the line pass (draw_lines_by_workers), after whatever the frame draws between the two passes
// (the plug-ins' phase, the boxes of the products below a pixel).
bool IfcRenderer::draw_by_workers() {
    workers_lines_pending_ = false;
    workers_lines_drawn_ = false;
    if (workers_) workers_->drop_pending_faces();
    if (frame_workers == 0 || render_ == nullptr) return false;
    // The products' buffers are made beside their lists only for a model large enough for the
    // workers (a second copy of the meshes' corners), weighed once before its lists are made.
    weigh_model_for_workers();
    if (!OpenGL::product_buffers().enabled) return false;
    if (frame.pass != 0) return false;
    OpenGL::Run_Frame run_frame;
    if (!workers_may_draw(run_frame)) return false;
    render_->use_line_program();
    const bool line_program = render_->lean_line_program_in_use();
    render_->use_lean_program(true);
    if (!line_program || !render_->lean_lit_program_in_use()) return false;

    // A model heavy enough for the workers: at its first frame they can draw whose products in
    // view weigh enough, they start (their contexts, programs and a warm-up frame, on their own
    // threads) before the draws are gathered, so that their start runs beside the gathering and
    // the lists it makes or waits for. Made ahead for a frame that turns out not theirs after
    // all, they go again as they would not have been made.
    const int count =
        frame_workers < 0 ? automatic_frame_workers(run_frame.samples) : std::min(frame_workers, 4);
    bool made_ahead = std::exchange(workers_ahead_untried_, false);
    if (count > 0 && !workers_ && !std::exchange(workers_made_ahead_, true) &&
        frame_weight_for_workers() >= frame_workers_from) {
        make_frame_workers(count, run_frame.samples);
        made_ahead = true;
        ++workers_made_ahead;
    }
    OpenGL::Run_Draws draws;
    if (!gather_worker_draws(true, run_frame, draws)) {
        if (made_ahead) release_frame_workers();
        return false;
    }
    // Only frames with much to set up are worth the workers' contexts (about 100 MB each on the
    // software renderer): below the mark the view's context draws alone, and well below it (a
    // small model, most of it out of the view) the workers are let go.
    uint64_t weight_of_frame = 0;
    for (const OpenGL::Run_Draw& d : draws.faces)
        weight_of_frame += weight(d);
    for (const OpenGL::Run_Draw& d : draws.lines)
        weight_of_frame += weight(d);
    if (weight_of_frame < frame_workers_from) {
        if (workers_ && (made_ahead || weight_of_frame < frame_workers_from / 4)) release_frame_workers();
        return false;
    }
    if (count <= 0) return false;
    // Otherwise made at a large frame they can draw (its products' lists and buffers made): their
    // start is a small part of such a frame, and a model whose frames they cannot draw keeps none.
    if (!workers_ || workers_->asked() != count || workers_->samples() != run_frame.samples)
        make_frame_workers(count, run_frame.samples);
    if (!workers_->ready()) return false;
    run_frame.faces = split(draws.faces, static_cast<std::size_t>(workers_->count()));
    // With samples the compositions run only where the faces can be.
    if (run_frame.samples != 0) OpenGL::reach_of_draws(run_frame, draws.faces);
    // When nothing draws between the two passes, each worker draws its faces and then its lines,
    // and the runs are put together once: the lines' stage waits neither for the faces'
    // composition nor for the slowest run of the faces (nor, with samples, for the view's depth
    // copied into each worker).
    const bool between_free = !plugins->draws_between_passes() && !draws.faces_stand_ins;
    const bool nothing_between = run_frame.samples == 0 && between_free;
    if (between_free && !draws.lines_stand_ins && faces_with_lines) {
        run_frame.lines = split(draws.lines, static_cast<std::size_t>(workers_->count()));
        run_frame.line_width = 1;
        if (run_frame.samples != 0) {
            // The faces' composition over the pixels the faces can reach, the lines' over theirs.
            OpenGL::reach_of_draws(run_frame, draws.lines);
            std::copy(run_frame.reach, run_frame.reach + 4, run_frame.lines_reach);
            OpenGL::reach_of_draws(run_frame, draws.faces);
        } else {
            // The runs read back and put together only the pixels their faces and lines can reach.
            OpenGL::reach_of_draws(run_frame, draws.faces, draws.lines);
        }
        if (!workers_->start_faces_and_lines(run_frame)) return false;
        // While the workers draw: the driver's code for the compositions and the resolve.
        workers_->warm_compositions();
        if (run_frame.samples != 0 && !render_->resolve_warm()) render_->warm_resolve();
        if (!workers_->finish_faces_and_lines(run_frame)) return false;
        finish_faces_by_workers(draws, run_frame.samples);
        workers_lines_pending_ = false;
        workers_lines_drawn_ = true;
        lines_drawn_with_faces(draws);
        ++frames_with_lines_in_faces_stage;
        return true;
    }
    // Otherwise, with nothing between, the composed faces go into the view's framebuffer with the
    // lines (one copy instead of two).
    if (!workers_->start_faces(run_frame)) return false;
    // While the workers draw the faces: the driver's code for the compositions and for this
    // frame's resolve, where no frame has made it yet (see release_first_frame).
    workers_->warm_compositions();
    if (!render_->resolve_warm()) render_->warm_resolve();
    if (!workers_->finish_faces(run_frame, nothing_between)) return false;
    finish_faces_by_workers(draws, run_frame.samples);
    return true;
}

// What the line pass keeps of the lines the workers drew.
void IfcRenderer::lines_drawn_with_faces(const OpenGL::Run_Draws& draws) {
    lines_stand_ins_ = draws.lines_stand_ins;
    lines_state_after_stand_ins_ = draws.last_line_whole && draws.any_line;
    products_with_lines_once += draws.lines_once;
    lines_colour_ = draws.line_colour;
    lines_coloured_ = draws.any_line;
    lines_stippled_ = draws.any_stipple;
}

// The state the opaque pass leaves after the workers drew its faces.
void IfcRenderer::finish_faces_by_workers(const OpenGL::Run_Draws& draws, int samples) {
    GLint view_framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &view_framebuffer);
    workers_framebuffer_ = view_framebuffer;
    workers_samples_ = samples;

    OpenGL::gl_display_lists().finish_checks_ahead();
    // The state the pass leaves in the view's context.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    if (draws.any_normal) glNormal3f(draws.normal.x, draws.normal.y, draws.normal.z);
    if (draws.any_face_colour)
        glColor4ub(draws.face_colour.red, draws.face_colour.green, draws.face_colour.blue, 255);
    render_->use_program(true);
    workers_stand_ins_ = draws.faces_stand_ins;
    faces_state_after_stand_ins_ = draws.last_face_whole && (draws.any_normal || draws.any_face_colour);
    worker_normal_ = draws.normal;
    worker_face_colour_ = draws.face_colour;
    worker_any_normal_ = draws.any_normal;
    worker_any_face_colour_ = draws.any_face_colour;
    if (!draws.faces_stand_ins) frame.visit_count += static_cast<uint32_t>(drawable_.size());
    workers_lines_pending_ = true;
    ++frames_by_workers;
}

// The lines' stage, at the top of the line pass of a frame whose faces the workers drew: the
// products' lines drawn by the workers over the view's depth as it is now, put together over its
// samples. False (nothing drawn) when the state or the products changed so that the workers
// cannot draw them exactly: the line pass then draws them itself.
bool IfcRenderer::draw_lines_by_workers() {
    workers_drew_lines_ = false;
    // Faces kept for the lines go into the view's framebuffer however this stage ends.
    struct Faces_Put {
        OpenGL::Frame_Workers* workers;
        ~Faces_Put() {
            if (workers) workers->put_pending_faces();
        }
    } const faces_put{workers_.get()};
    // Drawn with the faces: nothing could draw between the two passes.
    if (std::exchange(workers_lines_drawn_, false) && workers_ && frame.pass == 2) {
        workers_drew_lines_ = true;
        ++line_passes_by_workers;
        return true;
    }
    if (!std::exchange(workers_lines_pending_, false) || !workers_ || render_ == nullptr) return false;
    if (frame.pass != 2 || frame_workers == 0) return false;
    OpenGL::Run_Frame run_frame;
    if (!workers_may_draw(run_frame)) return false;
    GLint view_framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &view_framebuffer);
    if (view_framebuffer != workers_framebuffer_ || run_frame.samples != workers_samples_ ||
        run_frame.samples != workers_->samples())
        return false;
    render_->use_line_program();
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (!render_->lean_line_program_in_use() || static_cast<unsigned>(program) != render_->program_in_use())
        return false;
    OpenGL::Run_Draws draws;
    if (!gather_worker_draws(false, run_frame, draws)) return false;
    run_frame.lines = split(draws.lines, static_cast<std::size_t>(workers_->count()));
    run_frame.line_width = 1;
    // With samples the depth copies and the composition run only where the lines can be.
    if (run_frame.samples != 0) OpenGL::reach_of_draws(run_frame, draws.lines);
    // Without samples the faces' picture is kept from their stage unless the frame drew over it.
    const bool view_changed = plugins->draws_between_passes() || workers_stand_ins_;
    if (!workers_->start_lines(run_frame, view_changed) || !workers_->finish_lines(run_frame)) return false;
    lines_stand_ins_ = draws.lines_stand_ins;
    lines_state_after_stand_ins_ = draws.last_line_whole && draws.any_line;
    workers_drew_lines_ = true;
    ++line_passes_by_workers;
    products_with_lines_once += draws.lines_once;
    lines_colour_ = draws.line_colour;
    lines_coloured_ = draws.any_line;
    lines_stippled_ = draws.any_stipple;
    return true;
}

// After the view's context drew the boxes of the products below a pixel: the state the last
// product drawn by the workers leaves when it comes after them.
void IfcRenderer::after_worker_stand_ins(bool lines_pass) {
    if (!lines_pass) {
        if (!faces_state_after_stand_ins_) return;
        if (worker_any_normal_) glNormal3f(worker_normal_.x, worker_normal_.y, worker_normal_.z);
        if (worker_any_face_colour_)
            glColor4ub(worker_face_colour_.red, worker_face_colour_.green, worker_face_colour_.blue, 255);
        return;
    }
    if (lines_state_after_stand_ins_) {
        render_->use_line_program();
        render_->set_line_colour(lines_colour_);
        render_->use_program(false);
    }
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
    if (!lines_stand_ins_) frame.visit_count += static_cast<uint32_t>(drawable_.size());
}
