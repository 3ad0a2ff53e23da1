// Frame_State: the progressive frame of the 3D view - seventeen numbered passes drawn in slices
// under a time budget, resumable after any product. It holds the pass number, the resume index,
// the adaptive check interval and the budget rules, and runs the pass loop over a Frame_Passes
// that the renderer implements; the GL work stays in the renderer. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Per call of the frame: the time checks made and the draw weight since the last one.
struct Pass_Counters {
    uint32_t checks = 0;
    uint32_t weight = 0;
};

// The clock of the time checks. finish_and_elapsed waits for the GPU (glFinish in the renderer)
// and gives the seconds since start_slice.
class Frame_Clock {
public:
    virtual ~Frame_Clock() = default;
    virtual void start_slice() = 0;
    virtual double finish_and_elapsed() = 0;
    // The seconds since start_slice without waiting for the GPU; clocks that cannot tell wait.
    virtual double elapsed_so_far() { return finish_and_elapsed(); }
};

// A steady clock; finish runs before each reading when set (the renderer sets glFinish).
class Steady_Frame_Clock : public Frame_Clock {
public:
    void start_slice() override;
    double finish_and_elapsed() override;
    double elapsed_so_far() override;
    std::function<void()> finish;

private:
    int64_t start_ns_ = 0;
};

// What one frame draws, pass by pass. A product-walking pass starts at Frame_State::resume_index
// (best through Frame_State::walk) and returns false when the budget ran out; the frame then
// continues there on the next call. The defaults draw nothing.
class Frame_Passes {
public:
    virtual ~Frame_Passes() = default;
    virtual bool opaque_products() { return true; }                // 0
    virtual bool section_caps(uint32_t /*plane*/) { return true; } // 1, once per plane and once more
    virtual bool product_lines() { return true; }                  // 2
    virtual bool section_lines() { return true; }                  // 3
    virtual bool ground_grid() { return true; }                    // 4
    virtual bool selected_lines_in_slice() { return true; }        // 5
    virtual bool flattened_view(int /*kind*/) { return true; }     // 6, 7, 8 with kinds 0, 1, 2
    virtual void overlay() {}                                      // 11
    virtual bool transparent_products() { return true; }           // 12
    virtual bool slice_ghost() { return true; }                    // 13
    virtual bool selected_lines_through() { return true; }         // 14
    virtual void measurement_labels() {}                           // 15, before plug-in phase 2
    virtual void identification_image() {}                         // 16
    virtual void plugin_phase(int /*phase*/) {}
    virtual uint32_t cutting_plane_count() const { return 0; }
    virtual bool slice_mode() const { return false; }
    virtual bool uses_offscreen_framebuffers() const { return false; }
};

// The budgets in seconds: a resting frame, a restarting one (drag), an interactive one (zoom).
constexpr double frame_budget_s = 0.25;
constexpr double restart_budget_s = 1.0 / 12;
constexpr double interaction_budget_s = 1.0 / 8;
constexpr double touch_restart_budget_s = 1.0 / 16;
constexpr double touch_interaction_budget_s = 1.0 / 12;
// The check interval never shrinks below this draw weight.
constexpr uint32_t min_check_interval = 10;

// Off-screen draw options.
constexpr uint32_t offscreen_no_background = 4;
constexpr uint32_t offscreen_no_plugins = 8;
constexpr uint32_t offscreen_no_multisampling = 0x10;
constexpr uint32_t offscreen_wide_lines = 0x20;
constexpr uint32_t offscreen_unlit = 0x40;

// What the estimate of a frame's product visits depends on.
struct Visit_Estimate_Input {
    std::size_t products = 0;
    bool opaque_faces = true; // the general alpha is 255
    bool edges = true;
    bool flattened_views = false;
    bool flattened_all_three = false;
    bool slice_mode = false;
    bool clipping_with_caps = false;
};
// The number of product visits a frame makes, for the progress line.
std::size_t estimate_frame_visits(const Visit_Estimate_Input& input);

class Frame_State {
public:
    static constexpr uint8_t last_pass = 17;

    // Pass and resume index to 0: the next call starts a fresh frame.
    void reset() {
        pass = 0;
        resume_index = 0;
    }
    bool is_complete() const { return pass >= last_pass; }
    // What draw_scene returns: the frame is complete or restarting.
    bool frame_done() const { return restart != 0 || is_complete(); }

    // Start of every call: the budget rules, then the per-call counters and the slice start.
    // Returns true when a fresh frame begins (its visit count and time are reset).
    bool begin_call(bool touch_mode);
    // The budget rules alone.
    void choose_budget(bool touch_mode);
    // After each product of a walking pass (and once by the grid pass): true when the pass must stop.
    bool pass_time_exceeded(Pass_Counters& counters);
    bool pass_time_exceeded() { return pass_time_exceeded(counters); }
    // Draws items resume_index .. count - 1; draw returns the item's draw weight. After each item the
    // resume index moves past it and the time is checked; false when the budget ran out.
    bool walk(std::size_t count, const std::function<uint32_t(std::size_t)>& draw);
    // The pass loop; false when it stopped with passes left.
    bool run_passes(Frame_Passes& passes);
    // The call's seconds so far (not waiting for the GPU) are left out of its budget: for work
    // that no time check could cut (the worker contexts' stages), so that the light passes after
    // it are not put off to another call, and another composition of the window, because the
    // budget went to it.
    void leave_out_of_budget_so_far();
    // End of every call: the slice's seconds join the frame time; a complete on-screen frame
    // stores it as the last frame time.
    void end_call(double slice_seconds);

    uint8_t pass = 0;
    uint32_t resume_index = 0;
    uint32_t plane_index = 0;
    uint32_t check_interval = 1000;
    uint32_t saved_interval = 1000;
    double time_budget = frame_budget_s;
    uint8_t restart = 0;
    uint8_t interaction = 0;
    uint8_t offscreen = 0;
    uint32_t offscreen_options = 0;
    uint8_t model_loaded_pending = 0;
    // The next resting frame is drawn in one call, without time checks: a model's first picture,
    // which the user waits for as for the open before it (each check waits for the driver to
    // finish, and each slice costs its copy to the window and the window's composition). Ends
    // with that frame, or as soon as a call restarts or interacts (the user moves the view),
    // whose budgets then apply as always.
    uint8_t whole_frame = 0;
    // A released drag's frame starts afresh instead of going on from where the drag's last frame
    // stopped: set while worker contexts can draw a fresh frame's products faster than the rest
    // of the drag's frame is drawn without them.
    uint8_t fresh_after_drag = 0;
    // Seconds of this call the budget does not count (leave_out_of_budget_so_far); 0 at each call.
    double budget_left_out = 0;
    uint32_t visit_count = 0;
    double frame_time = 0; // accumulated seconds of this frame; -1 when not accumulating
    double last_frame_time = 0;
    Pass_Counters counters;
    // Not owned; a steady clock when none is set.
    Frame_Clock* clock = nullptr;

private:
    void advance() {
        ++pass;
        resume_index = 0;
    }
    void plugin_phase(Frame_Passes& passes, int phase);
    bool run_pass(Frame_Passes& passes);
    Frame_Clock& the_clock();

    Steady_Frame_Clock default_clock_;
};
