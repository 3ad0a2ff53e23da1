#include "render/ifc_renderer.h"

#include "core/Kv_localization.h"
#include "core/command_line.h"
#include "core/number_format.h"
#include "core/ui_services.h"
#include "model/core/ifc_placements.h"
#include "model/geometry/ifc_surface_textures.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_spatial.h"
#include "model/product/ifc_tree_node.h"
#include "model/product/product_colouring.h"
#include "render/frame_workers.h"
#include "render/gl_display_lists.h"
#include "render/opengl_control.h"
#include "render/render_context.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The GPU check runs once per process, whatever the number of views.
bool gpu_checked = false;

// Drawing by a software renderer: it works, slowly (its name in the text).
constexpr int message_software_renderer = 65;

// The holds of the warning and the warning that waits for their end (0 for none).
int gpu_warning_holds = 0;
int gpu_warning_waiting = 0;
std::string gpu_warning_renderer;

void show_gpu_warning(int warning, const std::string& renderer_name) {
    // The software renderer's warning names it.
    if (warning == message_software_renderer)
        show_warning(warning, UnicodeString::from_utf8(renderer_name));
    else if (warning != 0)
        show_warning(warning);
}

} // namespace

IfcRenderer::IfcRenderer(QWidget* owner, int samples) : colouring(color_product_by_category) {
    frame_clock_.finish = [] { glFinish(); };
    frame.clock = &frame_clock_;
    selection.host = this;
    control_ = new OpenGL::TOpenGl(samples, owner);
    bind_control();
    frame.check_interval = 1000;
    frame.time_budget = frame_budget_s;
    frame.reset();
}

IfcRenderer::~IfcRenderer() {
    if (workers_) {
        control_->make_current();
        workers_.reset();
    }
    // The products' lists live in the shared context; they go with the model, not with a view.
    delete control_;
}

void IfcRenderer::bind_control() {
    control_->OnRenderReady = [this] { on_gl_ready(); };
    control_->OnPaint = [this] { paint(); };
    control_->OnResize = [this](int w, int h) { resize(w, h); };
    control_->OnMouseMove = [this](unsigned s, int x, int y) { mouse_move(s, x, y); };
    control_->OnMouseLeave = [this] { mouse_leave(); };
    control_->OnMouseDown = [this](Mouse_Button b, unsigned s, int x, int y) { mouse_down(b, s, x, y); };
    control_->OnMouseUp = [this](Mouse_Button b, unsigned s, int x, int y) { mouse_up(b, s, x, y); };
    control_->OnDblClick = [this] { double_click(); };
    control_->OnMouseWheel = [this](unsigned s, int d, int x, int y, bool& h) { mouse_wheel(s, d, x, y, h); };
}

void IfcRenderer::on_gl_ready() {
    render_ = control_->render();
    auto text = [](GLenum name) {
        const char* value = reinterpret_cast<const char*>(glGetString(name));
        return std::string(value ? value : "");
    };
    driver_report = gl_driver_report(text(GL_RENDERER), text(GL_VENDOR), text(GL_VERSION));
    driver_line = gl_driver_line(text(GL_RENDERER), text(GL_VERSION));
    // Products compile their lists through GL from now on, and the decoded texture images become
    // GL textures the first time a list that shows them is compiled.
    display_list_compiler = &OpenGL::gl_display_lists();
    set_texture_upload_enabled(true);
    render_->set_background(view_options.background_top, view_options.background_top,
                            view_options.background_bottom, false);
}

// Version and renderer warnings are shown once per process; "-ignore_GPU" and "-server_side"
// skip them.
void IfcRenderer::check_gpu() {
    if (gpu_checked) return;
    gpu_checked = true;
    // The program's own arguments decide (they may be set apart from the process's, as tests do);
    // the process's are asked as well for hosts that never set them.
    const QStringList arguments = QCoreApplication::arguments();
    if (has_command_line_switch(u"-ignore_GPU") || has_command_line_switch(u"-server_side") ||
        arguments.contains(QStringLiteral("-ignore_GPU")) ||
        arguments.contains(QStringLiteral("-server_side")))
        return;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const std::string renderer_name = renderer ? renderer : "";
    const int warning = gpu_warning(renderer_name, version ? version : "");
    if (warning == 0) return;
    // A modal box here would keep the file named at the start from opening until it is answered.
    if (gpu_warning_holds > 0) {
        gpu_warning_waiting = warning;
        gpu_warning_renderer = renderer_name;
        return;
    }
    show_gpu_warning(warning, renderer_name);
}

void IfcRenderer::hold_gpu_warning() {
    ++gpu_warning_holds;
}

void IfcRenderer::release_gpu_warning(bool show) {
    if (gpu_warning_holds > 0) --gpu_warning_holds;
    if (!show || gpu_warning_holds > 0 || gpu_warning_waiting == 0) return;
    const int warning = std::exchange(gpu_warning_waiting, 0);
    show_gpu_warning(warning, std::exchange(gpu_warning_renderer, std::string()));
}

void IfcRenderer::check_gpu_again() {
    gpu_checked = false;
    gpu_warning_waiting = 0;
}

bool IfcRenderer::software_renderer(const std::string& renderer) {
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer"})
        if (renderer.find(software) != std::string::npos) return true;
    return false;
}

int IfcRenderer::gpu_warning(const std::string& renderer, const std::string& version) {
    if (software_renderer(renderer)) return message_software_renderer;
    int major = 0, minor = 0;
    if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) == 2 &&
        (major < 2 || (major == 2 && minor == 0)))
        return 45;
    return 0;
}

void IfcRenderer::load_projection() {
    prepare_projection(camera, fit_context(), zoom_limits);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    camera.project(render_->aspect());
    glMatrixMode(GL_MODELVIEW);
}

void IfcRenderer::load_camera_matrix() {
    glMatrixMode(GL_MODELVIEW);
    camera.load();
}

OpenGL::Vector3d IfcRenderer::view_origin() const {
    return OpenGL::render_origin_near(camera.scaled_position());
}

void IfcRenderer::load_camera_matrix_at(const OpenGL::Vector3d& origin) {
    glMatrixMode(GL_MODELVIEW);
    camera.load_at(origin);
}

void IfcRenderer::paint() {
    if (!render_) return;
    check_gpu();
    if (first_frame_held_) {
        render_->clear_to_background_colour();
        return;
    }
    if (before_paint_hook) before_paint_hook(*this);
    glViewport(0, 0, std::max(render_->viewport_width(), 2), std::max(render_->viewport_height(), 2));
    camera.apply();
    load_projection();
    if (!draw_scene()) {
        if (on_frame_unfinished)
            on_frame_unfinished();
        else
            control_->update();
    } else if (!frame.restart) {
        update_status();
    }
    if (after_paint_hook) after_paint_hook(*this);
}

void IfcRenderer::resize(int, int) {
    redraw(false);
}

// A restarted frame may show other products or another camera: until it completes, picks draw
// the identification image again.
void IfcRenderer::redraw(bool rebuild) {
    frame.reset();
    identification_done_ = false;
    if (rebuild) draw_order = drawable_;
    control_->update();
}

void IfcRenderer::repaint_now() {
    frame.reset();
    identification_done_ = false;
    control_->repaint();
}

void IfcRenderer::release_first_frame() {
    if (!first_frame_held_) return;
    first_frame_held_ = false;
    if (!control_->isVisible()) return;
    if (render_ == nullptr) {
        repaint_now();
        return;
    }
    // Drawn into the control's buffer and not put on the screen: what the user waits for is the
    // model's frame, which comes next (its update coalesces with the one asked here), and the
    // putting of a whole window's picture on the software driver is a copy of all its pixels.
    control_->make_current();
    render_->set_window_buffer(control_->defaultFramebufferObject());
    frame.reset();
    identification_done_ = false;
    // The samples' resolve is the costliest code the driver makes for this frame; where the model's
    // frame is the workers', the view's context makes it while it waits for their faces' runs
    // there (draw_by_workers), not here, where the open's rest waits for it.
    frame_without_resolve_ = std::exchange(lists_ahead_for_workers_, false) && !render_->resolve_warm();
    paint();
    frame_without_resolve_ = false;
    control_->update();
}

// The first call of a frame clears and draws the background; later calls continue in the main
// framebuffer (or the widget's own buffer, which Qt keeps between paints) on top of what is there.
void IfcRenderer::start_frame(bool fresh) {
    const bool offscreen_buffers = uses_offscreen_framebuffers();
    if (offscreen_buffers) render_->bind_main_framebuffer();
    if (fresh) {
        identification_done_ = false;
        const bool background = !(frame.offscreen && (frame.offscreen_options & offscreen_no_background));
        // Where the background gives every sample its colour, the colour's clear would only be
        // written over: with samples on the software driver a pass over the whole buffer.
        const bool colour_covered =
            background && offscreen_buffers && render_->background_covers_main_framebuffer();
        if (colour_covered && clear_uniform_background && render_->background_is_uniform()) {
            // One colour over every sample: the driver's clear of the colour with the depth is a
            // fill, where the background's quad is a program run for every sample.
            render_->clear_to_uniform_background();
            glClearColor(1, 1, 1, 1);
        } else {
            glClearColor(1, 1, 1, 1);
            glClear(colour_covered ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            if (background) render_->draw_background();
        }
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    render_->load_light_positions();
    load_camera_matrix();
    set_clip_planes(clipping_on());
    if (frame.offscreen && (frame.offscreen_options & offscreen_no_multisampling))
        glDisable(GL_MULTISAMPLE);
    else
        glEnable(GL_MULTISAMPLE);
    glDepthFunc(GL_LESS);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.5f, 0);
}

// After the passes, complete or not: the picture goes to the window, then the marks that belong to
// the window only (orbit centre, progress line, caption) are drawn over it.
void IfcRenderer::finish_frame() {
    glEnable(GL_MULTISAMPLE);
    set_clip_planes(false);
    glDepthMask(GL_TRUE);
    if (uses_offscreen_framebuffers()) {
        if (!frame.offscreen && !frame_without_resolve_) render_->resolve_to_window();
        render_->bind_window_buffer();
        // The picture comes into the window's buffer without its depth (resolve_to_window): the
        // marks over it start from a cleared depth and stencil, not from the last paint's marks
        // that the buffer keeps (TOpenGl keeps it between paints).
        if (!frame.offscreen) glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    glDisable(GL_BLEND);
    render_->use_program(false);
    load_camera_matrix();
    if (frame.offscreen) return;
    draw_orbit_marker();
    draw_hover_overlay();
    draw_measurement_overlay();
    draw_minimap();
    draw_window_marks();
    load_camera_matrix();
}

// The tripod at the orbit centre, a tenth of the eye's distance (three quarters of a unit of the
// orthographic view) divided by three: faint through everything, then solid where it is in front.
void IfcRenderer::draw_orbit_marker() {
    const OpenGL::Vector3d axis = camera.screen_axis();
    const OpenGL::Vector3d eye = camera.position - OpenGL::Vector3d::scaled(camera.centre, camera.scale);
    const double d = eye.dot(axis);
    double length = camera.scale == 0           ? d
                    : camera.field_of_view != 0 ? d / camera.scale / 10
                                                : 0.75 / camera.scale;
    length = std::fabs(length) / 3;
    if (length == 0 || !std::isfinite(length)) return;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Far out (the centre or the eye) the camera and the step to the centre are joined in double
    // precision: GL's single-precision matrix would snap the tripod by up to a quarter metre.
    const OpenGL::Vector3d& c = camera.centre;
    if (OpenGL::is_far_from_origin(c) || !OpenGL::is_zero_vector(view_origin()))
        camera.load_at(c);
    else
        glTranslated(c.x, c.y, c.z);
    glLineWidth(selected_nodes.empty() ? 2.0f : 3.0f);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    render_->draw_axes(length);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    render_->draw_axes(length);
    glLineWidth(1);
    glPopMatrix();
}

// The progress of an unfinished frame along the bottom edge, and the caption in the corner of a
// complete one, in window pixels.
void IfcRenderer::draw_window_marks() {
    const int w = render_->viewport_width(), h = render_->viewport_height();
    Visit_Estimate_Input input;
    input.products = drawable_.size();
    input.opaque_faces = view_options.colours.general_alpha == 255;
    input.edges = view_options.colours.edges != 0;
    input.flattened_views = view_options.flattened_views != 0;
    input.flattened_all_three = view_options.flattened_kind == 5;
    input.slice_mode = view_options.slice_mode();
    input.clipping_with_caps = clipping_on() && view_options.fill_slice != 0;
    const std::size_t estimate = estimate_frame_visits(input);
    const bool progress =
        view_options.progress_line && !drawable_.empty() && estimate != 0 && !frame.is_complete();
    const bool caption = frame.is_complete();
    if (!progress && !caption) return;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, 0, h, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_DEPTH_TEST);
    if (progress) {
        const double done = std::min(1.0, double(frame.visit_count) / double(estimate));
        glColor4ub(37, 76, 134, 255);
        glBegin(GL_LINES);
        glVertex2d(0, 1);
        glVertex2d(w * done, 1);
        glEnd();
    }
    if (caption) {
        glEnable(GL_BLEND);
        glTranslated(w - 6, 6, 0);
        glColor4ub(0, 0, 0, 64);
        render_->draw_text(view_caption(), 18, true);
        glDisable(GL_BLEND);
    }
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_MULTISAMPLE);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// The caption in the corner of the view: the program's name, put together when first asked.
const std::u32string& IfcRenderer::view_caption() {
    static const std::u32string caption = [] {
        std::u32string text;
        for (char c : std::string("Tessaline"))
            text += static_cast<char32_t>(c);
        return text;
    }();
    return caption;
}

// A drag's frame restarts at every call, so it is never continued; the resting frame after it
// is not continued from it either when the two are drawn into different buffers.
bool IfcRenderer::frame_with_one_sample() const {
    return one_sample_while_moving && frame.restart && !frame.offscreen && render_->samples() != 0 &&
           uses_offscreen_framebuffers() && software_driver();
}

bool IfcRenderer::draw_scene() {
    if (!render_) return true;
    const bool one_sample = frame_with_one_sample();
    if (one_sample != render_->one_sample_frame()) frame.reset();
    render_->set_one_sample_frame(one_sample);
    const bool fresh = frame.begin_call(touch_mode);
    start_frame(fresh);
    if (fresh) check_meshes_ahead();
    frame.run_passes(*this);
    // The meshes may change once the call returns (the opaque pass ended the checks already
    // unless the call ended before it); a run for a model being opened goes on.
    OpenGL::gl_display_lists().finish_checks_ahead_after_frame_of(tree_);
    finish_frame();
    frame.end_call(frame_clock_.finish_and_elapsed());
    return frame.frame_done();
}

bool IfcRenderer::uses_offscreen_framebuffers() const {
    return render_ && render_->framebuffers_enabled();
}

// Products of the tree in tree order, leaving out nodes without one and split products.
void IfcRenderer::set_drawable_products(std::vector<Ifc_Product*> products) {
    hover_list.clear();
    hovered = nullptr;
    drawable_ = std::move(products);
    draw_order = drawable_;
    corner_lists_from_ = 0;
    update_model_bounds();
    section_caps_stale = true;
}

void IfcRenderer::tell_model_rank() {
    if (tree_ == nullptr || !on_model_rank) return;
    uint64_t faces = 0;
    std::vector<Mapped_Mesh> shared;
    for (Ifc_Product* p : drawable_) {
        for (const auto& solid : p->solids)
            if (solid) faces += solid->face_count;
        shared.clear();
        // Counted as held: packed faces are not unpacked for their count.
        p->collect_mapped_meshes(shared, true);
        for (const Mapped_Mesh& m : shared)
            if (m.item != nullptr)
                faces += m.item->held_face_count();
            else if (m.mesh != nullptr)
                faces += m.mesh->face_count;
    }
    on_model_rank(rate_complexity(faces), drawable_.size(), load_ms_);
}

void IfcRenderer::note_load_time(double seconds) {
    load_ms_ = seconds > 0 && std::isfinite(seconds) ? std::llround(seconds * 1000) : 0;
}

void IfcRenderer::set_tree(Ifc_Tree* tree) {
    frame.check_interval = 1000;
    // The worker contexts (and the driver's memory they hold) go with the model they drew.
    if (workers_ && control_ != nullptr) {
        control_->make_current();
        release_frame_workers();
    }
    // The next model is weighed for the workers' buffers afresh.
    model_weighed_ = false;
    workers_made_ahead_ = false;
    workers_ahead_untried_ = false;
    if (frame_workers != 0) OpenGL::product_buffers().enabled = false;
    tree_ = tree;
    selection.tree = tree;
    selected_nodes.clear();
    hover_list.clear();
    hovered = nullptr;
    // A model is attached without the planes of the one before, the slice they made, or the point
    // the pointer last rested on in it (a cut mode proposes its next plane there).
    clear_cutting_planes();
    view_options.slice = 0;
    picked_point_on_model_ = false;
    drawable_.clear();
    storeys_.clear();
    scene_min_ = {DBL_MAX, DBL_MAX, DBL_MAX};
    scene_max_ = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    if (tree) {
        for (Smp_Node* n = tree->first(); n != nullptr; n = n->next()) {
            auto* node = static_cast<Ifc_Tree_Node*>(n);
            Ifc_Product* product = node->get_product();
            if (product == nullptr || product->split || product->tree_node != node) continue;
            drawable_.push_back(product);
        }
        update_model_bounds();
        collect_storeys(layer_tree);
        minimap_refit = true;
        section_caps_stale = true;
    }
    draw_order = drawable_;
    if (tree) tell_model_rank();
    // The spread the model was saved with comes back with it; without a model nothing is spread.
    const int32_t none[3] = {0, 0, 0};
    const int32_t* spread = tree ? tree->storey_offsets : none;
    if (tree && on_storey_spread) on_storey_spread(spread[0], spread[1], spread[2]);
    explode_storeys(spread[0] / 100.0, spread[1] / 100.0, spread[2] / 100.0);
    redraw(false);
}

void IfcRenderer::update_model_bounds() {
    scene_min_ = {DBL_MAX, DBL_MAX, DBL_MAX};
    scene_max_ = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (Ifc_Product* p : drawable_) {
        OpenGL::Vector3d lo, hi;
        if (!p->get_mesh_bounds(lo, hi)) continue;
        scene_min_ = {std::min(scene_min_.x, lo.x), std::min(scene_min_.y, lo.y),
                      std::min(scene_min_.z, lo.z)};
        scene_max_ = {std::max(scene_max_.x, hi.x), std::max(scene_max_.y, hi.y),
                      std::max(scene_max_.z, hi.z)};
    }
}

bool IfcRenderer::scene_bounds(OpenGL::Vector3d& min, OpenGL::Vector3d& max) const {
    if (scene_min_.x == DBL_MAX) return false;
    min = scene_min_;
    max = scene_max_;
    return true;
}

void IfcRenderer::clamp_offscreen_size(std::size_t& width, std::size_t& height, int max_width,
                                       int max_height) {
    const std::size_t wmax = static_cast<std::size_t>(std::max(max_width, 2));
    const std::size_t hmax = static_cast<std::size_t>(std::max(max_height, 2));
    width = std::clamp<std::size_t>(width, 2, wmax);
    height = std::clamp<std::size_t>(height, 2, hmax);
}

// One whole frame at the asked size in the off-screen framebuffers, read back top row first.
QImage IfcRenderer::render_offscreen(std::size_t width, std::size_t height, uint32_t options) {
    if (!render_) return QImage();
    control_->make_current();
    GLint max_renderbuffer = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_renderbuffer);
    clamp_offscreen_size(width, height, std::min(render_->max_viewport(0), int(max_renderbuffer)),
                         std::min(render_->max_viewport(1), int(max_renderbuffer)));
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const int view_w = render_->viewport_width(), view_h = render_->viewport_height();
    const bool were_enabled = render_->framebuffers_enabled();
    render_->set_framebuffers_enabled(true);
    if (!render_->recreate_framebuffers(w, h)) {
        render_->recreate_framebuffers(view_w, view_h);
        render_->set_framebuffers_enabled(were_enabled);
        return QImage();
    }
    frame.offscreen = 1;
    frame.offscreen_options = options;
    render_->set_viewport_size(w, h);
    glViewport(0, 0, w, h);
    camera.apply();
    load_projection();
    frame.reset();
    if (before_paint_hook) before_paint_hook(*this);
    draw_scene();
    if (after_paint_hook) after_paint_hook(*this);
    glFinish();
    frame.offscreen = 0;
    frame.offscreen_options = 0;
    QImage image(w, h, QImage::Format_RGBA8888);
    render_->resolve_main();
    render_->bind_read_framebuffer();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Rows come bottom first; the image wants the top row first.
    std::vector<unsigned char> rows(std::size_t(w) * std::size_t(h) * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    for (int r = 0; r < h; ++r)
        std::memcpy(image.scanLine(h - 1 - r), rows.data() + std::size_t(r) * std::size_t(w) * 4,
                    std::size_t(w) * 4);
    render_->bind_window_buffer();
    render_->set_viewport_size(view_w, view_h);
    render_->recreate_framebuffers(view_w, view_h);
    render_->set_framebuffers_enabled(were_enabled && render_->framebuffers_enabled());
    glViewport(0, 0, view_w, view_h);
    redraw(false);
    return image.convertToFormat(QImage::Format_RGB32);
}

namespace {

constexpr int16_t building_storey = 88;

void grow_storey(Storey& storey, Ifc_Product* p) {
    OpenGL::Vector3d lo, hi;
    if (p == nullptr || !p->get_mesh_bounds(lo, hi)) return;
    storey.min = {std::min(storey.min.x, lo.x), std::min(storey.min.y, lo.y), std::min(storey.min.z, lo.z)};
    storey.max = {std::max(storey.max.x, hi.x), std::max(storey.max.y, hi.y), std::max(storey.max.z, hi.z)};
}

// The length scale of the project above a node (1 when there is none).
double length_scale_above(Smp_Node* node) {
    for (Smp_Node* up = node; up != nullptr; up = up->parent()) {
        const auto* project = dynamic_cast<const Ifc_Project*>(static_cast<Ifc_Tree_Node*>(up)->entity);
        if (project != nullptr) return project->length_scale > 0 ? project->length_scale : 1.0;
    }
    return 1.0;
}

// The file gives the elevation in its own length unit; the view compares it with model heights.
// It counts from the building's 0.00, where the placement the storey is placed relative to stands:
// an export whose site stands at a survey height puts its ground floor there at elevation 0.
void read_elevation(Storey& storey) {
    if (auto* entity = dynamic_cast<Ifc_Building_Storey*>(storey.node ? storey.node->entity : nullptr)) {
        const double scale = length_scale_above(storey.node);
        storey.has_elevation = entity->has_elevation;
        storey.elevation = entity->storey_elevation * scale;
        Ifc_Object_Placement* base =
            entity->ObjectPlacement ? entity->ObjectPlacement->PlacementRelTo : nullptr;
        if (base != nullptr) {
            OpenGL::Matrix chain;
            base->get_matrix(chain);
            storey.base_z = chain.transformed_point({0, 0, 0}).z * scale;
        }
    }
}

// Calls visit for every node strictly below from, in pre-order.
template <typename Visit> void for_each_below(Smp_Node* from, Visit visit) {
    Smp_Node* end = from->next_sibling();
    for (Smp_Node* up = from; end == nullptr && up != nullptr; up = up->parent())
        end = up->next_sibling();
    for (Smp_Node* m = from->next(); m != nullptr && m != end; m = m->next())
        visit(m);
}

} // namespace

// The storeys of the layer view, each with the mesh box of the products below its node; storeys
// without products below are left out. Merged storeys of several files are one node there, so
// they move together when the storeys are spread.
void IfcRenderer::collect_storeys(Lay_Tree* layers) {
    storeys_.clear();
    if (!tree_) return;
    if (layers != nullptr && layers->storeys_root != nullptr) {
        for_each_below(layers->storeys_root, [&](Smp_Node* n) {
            auto* lay = static_cast<Lay_Tree_Node*>(n);
            if (lay->tree_node == nullptr || lay->tree_node->type_code != building_storey) return;
            Storey storey;
            storey.node = lay->tree_node;
            storey.layer = lay;
            read_elevation(storey);
            for_each_below(lay, [&](Smp_Node* m) {
                Ifc_Tree_Node* shown = static_cast<Lay_Tree_Node*>(m)->tree_node;
                grow_storey(storey, shown ? shown->get_product() : nullptr);
            });
            if (storey.min.x != DBL_MAX) storeys_.insert(storey);
        });
        return;
    }
    for (Smp_Node* n = tree_->first(); n != nullptr; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        if (node->type_code != building_storey) continue;
        Storey storey;
        storey.node = node;
        read_elevation(storey);
        for_each_below(
            node, [&](Smp_Node* m) { grow_storey(storey, static_cast<Ifc_Tree_Node*>(m)->get_product()); });
        if (storey.min.x != DBL_MAX) storeys_.insert(storey);
    }
}

void IfcRenderer::explode_storeys(double fx, double fy, double fz) {
    if (scene_min_.x == DBL_MAX) return;
    std::vector<const Storey*> ascending;
    for (const Storey& s : storeys_)
        ascending.push_back(&s);
    const std::vector<OpenGL::Vector3d> offsets =
        storey_explode_offsets(ascending, scene_min_.z, scene_max_.z - scene_min_.z, fx, fy, fz);
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        const Storey& s = *ascending[i];
        const float elevation = static_cast<float>(s.has_elevation ? s.elevation : s.min.z);
        auto move = [&](Ifc_Product* p) {
            if (p == nullptr) return;
            p->offset = offsets[i];
            p->update_offset_matrix();
            p->storey_elevation = elevation;
        };
        if (s.layer != nullptr)
            for_each_below(s.layer, [&](Smp_Node* m) {
                Ifc_Tree_Node* shown = static_cast<Lay_Tree_Node*>(m)->tree_node;
                move(shown ? shown->get_product() : nullptr);
            });
        else if (s.node != nullptr)
            for_each_below(s.node, [&](Smp_Node* m) { move(static_cast<Ifc_Tree_Node*>(m)->get_product()); });
    }
    selection.reset_selection_extent();
}

void IfcRenderer::set_openings_as_objects(bool on) {
    view_options.openings_as_objects = on ? 1 : 0;
    set_openings_as_normal_objects(on);
}

void IfcRenderer::apply_view_options() {
    ::apply_view_options(drawable_, view_options, alpha_map, alpha_state, colouring);
}

std::string IfcRenderer::draw_time_text(double seconds, bool shaders) {
    char text[64];
    std::snprintf(text, sizeof text, shaders ? "%.2f s" : "%.2f", seconds);
    return std::string(text).substr(0, 15);
}

// Rounding adds one half and truncates, so that 999.6 m shows as "1000 m" and 1000.4 m as "1 km".
UnicodeString IfcRenderer::selection_range_text(double d) {
    auto rounded = [](double x) { return std::floor(x + 0.5); };
    if (d >= 1000)
        return UnicodeString(format_decimals_trimmed(rounded(d / 1000), 1, 0)) + u" " +
               kv_translate("txt_km", u"km");
    if (d >= 1)
        return UnicodeString::from_utf8(format_fixed(rounded(d), 0, false, false)) + u" " +
               kv_translate("txt_m", u"m");
    if (d >= 0.01)
        return UnicodeString::from_utf8(format_fixed(rounded(100 * d), 0, false, false)) + u" " +
               kv_translate("txt_cm", u"cm");
    return UnicodeString::from_utf8(format_fixed(rounded(1000 * d), 0, false, false)) + u" " +
           kv_translate("txt_mm", u"mm");
}

void IfcRenderer::update_status() {
    if (on_status) {
        const UnicodeString range = selected_nodes.empty()
                                        ? UnicodeString()
                                        : selection_range_text(selection.selection_extent_size());
        on_status(draw_time_text(frame.last_frame_time, render_ && render_->shaders_available()), range);
    }
    if (frame.model_loaded_pending) {
        frame.model_loaded_pending = 0;
        plugins->notify_model_load();
    }
}

// F / 20000 below 20000 faces, else log2(F / 10000), cut to tenths.
double IfcRenderer::rate_complexity(uint64_t faces) {
    const double f = static_cast<double>(faces);
    const double rating = f < 20000 ? f / 20000 : std::log2(f / 10000);
    return std::trunc(rating * 10) / 10;
}
