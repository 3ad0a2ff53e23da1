/*
 * Draws a frame as a sequence of passes that can stop when the time budget is spent and go on in a
 * later call. A call goes through begin_call, run_passes and end_call in that order; pass,
 * resume_index and plane_index carry the position from one call to the next. Reading the clock may
 * mean waiting for the GPU, so checks are spaced by draw weight, and that spacing adapts to how
 * soon the budget runs out.
 */
#include "render/frame_state.h"

#include <algorithm>
#include <chrono>

void Steady_Frame_Clock::start_slice() {
    start_ns_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count();
}

double Steady_Frame_Clock::finish_and_elapsed() {
    if (finish) finish();
    return elapsed_so_far();
}

double Steady_Frame_Clock::elapsed_so_far() {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    return static_cast<double>(now - start_ns_) * 1e-9;
}

// With 100 products and the default switches this gives 300: faces, edges and the identification
// image. Slice mode adds 200.
std::size_t estimate_frame_visits(const Visit_Estimate_Input& in) {
    const std::size_t n = in.products;
    std::size_t visits = 0;
    if (in.opaque_faces) visits += n;
    if (in.edges) visits += n;
    if (in.flattened_views) visits += in.flattened_all_three ? 2 * n : n;
    visits += n; // the identification image
    if (in.slice_mode) visits += 2 * n;
    if (in.clipping_with_caps) visits += n;
    return visits;
}

Frame_Clock& Frame_State::the_clock() {
    return clock != nullptr ? *clock : default_clock_;
}

// time_budget doubles as the memory of the previous call's mode, so the interval is halved only on
// leaving the resting budget and doubled on returning to it: 1000, 500 while dragging, 1000 again.
// Changing between drag and zoom swaps the budget alone. The exact comparisons work because the
// values are assigned from the same constants.
void Frame_State::choose_budget(bool touch_mode) {
    const double r = touch_mode ? touch_restart_budget_s : restart_budget_s;
    const double i = touch_mode ? touch_interaction_budget_s : interaction_budget_s;
    if (restart || interaction) whole_frame = 0;
    // Halving stops at the floor too, so that the interval keeps its lower bound on every path.
    const auto halve = [this] { check_interval = std::max(check_interval / 2, min_check_interval); };
    if (restart) {
        reset();
        if (time_budget == frame_budget_s) {
            time_budget = r;
            halve();
        } else if (time_budget == i) {
            time_budget = r;
        }
    } else if (interaction) {
        if (time_budget == frame_budget_s) {
            time_budget = i;
            halve();
        } else if (time_budget == r) {
            time_budget = i;
        }
    } else if (time_budget != frame_budget_s) {
        time_budget = frame_budget_s;
        check_interval *= 2;
    }
}

bool Frame_State::begin_call(bool touch_mode) {
    choose_budget(touch_mode);
    counters = Pass_Counters{};
    budget_left_out = 0;
    // Has to follow choose_budget, which sends a restarting call back to pass 0.
    const bool fresh = pass == 0 && resume_index == 0;
    if (fresh) {
        visit_count = 0;
        frame_time = 0;
    }
    the_clock().start_slice();
    return fresh;
}

bool Frame_State::pass_time_exceeded(Pass_Counters& c) {
    ++visit_count;
    // Leaves before the clock is read, since that reading may stall until the GPU has finished.
    // The visit is counted regardless.
    if (offscreen || whole_frame || c.weight < check_interval) return false;
    ++c.checks;
    c.weight = 0;
    const double seconds = the_clock().finish_and_elapsed() - budget_left_out;
    if (seconds >= time_budget) {
        // Over budget at the very first check of a call: the checks were too far apart.
        if (c.checks == 1)
            check_interval = std::max(static_cast<uint32_t>(check_interval / 1.5), min_check_interval);
        return true;
    }
    // The third check still within budget means checks are too frequent: 1000 becomes 1500.
    // Setting checks to 1 lets the interval grow again after two more checks, and rules out the
    // first-check shrinking above for the rest of the call.
    if (!restart && c.checks > 2) {
        c.checks = 1;
        check_interval = (check_interval * 3) >> 1;
    }
    return false;
}

bool Frame_State::walk(std::size_t count, const std::function<uint32_t(std::size_t)>& draw) {
    while (resume_index < count) {
        counters.weight += draw(resume_index);
        // Advanced before the time check, so a resumed pass does not draw this item twice. If time
        // runs out on the last item, the next call finds nothing left and returns true at once.
        ++resume_index;
        if (pass_time_exceeded(counters)) return false;
    }
    return true;
}

void Frame_State::leave_out_of_budget_so_far() {
    budget_left_out = the_clock().elapsed_so_far();
}

void Frame_State::plugin_phase(Frame_Passes& passes, int phase) {
    if (model_loaded_pending) return;
    if (offscreen && (offscreen_options & offscreen_no_plugins) != 0) return;
    passes.plugin_phase(phase);
}

// One pass; false when it ran out of budget (pass and resume index are kept then).
bool Frame_State::run_pass(Frame_Passes& p) {
    switch (pass) {
    case 0:
        if (!p.opaque_products()) return false;
        advance();
        plane_index = 0;
        // Saved here because pass 1 may adapt the interval; passes 2 to 8 start from twice this
        // value, and the end of pass 8 restores it.
        saved_interval = check_interval;
        plugin_phase(p, 0);
        return true;
    case 1:
        if (!p.section_caps(plane_index)) return false;
        // With two planes section_caps runs for 0, 1 and 2; in slice mode it runs for 0 only.
        // Until then the pass number stays, and the loop in run_passes comes back here.
        if (plane_index >= p.cutting_plane_count() || p.slice_mode()) {
            advance();
            check_interval = 2 * saved_interval;
        } else {
            ++plane_index;
            resume_index = 0;
        }
        return true;
    case 2:
        if (!p.product_lines()) return false;
        advance();
        plugin_phase(p, 1);
        return true;
    case 3:
        if (!p.section_lines()) return false;
        break;
    case 4:
        if (!p.ground_grid()) return false;
        break;
    case 5:
        if (!p.selected_lines_in_slice()) return false;
        break;
    case 6:
    case 7:
    case 8:
        if (!p.flattened_view(pass - 6)) return false;
        if (pass == 8) check_interval = saved_interval;
        break;
    case 11:
        p.overlay();
        break;
    case 12:
        if (!p.transparent_products()) return false;
        break;
    case 13:
        if (!p.slice_ghost()) return false;
        break;
    case 14:
        if (!p.selected_lines_through()) return false;
        break;
    case 15:
        p.measurement_labels();
        plugin_phase(p, 2);
        break;
    case 16:
        if (!restart && p.uses_offscreen_framebuffers()) p.identification_image();
        break;
    default: // 9 and 10 draw nothing
        break;
    }
    advance();
    return true;
}

bool Frame_State::run_passes(Frame_Passes& passes) {
    while (pass < last_pass) {
        if (!run_pass(passes)) return false;
    }
    // Reached only when no pass ran out of time, so an interactive frame keeps its budget across
    // its slices.
    interaction = 0;
    return true;
}

void Frame_State::end_call(double slice_seconds) {
    if (frame_time >= 0) frame_time += slice_seconds;
    if (is_complete() && !offscreen) whole_frame = 0;
    if (is_complete() && !offscreen && frame_time >= 0) {
        last_frame_time = frame_time;
        // The -1 stops later calls on the finished frame from adding time or overwriting
        // last_frame_time; begin_call sets it to 0 for a fresh frame.
        frame_time = -1;
    }
}
