#include "render/view_navigation.h"

#include "core/Localization.h"
#include "model/product/ifc_product.h"
#include "render/frame_state.h"
#include "render/ifc_undo_cam.h"
#include "render/view_options.h"
#include "trees/ifc_undo_redo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

bool has(unsigned shift, unsigned bit) {
    return (shift & bit) != 0;
}

// Everything but the eye position back from saved: a pan moves the eye only.
void keep_all_but_position(CentralCam& camera, const CentralCam& saved) {
    const OpenGL::Vector3d position = camera.position;
    camera.assign(saved);
    camera.position = position;
}

OpenGL::Vector3d box_centre(Ifc_Product& p, bool& has_box, double& diagonal) {
    OpenGL::Vector3d min, max;
    p.get_bounding_box(min, max);
    has_box = min.x <= max.x;
    if (!has_box) {
        diagonal = 0;
        return OpenGL::Vector3d(0, 0, 0);
    }
    diagonal = OpenGL::distance(min, max);
    return OpenGL::Vector3d((min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2);
}

} // namespace

View_Navigation::View_Navigation(CentralCam& camera, CentralCam& drag_camera, Frame_State& frame,
                                 const ViewOptions& options, Interaction_State& state, View_Host& host)
    : camera_(camera), drag_camera_(drag_camera), frame_(frame), options_(options), state_(state),
      host_(host) {}

void View_Navigation::mouse_down(Mouse_Button button, unsigned shift, int x, int y) {
    // A press while no other button is held and the last press is still open: that press's
    // release never came to the view (a modal box a plug-in opened on the click took it). It ends
    // here, or the click would pick nothing and the frames go on restarting (a wheel step's
    // simulated press is no press of the user's).
    const unsigned others = (left_button | right_button | middle_button) & ~button_flag(button);
    if (frame_.restart && !repick && (shift & others) == 0) end_press();
    press_x = last_x = x;
    press_y = last_y = y;
    moved = false;
    if (!double_click_) {
        hovered = nullptr;
        if (!has(shift, alt_key) && !frame_.restart) hovered = host_.pick(x, y, button, shift, false);
        if (drawable != nullptr && draw_order != nullptr) {
            order_for_interaction(*drawable, *draw_order);
            if (repick) sort_by_depth(*draw_order);
        }
    }
    hover_flag = false;
    frame_.restart = 1;
    if (!repick) frame_.interaction = 0;
    host_.camera_changed();
    drag_camera_.assign(camera_);
    if (button == Mouse_Button::right) {
        host_.detach_popup_menu();
        // A right press measures nothing: no preview of a measuring click stays under its menu.
        host_.clear_hover_measurement();
    }
    band_shown = false;
    if (button == Mouse_Button::left) drag_armed = true;
}

void View_Navigation::mouse_move(unsigned shift, int x, int y) {
    if (hover_flag) {
        hover_move(x, y);
        return;
    }
    drag_move(shift, x, y);
}

void View_Navigation::hover_move(int x, int y) {
    if (!host_.uses_offscreen_framebuffers() || frame_.restart || !frame_.is_complete()) return;
    Ifc_Product* picked = host_.pick(x, y, Mouse_Button::left, 0, true);
    host_.clear_hover_measurement();
    if (state_.is_measure_mode() || state_.is_cut_mode()) {
        Ifc_Product* previous = hovered;
        hovered = picked;
        host_.hit_processing(0, state_.is_measure_mode(), true);
        hover_list.clear();
        if (previous != nullptr) hover_list.push_back(previous);
    } else {
        hovered = picked;
        const Ifc_Product* shown = hover_list.empty() ? nullptr : hover_list.front();
        if (picked == shown) return;
        hover_list.clear();
        if (picked != nullptr) hover_list.push_back(picked);
        host_.notify_hover(picked);
    }
    host_.invalidate();
}

void View_Navigation::begin_camera_undo(const char* caption_key) {
    Ifc_Undo_Redo* history = host_.history();
    if (history == nullptr) return;
    if (host_.now_ms() - last_undo_ms_ <= undo_grouping_ms && pending_undo_ != nullptr &&
        history->step(history->current()) == pending_undo_)
        return;
    pending_undo_ = new Ifc_Undo_Cam(camera_, get_program_text(caption_key), &camera_, &host_);
    history->push(pending_undo_);
}

void View_Navigation::finish_camera_undo() {
    last_undo_ms_ = host_.now_ms();
    Ifc_Undo_Redo* history = host_.history();
    // The history may have dropped or cleared the entry since; then there is nothing to follow.
    if (history != nullptr && pending_undo_ != nullptr && history->step(history->current()) == pending_undo_)
        pending_undo_->after.assign(camera_);
}

void View_Navigation::rotate_drag(unsigned shift, int x, int y) {
    const int dx0 = press_x - x, dy0 = press_y - y;
    const int dxl = last_x - x, dyl = y - last_y;
    const CentralCam saved = camera_;
    camera_.assign(drag_camera_);
    if (has(shift, shift_key) && options_.cutting && !options_.cutting_planes.empty()) {
        if (!options_.current_plane_valid() || camera_.scale == 0) return;
        const OpenGL::Vector3d offset = OpenGL::Vector3d::scaled(pan_offset(dxl, dyl), 1.0 / camera_.scale);
        const OpenGL::Vector3d& n =
            options_.cutting_planes[static_cast<std::size_t>(options_.current_plane)].normal;
        const double f = offset.dot(n);
        host_.cutting_plane_moved(f);
        camera_.centre = saved.centre - OpenGL::Vector3d::scaled(n, f);
        return;
    }
    if (has(shift, shift_key)) {
        if (camera_.scale == 0) return;
        OpenGL::Vector3d offset = OpenGL::Vector3d::scaled(pan_offset(-dxl, -dyl), 1.0 / camera_.scale);
        if (!options_.move_allowed[0]) offset.x = 0;
        if (!options_.move_allowed[1]) offset.y = 0;
        if (!options_.move_allowed[2]) offset.z = 0;
        host_.move_selected(offset);
        return;
    }
    // Half a degree per pixel from the press point, in whole degrees.
    const int tilt = dy0 / 2, turn = dx0 / 2;
    if (fly_mode) {
        if (camera_.is_perspective()) {
            camera_.angle_y -= tilt;
            camera_.angle_z -= turn;
        }
        return;
    }
    if (camera_.oblique || (tilt == 0 && turn == 0)) return;
    begin_camera_undo("undo.rotate_model");
    camera_.rotate_about(OpenGL::Vector3d::scaled(camera_.centre, camera_.scale), tilt, turn);
    finish_camera_undo();
}

void View_Navigation::drag_move(unsigned shift, int x, int y) {
    const int dx0 = press_x - x, dy0 = press_y - y;
    const int dxl = last_x - x, dyl = y - last_y;
    if (x != press_x || y != press_y) moved = true;
    const CentralCam saved = camera_;
    const bool left = has(shift, left_button), right = has(shift, right_button),
               middle = has(shift, middle_button);
    if (options_.drag_mode) {
        if (left && !has(shift, alt_key)) {
            if ((std::abs(x - press_x) > drag_out_px || std::abs(y - press_y) > drag_out_px) && drag_armed) {
                if (hovered != nullptr && !host_.is_product_selected(hovered))
                    mouse_up(Mouse_Button::left, shift, press_x, press_y);
                host_.start_drag_out();
                drag_armed = false;
                frame_.restart = 0;
            }
        } else if (left && options_.rotation_allowed) {
            camera_.assign(drag_camera_);
            if (!camera_.oblique)
                camera_.rotate_about(OpenGL::Vector3d::scaled(camera_.centre, camera_.scale), dy0 / 2,
                                     dx0 / 2);
        } else if (middle || right) {
            pan(dxl, dyl);
            keep_all_but_position(camera_, saved);
        }
    } else if (left && has(shift, ctrl_key)) {
        // A hand that clicks moves the pointer a pixel or two: within the click's slop a Ctrl+click
        // stays a click that adds to the selection instead of a rectangle that replaces it.
        if (!band_shown && std::abs(dx0) < click_slop_px && std::abs(dy0) < click_slop_px) return;
        host_.show_rubber_band(press_x, press_y, x, y, true);
        band_shown = true;
        band_crossing = x < press_x || y < press_y;
        last_x = x;
        last_y = y;
        return;
    } else if ((left && middle) || (has(shift, shift_key) && (move_mode ? left : middle))) {
        const int direction = last_y > y ? 1 : (last_y < y ? -1 : 0);
        wheel_zoom(direction, x, y, false, false);
        hover_flag = false;
    } else if (right || (move_mode ? left : middle)) {
        begin_camera_undo("undo.move_model");
        pan(dxl, dyl);
        keep_all_but_position(camera_, saved);
        finish_camera_undo();
    } else if ((move_mode ? middle : left) && options_.rotation_allowed) {
        rotate_drag(shift, x, y);
    } else if (!left && !right && !middle) {
        // No button held: a press whose release never came to the view ends here.
        if (frame_.restart) end_press();
        hover_flag = true;
    }
    last_x = x;
    last_y = y;
    host_.redraw(false);
}

void View_Navigation::end_press() {
    if (frame_.restart) {
        if (draw_order != nullptr) sort_by_depth(*draw_order);
        // The finer passes were drawn with the moving order; draw them again.
        if (frame_.pass > 10 || frame_.fresh_after_drag) frame_.reset();
    }
    frame_.restart = 0;
}

void View_Navigation::mouse_up(Mouse_Button button, unsigned shift, int x, int y) {
    if (button == Mouse_Button::left) drag_armed = false;
    // Every release ends the drag's restarting frames, not only the left one: after a right or
    // middle drag the view would otherwise restart every frame and never draw its identification
    // image again, so that hovering stayed dead until the next left click.
    end_press();
    const bool click = std::abs(x - press_x) < click_slop_px && std::abs(y - press_y) < click_slop_px;
    if (double_click_) {
        OpenGL::Vector3d min, max;
        if (host_.nearest_grid_cell(x, y, min, max)) {
            host_.fit_box(min, max, fit_margin_px);
            host_.camera_changed();
        } else if (!host_.has_selection()) {
            host_.zoom_to_nearest_product(x, y);
        }
        double_click_ = false;
    } else {
        hover_flag = true;
        if (band_shown) {
            host_.show_rubber_band(press_x, press_y, last_x, last_y, false);
            host_.select_by_rectangle(std::min(press_x, last_x), std::min(press_y, last_y),
                                      std::max(press_x, last_x), std::max(press_y, last_y), band_crossing);
            band_shown = false;
            if (hovered != nullptr) {
                host_.select_product_in_tree(hovered, has(shift, ctrl_key));
                hovered = nullptr;
            }
        } else if (button == Mouse_Button::left && click) {
            const bool measure = state_.is_measure_mode() && !has(shift, shift_key);
            host_.hit_processing(has(shift, ctrl_key) ? 3 : 1, measure, false);
        }
    }
    if (button == Mouse_Button::right) {
        if (hovered != nullptr && click) host_.show_popup_menu(x, y);
        host_.attach_popup_menu();
    }
    if (moved) {
        host_.invalidate();
    } else {
        host_.redraw(false);
    }
}

void View_Navigation::mouse_leave() {
    // The preview of the next measuring click goes with the pointer: the view's menu opened by a
    // right click takes the pointer, and a preview left behind showed under it what Esc cleared.
    const bool previewed = state_.is_measure_mode() || state_.is_cut_mode();
    if (hover_list.empty() && !previewed) return;
    hover_list.clear();
    if (previewed) host_.clear_hover_measurement();
    host_.invalidate();
}

bool View_Navigation::project_centre(OpenGL::Vector3d& client) {
    const Fit_View_Context c = host_.view_context();
    double projection[16];
    camera_.projection_matrix(c.aspect(), projection);
    camera_.apply();
    if (!OpenGL::project_point(camera_.centre, camera_.modelview, projection, c.viewport, client))
        return false;
    client.y = c.viewport.height - client.y;
    return true;
}

bool View_Navigation::centre_on_cursor_ray(int x, int y) {
    OpenGL::Vector3d client;
    if (!project_centre(client)) return false;
    const Fit_View_Context c = host_.view_context();
    double projection[16];
    camera_.projection_matrix(c.aspect(), projection);
    OpenGL::Vector3d point;
    const OpenGL::Vector3d window(x + 0.5, c.viewport.height - y - 0.5, client.z);
    if (!OpenGL::unproject_point(window, camera_.modelview, projection, c.viewport, point)) return false;
    camera_.centre = point;
    return true;
}

OpenGL::Vector3d View_Navigation::pan_offset(int dx, int dy) {
    const CentralCam start = camera_;
    OpenGL::Vector3d p0, p1;
    const OpenGL::Vector3d right = camera_.right_axis(), up = camera_.up_axis();
    if (!project_centre(p0)) return OpenGL::Vector3d(0, 0, 0);
    double kx = dx, ky = dy;
    camera_.position = start.position + OpenGL::Vector3d::scaled(right, dx);
    // Client y grows downwards, so the window's upward movement is p0.y - p1.y turned round.
    if (dx != 0 && project_centre(p1) && p0.x != p1.x) kx = double(dx) * dx / (p0.x - p1.x);
    camera_.position = start.position + OpenGL::Vector3d::scaled(up, dy);
    if (dy != 0 && project_centre(p1) && p0.y != p1.y) ky = double(dy) * dy / (p1.y - p0.y);
    camera_.assign(start);
    return OpenGL::Vector3d::scaled(right, kx) + OpenGL::Vector3d::scaled(up, ky);
}

void View_Navigation::pan(int dx, int dy) {
    camera_.position += pan_offset(dx, dy);
    camera_.apply();
}

void View_Navigation::centre_view() {
    OpenGL::Vector3d c;
    if (!project_centre(c)) return;
    const Fit_View_Context v = host_.view_context();
    pan(static_cast<int>(std::lround(c.x - v.viewport.width / 2.0)),
        static_cast<int>(std::lround(v.viewport.height / 2.0 - c.y)));
}

void View_Navigation::perspective_step(int steps, bool half) {
    OpenGL::Vector3d axis = camera_.screen_axis();
    const OpenGL::Vector3d pivot = OpenGL::Vector3d::scaled(camera_.centre, camera_.scale);
    double d = (camera_.position - pivot).dot(axis);
    if (half) d /= 2;
    const double base = steps < 0 ? d / 4 : d / 3;
    double move = std::max(base, camera_.near_plane);
    if (fly_mode) {
        move = std::min(base, fly_max_step);
        move = std::max(move, hovered != nullptr ? 500.0 : fly_max_step);
        if (hovered == nullptr || height_lock) {
            axis.z = 0;
            axis.normalize();
        }
    }
    // The screen axis points at the viewer: closer is against it.
    camera_.position += OpenGL::Vector3d::scaled(axis, steps < 0 ? -move : move);
}

void View_Navigation::wheel_zoom(int steps, int x, int y, bool half, bool repick_pivot) {
    if (repick_pivot) {
        // The pivot is picked again on a complete picture, or where the cursor has left the last
        // pivot's pixel in either direction: along a track drawn across the view it moves along
        // one axis only, and the wheel then zoomed towards the point it had left.
        bool again = frame_.is_complete() || std::abs(x - press_x) > click_slop_px ||
                     std::abs(y - press_y) > click_slop_px;
        if (!again && camera_.is_perspective()) {
            const OpenGL::Vector3d axis = camera_.screen_axis();
            const double d =
                (camera_.position - OpenGL::Vector3d::scaled(camera_.centre, camera_.scale)).dot(axis);
            again = d < host_.view_context().detail_size / 100.0;
        }
        if (again) {
            // A wheel step is no drag: the restart flag of the simulated press is given back, or
            // every later frame would restart and never draw its identification image.
            const uint8_t restart = frame_.restart;
            const OpenGL::Vector3d old_pivot = camera_.centre;
            repick = true;
            mouse_down(Mouse_Button::left, 0, x, y);
            repick = false;
            frame_.restart = restart;
            hover_flag = true;
            frame_.reset();
            // Nothing under the cursor (beside a thin track, say) leaves the pivot where it was, and
            // the zoom would head for it; one away from the cursor goes under it, at the depth it had.
            // A pinch's first call (no step) only looks for the pivot: a tap leaves the camera alone.
            const bool unchanged = camera_.centre.x == old_pivot.x && camera_.centre.y == old_pivot.y &&
                                   camera_.centre.z == old_pivot.z;
            OpenGL::Vector3d shown;
            if (unchanged && steps != 0 && !fly_mode && project_centre(shown) &&
                std::hypot(shown.x - (x + 0.5), shown.y - (y + 0.5)) > click_slop_px)
                centre_on_cursor_ray(x, y);
        }
    }
    if (steps == 0) return;
    OpenGL::Vector3d p0, p1;
    const bool projected = project_centre(p0);
    if (!camera_.is_perspective()) {
        const double step = steps > 0 ? 200 : -200;
        camera_.scale *= std::max(1 - step / 1000, 1e-6);
        camera_.scale = std::clamp(camera_.scale, limits.min_scale, limits.max_scale);
    } else {
        perspective_step(steps, half);
    }
    const bool no_pan = fly_mode && camera_.is_perspective() && hovered == nullptr;
    if (projected && !no_pan && project_centre(p1)) {
        const double dx = p1.x - p0.x, dy = height_lock && fly_mode ? 0 : p0.y - p1.y;
        pan(static_cast<int>(std::lround(dx)), static_cast<int>(std::lround(dy)));
    }
    frame_.interaction = 1;
    host_.redraw(false);
}

void View_Navigation::sort_by_depth(std::vector<Ifc_Product*>& order) {
    if (!depth_sorting) return;
    const OpenGL::Vector3d eye = camera_.scaled_position();
    const OpenGL::Vector3d s = camera_.screen_axis();
    const OpenGL::Vector3d direction(-s.x, -s.y, -s.z);
    std::vector<std::pair<double, Ifc_Product*>> keyed;
    keyed.reserve(order.size());
    for (Ifc_Product* p : order) {
        bool has_box = false;
        double diagonal = 0;
        const OpenGL::Vector3d c = box_centre(*p, has_box, diagonal);
        keyed.push_back({(c - eye).dot(direction), p});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        order[i] = keyed[i].second;
}

void View_Navigation::order_for_interaction(const std::vector<Ifc_Product*>& products,
                                            std::vector<Ifc_Product*>& order) {
    if (!depth_sorting) return;
    struct Keyed {
        float key;
        bool first;
        Ifc_Product* product;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(products.size());
    for (Ifc_Product* p : products) {
        bool has_box = false;
        double diagonal = 0;
        const OpenGL::Vector3d c = box_centre(*p, has_box, diagonal);
        const OpenGL::Vector3d d = c - camera_.centre;
        p->sort_key = has_box ? static_cast<float>(d.dot(d)) : 0.0f;
        keyed.push_back({p->sort_key, p->sort_key < 4 || !has_box || diagonal >= 0.5, p});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    order.clear();
    for (const Keyed& k : keyed)
        if (k.first) order.push_back(k.product);
    for (const Keyed& k : keyed)
        if (!k.first) order.push_back(k.product);
}
