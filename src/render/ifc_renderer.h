// IfcRenderer: the 3D view of one model. It owns the OpenGL control it draws on, holds what the
// drawing passes and the interaction need (drawable products, draw order, cameras, view options,
// the progressive frame's state, selection, storeys) and receives the control's events.
#pragma once

#include "geometry/math_types.h"
#include "platform/unicode_string.h"
#include "render/central_cam.h"
#include "render/cut_preview.h"
#include "render/fit_view.h"
#include "render/frame_state.h"
#include "render/measure_labels.h"
#include "render/mouse_input.h"
#include "render/record_matrix.h"
#include "render/storey_explode.h"
#include "render/storey_minimap.h"
#include "render/view_options.h"
#include "render/view_plugins.h"
#include "render/view_selection.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class Ifc_Product;
class Measurement;
class Renderer_Navigation;
class Ifc_Tree;
class Ifc_Tree_Node;
class Lay_Tree;
class QImage;
class QWidget;

namespace OpenGL {
class TOpenGl;
class Render;
class Frame_Workers;
struct Run_Frame;
struct Run_Draws;
class Screen_Extent_Test;
enum class Screen_Extent : unsigned char;
} // namespace OpenGL

class IfcRenderer : public Frame_Passes, public View_Selection_Host {
public:
    // owner: the widget the view's control is placed in (may be null); samples: multisampling.
    IfcRenderer(QWidget* owner, int samples);
    ~IfcRenderer() override;
    IfcRenderer(const IfcRenderer&) = delete;
    IfcRenderer& operator=(const IfcRenderer&) = delete;

    // ---- the paint entry, frame and passes (GL side) ----
    virtual void paint();
    virtual void resize(int width, int height);
    // Draws passes until the budget is spent; true when the frame is complete or restarting.
    bool draw_scene();
    // Paints the control at once (a whole frame when the budget allows).
    void repaint_now();
    // Until release_first_frame(), the control's paints only clear it to the background's colour:
    // the driver's programs for the frame (the background, the samples' resolve, the texts) are
    // then compiled by the frame that release_first_frame() draws, not before. The window holds the
    // first frame while it opens the file named at the start, and releases it when the load is
    // over, so that the compiling of those programs overlaps the thread compiling the model's lists.
    void hold_first_frame() { first_frame_held_ = true; }
    bool first_frame_held() const { return first_frame_held_; }
    // Ends the hold and draws the frame at once into the control's buffer (when the control shows)
    // without putting it on the screen, then asks for the control's paint; nothing when not held.
    void release_first_frame();
    // Called when a frame was left unfinished; the host repaints so that it continues. The
    // default schedules an update of the control.
    std::function<void()> on_frame_unfinished;
    // Restarts the progressive draw and schedules a repaint; a plain update() continues it.
    void redraw(bool rebuild = true) override;
    OpenGL::TOpenGl* control() const { return control_; }
    OpenGL::Render* render() const { return render_; }

    // ---- model, storeys, screenshots ----
    // Attaches a model tree (null detaches): rebuilds the drawable products and the storeys, and
    // tells the main window the model's rating with the load time last noted.
    void set_tree(Ifc_Tree* tree);
    // How long the load of the model about to be attached took (0: not known); kept for the
    // attaches after it (a revision added, a tree rebuilt) until the next load notes its own.
    void note_load_time(double seconds);
    // Tells the main window the attached model's rating, product count and noted load time.
    void tell_model_rank();
    // A model whose load has just ended has its products' lists begun on the compiling thread
    // while the open goes on (from the view's first frame, which takes them); its meshes must
    // stay as they are until that frame or end_lists_ahead(model), which the paths that change
    // or free them call. Nothing while the view has no context or does not show.
    void begin_lists_ahead(Ifc_Tree& model);
    static void end_lists_ahead(const Ifc_Tree* model);
    // The worker contexts of the attached model's first frame made now, when that frame as the
    // view stands would make them (its products in view weigh enough): their contexts, programs
    // and warm-up frame on their own threads then run beside what comes before the frame, and it
    // takes them (or lets them go when it turns out not theirs). Once a model, as the frame's own.
    void make_workers_ahead();
    Ifc_Tree* tree() const { return tree_; }
    // Draws one whole frame of width x height off screen, sizes clamped to the GL limits (at
    // least 2). Empty when the view has no context or no framebuffers.
    QImage render_offscreen(std::size_t width, std::size_t height, uint32_t options = 0);
    // The size a request is drawn at: each side clamped to 2 .. the GL limit.
    static void clamp_offscreen_size(std::size_t& width, std::size_t& height, int max_width, int max_height);
    // The RGB bytes of the viewport, 3 per pixel, rows bottom first, from the window buffer or the
    // off-screen main picture; false when nothing could be read.
    bool read_viewport_pixels(std::vector<uint8_t>& rgb, bool from_offscreen);
    // The viewport as a 24-bit picture, top row first; null when nothing could be read.
    QImage viewport_to_bitmap();
    // A PNG-ready picture of the view: 0 asks for the view's size, larger sizes are clamped to it.
    QImage save_screenshot_png(std::size_t width, std::size_t height);
    const std::vector<Ifc_Product*>& drawable_products() const { return drawable_; }
    // Shows exactly these products of a tree the view does not own (the comparison window draws
    // the open model's products); the draw order follows the list.
    void set_drawable_products(std::vector<Ifc_Product*> products);
    // Makes the product's lists again when they were released, coloured by the view options; the
    // GL context must be current (the comparison window calls it from its before-paint hook, so that
    // its own colours are not replaced when the frame makes the lists).
    void prepare_product(Ifc_Product& product);
    // Background scheme 0 to 4 (white, blue to white, blue-white-green, grey, dark).
    void set_colour_scheme(int index);
    int colour_scheme = 0;
    // Fits the camera to the placed boxes of the shown products (openings left out).
    void zoom_to_products();
    bool products_box(OpenGL::Vector3d& min, OpenGL::Vector3d& max) const;
    const std::multiset<Storey>& storeys() const { return storeys_; }
    // The storeys of the layer view's storeys root (merged across the loaded files); without a
    // layer view, those of the model tree.
    void collect_storeys(Lay_Tree* layers);
    // The main window's layer view, the source of the storeys; may be null.
    Lay_Tree* layer_tree = nullptr;
    // Spreads the storeys apart by the factors (1 = one storey's extent); each product below a
    // storey gets the storey's offset as its offset and the storey's elevation. Nothing while the
    // model has no mesh bounds.
    void explode_storeys(double fx, double fy, double fz);
    // The main window's storey spread sliders (percent), told when a tree is attached.
    std::function<void(int x, int y, int z)> on_storey_spread;
    // The box of the drawable products' meshes; false while there is none.
    bool scene_bounds(OpenGL::Vector3d& min, OpenGL::Vector3d& max) const;
    // The warning a GL context deserves: 65 for a software renderer, 45 for a version below 2.1,
    // 0 for none (a version that does not read as two numbers gives none).
    static int gpu_warning(const std::string& renderer, const std::string& version);
    // Whether the renderer sets triangles up on the processors (Mesa's software renderers).
    static bool software_renderer(const std::string& renderer);
    // While a hold lasts (the window opening the file named at its start), the driver's warning a
    // paint finds waits: it is shown when the last hold ends, not in front of the open. One count for
    // the process, as the check is.
    static void hold_gpu_warning();
    // Ends a hold; the last one shows a warning that waited (show false: keeps it waiting).
    static void release_gpu_warning(bool show = true);
    // The check made again by the next paint (for tests: the process checks once).
    static void check_gpu_again();
    // The rating of a model by its face count: F / 20000 below 20000 faces, else log2(F / 10000),
    // truncated to tenths.
    static double rate_complexity(uint64_t faces);
    // The main window's model rating: the rating of the drawable products' faces, their count and
    // the milliseconds from the renderer's start to the model's arrival; told when a model is
    // attached.
    std::function<void(double rating, uint64_t products, long long loading_ms)> on_model_rank;
    // The status bar's draw-time text: "%.2f s" with shaders, "%.2f" without (at most 15 characters).
    static std::string draw_time_text(double seconds, bool shaders);
    // The caption drawn in the corner of a complete frame.
    static const std::u32string& view_caption();
    // The status bar's size of the selection from its box diagonal: km, m, cm or mm, rounded.
    static UnicodeString selection_range_text(double diagonal);
    // The main window's status bar; called after every complete frame that is not restarting.
    std::function<void(const std::string& draw_time, const UnicodeString& range)> on_status;

    // ---- picking (GL side) ----
    // The identification index at a pixel in GL window coordinates (y from the bottom);
    // 0xFFFFFFFF outside the viewport.
    uint32_t read_pick_index(int x, int y);
    // The product under a client pixel (y from the top), or null; sets the picked point.
    Ifc_Product* pick_at_pixel(int x, int y, Mouse_Button button, unsigned shift, bool hover);
    // Renders the identification image when the frame in progress has not drawn it yet.
    void refresh_identification();
    // Whether the identification image of the frame on screen is drawn whole (a complete frame
    // leaves it to the idle time after it, which draws it tile by tile; a pick before draws the
    // pixels around its point at once).
    bool identification_ready() const { return identification_done_; }
    // Whether the product takes part in the identification image.
    bool is_pickable(const Ifc_Product& product) const;
    // The product whose identification index is i, or null (background, plug-in items).
    Ifc_Product* product_of_index(uint32_t index) const;
    const OpenGL::Vector3d& picked_point() const { return picked_point_; }
    // The product the last click (not a hover) picked and the point picked there, for the
    // plug-ins' click position; the main window lets go of it with the model.
    Ifc_Product* last_click_product = nullptr;
    OpenGL::Vector3d last_click_point{0, 0, 0};
    // Sets the picked point (and unless hovering the orbit centre) from the depth at a pixel in
    // GL window coordinates; nothing where nothing was drawn.
    void unproject_pixel(int x, int y, bool hover);

    // ---- mouse and navigation (headless side) ----
    virtual void mouse_move(unsigned shift, int x, int y);
    virtual void mouse_leave();
    virtual void mouse_down(Mouse_Button button, unsigned shift, int x, int y);
    virtual void mouse_up(Mouse_Button button, unsigned shift, int x, int y);
    void double_click();
    // The wheel hook when one is set (the comparison window); otherwise not handled: the main
    // window zooms by calling wheel_zoom.
    void mouse_wheel(unsigned shift, int delta, int x, int y, bool& handled);
    std::function<void(unsigned shift, int delta, int x, int y, bool& handled)> wheel_hook;
    // One zoom step about the pivot: positive steps move away, negative closer.
    void wheel_zoom(int steps, int x, int y, bool half, bool repick);
    // The navigation behind the handlers, made on first use (shared_ptr: its type stays incomplete here).
    Renderer_Navigation& navigation();
    std::shared_ptr<Renderer_Navigation> navigation_;

    // ---- selection, visibility, fit (headless side) ----
    // (r2 adds its operations here)

    // The setting touch_mode: shorter budgets while the view moves (1/16 s and 1/12 s).
    bool touch_mode = false;
    CentralCam camera;
    CentralCam minimap_camera;
    CentralCam drag_camera;
    // The point near the eye that drawing in model coordinates (clip planes, measurements, the
    // plug-ins' marks) is given relative to: zero while the eye is near the coordinates' origin
    // (see OpenGL::own_render_origin_beyond).
    OpenGL::Vector3d view_origin() const;
    // Loads the camera's modelview stepped to origin, joined in double precision. GUI thread,
    // context current.
    void load_camera_matrix_at(const OpenGL::Vector3d& origin);
    // The origin the plug-ins' marks of the running drawing step are given relative to: the view's
    // origin in the phases of the frame, the flattened views (under their own cameras) and the
    // identification image, zero between them.
    OpenGL::Vector3d plugin_marks_origin{0, 0, 0};
    ViewOptions view_options;
    Frame_State frame;
    std::vector<Ifc_Product*> draw_order;
    std::unordered_set<Ifc_Tree_Node*> selected_nodes;
    std::vector<Ifc_Product*> hover_list;
    Ifc_Product* hovered = nullptr;
    int detail_size = 10;
    // The per-product colouring of the view options (by category and state until the main window
    // sets another).
    Product_Colouring colouring = nullptr;
    Product_Alpha_Map alpha_map;
    Alpha_Shift_State alpha_state;
    // Openings drawn, picked and ticked in the trees like other objects, or not: the view's
    // option together with the setting and the tree nodes' rule.
    void set_openings_as_objects(bool on);
    // Colours every drawable product by the view options (alpha from the node flags); the caller
    // redraws afterwards.
    void apply_view_options() override;
    // The anchors of the flattened views from the shown model's box.
    void update_scene_extent() override;
    CentralCam* view_camera() override { return &camera; }
    void fit_box(const OpenGL::Vector3d& min, const OpenGL::Vector3d& max, int margin) override;
    // What fitting and the projection need of this view.
    Fit_View_Context fit_context() const;
    Zoom_Limits zoom_limits;
    // The selection, visibility and transparency operations on the attached tree.
    View_Selection selection{selected_nodes, view_options};
    std::function<void(IfcRenderer&)> before_paint_hook;
    std::function<void(IfcRenderer&)> after_paint_hook;

    // Off: every product is drawn from its lists, also outside the view and below a pixel (for
    // comparing pictures and timings).
    bool skip_unseen_detail = true;
    // Off: the line pass draws the boxes of products below a pixel one at a time, each under its
    // own matrix, instead of in batches (for comparing pictures and timings).
    bool batch_box_edges = true;
    // Off: a background of one colour is drawn as a gradient is, by its quad over every sample,
    // where it is otherwise cleared to (for comparing pictures and timings).
    bool clear_uniform_background = true;
    // While the user drags the view, a driver that rasterizes on the processors draws its
    // restarting frames with one sample a pixel, into the single-sample copy of the picture (the
    // samples' clears, fill and resolve are most of such a frame there); the resting frame after
    // the release is drawn afresh with the view's samples. Off: the drag's frames take the samples
    // too (for comparing pictures and timings). Nothing changes without samples.
    bool one_sample_while_moving = true;
    // Off: the opaque pass draws the boxes of products below a pixel one at a time too.
    bool batch_box_faces = true;
    // Off: the batches of box faces keep the boxes that cover no pixel's centre too.
    bool leave_out_unlit_boxes = true;
    // Off: the opaque pass and the identification image draw the back faces of closed meshes too
    // (for comparing pictures and timings); on, they cull them where the product is seen from
    // outside and nothing cuts it.
    bool cull_closed_back_faces = true;
    // Off: the identification image and the transparent faces are drawn from the face lists, as
    // the corner lists draw them (for comparing the two).
    bool use_corner_lists = true;
    // Off: the product lines pass draws every line list as it is, also with samples, where products
    // wholly in view otherwise take their lists of each segment once (for comparing the two).
    bool sample_line_lists = true;
    // Off: the lists of each segment once are drawn whole; on, where a closed mesh's back faces are
    // culled, the groups of its segments whose two faces turn away from the eye are left out
    // (they lie behind its front faces; OpenGL::group_segments_by_faces).
    bool turned_away_lines_out = true;
    // Line draws of a list of each segment once that left out its groups turned away, and the
    // groups and segment ends the view's context left out of the ends those draws list.
    uint64_t lines_drawn_turning_away = 0;
    uint64_t line_groups_turned_away = 0;
    uint64_t line_ends_turned_away = 0, line_ends_turning_away = 0;
    // Identification images drawn whole (the tiles of one image count once), and the pixels around
    // a pick point drawn before the image was whole, for tests and benchmarks.
    uint32_t identification_draws = 0;
    uint32_t identification_region_draws = 0;
    // Tiles of the identification image the idle time has drawn, for tests.
    uint32_t identification_tile_draws = 0;
    // The time one idle event may spend on the identification image's tiles (one tile at least).
    double idle_identification_budget_s = 0.012;
    // Boxes of products below a pixel the opaque pass left out for covering no pixel's centre.
    uint64_t unlit_boxes_left_out = 0;
    // Products whose lines the product lines pass drew from the lists of each segment once.
    uint64_t products_with_lines_once = 0;
    // Worker contexts that draw the opaque products and their lines of a complete frame, each a
    // run of the draw order, put together to the same pixels (sample by sample with samples):
    // -1 as many as automatic_frame_workers gives, 0 the view's own context draws every frame, else
    // that many (at most four). Frames they cannot draw exactly are drawn as without them, and so
    // are frames with fewer than frame_workers_from triangle corners and line ends to set up.
    int frame_workers = -1;
    uint64_t frame_workers_from = 4000000;
    static int automatic_frame_workers(int samples);
    bool has_frame_workers() const { return workers_ != nullptr; }
    // Frames whose opaque products and lines the workers drew.
    uint64_t frames_by_workers = 0;
    // Of those, frames whose lines the workers drew too (after the plug-ins' phase between).
    uint64_t line_passes_by_workers = 0;
    // When nothing draws between the two passes, the workers draw the lines of their runs right
    // after the faces (one stage, one composition, with samples as without); false: two stages as
    // with something drawn between.
    bool faces_with_lines = true;
    // Of the frames by workers, those whose lines were drawn in the faces' stage.
    uint64_t frames_with_lines_in_faces_stage = 0;
    // Times the workers were made at a model's first frame before its draws were gathered (its
    // products in view weigh enough), whether that frame was theirs after all or not.
    uint64_t workers_made_ahead = 0;
    // The workers while there are any (their last frame's stage times).
    const OpenGL::Frame_Workers* frame_workers_in_use() const { return workers_.get(); }
    void release_frame_workers();
    // The plug-in container; the silent default until the main window attaches one.
    View_Plugins* plugins = &no_view_plugins();
    // The popup menu shown by a right click on a product (not by a right drag); not owned.
    class QMenu* popup_menu = nullptr;

    // ---- passes of the frame ----
    bool opaque_products() override;
    bool section_caps(uint32_t plane) override { return draw_section_caps(plane); }
    bool product_lines() override;
    bool section_lines() override;
    bool ground_grid() override;
    bool selected_lines_in_slice() override;
    bool flattened_view(int kind) override;
    bool slice_ghost() override;
    uint32_t cutting_plane_count() const override {
        return static_cast<uint32_t>(view_options.cutting_planes.size());
    }
    bool slice_mode() const override { return view_options.slice_mode(); }
    void overlay() override;
    bool transparent_products() override;
    bool selected_lines_through() override;
    void identification_image() override;
    void plugin_phase(int phase) override;
    bool uses_offscreen_framebuffers() const override;
    // Draws the identification image of the pickable products; off_screen: the whole view, else
    // only the 3 x 3 pixels around (x, y) (GL window coordinates).
    void draw_identification_pass(bool off_screen, int x, int y);
    // The ground grid's lines as the last grid pass drew them, and its height.
    const std::vector<double>& grid_x_lines() const { return grid_x_; }
    const std::vector<double>& grid_y_lines() const { return grid_y_; }
    double grid_elevation() const { return grid_z_; }
    // The cell a double click on the grid zoomed to (indexes of its lower lines), -1 for none.
    int grid_cell_x = -1, grid_cell_y = -1;
    // The flattening cameras that pass 6 + pass_kind draws with (none when it draws nothing).
    std::vector<CentralCam> flattening_cameras(int pass_kind) const;

    // ---- section caps ----
    // The setting fast_fill: caps by the stencil buffer in one colour, else the products' filled
    // caps in their own colours.
    bool fast_fill = false;
    // Set by the cutting-plane commands; the filled caps are rebuilt at the next pass 1. A change
    // of the planes themselves is noticed as well.
    bool section_caps_stale = true;
    // Pass 1 for one plane: true when its caps are done (or there is nothing to do), false when the
    // budget ran out (the next slice starts the plane again).
    bool draw_section_caps(uint32_t plane);
    // The filled caps of every product that takes part, for the current planes.
    void rebuild_section_caps();
    // The section lines of every product for the current planes, coloured by the view options.
    void recalc_cross_sections();
    // The unit square at z 0 under the plane's square matrix; nothing without a model box.
    void draw_plane_square(const OpenGL::Vector3d& normal, const OpenGL::Vector3d& point);
    // Multiplies the plane's square matrix onto the modelview: the square then spans the model's
    // box in the plane. False (and nothing multiplied) without a model box.
    // Multiplies GL's matrix by the plane's square's (given less origin, the view's origin the
    // matrix was stepped to).
    bool load_plane_matrix(const OpenGL::Vector3d& normal, const OpenGL::Vector3d& point,
                           const OpenGL::Vector3d& origin = OpenGL::Vector3d(0, 0, 0));

    // ---- storey minimap ----
    Minimap_Settings minimap;
    // The main window's view-mode flag and whether it shows the minimap's area.
    bool minimap_view_mode = false;
    bool minimap_area_shown = true;
    // Set when a model tree is attached: the plan camera is fitted again.
    bool minimap_refit = true;
    // With a perspective view, the plan shows this square radius around the eye (0: the model).
    double minimap_follow_radius = 0;
    double minimap_marker_radius = 0;
    std::u32string minimap_caption;
    // Drawn over a corner of the view after the passes (see Minimap_Settings).
    void draw_minimap();
    bool minimap_shown() const;
    // The storey the minimap shows; from_selection when the selection's storey decided it.
    const Storey* minimap_shown_storey(bool& from_selection) const;
    double minimap_eye_height() const;
    // The plan camera of the minimap (refitted when asked), for a square of minimap.size pixels.
    CentralCam minimap_plan_camera();
    // The plan direction the eye looks in, degrees from +x.
    double minimap_heading_degrees() const;

    // ---- measurement: clicks and hovers of the measurement modes, their drawing and labels ----
    // The measurement members, made on first use (shared_ptr: the type stays incomplete here).
    Measurement& measurement();
    std::shared_ptr<Measurement> measurement_;
    // A click (kind 1, or 3 with Ctrl) or hover of the navigation on the hovered product: in a
    // measurement or cut mode it goes to the measurement; false leaves an ordinary selection
    // click to the caller.
    bool measure_hit(int kind, bool measure, bool hover, Ifc_Product* hovered_product);
    // The main window's read-out after each measuring click (its after-mouse handler).
    std::function<void(IfcRenderer&)> after_mouse;
    // Empties segments, areas, measured products and the polygon; the caller redraws.
    void clear_measurement();
    // What the labels show of the main window's result, and the label settings used without
    // main_config.
    Measure_Label_Values measure_values;
    Measure_Label_Settings measure_label_defaults;
    Measure_Label_Settings label_settings();
    double label_height(const OpenGL::Vector3d& at, double factor);
    // flat: a flattened view's camera, null in the view itself.
    void draw_measurement(const CentralCam* flat);
    void draw_measurement_path(bool lines_only, const OpenGL::Vector3d& origin);
    void draw_measurement_hover(const CentralCam* flat);
    void draw_measurement_labels(bool hover);
    void measurement_labels() override;
    // Over the frame in a measurement or cut mode: the hover preview and its labels.
    void draw_measurement_overlay();
    // The plane a click in a cut mode would create, kept between frames.
    Cut_Preview cut_preview;
    void draw_cut_preview();
    // The plane a click picked while planes are not made at the click (the automatic plane
    // creation of the view options off): drawn in the cut mode until it is added or dropped.
    Cut_Preview pending_cut;
    bool has_pending_cut = false;
    void draw_plane_proposal(const Cut_Preview& c);
    // The plane a click at the pixel would create in the cut mode, worked out there and then (the
    // hovered product and the hover areas and segments become those of the pixel); empty outside a
    // cut mode or off the model.
    Cut_Preview cut_preview_at(int x, int y);
    // ---- cutting planes, split and merge ----
    // Adds a plane (named "A" to "Z" in turn by the counter) and makes it current; false, and
    // nothing added, while every GL clip plane is taken (view_options.clip_plane_count, six).
    bool add_cutting_plane(const OpenGL::Vector3d& normal, const OpenGL::Vector3d& point,
                           double offset = 1e-4);
    // The same for a freely placed plane (on a picked face or edge): anchored at the point, it is
    // measured and stepped along its own normal from there.
    bool add_anchored_cutting_plane(const OpenGL::Vector3d& normal, const OpenGL::Vector3d& point);
    // The current plane's anchor is marked (a point, and a line to the plane's point) while the
    // plane offsets are shown; drawn with the labels, in the current matrix.
    bool plane_anchor_shown() const;
    void draw_plane_anchor(const OpenGL::Vector3d& origin);
    // Every plane goes; the name counter and the current index start again at 0.
    void clear_cutting_planes();
    // The current plane goes; the index stays (naming the next plane) or falls to the last one,
    // -1 when none is left, which also restarts the name counter. False without a current plane.
    bool remove_current_plane();
    // The current plane keeps the other side (normal and offset negated). False without one.
    bool flip_current_plane();
    // Counts the names of new planes; shared by every way a plane is made.
    uint32_t plane_name_counter = 0;
    // The drawable list again from the tree (products without a node of their own or split left
    // out), the draw order sorted by depth, the model's bounds.
    void rebuild_product_list();
    // Splits the selected products by the cutting planes / merges the selected split products;
    // the caller rebuilds the product list. Merging empties the undo history when one of its
    // entries names a part it deletes.
    void split_selected();
    void merge_selected();
    // Turns the view by degrees about the vertical through the orbit centre; animated, in
    // repainted steps while the last frame took at most 0.1 s.
    void animate_rotation(double degrees, bool animated);

    // ---- annotation texts ----
    // The product's text objects, under the current product matrix (pass 2).
    void draw_product_texts(Ifc_Product& product);
    // The text flat at the point: its baseline along the direction, the normal out of its face,
    // each font unit times scale; in the current colour.
    void draw_text_on_plane(const std::string& text, const OpenGL::Vector3d& point,
                            const OpenGL::Vector3d& direction, const OpenGL::Vector3d& normal, double scale);

    // ---- coordinate origin ----
    // Where coordinates, plane offsets and their labels are measured from (model metres).
    OpenGL::Vector3d& coordinate_origin() { return measure_label_defaults.origin; }
    const OpenGL::Vector3d& coordinate_origin() const { return measure_label_defaults.origin; }
    // The shift the model's origin is to make at the next regeneration (model metres).
    OpenGL::Vector3d origin_shift{0, 0, 0};

private:
    // The product the passes loaded last (load_product_matrix) and the modelview it was loaded
    // under.
    OpenGL::Product_Modelview product_modelview_;
    bool first_frame_held_ = false;
    // The lists made ahead for the next frame come with the workers' buffers: that frame is the
    // workers', and the view's context waits for their faces' runs in it.
    bool lists_ahead_for_workers_ = false;
    // The held frame drawn without its resolve into the window's buffer (not put on the screen).
    bool frame_without_resolve_ = false;
    void bind_control();
    void on_gl_ready();
    void start_frame(bool fresh);
    void finish_frame();
    void load_projection();
    void load_camera_matrix();
    // Loads the camera's (or the given) modelview times the product's offset and keeps both for
    // the records drawn from an origin of their own (OpenGL::Record_Matrix).
    void load_product_matrix(const Ifc_Product& product);
    void load_product_matrix_under(const double modelview[16], const Ifc_Product& product);
    // The list the unlit passes draw a record's faces from: its corner list unless turned off.
    // The record's corner list (compiled now when it is still to be made), or its face list.
    unsigned unlit_face_list(Render_Record& r) const;
    void check_meshes_ahead();
    // The view's frustum and pixel size test under the view camera.
    OpenGL::Screen_Extent_Test extent_test() const;
    // Outside the view, below a pixel, or visible; products whose pictures reach past their mesh
    // box (grids, texts) are always visible.
    OpenGL::Screen_Extent screen_extent(Ifc_Product& product, const OpenGL::Screen_Extent_Test& test) const;
    // A product below a pixel drawn as its mesh box: faces in the colour of its first opaque
    // record, edges in the colour of its first drawn lines (the caller sets the colours when
    // own_colours is off, as the identification image does). The box's draw weight.
    uint32_t draw_stand_in(Ifc_Product& product, bool faces, bool edges, bool own_colours);
    // The product's modelview under the view's camera (as load_product_matrix loads it).
    OpenGL::Product_Modelview product_modelview_of(const Ifc_Product& product) const;
    // flattening: drawn under a flattening camera, which squashes the solids (nothing culled).
    void draw_identification_products(bool flattening = false);
    // Whether the passes may cull the back faces of closed meshes at all: not while a cutting
    // plane or the slice opens the solids (their inner sides show then).
    bool back_faces_may_go() const;
    // Whether the opaque pass, in a product that may cull, draws the record's faces opaque with
    // its back faces culled.
    static bool back_faces_culled(const Render_Record& r, const OpenGL::Color& face, bool colours_applied);
    // The list of each segment once drawn from its workers' buffer under the current matrices,
    // its groups turned away from the eye left out; false (nothing drawn) without groups.
    bool draw_turning_away(unsigned list, const double projection[16]);
    std::vector<int> line_firsts_, line_counts_;
    void check_gpu();
    void draw_orbit_marker();
    void draw_hover_overlay();
    // Loads the cutting planes into the GL clip planes and enables them (on), or disables all.
    void set_clip_planes(bool on);
    // All planes in use except index on (-1: all of them, -2: none).
    void set_clip_planes_except(int index);
    void load_clip_planes(bool on, int except);
    bool section_caps_need_rebuild() const;
    void update_cross_sections();
    void begin_stencil_count();
    uint32_t count_cut_faces(Ifc_Product& product);
    uint32_t draw_filled_caps(Ifc_Product& product);
    void fill_counted_plane(uint32_t plane);
    Fit_View_Context minimap_context() const;
    void draw_minimap_background(int size);
    void draw_minimap_texts(const Storey& storey, bool from_selection, int size);
    void draw_minimap_plan(const Storey& storey);
    void draw_minimap_selection(const CentralCam& plan, float level);
    void draw_minimap_eye(const CentralCam& plan);
    void draw_minimap_arrow(double size);
    void end_minimap();
    bool clipping_on() const;

    void draw_window_marks();
    void update_status();
    void update_model_bounds();

    OpenGL::TOpenGl* control_ = nullptr;
    OpenGL::Render* render_ = nullptr;
    std::unique_ptr<OpenGL::Frame_Workers> workers_;
    bool workers_drew_lines_ = false, lines_coloured_ = false, lines_stippled_ = false;
    // The workers drew the frame's faces: its lines are theirs too unless the state changed.
    bool workers_lines_pending_ = false;
    // The workers drew the frame's lines with its faces.
    bool workers_lines_drawn_ = false;
    void lines_drawn_with_faces(const OpenGL::Run_Draws& draws);
    int workers_framebuffer_ = 0, workers_samples_ = 0;
    // The frame the workers drew has products below a pixel, whose boxes the passes draw after.
    bool workers_stand_ins_ = false, lines_stand_ins_ = false, stand_ins_only_ = false;
    bool faces_state_after_stand_ins_ = false, lines_state_after_stand_ins_ = false;
    bool worker_any_normal_ = false, worker_any_face_colour_ = false;
    OpenGL::Vector3f worker_normal_{0, 0, 0};
    OpenGL::Color worker_face_colour_{0, 0, 0, 0};
    void after_worker_stand_ins(bool lines_pass);
    OpenGL::Color lines_colour_{0, 0, 0, 0};
    bool draw_by_workers();
    void finish_faces_by_workers(const OpenGL::Run_Draws& draws, int samples);
    bool draw_lines_by_workers();
    bool workers_may_draw(OpenGL::Run_Frame& run_frame);
    bool gather_worker_draws(bool with_faces, const OpenGL::Run_Frame& run_frame, OpenGL::Run_Draws& out);
    static bool workers_take_samples();
    // The driver of the current context sets triangles up and fills them on the processors
    // (Mesa's llvmpipe or softpipe); asked once a process.
    static bool software_driver();
    // This call of draw_scene draws into the single-sample copy (one_sample_while_moving).
    bool frame_with_one_sample() const;
    void make_frame_workers(int count, int samples);
    uint64_t model_weight_for_workers() const;
    // Once a model: the products' buffers made with their lists when it is heavy enough.
    void weigh_model_for_workers();
    uint64_t frame_weight_for_workers() const;
    bool model_weighed_ = false;
    // The milliseconds note_load_time was told last.
    long long load_ms_ = 0;
    // The workers were made for the model's first large frame ahead of its gathering (once a model).
    bool workers_made_ahead_ = false;
    // make_workers_ahead made the workers and no frame has taken them yet.
    bool workers_ahead_untried_ = false;
    void after_worker_lines();
    Ifc_Tree* tree_ = nullptr;
    std::vector<Ifc_Product*> drawable_;
    std::multiset<Storey> storeys_;
    OpenGL::Vector3d picked_point_{0, 0, 0};
    // The last pick found the picked point on the model attached: a point of the model before, or
    // one left from before the pointer went off the model, proposes no plane.
    bool picked_point_on_model_ = false;
    // The identification image of the frame on screen is complete.
    bool identification_done_ = false;
    // A zero timer that draws the identification image of a complete frame is waiting.
    bool identification_posted_ = false;
    // The idle time compiles the corner lists of the drawn products, from this product on, before
    // it draws the identification image's tiles; restarted with a new product set.
    std::size_t corner_lists_from_ = 0;
    // Off while a pick draws the pixels around its point: records without a corner list yet draw
    // their face lists there (the same pixels and depths) instead of compiling one first.
    bool corner_lists_compiled_when_drawn_ = true;
    // Compiles corner lists until the budget is spent (one product at least); true once every
    // drawn product's are compiled.
    bool compile_idle_corner_lists(double budget_s);
    void post_idle_identification();
    // What the identification image in the framebuffer was drawn from (0: nothing known): a
    // complete frame that would draw the same image again leaves it as it is.
    uint64_t identification_signature_ = 0;
    uint64_t identification_signature() const;
    // The products' part of the identification image, kept apart while plug-ins draw items of
    // their own into it (identification_kept.cpp).
    uint64_t products_identification_signature() const;
    void draw_kept_identification_products();
    uint64_t kept_products_signature_ = 0;
    // The identification image drawn in tiles (identification_tiles.cpp): the idle time draws a
    // few tiles per event, so that a click waits for those at most, and a pick on a pixel that no
    // tile has drawn yet draws the pixels around it. A region only draws the products whose
    // boxes' pictures reach it, under a scissor: its pixels are those of the whole image.
    struct Pixel_Region {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // GL window pixels, x1 and y1 past the last
        bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    };
    struct Pixel_Box {
        float x0, x1, y0, y1; // x0 above x1: the box is not known, it may reach every pixel
    };
    const Pixel_Region* identification_region_ = nullptr;
    // While plug-ins are attached the tiles draw the products only, and the image's last step the
    // plug-ins' items over the whole view (after the products' part is kept aside).
    enum class Identification_Part : uint8_t { whole, tile_products, plugins_only };
    Identification_Part identification_part_ = Identification_Part::whole;
    bool plugged_tiles_ = false;
    // The products whose boxes reach each tile, in the image's order, and those of the tile drawn.
    std::vector<std::vector<uint32_t>> tile_products_;
    const std::vector<uint32_t>* region_products_ = nullptr;
    uint64_t tiles_signature_ = 0;
    std::vector<uint8_t> tiles_drawn_;
    std::size_t tiles_left_ = 0;
    int tile_columns_ = 0;
    Pixel_Region pick_region_;
    std::vector<Pixel_Box> product_pixel_boxes_;
    bool start_identification_tiles();
    void draw_identification_region(const Pixel_Region& region);
    bool draw_identification_tiles(double budget_s);
    void draw_identification_around(int x, int y);
    bool region_may_hold(std::size_t index) const;
    // The model's box, for the ground grid.
    OpenGL::Vector3d scene_min_{DBL_MAX, DBL_MAX, DBL_MAX}, scene_max_{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    std::vector<double> grid_x_, grid_y_;
    double grid_z_ = 0;
    Steady_Frame_Clock frame_clock_;
    // The planes the filled caps were last built for.
    std::vector<OpenGL::Plane> section_cap_planes_;
    // The planes the section lines were last built for.
    std::vector<OpenGL::Plane> section_line_planes_;
};
